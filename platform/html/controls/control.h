// The engine's own behaviours of form elements and images: what they look like, how big they are, how they take
// input and what value they hold. One object per element, created when the element's style is computed.
#pragma once

#include "platform/html/include/htmlayout.h"

#include <memory>
#include <string>

namespace hl {

class Element;
class View;

class Control {
public:
    virtual ~Control() = default;
    virtual UINT type() const = 0;

    // The content-box size the element takes when its style leaves width or height auto.
    virtual bool intrinsicSize(Element* e, int& width, int& height) { return false; }
    // True when the element's children are not laid out or drawn (the control draws its own content).
    virtual bool ownsContent() const { return false; }
    virtual bool focusable(Element* e) const { return false; }
    // Extra painting over the element's background, in client coordinates.
    virtual void paint(Element* e, HDC dc, const RECT& border, const RECT& content) {}

    // Default handling after the element's own handlers, in the bubbling phase. True marks the event handled.
    virtual bool onMouse(View& view, Element* e, HL_MOUSE_PARAMS& p) { return false; }
    // A press on target inside e, before the press is dispatched: lists select the option under it here, so that
    // handlers that open a menu on the press already see the new selection. True stops further controls.
    virtual bool onPress(View& view, Element* e, Element* target, UINT buttons) { return false; }
    virtual bool onKey(View& view, Element* e, HL_KEY_PARAMS& p) { return false; }
    virtual void onFocus(View& view, Element* e, bool got) {}
    virtual void onTimer(View& view, Element* e) {}

    virtual bool getValue(Element* e, HL_VALUE& value) { return false; }
    virtual bool setValue(Element* e, const HL_VALUE& value) { return false; }
    virtual HLDOM_RESULT method(Element* e, HL_METHOD_PARAMS* params) { return HLDOM_OK_NOT_HANDLED; }
    // Called when the element's content or attributes changed from outside.
    virtual void contentChanged(Element* e) {}
    // What the control shows over the page while it is open (a drop-down's choices), in client coordinates; empty
    // when nothing is open. closePopup closes it without a choice.
    virtual RECT popupArea(Element* e) const { return RECT{}; }
    virtual void closePopup(View& view, Element* e) {}

    std::wstring valueScratch; // storage of string values handed out
};

// The control for an element, or null when it is no control.
std::unique_ptr<Control> createControl(Element* e);

} // namespace hl
