#include "client/ui/dom/dom.h"

#include "client/base/text/convert.h"
#include "client/base/text/textutil.h"
#include "client/system/settings/protected_values.h"
#include "client/ui/engine/adapter.h"
#include "client/ui/engine/registry.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

ktHtmlLayoutApi& api()
{
    return htmlApi();
}

HELEMENT rootOf(HWND window)
{
    HELEMENT root = nullptr;
    if (api().HTMLayoutGetRootElement(window, &root) != HLDOM_OK)
        return nullptr;
    return root;
}

HELEMENT lookup(HWND window, ktTextId id)
{
    HELEMENT root = rootOf(window);
    return root ? findElementById(window, id, root) : nullptr;
}

bool ok(HLDOM_RESULT result)
{
    return result == HLDOM_OK;
}

bool updateNow(HELEMENT element)
{
    return ok(api().HTMLayoutUpdateElement(element, TRUE));
}

BOOL CALLBACK keepFirst(HELEMENT element, LPVOID param)
{
    *static_cast<HELEMENT*>(param) = element;
    return TRUE;
}

BOOL CALLBACK keepAll(HELEMENT element, LPVOID param)
{
    static_cast<ktElementList*>(param)->push_back(element);
    return FALSE;
}

// A decimal number as the runtime reads it: leading white space and a sign, digits up to the first other character.
std::int32_t leadingNumber(const wchar_t* text)
{
    return text ? static_cast<std::int32_t>(std::wcstol(text, nullptr, 10)) : 0;
}

// A length of a page, written at 96 DPI, in the device pixels the engine lays it out in: at the screen's DPI, as the
// engine reads it (LOGPIXELSY), once.
std::int32_t pagePixels(std::int32_t css)
{
    static const int dpi = [] {
        HDC screen = GetDC(nullptr);
        const int value = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
        if (screen)
            ReleaseDC(nullptr, screen);
        return value > 0 ? value : 96;
    }();
    return MulDiv(css, dpi, 96);
}

bool setHtmlOf(HELEMENT element, const wchar_t* html, int count)
{
    ktByteBuffer bytes;
    if (html && *html)
        wideToUtf8Bytes(html, count, bytes);
    // The converter may carry the terminator along; the engine takes the characters alone.
    while (!bytes.empty() && bytes.back() == 0)
        bytes.pop_back();
    return ok(api().HTMLayoutSetElementHtml(element, bytes.empty() ? nullptr : bytes.data(),
                                            static_cast<DWORD>(bytes.size()), kHtmlReplaceContent));
}

bool rewriteClasses(HELEMENT element, const ktWString& name, bool add)
{
    ktHeldElement held(element);
    if (!held)
        return false;
    const wchar_t* current = elementAttribute(element, "class");
    if (!add && !current)
        return true;
    ktWStringSet names = current ? splitToVector(ktWString(current), ktWString(L" ")) : ktWStringSet{};
    names.erase(ktWString());
    if (add)
        names.insert(name);
    else
        names.erase(name);
    const ktWString joined = joinList(names, ktWString(L" "));
    // Writing the attribute lays the whole page out again when the element is inline, as a tab header is: a list
    // that stays as it is must cost nothing, since the chat marks its tab read or unread for every line.
    if (current && joined == current)
        return true;
    api().HTMLayoutSetAttributeByName(element, "class", joined.c_str());
    api().HTMLayoutUpdateElement(element, FALSE);
    return true;
}

} // namespace

HELEMENT getElement(HWND window, ktTextId id, HELEMENT root)
{
    if (!root)
        root = rootOf(window);
    return root ? findElementById(window, id, root) : nullptr;
}

HELEMENT findElementByIdText(HWND window, const wchar_t* idText, HELEMENT root)
{
    ktHeldElement held(root ? root : rootOf(window));
    if (!held)
        return nullptr;
    HELEMENT found = nullptr;
    api().HTMLayoutVisitElements(held.get(), nullptr, "id", idText, keepFirst, &found, 0);
    return found;
}

ktElementList selectElements(HWND window, const char* selector, HELEMENT root)
{
    ktElementList found;
    ktHeldElement held(root ? root : rootOf(window));
    if (held && std::strlen(selector) < 2048)
        api().HTMLayoutSelectElements(held.get(), selector, keepAll, &found);
    return found;
}

HELEMENT selectFirstElement(HWND window, const char* selector, HELEMENT root)
{
    ktHeldElement held(root ? root : rootOf(window));
    HELEMENT found = nullptr;
    if (held && std::strlen(selector) < 2048)
        api().HTMLayoutSelectElements(held.get(), selector, keepFirst, &found);
    return found;
}

HELEMENT getOwnerControl(HELEMENT element)
{
    HELEMENT current = element;
    for (;;) {
        HELEMENT parent = nullptr;
        if (!current || !ok(api().HTMLayoutGetParentElement(current, &parent)) || !parent)
            return nullptr;
        UINT type = 0;
        if (ok(api().HTMLayoutControlGetType(parent, &type)) && (type == kControlList || type == kControlMultiList))
            return parent;
        current = parent;
    }
}

HWND getElementWindow(HELEMENT element)
{
    HWND window = nullptr;
    if (!element || !ok(api().HTMLayoutGetElementHwnd(element, &window, TRUE)))
        return nullptr;
    return window;
}

HELEMENT getFocusedElement(HWND window)
{
    HELEMENT focused = nullptr;
    if (!ok(api().HTMLayoutGetFocusElement(window, &focused)))
        return nullptr;
    return focused;
}

bool isElementChecked(HWND window, ktTextId id)
{
    HELEMENT element = lookup(window, id);
    UINT state = 0;
    return element && ok(api().HTMLayoutGetElementState(element, &state)) && (state & kStateChecked);
}

bool setElementChecked(HWND window, ktTextId id, bool on)
{
    HELEMENT element = lookup(window, id);
    return element && ok(api().HTMLayoutSetElementState(element, on ? kStateChecked : 0, on ? 0 : kStateChecked, TRUE));
}

bool setElementEnabled(HWND window, ktTextId id, bool enabled)
{
    HELEMENT element = lookup(window, id);
    return element && ok(api().HTMLayoutSetElementState(element, enabled ? 0 : kStateDisabled,
                                                        enabled ? kStateDisabled : 0, TRUE));
}

bool focusElement(HWND window, ktTextId id)
{
    HELEMENT element = lookup(window, id);
    return element && focusElementHandle(element);
}

bool focusElementHandle(HELEMENT element)
{
    return element && ok(api().HTMLayoutSetElementState(element, kStateFocus, 0, TRUE));
}

bool focusFirstControl(HWND window)
{
    if (getFocusedElement(window))
        return false;
    HELEMENT root = rootOf(window);
    if (!root)
        return false;
    // The engine's own Tab from nowhere: its first stop, in its order, skipping what is hidden or disabled.
    HL_KEY_PARAMS tab{kKeyDown, root, VK_TAB, 0};
    BOOL handled = FALSE;
    return ok(api().HTMLayoutTraverseUIEvent(kHtmlGroupKey, &tab, &handled)) && getFocusedElement(window);
}

bool focusFirstControlIn(HWND window, ktTextId id)
{
    HELEMENT part = lookup(window, id);
    if (!part)
        return false;
    for (HELEMENT e = getFocusedElement(window); e;) {
        if (e == part)
            return false;
        HELEMENT parent = nullptr;
        if (!ok(api().HTMLayoutGetParentElement(e, &parent)))
            break;
        e = parent;
    }
    updateNow(part);
    for (HELEMENT e : selectElements(window, "input, textarea, select, button, widget, a[href], [tabindex]", part)) {
        const wchar_t* index = elementAttribute(e, "tabindex");
        BOOL visible = FALSE;
        BOOL enabled = FALSE;
        if ((index && std::wcstol(index, nullptr, 10) < 0) || !ok(api().HTMLayoutIsElementVisible(e, &visible)) ||
            !visible || !ok(api().HTMLayoutIsElementEnabled(e, &enabled)) || !enabled)
            continue;
        return focusElementHandle(e);
    }
    return false;
}

bool isElementVisible(HWND window, ktTextId id)
{
    HELEMENT element = lookup(window, id);
    BOOL visible = FALSE;
    return element && ok(api().HTMLayoutIsElementVisible(element, &visible)) && visible;
}

bool getElementValue(HWND window, ktTextId id, ktWString& value)
{
    HELEMENT element = lookup(window, id);
    HL_VALUE read{};
    if (!element || !ok(api().HTMLayoutControlGetValue(element, &read)) || valueKind(read) != kValueString)
        return false;
    value = valueText(read);
    return true;
}

bool getElementSecret(HWND window, ktTextId id, ktWString& value)
{
    // Wiped and emptied first, so that growing it below moves no secret.
    holdSecret(value, ktWString());
    HELEMENT element = lookup(window, id);
    HL_VALUE read{};
    if (!element || !ok(api().HTMLayoutControlGetValue(element, &read)) || valueKind(read) != kValueString)
        return false;
    const auto* text = reinterpret_cast<const wchar_t*>(static_cast<UINT_PTR>(read.d));
    if (!text)
        return true;
    // The characters up to the first zero unit, as getElementValue reads them.
    const std::size_t length = wcsnlen(text, read.u);
    value.reserve(length);
    value.assign(text, length);
    return true;
}

ktWipeOnExit::~ktWipeOnExit()
{
    wipeHeldText(text);
}

bool getElementIntValue(HWND window, ktTextId id, std::int32_t& value)
{
    HELEMENT element = lookup(window, id);
    HL_VALUE read{};
    if (!element || !ok(api().HTMLayoutControlGetValue(element, &read)) || valueKind(read) != kValueInteger)
        return false;
    value = valueInt(read);
    return true;
}

bool setElementValue(HWND window, ktTextId id, const ktWString& value)
{
    HELEMENT element = lookup(window, id);
    if (!element)
        return false;
    const HL_VALUE written = makeStringValue(value.c_str(), std::wcslen(value.c_str()));
    return ok(api().HTMLayoutControlSetValue(element, &written)) && updateNow(element);
}

bool setElementIntValue(HWND window, ktTextId id, std::int32_t value)
{
    HELEMENT element = lookup(window, id);
    if (!element)
        return false;
    const HL_VALUE written = makeIntValue(value);
    return ok(api().HTMLayoutControlSetValue(element, &written)) && updateNow(element);
}

bool setElementText(HWND window, ktTextId id, const ktWString& text)
{
    HELEMENT element = lookup(window, id);
    return element && ok(api().HTMLayoutSetElementInnerText16(element, text.c_str(), static_cast<UINT>(text.size()))) &&
           updateNow(element);
}

bool clearElementText(HWND window, ktTextId id)
{
    HELEMENT element = lookup(window, id);
    return element && ok(api().HTMLayoutSetElementInnerText16(element, L"", 0)) &&
           ok(api().HTMLayoutUpdateElement(element, FALSE));
}

bool setElementHtml(HWND window, ktTextId id, const ktWString& html)
{
    HELEMENT element = lookup(window, id);
    return element && setHtmlOf(element, html.c_str(), static_cast<int>(html.size())) && updateNow(element);
}

bool setDropdownHtml(HWND window, ktTextId id, const ktWString& html)
{
    HELEMENT element = lookup(window, id);
    UINT count = 0;
    if (!element || !ok(api().HTMLayoutGetChildrenCount(element, &count)))
        return false;
    for (UINT i = 0; i < count; ++i) {
        HELEMENT child = nullptr;
        const char* type = nullptr;
        if (!ok(api().HTMLayoutGetNthChild(element, i, &child)) || !child ||
            !ok(api().HTMLayoutGetElementType(child, &type)) || !type || _stricmp(type, "popup") != 0)
            continue;
        if (setHtmlOf(child, html.c_str(), static_cast<int>(html.size()))) {
            updateNow(child);
            return true;
        }
    }
    return false;
}

bool appendHtmlLine(HWND window, const ktWString& idText, const wchar_t* html, std::uint32_t limit)
{
    HELEMENT area = findElementByIdText(window, idText.c_str());
    UINT count = 0;
    if (!area || !ok(api().HTMLayoutGetChildrenCount(area, &count)))
        return false;
    // A limit of 0 keeps the new line alone, as a limit of 1 does.
    const UINT keep = limit == 0 ? 1 : limit;
    while (count >= keep && count > 0) {
        HELEMENT first = nullptr;
        if (!ok(api().HTMLayoutGetNthChild(area, 0, &first)) || !first || !ok(api().HTMLayoutDeleteElement(first)))
            break;
        --count;
    }
    HELEMENT line = nullptr;
    if (!ok(api().HTMLayoutCreateElement("text", nullptr, &line)) || !line)
        return false;
    const bool inserted = ok(api().HTMLayoutInsertElement(line, area, count));
    api().HTMLayout_UnuseElement(line);
    if (!inserted)
        return false;
    setHtmlOf(line, html, -1);
    updateNow(line);
    POINT position{};
    RECT view{};
    SIZE content{};
    if (ok(api().HTMLayoutGetScrollInfo(area, &position, &view, &content)))
        api().HTMLayoutSetScrollPos(area, POINT{0, content.cy - (view.bottom - view.top)}, TRUE);
    return true;
}

bool setElementAttribute(HWND window, ktTextId id, const char* name, const ktWString& value)
{
    HELEMENT element = lookup(window, id);
    return element && ok(api().HTMLayoutSetAttributeByName(element, name, value.empty() ? nullptr : value.c_str())) &&
           updateNow(element);
}

bool setElementStyle(HWND window, ktTextId id, const char* name, const wchar_t* value)
{
    HELEMENT element = lookup(window, id);
    return element && ok(api().HTMLayoutSetStyleAttribute(element, name, value)) && updateNow(element);
}

bool setElementVisible(HWND window, ktTextId id, bool visible)
{
    return setElementStyle(window, id, "visibility", visible ? L"visible" : L"hidden");
}

bool setElementDisplayed(HWND window, ktTextId id, bool displayed)
{
    return setElementStyle(window, id, "display", displayed ? L"block" : L"none");
}

bool addElementClass(HWND window, ktTextId id, const ktWString& name)
{
    HELEMENT element = lookup(window, id);
    return element && addClass(element, name);
}

bool addClass(HELEMENT element, const ktWString& name)
{
    return element && rewriteClasses(element, name, true);
}

void removeElementClass(HWND window, ktTextId id, const ktWString& name)
{
    if (HELEMENT element = lookup(window, id))
        removeClass(element, name);
}

bool removeClass(HELEMENT element, const ktWString& name)
{
    return element && rewriteClasses(element, name, false);
}

bool refreshElement(HWND window, ktTextId id)
{
    HELEMENT element = lookup(window, id);
    return element && updateNow(element);
}

void setElementScrollPos(HWND window, ktTextId id)
{
    if (HELEMENT element = lookup(window, id))
        api().HTMLayoutSetScrollPos(element, POINT{0, 0}, FALSE);
}

bool sizeWindowToDocument(HWND window, std::int32_t& width, std::int32_t& height)
{
    ktHeldElement root(rootOf(window));
    if (!root)
        return false;
    ktHeldElement body(selectFirstElement(window, "body", root.get()));
    if (!body)
        return false;
    const wchar_t* w = elementAttribute(body.get(), "width");
    const wchar_t* h = elementAttribute(body.get(), "height");
    width = w ? pagePixels(leadingNumber(w)) : -1;
    height = h ? pagePixels(leadingNumber(h)) : -1;
    return getDocumentMinSize(window, width, height);
}

bool getDocumentMinSize(HWND window, std::int32_t& width, std::int32_t& height)
{
    width = std::max(width, static_cast<std::int32_t>(api().HTMLayoutGetMinWidth(window)));
    height = std::max(height, static_cast<std::int32_t>(api().HTMLayoutGetMinHeight(window, static_cast<UINT>(width))));
    return true;
}

bool setDocumentTimer(HWND window, std::uint32_t milliseconds)
{
    HELEMENT root = rootOf(window);
    return root && ok(api().HTMLayoutSetTimer(root, milliseconds));
}

LRESULT callHtmlLayoutProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    handled = FALSE;
    if (!api().HTMLayoutProcND)
        return 0;
    return api().HTMLayoutProcND(window, message, wParam, lParam, &handled);
}
