/*
 * Translates engine events into calls of the application's listener. One stateless handler serves
 * the pages: an event looks up the current listener, reads the target's id attribute and turns it
 * into a text id, which also registers the element. Only the context menu works for elements
 * without an id.
 */
#include "client/ui/engine/binding.h"
#include "client/ui/engine/events.h"
#include "client/ui/engine/registry.h"

#include "platform/htmlkit/eventhandler.h"

namespace {

class ktElementRouter : public htmlEventHandler {
public:
    ktElementRouter() : htmlEventHandler(kHtmlGroupAll) {}

    bool onKey(HELEMENT, HELEMENT target, UINT code, UINT key, UINT) override
    {
        if (code != kKeyDown || (key != VK_RETURN && key != VK_TAB))
            return false;
        ktElementListener* listener = currentListener();
        const wchar_t* text = elementAttribute(target, "id");
        if (!listener || !text)
            return false;
        const ktTextId id = elementIdOf(target, text);
        return key == VK_RETURN ? listener->onEnterKey(id, text) : listener->onTabKey(id, text);
    }

    bool onMouse(HELEMENT, HELEMENT target, UINT code, POINT, UINT buttons, UINT) override
    {
        ktElementListener* listener = currentListener();
        if (!listener)
            return false;
        const wchar_t* text = elementAttribute(target, "id");
        if (buttons == kMainButton) {
            // Comparing with the sinking flag included takes the event on its way down from the
            // root and ignores the bubbling pass, so one press makes one call.
            if (text && code == (kMouseDown | kHtmlSinking))
                listener->onMouseDown(elementIdOf(target, text), text);
            else if (text && code == (kMouseDoubleClick | kHtmlSinking))
                listener->onDoubleClick(elementIdOf(target, text), text);
            return false;
        }
        if (buttons == kSecondButton && code == (kMouseDown | kHtmlSinking)) {
            bool proceed = true;
            // An element without an id goes straight to the context menu. When onRightButtonDown
            // gives true and onElementContextMenu false, the result is true && !false, so the
            // press counts as handled.
            if (text)
                proceed = listener->onRightButtonDown(elementIdOf(target, text), text);
            return proceed && !listener->onElementContextMenu(target);
        }
        return false;
    }

    bool onBehaviorEvent(HELEMENT, HELEMENT target, HELEMENT, UINT code, UINT_PTR) override
    {
        ktElementListener* listener = currentListener();
        // The reference keeps the element alive if the listener changes the page during the call;
        // a path added below must still reach the matching HTMLayout_UnuseElement.
        if (!listener || !target || htmlApi().HTMLayout_UseElement(target) != HLDOM_OK)
            return false;
        if (const wchar_t* text = elementAttribute(target, "id")) {
            if (code == kButtonClick) {
                listener->onButtonClick(elementIdOf(target, text), text);
            } else if (code == kSelectSelectionChanged) {
                listener->onSelectChanged(elementIdOf(target, text), text);
            } else if (code == kElementExpanded) {
                if (const wchar_t* panel = elementAttribute(target, "panel"))
                    listener->onPanelExpanded(elementIdOf(target, text), panel);
            }
        }
        htmlApi().HTMLayout_UnuseElement(target);
        return false;
    }

private:
    static ktElementListener* currentListener()
    {
        // Asked for at each event because the router is a static object and can outlive the
        // registry; without a registry the event is ignored.
        ktElementRegistry* registry = elementRegistry();
        return registry ? registry->listener() : nullptr;
    }
};

} // namespace

htmlEventHandler& elementRouter()
{
    static ktElementRouter router;
    return router;
}
