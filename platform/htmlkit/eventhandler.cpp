#include "platform/htmlkit/eventhandler.h"

#include <cstring>

namespace {

// Constant-initialised, so behaviours built by any static initialiser find a valid head.
constinit htmlBehavior* g_head = nullptr;

} // namespace

void registerStandardBehaviors();

BOOL CALLBACK htmlEventHandler::elementProc(LPVOID tag, HELEMENT he, UINT group, LPVOID params)
{
    auto* handler = static_cast<htmlEventHandler*>(tag);
    if (!handler || !params)
        return FALSE;
    switch (group) {
    case HL_HANDLE_INITIALIZATION: {
        const auto* p = static_cast<HL_INITIALIZATION_PARAMS*>(params);
        if (p->cmd == HL_BEHAVIOR_DETACH)
            handler->detached(he);
        else if (p->cmd == HL_BEHAVIOR_ATTACH)
            handler->attached(he);
        return TRUE;
    }
    case HL_HANDLE_MOUSE:
        return handler->handleMouse(he, *static_cast<HL_MOUSE_PARAMS*>(params));
    case HL_HANDLE_KEY:
        return handler->handleKey(he, *static_cast<HL_KEY_PARAMS*>(params));
    case HL_HANDLE_FOCUS:
        return handler->handleFocus(he, *static_cast<HL_FOCUS_PARAMS*>(params));
    case HL_HANDLE_TIMER:
        return handler->handleTimer(he, *static_cast<HL_TIMER_PARAMS*>(params));
    case HL_HANDLE_SIZE:
        return handler->handleSize(he);
    case HL_HANDLE_SCROLL:
        return handler->handleScroll(he, *static_cast<HL_SCROLL_PARAMS*>(params));
    case HL_HANDLE_DRAW:
        return handler->handleDraw(he, *static_cast<HL_DRAW_PARAMS*>(params));
    case HL_HANDLE_METHOD_CALL:
        return handler->handleMethodCall(he, *static_cast<HL_METHOD_PARAMS*>(params));
    case HL_HANDLE_BEHAVIOR_EVENT:
        return handler->handleEvent(he, *static_cast<HL_BEHAVIOR_EVENT_PARAMS*>(params));
    case HL_HANDLE_DATA_ARRIVED:
        return handler->handleDataArrived(he, *static_cast<HL_DATA_ARRIVED_PARAMS*>(params));
    default:
        return FALSE;
    }
}

htmlBehavior::htmlBehavior(const char* behaviorName, UINT events)
    : htmlEventHandler(events), next(g_head), name(behaviorName)
{
    g_head = this;
}

htmlBehavior* firstNamedBehavior()
{
    registerStandardBehaviors();
    return g_head;
}

htmlBehavior* findNamedBehavior(const char* wanted)
{
    if (!wanted)
        return nullptr;
    for (htmlBehavior* b = firstNamedBehavior(); b; b = b->next)
        if (b->name && std::strcmp(b->name, wanted) == 0)
            return b;
    return nullptr;
}

void attachNamedBehavior(NMHL_ATTACH_BEHAVIOR* request)
{
    if (!request || !request->behaviorName)
        return;
    htmlBehavior* behavior = findNamedBehavior(request->behaviorName);
    if (!behavior)
        return;
    htmlEventHandler* handler = behavior->handlerFor(request->element);
    if (!handler)
        return;
    request->elementProc = &htmlEventHandler::elementProc;
    request->elementTag = handler;
    request->elementEvents = handler->subscription;
}
