// The exports on an element's state and place: states, visibility, updates, location and scrolling, capture and
// timers, event handlers and events, and the values of controls.
#include "platform/html/api/exports.h"
#include "platform/html/base/text.h"
#include "platform/html/controls/control.h"
#include "platform/html/layout/layout.h"

#include <algorithm>
#include <cstring>

using namespace hl;

namespace {

// Walks from e up to the root, so one ancestor with no display or a hidden style is enough to make
// it invisible. Answers true for null, so callers check for a view themselves.
bool visibleDeep(const Element* e)
{
    for (; e; e = e->parent()) {
        // A text node's own style is not consulted; its visibility comes from the elements around
        // it.
        if (e->isText())
            continue;
        if (e->style.display == Display::None || e->style.hidden)
            return false;
    }
    return true;
}

} // namespace

extern "C" {

HLDOM_RESULT WINAPI HTMLayoutGetElementState(HELEMENT he, UINT* pstateBits)
{
    return withOutput(he, pstateBits, [&](Element* e) {
        UINT state = e->state;
        // Disabling is inherited: a child of a disabled element reports the bit although its own
        // e->state lacks it. The answer is therefore not the stored state and should not be
        // written back as if it were.
        for (Element* p = e->parent(); p; p = p->parent())
            if (p->state & HL_STATE_DISABLED)
                state |= HL_STATE_DISABLED;
        if (e->control && e->control->focusable(e))
            state |= HL_STATE_FOCUSABLE;
        *pstateBits = state;
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutSetElementState(HELEMENT he, UINT stateBitsToSet, UINT stateBitsToClear, BOOL update)
{
    return withElement(he, [&](Element* e) {
        // With a view, the change goes through setState; the extra reference keeps the view alive
        // until that call has returned.
        if (View* v = e->view()) {
            v->addRef();
            v->setState(e, stateBitsToSet, stateBitsToClear, update != FALSE);
            v->release();
        } else {
            // Clearing comes before setting, so a bit named in both masks ends up set: state 5
            // with set 2 and clear 3 gives 4, then 6.
            e->state = (e->state & ~stateBitsToClear) | stateBitsToSet;
        }
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutIsElementEnabled(HELEMENT he, BOOL* pbEnabled)
{
    return withOutput(he, pbEnabled, [&](Element* e) {
        BOOL enabled = TRUE;
        // Starts at e itself, so its own bit counts as much as an ancestor's.
        for (Element* p = e; p; p = p->parent())
            if (p->state & HL_STATE_DISABLED)
                enabled = FALSE;
        *pbEnabled = enabled;
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutIsElementVisible(HELEMENT he, BOOL* pbVisible)
{
    return withOutput(he, pbVisible, [&](Element* e) {
        // Styles are brought up to date before they are read. The view is then asked for afresh,
        // and an element without one counts as not visible.
        if (View* v = e->view())
            v->updateNow();
        *pbVisible = e->view() && visibleDeep(e) ? TRUE : FALSE;
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutUpdateElement(HELEMENT he, BOOL renderNow)
{
    return withElement(he, [&](Element* e) {
        // An element outside a view has nothing to redraw, which counts as success.
        if (View* v = e->view()) {
            v->addRef();
            v->updateElement(e, renderNow != FALSE);
            v->release();
        }
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutUpdateElementEx(HELEMENT he, UINT flags)
{
    // Only the HL_REDRAW_NOW bit is looked at; the handle check is left to the function called.
    return HTMLayoutUpdateElement(he, (flags & HL_REDRAW_NOW) ? TRUE : FALSE);
}

// The low four bits of areas choose the origin and the next four choose the box. The rectangle is
// built from the border box first and shifted to the origin last, so the two choices combine
// freely.
HLDOM_RESULT WINAPI HTMLayoutGetElementLocation(HELEMENT he, LPRECT p_location, UINT areas)
{
    return withOutput(he, p_location, [&](Element* e) {
        View* v = e->view();
        if (!v)
            return HLDOM_PASSIVE_HANDLE;
        v->updateNow();
        int x = 0, y = 0;
        const UINT relation = areas & 0x0F;
        // An element with no box on display succeeds with the empty rectangle that withOutput has
        // already stored.
        if (!elementRect(e, x, y, relation == HL_VIEW_RELATIVE) || !e->box.displayed)
            return HLDOM_OK;
        // Edges are indexed top 0, right 1, bottom 2, left 3. With x 10, y 20, w 100, h 50,
        // borders of 1 and padding of 4, the border box is {10, 20, 110, 70} and the content box
        // {15, 25, 105, 65}.
        const Box& b = e->box;
        RECT r{x, y, x + b.w, y + b.h};
        switch (areas & 0xF0) {
        case HL_CONTENT_BOX:
            r = {r.left + b.border[3] + b.padding[3], r.top + b.border[0] + b.padding[0],
                 r.right - b.border[1] - b.padding[1], r.bottom - b.border[2] - b.padding[2]};
            break;
        case HL_PADDING_BOX:
            r = {r.left + b.border[3], r.top + b.border[0], r.right - b.border[1], r.bottom - b.border[2]};
            break;
        case HL_MARGIN_BOX:
            r = {r.left - b.margin[3], r.top - b.margin[0], r.right + b.margin[1], r.bottom + b.margin[2]};
            break;
        // Any other value keeps the border box.
        default:
            break;
        }
        int ox = 0, oy = 0;
        if (relation == HL_ROOT_RELATIVE && v->root) {
            ox = v->root->box.x;
            oy = v->root->box.y;
        } else if (relation == HL_SELF_RELATIVE) {
            // The origin is the corner of the border box whichever box was asked for, so the
            // content box in the example above becomes {5, 5, 95, 45} and a margin box starts at
            // negative coordinates.
            ox = x;
            oy = y;
        } else if (relation == HL_CONTAINER_RELATIVE && e->parent()) {
            elementRect(e->parent(), ox, oy, false);
        }
        OffsetRect(&r, -ox, -oy);
        *p_location = r;
        return HLDOM_OK;
    });
}

// Scrolls vertically only, and only the nearest ancestor that scrolls; scrollers further out stay
// where they are.
HLDOM_RESULT WINAPI HTMLayoutScrollToView(HELEMENT he, UINT flags)
{
    return withElement(he, [&](Element* e) {
        View* v = e->view();
        if (!v)
            return HLDOM_PASSIVE_HANDLE;
        v->updateNow();
        int ex = 0, ey = 0;
        if (!elementRect(e, ex, ey, false))
            return HLDOM_OK;
        for (Element* p = e->parent(); p; p = p->parent()) {
            if (!p->style.scrolls())
                continue;
            int px = 0, py = 0;
            elementRect(p, px, py, false);
            // Distance from the inside of the scroller's top border, compared directly with
            // scrollY. For top 150, height 30, viewH 100 and scrollY 0, the bottom edge at 180 is
            // out of view and scrollY becomes 80; HL_SCROLL_TO_TOP would give 150.
            const int top = ey - py - p->box.border[0];
            const int viewH = p->box.h - p->box.border[0] - p->box.border[2];
            const int was = p->box.scrollY;
            if ((flags & HL_SCROLL_TO_TOP) || top < p->box.scrollY)
                p->box.scrollY = std::max(0, top);
            else if (top + e->box.h > p->box.scrollY + viewH)
                p->box.scrollY = top + e->box.h - viewH;
            // The inner max keeps the upper bound from going below 0 when the content is shorter
            // than the view, as std::clamp needs ordered bounds.
            p->box.scrollY = std::clamp(p->box.scrollY, 0, std::max(0, p->box.contentH - viewH));
            // The view gets the distance moved after clamping, which is 0 when the element was
            // already in view.
            v->scrolled(p, 0, p->box.scrollY - was);
            break;
        }
        return HLDOM_OK;
    });
}

// Each output is optional. Without a view the numbers come from the box as it stands, with no
// layout run first.
HLDOM_RESULT WINAPI HTMLayoutGetScrollInfo(HELEMENT he, LPPOINT scrollPos, LPRECT viewRect, LPSIZE contentSize)
{
    return withElement(he, [&](Element* e) {
        View* v = e->view();
        if (v)
            v->updateNow();
        const Box& b = e->box;
        if (scrollPos)
            *scrollPos = {b.scrollX, b.scrollY};
        // Measured from the element's border box corner, so left and top are the border widths; a
        // scrollbar takes its room from the right or bottom.
        if (viewRect)
            *viewRect = {b.border[3], b.border[0], b.w - b.border[1] - (b.scrollbarV ? kScrollbarSize : 0),
                         b.h - b.border[2] - (b.scrollbarH ? kScrollbarSize : 0)};
        if (contentSize)
            *contentSize = {std::max(b.contentW + b.padding[1] + b.padding[3], b.w - b.border[1] - b.border[3]),
                            std::max(b.contentH + b.padding[0] + b.padding[2], 0)};
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutSetScrollPos(HELEMENT he, POINT scrollPos, BOOL smooth)
{
    return withElement(he, [&](Element* e) {
        View* v = e->view();
        if (v)
            v->updateNow();
        Box& b = e->box;
        // Kept so that the view hears of the real movement, not the requested one.
        const POINT was{b.scrollX, b.scrollY};
        const int viewH = b.h - b.border[0] - b.border[2] - (b.scrollbarH ? kScrollbarSize : 0);
        const int viewW = b.w - b.border[1] - b.border[3] - (b.scrollbarV ? kScrollbarSize : 0);
        // With contentH 500, padding of 10 above and below and viewH 200, the limit is 320, so a
        // request for 1000 stops there.
        b.scrollY = std::clamp<int>(scrollPos.y, 0, std::max(0, b.contentH + b.padding[0] + b.padding[2] - viewH));
        b.scrollX = std::clamp<int>(scrollPos.x, 0, std::max(0, b.contentW + b.padding[1] + b.padding[3] - viewW));
        if (v)
            v->scrolled(e, b.scrollX - was.x, b.scrollY - was.y);
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutSetCapture(HELEMENT he)
{
    return withElement(he, [&](Element* e) {
        View* v = e->view();
        if (!v)
            return HLDOM_PASSIVE_HANDLE;
        v->capture = e;
        // Moving the capture between elements of one view changes only v->capture; the window's
        // capture is taken when it is not already held.
        if (GetCapture() != v->hwnd)
            SetCapture(v->hwnd);
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutSetTimer(HELEMENT he, UINT milliseconds)
{
    return withElement(he, [&](Element* e) {
        View* v = e->view();
        if (!v)
            return HLDOM_PASSIVE_HANDLE;
        v->setTimer(e, milliseconds);
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutAttachEventHandlerEx(HELEMENT he, LPELEMENT_EVENT_PROC proc, LPVOID tag, UINT subscription)
{
    return withElement(he, [&](Element* e) {
        if (!proc)
            return HLDOM_INVALID_PARAMETER;
        // A handler is identified by proc and tag together. Attaching the same pair again just
        // replaces its subscription, with no second HL_BEHAVIOR_ATTACH.
        for (Handler& h : e->handlers)
            if (h.proc == proc && h.tag == tag) {
                h.subscription = subscription;
                return HLDOM_OK;
            }
        // Registered before it is notified, so the handler is already in the list while its attach
        // call runs. That call is made whatever the subscription says.
        e->handlers.push_back({proc, tag, subscription});
        Hold hold(e);
        HL_INITIALIZATION_PARAMS p{HL_BEHAVIOR_ATTACH};
        proc(tag, he, HL_HANDLE_INITIALIZATION, &p);
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutDetachEventHandler(HELEMENT he, LPELEMENT_EVENT_PROC proc, LPVOID tag)
{
    return withElement(he, [&](Element* e) {
        auto found = std::find_if(e->handlers.begin(), e->handlers.end(),
                                  [&](const Handler& h) { return h.proc == proc && h.tag == tag; });
        if (found == e->handlers.end())
            return HLDOM_OK;
        // Removed before the detach call, so the handler is no longer listed while it runs. The
        // call uses the arguments because erase invalidates found.
        e->handlers.erase(found);
        Hold hold(e);
        HL_INITIALIZATION_PARAMS p{HL_BEHAVIOR_DETACH};
        proc(tag, he, HL_HANDLE_INITIALIZATION, &p);
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutSendEvent(HELEMENT he, UINT appEventCode, HELEMENT heSource, UINT_PTR reason,
                                       BOOL* handled)
{
    // Cleared ahead of the handle check, so a failed call also leaves FALSE.
    if (handled)
        *handled = FALSE;
    return withElement(he, [&](Element* e) {
        View* v = e->view();
        if (!v)
            return HLDOM_PASSIVE_HANDLE;
        Element* source = toElement(heSource);
        v->addRef();
        // Without a usable source, the target stands in as its own source.
        const bool done = v->sendBehaviorEvent(e, appEventCode, source ? source : e, reason);
        v->release();
        if (handled)
            *handled = done;
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutPostEvent(HELEMENT he, UINT appEventCode, HELEMENT heSource, UINT_PTR reason)
{
    return withElement(he, [&](Element* e) {
        View* v = e->view();
        if (!v)
            return HLDOM_PASSIVE_HANDLE;
        // Unlike HTMLayoutSendEvent, a missing source is passed on as null.
        v->postEvent(e, appEventCode, toElement(heSource), reason);
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutCallBehaviorMethod(HELEMENT he, HL_METHOD_PARAMS* params)
{
    return withElement(he, [&](Element* e) -> HLDOM_RESULT {
        if (!params)
            return HLDOM_INVALID_PARAMETER;
        // The host's handlers first, then the element's own control.
        const std::vector<Handler> handlers = e->handlers;
        Hold hold(e);
        // Runs over the copy from the last attached to the first, so a handler may attach or
        // detach during its call without upsetting the loop. One detached meanwhile is still
        // called in this round. The first to return true ends the search.
        for (size_t i = handlers.size(); i-- > 0;)
            if ((handlers[i].subscription & HL_HANDLE_METHOD_CALL) &&
                handlers[i].proc(handlers[i].tag, he, HL_HANDLE_METHOD_CALL, params))
                return HLDOM_OK;
        if (!e->control)
            return HLDOM_OK_NOT_HANDLED;
        return e->control->method(e, params);
    });
}

HLDOM_RESULT WINAPI HTMLayoutRequestElementData(HELEMENT he, LPCWSTR url, UINT dataType, HELEMENT initiator)
{
    return withElement(he, [&](Element* e) {
        View* v = e->view();
        if (!v || !url)
            return HLDOM_INVALID_PARAMETER;
        if (dataType == HL_RT_DATA_IMAGE) {
            // Forgetting must come first; the other way round would drop the image just requested.
            v->forgetImage(url);
            v->image(url, e);
        } else {
            v->requestData(url, dataType, e);
        }
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutControlGetType(HELEMENT he, UINT* pType)
{
    return withOutput(he, pType, [&](Element* e) {
        if (e->control)
            *pType = e->control->type();
        else
            *pType = e->handlers.empty() && e->style.behavior.empty() ? HL_CTL_NO : HL_CTL_UNKNOWN;
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutControlGetValue(HELEMENT he, HL_VALUE* pVal)
{
    return withOutput(he, pVal, [&](Element* e) {
        *pVal = HL_VALUE{HL_T_UNDEFINED, 0, 0, 0};
        // A control that gives no value falls through to the text below, which replaces the whole
        // of *pVal. The string then points into e->scratch, so it lasts only until that is next
        // changed or the element goes; callers copy it. Its length excludes the terminator.
        if (e->control && e->control->getValue(e, *pVal))
            return HLDOM_OK;
        // An element without a control gives its text.
        e->scratch = e->innerText();
        *pVal = HL_VALUE{HL_T_STRING, static_cast<UINT>(e->scratch.size()),
                         reinterpret_cast<UINT_PTR>(e->scratch.c_str()), 0};
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutControlSetValue(HELEMENT he, const HL_VALUE* pVal)
{
    return withElement(he, [&](Element* e) -> HLDOM_RESULT {
        if (!pVal)
            return HLDOM_INVALID_PARAMETER;
        if (e->control) {
            if (!e->control->setValue(e, *pVal))
                return HLDOM_OPERATION_FAILED;
            // Styles are refreshed before the repaint is requested, since a new value can alter
            // them.
            if (View* v = e->view()) {
                v->updateStyles();
                v->invalidate(e);
            }
            return HLDOM_OK;
        }
        // Without a control only a string can be set, and it replaces the element's inner text. A
        // null pointer is passed with length 0, whatever pVal->u says.
        if (pVal->t == HL_T_STRING) {
            const auto* text = reinterpret_cast<LPCWSTR>(pVal->d);
            return HTMLayoutSetElementInnerText16(he, text, text ? pVal->u : 0);
        }
        return HLDOM_OPERATION_FAILED;
    });
}

} // extern "C"
