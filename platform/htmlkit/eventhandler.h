// The host side of the engine's events: the event-handler base that every handler of the client and the launcher
// derives from, the one element procedure that delivers engine events to it, and the process-wide list of named
// behaviours that pages name in their "behavior" style. UI thread only.
#pragma once

#include "platform/html/include/htmlayout.h"

// An event handler. Attach it with HTMLayoutAttachEventHandlerEx (he, &htmlEventHandler::elementProc, handler,
// handler->subscription). The engine calls handlers of one element newest first, in the sinking phase from the root
// to the target and then in the bubbling phase back up. A handler may destroy its window or be deleted during any of
// its calls; it must then return at once, and the engine stops the dispatch.
//
// The virtual operations keep this slot order: destructor, detached, attached, the factory, the extended handlers
// (record in, result out) and then the simple handlers. By default each extended handler unpacks its record into the
// matching simple handler, and the simple handlers return false (not handled).
class htmlEventHandler {
public:
    explicit htmlEventHandler(UINT subscription = HL_HANDLE_ALL) : subscription(subscription) {}
    virtual ~htmlEventHandler() = default;

    // Initialization events reach every handler, whatever its subscription.
    virtual void detached(HELEMENT he) {}
    virtual void attached(HELEMENT he) {}

    // The handler to attach to an element for a named behaviour: this one by default, null for none.
    virtual htmlEventHandler* handlerFor(HELEMENT he) { return this; }

    virtual bool handleMouse(HELEMENT he, HL_MOUSE_PARAMS& params)
    {
        return onMouse(he, params.target, params.cmd, params.pos, params.buttons, params.keys);
    }
    virtual bool handleKey(HELEMENT he, HL_KEY_PARAMS& params)
    {
        return onKey(he, params.target, params.cmd, params.keyCode, params.keys);
    }
    virtual bool handleFocus(HELEMENT he, HL_FOCUS_PARAMS& params) { return onFocus(he, params.target, params.cmd); }
    virtual bool handleTimer(HELEMENT he, HL_TIMER_PARAMS& params) { return onTimer(he); }
    virtual bool handleSize(HELEMENT he)
    {
        onSize(he);
        return false;
    }
    virtual bool handleScroll(HELEMENT he, HL_SCROLL_PARAMS& params)
    {
        return onScroll(he, params.target, params.cmd, params.pos, params.vertical);
    }
    virtual bool handleDraw(HELEMENT he, HL_DRAW_PARAMS& params)
    {
        return onDraw(he, params.cmd, params.hdc, params.area);
    }
    virtual bool handleMethodCall(HELEMENT he, HL_METHOD_PARAMS& params) { return onMethodCall(he, params.methodId); }
    virtual bool handleEvent(HELEMENT he, HL_BEHAVIOR_EVENT_PARAMS& params)
    {
        return onBehaviorEvent(he, params.target, params.source, params.cmd, params.reason);
    }
    virtual bool handleDataArrived(HELEMENT he, HL_DATA_ARRIVED_PARAMS& params)
    {
        return onDataArrived(he, params.initiator, params.data, params.dataSize, params.dataType);
    }

    virtual bool onMouse(HELEMENT he, HELEMENT target, UINT event, POINT pos, UINT buttons, UINT keys) { return false; }
    virtual bool onKey(HELEMENT he, HELEMENT target, UINT event, UINT code, UINT keys) { return false; }
    virtual bool onFocus(HELEMENT he, HELEMENT target, UINT event) { return false; }
    // False lets the element's timer stop, unless another handler of the element keeps it.
    virtual bool onTimer(HELEMENT he) { return false; }
    virtual bool onDraw(HELEMENT he, UINT layer, HDC hdc, const RECT& rc) { return false; }
    virtual void onSize(HELEMENT he) {}
    virtual bool onMethodCall(HELEMENT he, UINT methodId) { return false; }
    virtual bool onBehaviorEvent(HELEMENT he, HELEMENT target, HELEMENT source, UINT code, UINT_PTR reason)
    {
        return false;
    }
    virtual bool onDataArrived(HELEMENT he, HELEMENT initiator, LPCBYTE data, UINT size, UINT dataType)
    {
        return false;
    }
    virtual bool onScroll(HELEMENT he, HELEMENT target, UINT cmd, INT pos, BOOL vertical) { return false; }

    // The element procedure of every handler: the tag is the handler.
    static BOOL CALLBACK elementProc(LPVOID tag, HELEMENT he, UINT group, LPVOID params);

    UINT subscription; // HL_EVENT_GROUPS
};

// A named behaviour: a handler that enters the process-wide list at its head when it is constructed and stays in it
// for the life of the process. Pages name it in the "behavior" style; the host's HL_ATTACH_BEHAVIOR notification
// finds it by exact name (findNamedBehavior) and attaches handlerFor(element).
class htmlBehavior : public htmlEventHandler {
public:
    htmlBehavior(const char* name, UINT subscription);

    htmlBehavior* next; // the entry entered before this one
    const char* name;   // not owned; a string literal
};

// The head of the list, newest first. The list also holds the kit's standard behaviours "accesskeys", "tabs",
// "splitter", "expandable-list" and "collapsible-list".
htmlBehavior* firstNamedBehavior();
// The first behaviour of exactly this name (case-sensitive), or null.
htmlBehavior* findNamedBehavior(const char* name);
// Fills an HL_ATTACH_BEHAVIOR record from the list; leaves it untouched when no behaviour of that name gives a
// handler. The whole answer of a host that has no behaviours of its own.
void attachNamedBehavior(NMHL_ATTACH_BEHAVIOR* request);
