/*
 * Writes the state of the open dialogs to a text file at a fixed period. startLayoutSnapshots
 * keeps the path and starts a timer; each tick first tries the pending start values, then goes
 * through the dialogs, has the HTML engine call describe for the elements with an id, and replaces
 * the file. The path and the pending values are file-level state without a lock, so they belong to
 * the thread that starts the timer. Ticks arrive only while that thread dispatches messages.
 */
#include <windows.h>

#include "tests/programs/uishow/layout.h"

#include "client/base/text/convert.h"
#include "client/base/text/format.h"
#include "client/ui/dlg/htmldlg.h"
#include "client/ui/dom/dom.h"
#include "client/ui/engine/adapter.h"
#include "client/ui/engine/registry.h"

#include <cstdio>

namespace {

ktWString g_path;
ktVector<std::pair<ktWString, ktWString>> g_startValues;

// What describe needs besides the element, passed through the engine as an untyped pointer. It
// lives on writeLayoutSnapshot's stack for the walk of one window.
struct Snapshot {
    HWND window;
    HELEMENT focused;
    ktString text;
};

// The snapshot holds one record per line, so line breaks in a value become spaces, a CR LF pair
// two of them. A failed read or another value type gives an empty text.
ktString valueOf(HELEMENT element)
{
    HL_VALUE value{};
    if (htmlApi().HTMLayoutControlGetValue(element, &value) != HLDOM_OK)
        return {};
    if (value.t == kValueString) {
        ktWString text = valueText(value);
        for (wchar_t& c : text)
            if (c == L'\r' || c == L'\n')
                c = L' ';
        return wideToUtf8(text.c_str());
    }
    if (value.t == kValueInteger || value.t == 3)
        return formatString("%d", static_cast<int>(value.d));
    return {};
}

BOOL CALLBACK describe(HELEMENT element, LPVOID param)
{
    auto* snapshot = static_cast<Snapshot*>(param);
    const wchar_t* id = elementAttribute(element, "id");
    // FALSE lets the engine's walk go on, so an element with an empty id is passed over without
    // ending it.
    if (!id || !*id)
        return FALSE;
    // The box is relative to the page's root, and ClientToScreen makes it fit for real mouse
    // input: with the client area at 300,200 a box from 10,20 to 110,44 becomes 310,220 to
    // 410,244.
    RECT box{};
    htmlApi().HTMLayoutGetElementLocation(element, &box, HL_ROOT_RELATIVE | HL_BORDER_BOX);
    POINT topLeft{box.left, box.top};
    POINT bottomRight{box.right, box.bottom};
    ClientToScreen(snapshot->window, &topLeft);
    ClientToScreen(snapshot->window, &bottomRight);
    BOOL visible = FALSE;
    BOOL enabled = FALSE;
    UINT state = 0;
    htmlApi().HTMLayoutIsElementVisible(element, &visible);
    htmlApi().HTMLayoutIsElementEnabled(element, &enabled);
    htmlApi().HTMLayoutGetElementState(element, &state);
    snapshot->text +=
        formatString("element %lu %s %ld %ld %ld %ld %d %d %d %d value=%s\n",
                     static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(snapshot->window)), wideToUtf8(id).c_str(),
                     topLeft.x, topLeft.y, bottomRight.x, bottomRight.y, visible ? 1 : 0, enabled ? 1 : 0,
                     (state & kStateChecked) ? 1 : 0, element == snapshot->focused ? 1 : 0, valueOf(element).c_str());
    // A text field's selection, in UTF-16 units.
    std::int32_t start = 0;
    std::int32_t end = 0;
    UINT fieldType = 0;
    // The type is tested first, so fieldGetSelection is called only on edit fields and text areas.
    if (htmlApi().HTMLayoutControlGetType(element, &fieldType) == HLDOM_OK &&
        (fieldType == kControlEdit || fieldType == kControlTextArea) && fieldGetSelection(element, start, end))
        snapshot->text += formatString("selection %lu %s %d %d\n",
                                       static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(snapshot->window)),
                                       wideToUtf8(id).c_str(), start, end);
    // The options of a list, with the markup of their content as the page holds it.
    UINT type = 0;
    if (htmlApi().HTMLayoutControlGetType(element, &type) == HLDOM_OK &&
        (type == kControlList || type == kControlMultiList)) {
        UINT count = 0;
        htmlApi().HTMLayoutGetChildrenCount(element, &count);
        for (UINT i = 0; i < count; ++i) {
            HELEMENT option = nullptr;
            LPBYTE html = nullptr;
            // An option whose content cannot be read is left out and the others still get their
            // lines. FALSE asks for the inner HTML, without the option's own tag.
            if (htmlApi().HTMLayoutGetNthChild(element, i, &option) != HLDOM_OK ||
                htmlApi().HTMLayoutGetElementHtml(option, &html, FALSE) != HLDOM_OK || !html)
                continue;
            const wchar_t* value = elementAttribute(option, "value");
            // A dash holds the place of a missing value attribute, so the markup after it stays in
            // the same field.
            snapshot->text += formatString(
                "option %lu %s %s %s\n", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(snapshot->window)),
                wideToUtf8(id).c_str(), value ? wideToUtf8(value).c_str() : "-", reinterpret_cast<const char*>(html));
        }
    }
    return FALSE;
}

// A value stays pending until an open dialog accepts it, so it can wait for a page that is not up
// yet. Once accepted it is erased, and later ticks do not overwrite what has been typed since.
void applyStartValues()
{
    for (auto value = g_startValues.begin(); value != g_startValues.end();) {
        bool applied = false;
        for (ktHTMLBasedDlg* dialog : collectOpenDialogs(nullptr, 0, 1)) {
            if (dialog->window() &&
                setElementValue(dialog->window(), computeTextId(value->first.c_str()), value->second))
                applied = true;
        }
        // erase returns the element after the removed one, which is why the loop header has no
        // step of its own.
        value = applied ? g_startValues.erase(value) : std::next(value);
    }
}

void CALLBACK onSnapshotTimer(HWND, UINT, UINT_PTR, DWORD)
{
    // The values go in before the file is written, so the snapshot of the same tick can show them.
    applyStartValues();
    writeLayoutSnapshot();
}

} // namespace

void writeLayoutSnapshot()
{
    if (g_path.empty())
        return;
    ktString text;
    for (ktHTMLBasedDlg* dialog : collectOpenDialogs(nullptr, 0, 1)) {
        HWND window = dialog->window();
        RECT rect{};
        if (!window || !GetWindowRect(window, &rect))
            continue;
        RECT client{};
        GetClientRect(window, &client);
        POINT origin{0, 0};
        // A client rectangle starts at 0,0, so its right and bottom are the page's width and
        // height: an origin of 300,200 and a page of 640 by 480 give the far corner 940,680.
        ClientToScreen(window, &origin);
        POINT cursor{};
        GetCursorPos(&cursor);
        text +=
            formatString("window %lu %s %ld %ld %ld %ld %ld %ld %ld %ld %d %d %ld %ld\n",
                         static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window)),
                         wideToUtf8(dialog->documentName().c_str()).c_str(), rect.left, rect.top, rect.right,
                         rect.bottom, origin.x, origin.y, origin.x + client.right, origin.y + client.bottom,
                         GetForegroundWindow() == window ? 1 : 0, GetCapture() == window ? 1 : 0, cursor.x, cursor.y);
        HELEMENT root = nullptr;
        // The window's own line is already in the text, so a dialog without a page still appears,
        // just without elements.
        if (htmlApi().HTMLayoutGetRootElement(window, &root) != HLDOM_OK || !root)
            continue;
        HELEMENT focused = nullptr;
        htmlApi().HTMLayoutGetFocusElement(window, &focused);
        Snapshot snapshot{window, focused, {}};
        htmlApi().HTMLayoutVisitElements(root, nullptr, "id", nullptr, describe, &snapshot, 0);
        text += snapshot.text;
    }
    // Written under another name and then moved over the old file, so that a test polling the path
    // does not read a half-written snapshot.
    const ktWString temporary = g_path + L".new";
    if (FILE* file = _wfopen(temporary.c_str(), L"wb")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
        MoveFileExW(temporary.c_str(), g_path.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
}

void addStartValue(const wchar_t* assignment)
{
    const ktWString text(assignment);
    // Only the first equals sign splits, so login=a=b gives the id login and the text a=b. An
    // argument without one is ignored.
    const auto equals = text.find(L'=');
    if (equals != ktWString::npos)
        g_startValues.emplace_back(text.substr(0, equals), text.substr(equals + 1));
}

void startLayoutSnapshots(const wchar_t* path, unsigned periodMs)
{
    g_path = path;
    SetTimer(nullptr, 0, periodMs, onSnapshotTimer);
}
