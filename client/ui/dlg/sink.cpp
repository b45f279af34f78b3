#include "client/ui/dlg/sink.h"

#include "client/base/win/menu.h"
#include "client/base/win/shape.h"
#include "client/ui/dom/dom.h"
#include "client/ui/dom/edit.h"
#include "client/ui/engine/binding.h"
#include "client/ui/engine/events.h"
#include "client/ui/engine/registry.h"

#include <cstring>
#include <cwchar>

namespace {

bool g_moving = false;
POINT g_reference{};

// The element's id when it has a non-empty one.
const wchar_t* idTextOf(HELEMENT element)
{
    const wchar_t* text = elementAttribute(element, "id");
    return text && *text ? text : nullptr;
}

bool isTag(HELEMENT element, const char* tag)
{
    const char* type = nullptr;
    return htmlApi().HTMLayoutGetElementType(element, &type) == HLDOM_OK && type && std::strcmp(type, tag) == 0;
}

} // namespace

bool findOptionUnderMouse(HELEMENT element, ktOptionHit& hit)
{
    if (!element || !(isTag(element, "option") || isTag(element, "optgroup")))
        return false;
    HELEMENT list = getOwnerControl(element);
    if (!list)
        return false;
    hit.list = list;
    const wchar_t* listId = elementAttribute(list, "id");
    const wchar_t* value = elementAttribute(element, "value");
    hit.listId = listId ? listId : L"";
    hit.value = value ? value : L"";
    return true;
}

ktDlgEventSink::ktDlgEventSink(ktHTMLBasedDlg* dialog) : htmlEventHandler(kHtmlGroupAll), m_dialog(dialog) {}

bool ktDlgEventSink::isMoving()
{
    return g_moving;
}

void ktDlgEventSink::startMoving()
{
    g_moving = true;
}

void ktDlgEventSink::stopMoving()
{
    g_moving = false;
}

POINT& ktDlgEventSink::reference()
{
    return g_reference;
}

bool ktDlgEventSink::onBehaviorEvent(HELEMENT, HELEMENT target, HELEMENT, UINT code, UINT_PTR)
{
    const wchar_t* text = idTextOf(target);
    if (!text)
        return false;
    ktHTMLBasedDlg* dialog = m_dialog;
    switch (code) {
    case kButtonClick:
        dialog->onButtonClick(elementIdOf(target, text));
        break;
    case kButtonStateChanged:
        dialog->onButtonStateChanged(elementIdOf(target, text));
        break;
    case kEditValueChanged:
        dialog->onEditChanged(elementIdOf(target, text));
        break;
    case kSelectSelectionChanged:
        dialog->onSelectChanged(elementIdOf(target, text));
        break;
    case kElementExpanded:
        if (const wchar_t* panel = elementAttribute(target, "panel"))
            dialog->onPanelExpanded(elementIdOf(target, text), panel);
        break;
    default:
        break;
    }
    // The dialog may be gone by now; the sink is not touched again.
    return false;
}

bool ktDlgEventSink::onMouse(HELEMENT, HELEMENT target, UINT code, POINT, UINT buttons, UINT)
{
    ktHTMLBasedDlg* dialog = m_dialog;
    if (buttons == kMainButton) {
        if (code == kMouseDown) {
            // Bubbling and handled by no element: a press on the page background drags the window.
            dialog->beginMove();
            int x = 0;
            int y = 0;
            getMessageCursorPosition(x, y);
            g_reference = POINT{x, y};
            return false;
        }
        if (code == (kMouseDown | kHtmlSinking)) {
            ktOptionHit hit;
            const bool option = findOptionUnderMouse(target, hit);
            if (const wchar_t* text = idTextOf(target))
                dialog->onMouseDown(elementIdOf(target, text), target);
            if (option && *hit.listId && *hit.value)
                dialog->onOptionClick(elementIdOf(hit.list, hit.listId), hit.value);
            return false;
        }
        if (code == kMouseUp || code == (kMouseUp | kHtmlSinking)) {
            g_moving = false;
            return false;
        }
        if (code == (kMouseDoubleClick | kHtmlSinking)) {
            ktOptionHit hit;
            if (findOptionUnderMouse(target, hit) && *hit.listId && *hit.value)
                dialog->onOptionDoubleClick(elementIdOf(hit.list, hit.listId), hit.value);
            return false;
        }
        return false;
    }
    if (buttons == kSecondButton && code == (kMouseDown | kHtmlSinking)) {
        bool hasSelection = false;
        bool isEmpty = false;
        bool readOnly = false;
        if (queryEditState(target, hasSelection, isEmpty, readOnly)) {
            // Paste and cut act on the focused field, so the clicked one takes the focus first; a field that has it
            // already keeps its selection.
            HELEMENT field = textFieldOf(target);
            if (getFocusedElement(dialog->window()) != field)
                focusElementHandle(field);
            showEditContextMenu(dialog->window(), hasSelection, isEmpty, readOnly);
            return true;
        }
        ktOptionHit hit;
        const bool option = findOptionUnderMouse(target, hit);
        if (const wchar_t* text = idTextOf(target))
            dialog->onContextMenu(elementIdOf(target, text), target);
        if (option && *hit.listId && *hit.value)
            dialog->onOptionContextMenu(elementIdOf(hit.list, hit.listId), hit.value);
    }
    return false;
}

bool ktDlgEventSink::onKey(HELEMENT, HELEMENT target, UINT code, UINT key, UINT keys)
{
    if (code == (kKeyDown | kHtmlSinking) || code == (kKeyDown | kHtmlSinking | kHtmlHandled)) {
        const wchar_t* text = idTextOf(target);
        return text && !m_dialog->onKey(elementIdOf(target, text), key, keys);
    }
    // Ctrl+Backspace comes as the character 0x7F; some keyboard layers give it as 0x08 with Ctrl held.
    if ((code == (kKeyChar | kHtmlSinking) || code == (kKeyChar | kHtmlSinking | kHtmlHandled)) &&
        (key == 0x7F || key == 0x08) && (keys & kKeyCtrl)) {
        bool hasSelection = false;
        bool isEmpty = false;
        bool readOnly = false;
        if (!queryEditState(target, hasSelection, isEmpty, readOnly))
            return false;
        if (!readOnly)
            deleteWordBeforeCaret(textFieldOf(target));
        return true;
    }
    return false;
}

bool ktDlgEventSink::onTimer(HELEMENT)
{
    return m_dialog->onElementTimer();
}
