#include "client/ui/dom/edit.h"

#include "client/base/strings.h"
#include "client/base/text/format.h"
#include "client/base/win/clipboard.h"
#include "client/base/win/menu.h"
#include "client/ui/dom/dom.h"
#include "client/ui/engine/adapter.h"
#include "client/ui/engine/registry.h"

#include <cwchar>

// Any control other than a text field ends the climb: a text inside a button or a list is no text field.
HELEMENT textFieldOf(HELEMENT element)
{
    for (HELEMENT current = element; current;) {
        UINT type = kControlNone;
        const bool known = htmlApi().HTMLayoutControlGetType(current, &type) == HLDOM_OK;
        if (known && (type == kControlEdit || type == kControlTextArea))
            return current;
        if (known && type != kControlNone && type != kControlUnknown)
            return nullptr;
        HELEMENT parent = nullptr;
        if (htmlApi().HTMLayoutGetParentElement(current, &parent) != HLDOM_OK)
            return nullptr;
        current = parent;
    }
    return nullptr;
}

namespace {

bool orderedSelection(HELEMENT field, std::int32_t& start, std::int32_t& end)
{
    if (!fieldGetSelection(field, start, end))
        return false;
    if (start > end)
        std::swap(start, end);
    return true;
}

void writeBack(HELEMENT field, const ktWString& text, std::int32_t caret)
{
    fieldSetText(field, text.c_str(), std::wcslen(text.c_str()));
    htmlApi().HTMLayoutUpdateElement(field, FALSE);
    fieldSetSelection(field, caret, caret);
}

} // namespace

bool queryEditState(HELEMENT element, bool& hasSelection, bool& isEmpty, bool& readOnly)
{
    HELEMENT field = textFieldOf(element);
    if (!field)
        return false;
    readOnly = elementAttribute(field, "readonly") != nullptr;
    ktHeldElement held(field);
    std::int32_t start = 0;
    std::int32_t end = 0;
    hasSelection = fieldGetSelection(field, start, end) && start != end;
    ktWString text;
    isEmpty = !fieldGetText(field, text) || text.empty();
    return true;
}

void editSelection(HELEMENT field, bool copy, bool replace, const wchar_t* insert)
{
    ktHeldElement held(field);
    std::int32_t start = 0;
    std::int32_t end = 0;
    ktWString text;
    if (!held || !orderedSelection(field, start, end) || !fieldGetText(field, text))
        return;
    const auto length = static_cast<std::int32_t>(text.size());
    if (start < 0 || start > length || end > length)
        return;
    if (copy && end > start)
        copyTextToClipboard(text.c_str() + start, end - start);
    if (!replace)
        return;
    const ktWString inserted = insert ? ktWString(insert) : ktWString();
    ktWString edited = text.substr(0, start);
    edited += inserted;
    edited += text.substr(end);
    writeBack(field, edited, start + static_cast<std::int32_t>(inserted.size()));
}

void cutFocusedText(HWND window)
{
    if (HELEMENT focused = getFocusedElement(window))
        editSelection(focused, true, true, nullptr);
}

void copyFocusedText(HWND window)
{
    if (HELEMENT focused = getFocusedElement(window))
        editSelection(focused, true, false, nullptr);
}

void deleteFocusedText(HWND window)
{
    if (HELEMENT focused = getFocusedElement(window))
        editSelection(focused, false, true, nullptr);
}

void pasteIntoFocused(HWND window)
{
    HELEMENT focused = getFocusedElement(window);
    if (!focused)
        return;
    ktWString text;
    pasteTextFromClipboard(text);
    editSelection(focused, false, true, text.c_str());
}

void selectAllFocused(HWND window)
{
    if (HELEMENT focused = getFocusedElement(window))
        selectAllInElement(focused);
}

void selectAllInElement(HELEMENT element)
{
    ktHeldElement held(element);
    if (!held)
        return;
    HL_KEY_PARAMS home{kKeyDown, element, VK_HOME, kKeyCtrl};
    HL_KEY_PARAMS end{kKeyDown, element, VK_END, kKeyCtrl | kKeyShift};
    BOOL handled = FALSE;
    htmlApi().HTMLayoutTraverseUIEvent(kHtmlGroupKey, &home, &handled);
    htmlApi().HTMLayoutTraverseUIEvent(kHtmlGroupKey, &end, &handled);
    // A field whose keys did not select everything gets the selection set directly.
    HELEMENT field = textFieldOf(element);
    ktWString text;
    std::int32_t start = 0;
    std::int32_t finish = 0;
    if (!field || !fieldGetText(field, text) || !fieldGetSelection(field, start, finish))
        return;
    const auto length = static_cast<std::int32_t>(text.size());
    if (std::min(start, finish) != 0 || std::max(start, finish) != length)
        fieldSetSelection(field, 0, length);
}

void deleteWordBeforeCaret(HELEMENT element)
{
    ktHeldElement held(element);
    std::int32_t start = 0;
    std::int32_t end = 0;
    ktWString text;
    if (!held || !orderedSelection(element, start, end) || !fieldGetText(element, text) || text.empty())
        return;
    std::uint32_t caret = 0;
    const ktWString edited = wordAround(text, static_cast<std::uint32_t>(std::max(start, 0)),
                                        static_cast<std::uint32_t>(std::max(end, 0)), caret);
    writeBack(element, edited, static_cast<std::int32_t>(caret));
}

bool showEditMenuFor(HELEMENT element, HWND menuWindow)
{
    bool hasSelection = false;
    bool isEmpty = false;
    bool readOnly = false;
    if (!queryEditState(element, hasSelection, isEmpty, readOnly))
        return false;
    showEditContextMenu(menuWindow, hasSelection, isEmpty, readOnly);
    return true;
}
