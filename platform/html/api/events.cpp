// Event dispatch and the window's input: mouse, keys, focus, hover, capture, timers and scrolling.
#include "platform/html/api/fetch.h"
#include "platform/html/api/view.h"
#include "platform/html/base/text.h"
#include "platform/html/controls/control.h"
#include "platform/html/layout/layout.h"

#include <windowsx.h>

#include <algorithm>
#include <vector>

namespace hl {

namespace {

// Asks for WM_MOUSELEAVE when the pointer itself made the move, unless that is asked for already. A move that a
// program sends (an overlay's input, a test) has no pointer over the window behind it: tracking it would end at
// once with a leave that drops the hover the move set. Setting up the tracking is also the costly part of a hover.
void trackLeave(HWND hwnd, int x, int y)
{
    // GetMessagePos gives the pointer's screen position for the last message taken from the queue,
    // so the client point is converted before the two are compared. The signed macros matter on
    // monitors left of or above the primary one, where coordinates are negative.
    const DWORD queued = GetMessagePos();
    POINT pt{x, y};
    ClientToScreen(hwnd, &pt);
    if (pt.x != GET_X_LPARAM(queued) || pt.y != GET_Y_LPARAM(queued))
        return;
    // With TME_QUERY the call sets up nothing and fills the structure with the tracking now in
    // force. A leave request is used up when WM_MOUSELEAVE arrives, so the next real move finds
    // none and asks again.
    TRACKMOUSEEVENT current{sizeof current, TME_QUERY, nullptr, 0};
    if (TrackMouseEvent(&current) && current.hwndTrack == hwnd && (current.dwFlags & TME_LEAVE))
        return;
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
    TrackMouseEvent(&track);
}

// The keys a move carries with it: asking the system for the keyboard on every move of the pointer is costly, and
// the message holds Ctrl and Shift (Alt shows only on presses).
UINT movingKeys(WPARAM wParam)
{
    return (wParam & MK_CONTROL ? HL_CONTROL_KEY_PRESSED : 0u) | (wParam & MK_SHIFT ? HL_SHIFT_KEY_PRESSED : 0u);
}

// The high bit of a key's byte means it is down; the low bit is a toggle and is ignored. If the
// system gives no state, the event goes out as if no modifier were held.
UINT keyboardState()
{
    // One call for the three keys: asking the system is the costly part of a keystroke.
    BYTE state[256];
    if (!GetKeyboardState(state))
        return 0;
    UINT keys = 0;
    if (state[VK_CONTROL] & 0x80)
        keys |= HL_CONTROL_KEY_PRESSED;
    if (state[VK_SHIFT] & 0x80)
        keys |= HL_SHIFT_KEY_PRESSED;
    if (state[VK_MENU] & 0x80)
        keys |= HL_ALT_KEY_PRESSED;
    return keys;
}

// A handler is identified by its procedure and tag together. Dispatch and timers walk a copy of
// the list, so this check is what stops a handler that an earlier one in the same pass has just
// detached from being called.
bool attached(const Element* e, const Handler& h)
{
    for (const Handler& current : e->handlers)
        if (current.proc == h.proc && current.tag == h.tag)
            return true;
    return false;
}

// One hidden ancestor hides everything below it. The answer rests on the laid-out box as well as
// the style, so it is as fresh as the last update; traverseKey runs updateNow before it asks.
bool visibleDeep(const Element* e)
{
    for (; e; e = e->parent())
        if (!e->box.displayed || e->style.display == Display::None || e->style.hidden)
            return false;
    return true;
}

bool enabledDeep(const Element* e)
{
    for (; e; e = e->parent())
        if (e->state & HL_STATE_DISABLED)
            return false;
    return true;
}

// The order of the tests decides. A control that says yes stays focusable whatever its tabindex;
// otherwise a tabindex settles it alone, and a link's href counts when there is no tabindex.
bool focusable(const Element* e)
{
    if (e->isText())
        return false;
    if (e->control && e->control->focusable(const_cast<Element*>(e)))
        return true;
    if (const std::wstring* tab = e->attribute("tabindex"))
        return readInt(*tab) >= 0;
    return e->tag() == "a" && e->hasAttribute("href");
}

// Gathers stops in document order, parents before children; a positive tabindex does not move an
// element forward. The depth limit bounds the recursion, so anything nested more than 300 levels
// down is left out.
void collectFocusable(Element* e, std::vector<Element*>& out, int depth)
{
    if (depth > 300 || e->isText())
        return;
    if (e->style.display == Display::None)
        return;
    // tabindex -1 keeps an element out of the Tab order; a click still focuses it.
    const std::wstring* tab = e->attribute("tabindex");
    if (focusable(e) && enabledDeep(e) && visibleDeep(e) && !(tab && readInt(*tab) < 0))
        out.push_back(e);
    // A control that owns its content is at most one stop itself: whatever is inside it is not
    // listed separately.
    if (e->control && e->control->ownsContent())
        return;
    for (Element* child : e->children())
        collectFocusable(child, out, depth + 1);
}

// The first Tab stop in the nearest shown and enabled ancestor of an element that went out of sight or was
// disabled: the shown page of the tab set whose page it was on, or the set's strip where that comes first.
Element* shownStopNear(Element* lost)
{
    // The walk starts at the parent and skips ancestors that are themselves out of sight or
    // disabled. When none has a stop the result is null, and the caller then clears the focus.
    for (Element* e = lost->parent(); e; e = e->parent()) {
        if (!visibleDeep(e) || !enabledDeep(e))
            continue;
        std::vector<Element*> stops;
        collectFocusable(e, stops, 0);
        if (!stops.empty())
            return stops.front();
    }
    return nullptr;
}

// Finds the nearest focusable element, starting with e itself. Disabled ones are returned too: the
// caller tests for that and leaves the focus alone, so a press on a disabled control does not
// focus something around it.
Element* focusTarget(Element* e)
{
    for (; e; e = e->parent())
        if (focusable(e))
            return e;
    return nullptr;
}

} // namespace

// Offers an event first to the window's handlers, then down from the root to the target, then back
// up, where controls get their turn after their element's own handlers. A handler that returns
// true does not stop the rest; they see HL_HANDLED in the command instead. Returns whether
// anything took the event.
bool View::dispatch(UINT group, void* params, UINT* cmd, Element* target)
{
    if (!target || destroyed || target->view() != this)
        return false;
    // A handler may destroy the window or rebuild the page. The references on the view and on each
    // element of the path keep the pointers valid until the end, and the path stays as it was at
    // the start even if elements are moved meanwhile.
    addRef();
    std::vector<Element*> path;
    for (Element* e = target; e; e = e->parent())
        path.push_back(e);
    for (Element* e : path)
        e->addRef();
    // The flags that came in are split from the command: HL_HANDLED seeds the result, so a press
    // already used by a scroll bar arrives at the handlers marked as handled. The sinking flag is
    // set afresh for each call.
    const UINT base = cmd ? *cmd & ~(HL_SINKING | HL_HANDLED) : 0;
    bool handled = cmd && (*cmd & HL_HANDLED);
    // Whether a handler of an element on the way up took the event: a press that a link in a button's label
    // handled is the link's, not the button's.
    bool handledInside = false;
    auto callAll = [&](Element* e, bool sinking) {
        if (destroyed || !liveElement(e) || e->view() != this)
            return;
        // Copied because a handler may attach or detach others while it runs. The copy is walked
        // from its end, and attached() filters out what has gone since.
        const std::vector<Handler> handlers = e->handlers;
        for (size_t i = handlers.size(); i-- > 0;) {
            const Handler& h = handlers[i];
            if (!(h.subscription & group) || !attached(e, h))
                continue;
            // Rewritten before each call, since the handlers share one parameter block and the
            // flags must show the current direction and whether anyone has taken the event so far.
            if (cmd)
                *cmd = base | (sinking ? HL_SINKING : 0) | (handled ? HL_HANDLED : 0);
            if (h.proc(h.tag, toHandle(e), group, params)) {
                handled = true;
                if (!sinking)
                    handledInside = true;
            }
            if (destroyed || e->view() != this)
                return;
        }
    };
    // Handlers of the window come first, then the elements from the root down and back up.
    if (!windowHandlers.empty() && root) {
        // The window's handlers take part in the downward pass alone, with the root as their
        // element, and are skipped while there is no document.
        const std::vector<Handler> handlers = windowHandlers;
        for (size_t i = handlers.size(); i-- > 0 && !destroyed;) {
            if (!(handlers[i].subscription & group))
                continue;
            if (cmd)
                *cmd = base | HL_SINKING | (handled ? HL_HANDLED : 0);
            if (handlers[i].proc(handlers[i].tag, toHandle(root), group, params))
                handled = true;
        }
    }
    // The path runs from target to root, so walking it backwards is the way down and walking it
    // forwards, below, is the way up.
    for (size_t i = path.size(); i-- > 0 && !destroyed;)
        callAll(path[i], true);
    bool controlDone = false;
    for (size_t i = 0; i < path.size() && !destroyed; ++i) {
        Element* e = path[i];
        // Read before the element's own handlers run, so it tells of elements further down only. A
        // handler on the button itself that returns true leaves the button's control working; one
        // on a link inside the label does not.
        const bool handledBelow = handledInside;
        callAll(e, false);
        if (destroyed || !liveElement(e) || e->view() != this || controlDone || !e->control)
            continue;
        if (cmd)
            *cmd = base | (handled ? HL_HANDLED : 0);
        bool byControl = false;
        // A mouse event taken further down ends the search for a control on the whole way up. Keys
        // are stricter: any handler that took the key, in either pass, keeps it from the controls.
        if (group == HL_HANDLE_MOUSE && handledBelow)
            controlDone = true;
        else if (group == HL_HANDLE_MOUSE)
            byControl = e->control->onMouse(*this, e, *static_cast<HL_MOUSE_PARAMS*>(params));
        else if (group == HL_HANDLE_KEY && !handled)
            byControl = e->control->onKey(*this, e, *static_cast<HL_KEY_PARAMS*>(params));
        // One control at most takes an event. Handlers further up are still called, now with
        // HL_HANDLED set, but no outer control is asked.
        if (byControl) {
            handled = true;
            controlDone = true;
        }
    }
    // The caller's command ends with the final handled flag and without the sinking flag, whatever
    // the last handler left in it.
    if (cmd)
        *cmd = base | (handled ? HL_HANDLED : 0);
    for (Element* e : path)
        e->release();
    release();
    return handled;
}

bool View::sendBehaviorEvent(Element* target, UINT code, Element* source, UINT_PTR reason)
{
    // The source falls back to the target when none is given. The parameters keep naming the
    // target even where the event starts its way at the option below.
    HL_BEHAVIOR_EVENT_PARAMS p{code, toHandle(target), toHandle(source ? source : target), reason};
    // A selection change travels from the option up, through its list, so the option's own handlers see it too.
    Element* start = target;
    // The mask drops the flag bits above the code before the comparison. Since the source lies
    // inside the target, the path from the source still passes through the target.
    if ((code & 0xFFF) == HL_SELECT_SELECTION_CHANGED && source && target->isAncestorOf(source))
        start = source;
    return dispatch(HL_HANDLE_BEHAVIOR_EVENT, &p, &p.cmd, start);
}

void View::postEvent(Element* target, UINT code, Element* source, UINT_PTR reason)
{
    // The queue owns one reference on the target and one on the source, if there is one. They are
    // given back by runPosted or, for events still waiting when the window goes, by WM_NCDESTROY.
    // The target must not be null.
    target->addRef();
    if (source)
        source->addRef();
    m_posted.push_back({target, source, code, reason});
    PostMessageW(hwnd, engineMessage(), 2, 0);
}

// One call empties the queue, including events that handlers post while it runs, so the messages
// posted for those may later find nothing to do. It stops when the window is destroyed;
// WM_NCDESTROY releases what is left.
void View::runPosted()
{
    addRef();
    while (!m_posted.empty() && !destroyed) {
        PostedEvent e = m_posted.front();
        // Taken off the queue before it is sent, so a handler that pumps messages and gets back in
        // here does not send the same event twice.
        m_posted.pop_front();
        // The page may have changed between posting and now: an event whose target has left this
        // view, or whose source is no longer live, is dropped, but its references are still
        // released below.
        if (e.target->view() == this && (!e.source || liveElement(e.source)))
            sendBehaviorEvent(e.target, e.code, e.source, e.reason);
        e.target->release();
        if (e.source)
            e.source->release();
    }
    release();
}

void View::setState(Element* e, UINT set, UINT clear, bool update)
{
    // Expanded and collapsed exclude each other, so setting one clears the other and callers need
    // not name both.
    if (set & HL_STATE_EXPANDED)
        clear |= HL_STATE_COLLAPSED;
    if (set & HL_STATE_COLLAPSED)
        clear |= HL_STATE_EXPANDED;
    // Focus belongs to one element per view and comes with events, so it goes through setFocus and
    // its bit is taken out of the plain change that follows.
    if (set & HL_STATE_FOCUS) {
        setFocus(e, false);
        set &= ~HL_STATE_FOCUS;
    }
    if ((clear & HL_STATE_FOCUS) && focus == e) {
        setFocus(nullptr, false);
        clear &= ~HL_STATE_FOCUS;
    }
    // Read after the focus calls, because their handlers may have changed this element's state.
    // Where a bit is in both masks, setting wins over clearing.
    const UINT before = e->state;
    e->state = (e->state & ~clear) | set;
    if (e->state == before)
        return;
    if ((before ^ e->state) & HL_STATE_CHECKED && e->control)
        e->control->contentChanged(e);
    invalidateState(e, before ^ e->state);
    // Layout and style are brought up to date first, so that the area marked for repainting is the
    // element's new one.
    if (update) {
        updateNow();
        invalidate(e);
    }
}

void View::setFocus(Element* e, bool byMouse)
{
    if (e == focus || destroyed)
        return;
    Element* old = focus;
    // Changed before any handler runs, so handlers of the lost event already see the new focus,
    // and a nested setFocus compares against it.
    focus = e;
    addRef();
    if (old && liveElement(old)) {
        Hold hold(old);
        old->state &= ~HL_STATE_FOCUS;
        invalidateState(old, HL_STATE_FOCUS);
        if (old->control)
            old->control->onFocus(*this, old, false);
        HL_FOCUS_PARAMS p{HL_FOCUS_LOST, toHandle(old), byMouse, FALSE};
        dispatch(HL_HANDLE_FOCUS, &p, &p.cmd, old);
    }
    // A handler of the lost event may have moved the focus elsewhere. The nested call has then
    // announced its own element, and this one must not claim the focus as well.
    if (!destroyed && e && liveElement(e) && focus == e) {
        Hold hold(e);
        e->state |= HL_STATE_FOCUS;
        invalidateState(e, HL_STATE_FOCUS);
        if (e->control)
            e->control->onFocus(*this, e, true);
        HL_FOCUS_PARAMS p{HL_FOCUS_GOT, toHandle(e), byMouse, FALSE};
        dispatch(HL_HANDLE_FOCUS, &p, &p.cmd, e);
    }
    if (!destroyed) {
        updateNow();
        if (old)
            invalidate(old);
        if (e)
            invalidate(e);
    }
    release();
}

// An element has at most one timer: the old one is stopped before the new one is made, and an
// interval of 0 just stops it. The new timer gets a new id, which onTimer relies on.
void View::setTimer(Element* e, UINT ms)
{
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
        if (it->second == e) {
            KillTimer(hwnd, it->first);
            m_timers.erase(it);
            break;
        }
    e->timerMs = ms;
    if (ms == 0)
        return;
    const UINT_PTR id = m_nextTimer++;
    // Ids run from 0x4C00 to 0x4FFF and then start over: after 0x4FFF is handed out the counter
    // would be 0x5000 and goes back to 0x4C00. The tip's timer uses 0x4BFF, just below the range,
    // so the two cannot meet.
    if (m_nextTimer > 0x4FFF)
        m_nextTimer = 0x4C00;
    m_timers[id] = e;
    SetTimer(hwnd, id, ms, nullptr);
}

// Runs the element's timer handlers and then its control. The timer goes on if a handler returns
// true or the control is an edit or textarea; otherwise it ends after this tick.
void View::onTimer(UINT_PTR id)
{
    auto found = m_timers.find(id);
    if (found == m_timers.end())
        return;
    Element* e = found->second;
    // The element may have left the page since the timer was set. This is noticed at the next
    // tick, which drops the timer.
    if (!liveElement(e) || e->view() != this) {
        KillTimer(hwnd, id);
        m_timers.erase(found);
        return;
    }
    addRef();
    Hold hold(e);
    bool keep = false;
    const std::vector<Handler> handlers = e->handlers;
    for (size_t i = handlers.size(); i-- > 0 && !destroyed;) {
        if (!(handlers[i].subscription & HL_HANDLE_TIMER) || !attached(e, handlers[i]))
            continue;
        HL_TIMER_PARAMS p{0};
        if (handlers[i].proc(handlers[i].tag, toHandle(e), HL_HANDLE_TIMER, &p))
            keep = true;
    }
    if (e->control && !destroyed) {
        e->control->onTimer(*this, e);
        keep = keep || e->control->type() == HL_CTL_EDIT || e->control->type() == HL_CTL_TEXTAREA;
    }
    if (!keep && !destroyed) {
        // Looked up again because a handler may have called setTimer, which erases the entry and
        // makes one under another id. The earlier iterator could be invalid by now, and a timer
        // that was just restarted must not be stopped.
        auto again = m_timers.find(id);
        if (again != m_timers.end() && again->second == e) {
            KillTimer(hwnd, id);
            m_timers.erase(again);
        }
    }
    release();
}

// Input

void View::updateHover(Element* now, int x, int y, UINT keys)
{
    // Turns a change of the hovered element into leave and enter events for the ancestors that
    // differ. Moving from a span in one cell to the next cell of the same row leaves the span and
    // its cell and enters the other cell; the row and everything above it hear nothing.
    if (now == hover)
        return;
    std::vector<Element*> oldChain, newChain;
    for (Element* e = hover; e; e = e->parent())
        oldChain.push_back(e);
    for (Element* e = now; e; e = e->parent())
        newChain.push_back(e);
    hover = now;
    // Both chains are held until the end, since a leave or enter handler may remove any of these
    // elements from the page.
    for (Element* e : oldChain)
        e->addRef();
    for (Element* e : newChain)
        e->addRef();
    std::vector<Element*> changed;
    for (Element* e : oldChain) {
        if (std::find(newChain.begin(), newChain.end(), e) != newChain.end() || destroyed)
            continue;
        if (!liveElement(e) || e->view() != this)
            continue;
        changed.push_back(e);
        e->state &= ~HL_STATE_HOVER;
        invalidateState(e, HL_STATE_HOVER);
        HL_MOUSE_PARAMS p{HL_MOUSE_LEAVE, toHandle(e), {0, 0}, {x, y}, m_heldButtons, keys, 0};
        // Leave and enter go to the element's own handlers without travelling along the tree. The
        // command is set again before each call, as the handlers share the parameters.
        for (size_t i = e->handlers.size(); i-- > 0 && !destroyed;) {
            const Handler h = e->handlers[i];
            if (h.subscription & HL_HANDLE_MOUSE) {
                p.cmd = HL_MOUSE_LEAVE;
                h.proc(h.tag, toHandle(e), HL_HANDLE_MOUSE, &p);
            }
            // The loop reads the live list, which a handler may shorten. With five handlers and
            // the last one leaving just two, i drops from 4 to 2 and the next one called is number
            // 1, still inside the list.
            if (i > e->handlers.size())
                i = e->handlers.size();
        }
    }
    // Enter events run from the outermost new element inwards, the reverse of the leave events, so
    // a parent knows of the pointer before its child does.
    for (size_t k = newChain.size(); k-- > 0;) {
        Element* e = newChain[k];
        if (std::find(oldChain.begin(), oldChain.end(), e) != oldChain.end() || destroyed)
            continue;
        if (!liveElement(e) || e->view() != this)
            continue;
        changed.push_back(e);
        e->state |= HL_STATE_HOVER;
        invalidateState(e, HL_STATE_HOVER);
        HL_MOUSE_PARAMS p{HL_MOUSE_ENTER, toHandle(e), {0, 0}, {x, y}, m_heldButtons, keys, 0};
        for (size_t i = e->handlers.size(); i-- > 0 && !destroyed;) {
            const Handler h = e->handlers[i];
            if (h.subscription & HL_HANDLE_MOUSE) {
                p.cmd = HL_MOUSE_ENTER;
                h.proc(h.tag, toHandle(e), HL_HANDLE_MOUSE, &p);
            }
            if (i > e->handlers.size())
                i = e->handlers.size();
        }
    }
    if (!destroyed) {
        updateNow();
        // Elements that handlers took out of the page are dropped before the repaint, as they have
        // no place in this view any more.
        std::erase_if(changed, [this](Element* e) { return !liveElement(e) || e->view() != this; });
        if (!changed.empty())
            invalidate(changed);
    }
    for (Element* e : oldChain)
        e->release();
    for (Element* e : newChain)
        e->release();
}

// The nearest element with a bar in that direction wins. One whose style scrolls but which shows
// no bar is passed over, so the wheel reaches the box around it.
Element* View::scrollableAt(Element* e, bool vertical)
{
    for (; e; e = e->parent()) {
        if (e->isText() || !e->style.scrolls())
            continue;
        if (vertical && e->box.scrollbarV)
            return e;
        if (!vertical && e->box.scrollbarH)
            return e;
    }
    return nullptr;
}

// Looks for a scroll bar of the element or an ancestor under the point, starts a drag on it and
// returns true if there is one. A null element gives false.
bool View::scrollbarPress(Element* e, int x, int y)
{
    for (; e; e = e->parent()) {
        if (e->isText() || !(e->box.scrollbarV || e->box.scrollbarH))
            continue;
        int ex = 0, ey = 0;
        elementRect(e, ex, ey, true);
        const Box& b = e->box;
        const int right = ex + b.w - b.border[1], bottom = ey + b.h - b.border[2];
        if (b.scrollbarV && x >= right - kScrollbarSize && x < right && y >= ey && y < bottom) {
            const int view = b.h - b.border[0] - b.border[2] - (b.scrollbarH ? kScrollbarSize : 0);
            const int content = std::max(view, b.contentH);
            // The thumb's length is the visible share of the content, at least 16 pixels. With 200
            // visible of 800 it is 200 * 200 / 800 = 50; scrolled by 300 of the 600 possible, it
            // sits (200 - 50) * 300 / 600 = 75 pixels down the track.
            const int length = std::max(16, view * view / std::max(1, content));
            const int range = std::max(1, content - view);
            const int thumb = ey + b.border[0] + (view - length) * b.scrollY / range;
            // A press on the track beside the thumb moves by a page, less 16 pixels so that some
            // of the old view stays. With 200 visible, a press below the thumb goes from 300 to
            // 484, and one above it to 116.
            if (y < thumb || y >= thumb + length) {
                const int page = std::max(16, view - 16);
                e->box.scrollY = std::clamp(b.scrollY + (y < thumb ? -page : page), 0, range);
            }
            m_scrollDrag = e;
            m_scrollDragVertical = true;
            m_scrollDragStart = y;
            // Taken after the page step, so a drag that begins on the track goes on from the new
            // position. WM_MOUSEMOVE works out each position from this origin and the start point,
            // and so rounding does not add up.
            m_scrollDragOrigin = e->box.scrollY;
            m_displayDirty = true;
            invalidate(e);
            return true;
        }
        if (b.scrollbarH && y >= bottom - kScrollbarSize && y < bottom && x >= ex && x < right) {
            m_scrollDrag = e;
            m_scrollDragVertical = false;
            m_scrollDragStart = x;
            m_scrollDragOrigin = e->box.scrollX;
            return true;
        }
    }
    return false;
}

void View::wheel(int x, int y, int delta)
{
    Element* e = scrollableAt(hitTest(x, y), true);
    if (!e)
        return;
    const int view = e->box.h - e->box.border[0] - e->box.border[2] - (e->box.scrollbarH ? kScrollbarSize : 0);
    const int range = std::max(0, e->box.contentH - view);
    const int was = e->box.scrollY;
    // One notch of 120 moves 48 pixels, and turning away from the user, a positive delta, scrolls
    // up. Multiplying before dividing keeps the small steps of fine wheels: a delta of 30 still
    // moves 12.
    e->box.scrollY = std::clamp(e->box.scrollY - delta * 48 / WHEEL_DELTA, 0, range);
    // Passes the distance really moved, which the clamp may have cut short or brought to 0 at
    // either end.
    scrolled(e, 0, e->box.scrollY - was);
    HL_SCROLL_PARAMS p{HL_SCROLL_POS, toHandle(e), e->box.scrollY, TRUE};
    for (size_t i = e->handlers.size(); i-- > 0 && !destroyed;)
        if (e->handlers[i].subscription & HL_HANDLE_SCROLL)
            e->handlers[i].proc(e->handlers[i].tag, toHandle(e), HL_HANDLE_SCROLL, &p);
}

void View::mouseEvent(UINT cmd, int x, int y, UINT buttons, UINT keys)
{
    addRef();
    // Layout must be current before the hit test, or the event could go to whatever was at that
    // point earlier.
    updateNow();
    // While an element has the capture it gets the mouse events wherever the pointer is, and hover
    // and tips stay as they are.
    Element* target = capture && liveElement(capture) && capture->view() == this ? capture : hitTest(x, y);
    if (!target) {
        release();
        return;
    }
    if (cmd == HL_MOUSE_MOVE && !capture) {
        updateHover(target, x, y, keys);
        if (!destroyed)
            tipHover(target, x, y);
    }
    if (destroyed) {
        release();
        return;
    }
    Hold hold(target);
    int ex = 0, ey = 0;
    // Handlers are given the point twice: relative to the element and relative to the view. With
    // the element at 100, 50 and the pointer at 120, 80 that is 20, 30 and 120, 80.
    elementRect(target, ex, ey, true);
    HL_MOUSE_PARAMS p{cmd, toHandle(target), {x - ex, y - ey}, {x, y}, buttons, keys, 0};
    dispatch(HL_HANDLE_MOUSE, &p, &p.cmd, target);
    release();
}

bool View::traverseMouse(HL_MOUSE_PARAMS& p)
{
    // The mask drops the sinking and handled flags from the command. The element is found anew
    // from the view position, so a target named in the parameters has no effect, and the result
    // says nothing about whether a handler took the event.
    mouseEvent(p.cmd & 0xFF, p.posView.x, p.posView.y, p.buttons, p.keys);
    return true;
}

void View::moveFocus(bool forward)
{
    if (!root)
        return;
    std::vector<Element*> all;
    collectFocusable(root, all, 0);
    if (all.empty())
        return;
    // When nothing is focused, or the focused element is no Tab stop, the search ends at end():
    // Tab then goes to the first stop and Shift+Tab to the last. At either end of the list the
    // focus wraps round.
    auto at = std::find(all.begin(), all.end(), focus);
    Element* next;
    if (at == all.end())
        next = forward ? all.front() : all.back();
    else if (forward)
        next = at + 1 == all.end() ? all.front() : *(at + 1);
    else
        next = at == all.begin() ? all.back() : *(at - 1);
    setFocus(next, false);
}

// Comes after the handlers and controls have let the key pass. Ctrl+Tab and Alt+Tab are left
// alone; a plain Tab counts as used even if the page has nothing to focus.
bool View::defaultKey(HL_KEY_PARAMS& p)
{
    if ((p.cmd & 0xFF) == HL_KEY_DOWN && p.keyCode == VK_TAB &&
        !(p.keys & (HL_CONTROL_KEY_PRESSED | HL_ALT_KEY_PRESSED))) {
        moveFocus(!(p.keys & HL_SHIFT_KEY_PRESSED));
        return true;
    }
    return false;
}

void View::keyEvent(UINT cmd, UINT code, UINT keys)
{
    // No target is named, which makes traverseKey use the focused element and apply its rules for
    // a focus that is out of sight.
    HL_KEY_PARAMS p{cmd, nullptr, code, keys};
    traverseKey(p);
}

bool View::traverseKey(HL_KEY_PARAMS& p)
{
    addRef();
    updateNow();
    Element* target = nullptr;
    const UINT cmd = p.cmd & 0xFF;
    // A caller that names a live element of this view gets the key sent straight there, past the
    // absorbed-key and hidden-focus handling below.
    if (p.target && liveElement(p.target) && reinterpret_cast<Element*>(p.target)->view() == this) {
        target = reinterpret_cast<Element*>(p.target);
    } else {
        // The characters, repeats and release of a key that only moved the focus do nothing either.
        if (m_keyAbsorbed) {
            // If Enter moved the focus away from a hidden button, its character and repeats end
            // here, and its release ends the state. A press of a different key ends it too, and
            // that key goes through normally.
            if (cmd == HL_KEY_CHAR || p.keyCode == m_keyAbsorbed) {
                if (cmd == HL_KEY_UP)
                    m_keyAbsorbed = 0;
                release();
                return true;
            }
            if (cmd == HL_KEY_DOWN)
                m_keyAbsorbed = 0;
        }
        // No key reaches a control that went out of sight or was disabled: the focus moves to what is shown nearest
        // to it, and that is all the key does. An Enter there must not press the default button unseen.
        if (focus && liveElement(focus) && (!visibleDeep(focus) || !enabledDeep(focus))) {
            setFocus(shownStopNear(focus), false);
            if (cmd == HL_KEY_DOWN)
                m_keyAbsorbed = p.keyCode;
            release();
            return true;
        }
        // Without a focused element the key goes to the root, so handlers there still see it.
        target = focus && liveElement(focus) ? focus : root;
    }
    if (!target) {
        release();
        return false;
    }
    Hold hold(target);
    HL_KEY_PARAMS params{p.cmd & 0xFF, toHandle(target), p.keyCode, p.keys};
    bool handled = dispatch(HL_HANDLE_KEY, &params, &params.cmd, target);
    if (!handled && !destroyed)
        handled = defaultKey(params);
    release();
    return handled;
}

void View::paintParts(HDC dc, const std::vector<RECT>& parts)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    if (client.right <= 0 || client.bottom <= 0)
        return;
    // One back buffer per window, kept selected in its own memory DC, so a small repaint costs little.
    if (!m_buffer || m_bufferW < client.right || m_bufferH < client.bottom) {
        // A bitmap cannot be deleted while it is selected into a DC, so the DC's first bitmap is
        // put back before the DC and then the buffer are deleted. The buffer is replaced when the
        // window outgrows it in either direction and kept when it shrinks.
        if (m_bufferDC) {
            SelectObject(m_bufferDC, m_bufferOld);
            DeleteDC(m_bufferDC);
            m_bufferDC = nullptr;
        }
        if (m_buffer)
            DeleteObject(m_buffer);
        m_bufferW = client.right;
        m_bufferH = client.bottom;
        // A DIB section: drawing into it stays in this process, whatever the display is.
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = m_bufferW;
        // A negative height makes the rows run from top to bottom, as the window's coordinates do.
        info.bmiHeader.biHeight = -m_bufferH;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        m_buffer = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!m_buffer)
            m_buffer = CreateCompatibleBitmap(dc, m_bufferW, m_bufferH);
    }
    if (!m_bufferDC) {
        m_bufferDC = CreateCompatibleDC(dc);
        m_bufferOld = SelectObject(m_bufferDC, m_buffer);
    }
    HDC memory = m_bufferDC;
    for (const RECT& area : parts) {
        // The buffer keeps no clip between paints, so setting and dropping one is all a part needs.
        IntersectClipRect(memory, area.left, area.top, area.right, area.bottom);
        paint(memory, area);
        SelectClipRgn(memory, nullptr);
        BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, memory, area.left, area.top,
               SRCCOPY);
        if (destroyed)
            break;
    }
}

void View::endInput()
{
    // Pairs with beginInput. Calls can nest, and just the outermost one paints what was gathered.
    if (--m_inputDepth > 0 || m_inputParts.empty())
        return;
    std::vector<RECT> parts;
    // Swapped out first, so the list is empty before any painting starts and is emptied even when
    // the window is gone.
    parts.swap(m_inputParts);
    if (destroyed)
        return;
    if (!popupsOnScreen() || openDropdown) {
        for (const RECT& r : parts)
            InvalidateRect(hwnd, &r, FALSE);
        return;
    }
    // Painted straight away on the window's own DC: WM_PAINT comes when the queue has nothing more
    // urgent, so waiting for it would delay the answer to a keystroke.
    HDC dc = GetDC(hwnd);
    if (!dc)
        return;
    paintParts(dc, parts);
    ReleaseDC(hwnd, dc);
}

LRESULT View::handleMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL* handled)
{
    *handled = FALSE;
    // Once WM_DESTROY has run, the document is cleared, so nothing but the final clean-up is let
    // through.
    if (destroyed && msg != WM_NCDESTROY)
        return 0;
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    switch (msg) {
    case WM_PAINT: {
        // A few separate changes (a field's text and a scroll bar, say) are painted one by one, not as the box
        // that holds them all.
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        // The painting context's system region is what needs painting, in screen coordinates; reading it there
        // spares asking the system for the update region.
        std::vector<RECT> parts;
        HRGN update = CreateRectRgn(0, 0, 0, 0);
        POINT origin{};
        // GetRandomRgn returns 1 on success. The region is shifted from screen to client
        // coordinates, and just a region of several rectangles is worth splitting; a single one is
        // covered by rcPaint below.
        if (GetRandomRgn(dc, update, SYSRGN) == 1 && GetDCOrgEx(dc, &origin) &&
            OffsetRgn(update, -origin.x, -origin.y) == COMPLEXREGION) {
            const DWORD size = GetRegionData(update, 0, nullptr);
            std::vector<BYTE> data(size);
            auto* region = reinterpret_cast<RGNDATA*>(data.data());
            // More than 8 rectangles are not painted singly: the list stays empty and the bounding
            // box is painted once instead.
            if (size >= sizeof(RGNDATAHEADER) && GetRegionData(update, size, region) == size &&
                region->rdh.nCount <= 8) {
                const auto* rects = reinterpret_cast<const RECT*>(region->Buffer);
                parts.assign(rects, rects + region->rdh.nCount);
            }
        }
        DeleteObject(update);
        if (parts.empty())
            parts.push_back(ps.rcPaint);
        paintParts(dc, parts);
        EndPaint(hwnd, &ps);
        *handled = TRUE;
        return 0;
    }
    case WM_ERASEBKGND:
        *handled = TRUE;
        // Tells Windows that the background is done. The page is copied over it from the back
        // buffer, and erasing first would flicker.
        return 1;
    case WM_SIZE:
        m_needLayout = true;
        updateNow();
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_MOUSEMOVE: {
        // A scroll bar drag takes each move for itself, so the page sees no hover or mouse events
        // meanwhile. With 200 visible of 800, moving the pointer 10 pixels scrolls 10 * 800 / 200
        // = 40.
        if (m_scrollDrag && liveElement(m_scrollDrag) && m_scrollDrag->view() == this) {
            Box& b = m_scrollDrag->box;
            if (m_scrollDragVertical) {
                const int view = std::max(1, b.h - b.border[0] - b.border[2]);
                const int range = std::max(0, b.contentH - view);
                b.scrollY =
                    std::clamp(m_scrollDragOrigin + (y - m_scrollDragStart) * std::max(1, b.contentH) / view, 0, range);
            } else {
                const int view = std::max(1, b.w - b.border[1] - b.border[3]);
                const int range = std::max(0, b.contentW - view);
                b.scrollX =
                    std::clamp(m_scrollDragOrigin + (x - m_scrollDragStart) * std::max(1, b.contentW) / view, 0, range);
            }
            m_displayDirty = true;
            invalidate(m_scrollDrag);
            *handled = TRUE;
            return 0;
        }
        if (openDropdown && liveElement(openDropdown) && openDropdown->control) {
            // Over the open choices, the pointer belongs to them, wherever they are drawn.
            const RECT area = openDropdown->control->popupArea(openDropdown);
            if (PtInRect(&area, POINT{x, y})) {
                Element* dropdown = openDropdown;
                Hold hold(dropdown);
                HL_MOUSE_PARAMS p{HL_MOUSE_MOVE, toHandle(dropdown), {0, 0}, {x, y}, m_heldButtons, keyboardState(), 0};
                dropdown->control->onMouse(*this, dropdown, p);
                *handled = TRUE;
                return 0;
            }
        }
        trackLeave(hwnd, x, y);
        mouseEvent(HL_MOUSE_MOVE, x, y, m_heldButtons, movingKeys(wParam));
        *handled = TRUE;
        return 0;
    }
    case WM_MOUSELEAVE:
        hideTip();
        // While a button is held or an element has the capture, the hover stays although the
        // pointer has left. Otherwise the null target sends a leave to every hovered element,
        // innermost first.
        if (!capture && !m_heldButtons)
            updateHover(nullptr, -1, -1, 0);
        *handled = TRUE;
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: {
        const bool left = msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK;
        const UINT button = left ? HL_MAIN_MOUSE_BUTTON : HL_PROP_MOUSE_BUTTON;
        addRef();
        hideTip();
        // The mouse is captured so that the release arrives even if the pointer has left the
        // window by then.
        if (left && GetCapture() != hwnd)
            SetCapture(hwnd);
        // SetFocus would also activate the window's top-level parent, so it is called just when
        // that parent is active already.
        if (GetFocus() != hwnd && IsWindowVisible(hwnd) && GetActiveWindow() == GetAncestor(hwnd, GA_ROOT))
            SetFocus(hwnd);
        m_heldButtons |= button;
        updateNow();
        // Open choices are asked first, and a press their control takes goes no further. The
        // element is held and kept in a local, because the control may close the choices and so
        // change openDropdown.
        if (openDropdown && openDropdown->control) {
            HL_MOUSE_PARAMS p{HL_MOUSE_DOWN, toHandle(openDropdown), {0, 0}, {x, y}, button, keyboardState(), 0};
            Element* dropdown = openDropdown;
            Hold hold(dropdown);
            if (dropdown->control->onMouse(*this, dropdown, p)) {
                *handled = TRUE;
                release();
                return 0;
            }
        }
        Element* target = capture && liveElement(capture) ? capture : hitTest(x, y);
        bool preHandled = false;
        // A press on a scroll bar is still sent to the page, marked as handled, but it reaches no
        // control's onPress and leaves the focus where it is.
        if (left && !capture && scrollbarPress(target, x, y))
            preHandled = true;
        if (target && !destroyed) {
            Hold hold(target);
            // The controls from the target upwards are asked until one takes the press. This comes
            // before the focus moves and before the page's handlers run.
            for (Element* c = target; c && !preHandled && !destroyed; c = c->parent())
                if (c->control && c->control->onPress(*this, c, target, button))
                    break;
            // onPress may have rebuilt the page or closed the window, and the target is then no
            // longer part of this view.
            if (destroyed || target->view() != this) {
                *handled = TRUE;
                release();
                return 0;
            }
            if (!preHandled) {
                // The focus moves before the mouse event goes out, so a handler of the press finds
                // the new element focused and the old one has had its lost event.
                Element* f = focusTarget(target);
                if (f && enabledDeep(f))
                    setFocus(f, true);
            }
            if (left) {
                pressed = target;
                target->state |= HL_STATE_ACTIVE;
                // Controls around the target become active too, so a button counts as pressed when
                // the press lands on an element inside its label.
                for (Element* a = target->parent(); a; a = a->parent())
                    if (a->control)
                        a->state |= HL_STATE_ACTIVE;
                invalidateState(target, HL_STATE_ACTIVE);
            }
            if (!destroyed) {
                int ex = 0, ey = 0;
                elementRect(target, ex, ey, true);
                HL_MOUSE_PARAMS p{static_cast<UINT>(HL_MOUSE_DOWN) | (preHandled ? static_cast<UINT>(HL_HANDLED) : 0u),
                                  toHandle(target),
                                  {x - ex, y - ey},
                                  {x, y},
                                  button,
                                  keyboardState(),
                                  0};
                dispatch(HL_HANDLE_MOUSE, &p, &p.cmd, target);
                // Windows sends the double-click message in place of the second button-down, so
                // the page is given a plain press first and then the double click.
                if (!destroyed && (msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK)) {
                    HL_MOUSE_PARAMS d{
                        HL_MOUSE_DCLICK, toHandle(target), {x - ex, y - ey}, {x, y}, button, keyboardState(), 0};
                    dispatch(HL_HANDLE_MOUSE, &d, &d.cmd, target);
                }
            }
            if (!destroyed) {
                updateNow();
                invalidate(target);
            }
        }
        *handled = TRUE;
        release();
        return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
        const UINT button = msg == WM_LBUTTONUP ? HL_MAIN_MOUSE_BUTTON : HL_PROP_MOUSE_BUTTON;
        addRef();
        m_heldButtons &= ~button;
        const bool wasScrollDrag = m_scrollDrag != nullptr;
        m_scrollDrag = nullptr;
        Element* link = nullptr;
        // The link is found from where the press began, before handlers of the release can change
        // the page, and is held over them. The end of a scroll bar drag looks for no link and is
        // not sent to the page.
        if (button == HL_MAIN_MOUSE_BUTTON && pressed && !wasScrollDrag)
            for (Element* e = pressed; e; e = e->parent())
                if (e->tag() == "a" && e->hasAttribute("href")) {
                    link = e;
                    break;
                }
        Hold holdLink(link);
        if (!wasScrollDrag)
            mouseEvent(HL_MOUSE_UP, x, y, button, keyboardState());
        if (link && !destroyed && link->view() == this) {
            // The engine never follows a link; it tells the page, whose host decides.
            Element* over = hitTest(x, y);
            // A click needs press and release on the same link: pressing it, moving away and
            // letting go does nothing. Landing on an element inside the link counts.
            if (over && (over == link || link->isAncestorOf(over))) {
                link->state |= HL_STATE_VISITED;
                sendBehaviorEvent(link, HL_HYPERLINK_CLICK, link, 0);
            }
        }
        if (!destroyed && button == HL_MAIN_MOUSE_BUTTON) {
            if (root) {
                // The whole document is searched rather than the pressed element's ancestors,
                // since elements may have been moved since the press and would keep their active
                // state. An explicit stack avoids deep recursion.
                std::vector<Element*> stack{root};
                while (!stack.empty()) {
                    Element* e = stack.back();
                    stack.pop_back();
                    if (e->state & HL_STATE_ACTIVE) {
                        e->state &= ~HL_STATE_ACTIVE;
                        invalidateState(e, HL_STATE_ACTIVE);
                        invalidate(e);
                    }
                    for (Element* child : e->children())
                        if (!child->isText())
                            stack.push_back(child);
                }
            }
            pressed = nullptr;
            updateNow();
        }
        // The capture is let go once the last held button is up. WM_CAPTURECHANGED follows from
        // this and resets the capture and drag fields.
        if (!destroyed && !m_heldButtons && GetCapture() == hwnd)
            ReleaseCapture();
        *handled = TRUE;
        release();
        return 0;
    }
    case WM_MOUSEWHEEL: {
        // Unlike the other mouse messages, the wheel message carries screen coordinates.
        POINT pt{x, y};
        ScreenToClient(hwnd, &pt);
        const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
        addRef();
        Element* target = hitTest(pt.x, pt.y);
        if (target) {
            Hold hold(target);
            // The wheel's delta travels in the high word of the buttons field. It is cut to 16
            // bits first: -120 becomes 0xFF88, and so 0xFF880000.
            HL_MOUSE_PARAMS p{HL_MOUSE_WHEEL,
                              toHandle(target),
                              {0, 0},
                              pt,
                              static_cast<UINT>(static_cast<unsigned short>(delta)) << 16,
                              keyboardState(),
                              0};
            // Scrolling is the default action, done when no handler or control has taken the
            // wheel.
            if (!dispatch(HL_HANDLE_MOUSE, &p, &p.cmd, target) && !destroyed)
                wheel(pt.x, pt.y, delta);
        }
        *handled = TRUE;
        release();
        return 0;
    }
    case WM_CAPTURECHANGED:
        capture = nullptr;
        m_scrollDrag = nullptr;
        // lParam is the window that gains the capture. If it is another one, the releases of the
        // held buttons may not arrive here, so they are forgotten now.
        if (reinterpret_cast<HWND>(lParam) != hwnd)
            m_heldButtons = 0;
        return 0;
    case WM_SETCURSOR:
        // Borders and caption are left to the default handling. Inside the page the capturing
        // element's cursor wins over the hovered one's, and a name not listed below gives the
        // arrow.
        if (LOWORD(lParam) == HTCLIENT) {
            const Element* e = capture ? capture : hover;
            const std::wstring cursor = e ? e->style.cursor : L"default";
            LPCWSTR id = IDC_ARROW;
            if (cursor == L"pointer" || cursor == L"hand")
                id = IDC_HAND;
            else if (cursor == L"text")
                id = IDC_IBEAM;
            else if (cursor == L"n-resize" || cursor == L"s-resize" || cursor == L"ns-resize" ||
                     cursor == L"row-resize")
                id = IDC_SIZENS;
            else if (cursor == L"e-resize" || cursor == L"w-resize" || cursor == L"ew-resize" ||
                     cursor == L"col-resize")
                id = IDC_SIZEWE;
            else if (cursor == L"ne-resize" || cursor == L"sw-resize" || cursor == L"nesw-resize")
                id = IDC_SIZENESW;
            else if (cursor == L"nw-resize" || cursor == L"se-resize" || cursor == L"nwse-resize")
                id = IDC_SIZENWSE;
            else if (cursor == L"move")
                id = IDC_SIZEALL;
            else if (cursor == L"wait")
                id = IDC_WAIT;
            else if (cursor == L"not-allowed")
                id = IDC_NO;
            else if (cursor == L"help")
                id = IDC_HELP;
            SetCursor(LoadCursorW(nullptr, id));
            *handled = TRUE;
            return TRUE;
        }
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        hideTip();
        // Bit 29 tells whether Alt is down. Windows also sends WM_SYSKEYDOWN without Alt to an
        // active window when no window has the keyboard focus; those keys are not for the page.
        if (msg == WM_SYSKEYDOWN && wParam != VK_MENU && !(lParam & (1 << 29)))
            return 0;
        beginInput();
        // System keys are offered to the page as well but reported as not handled, so that Alt+F4
        // and the window menu keep working. The input bracket around the call gathers the changes
        // and paints them together at its end.
        keyEvent(HL_KEY_DOWN, static_cast<UINT>(wParam), keyboardState());
        endInput();
        *handled = msg == WM_KEYDOWN;
        return 0;
    case WM_KEYUP:
        keyEvent(HL_KEY_UP, static_cast<UINT>(wParam), keyboardState());
        *handled = TRUE;
        return 0;
    case WM_CHAR:
        beginInput();
        keyEvent(HL_KEY_CHAR, static_cast<UINT>(wParam), keyboardState());
        endInput();
        *handled = TRUE;
        return 0;
    case WM_GETDLGCODE:
        *handled = TRUE;
        // Inside a dialog this asks for Tab, Enter, Escape and the arrows too. Without it the
        // dialog would use them itself and Tab could not move between the page's elements.
        return DLGC_WANTALLKEYS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The page's focused element stays the same while the window is without the keyboard, so
        // the keys go to it again later; it is just repainted.
        if (focus)
            invalidate(focus);
        // The focus may pass to the choices' own window where a window manager activates it on a press: the
        // press is on its way then, and must find the choices open.
        if (msg == WM_KILLFOCUS && !IsChild(hwnd, reinterpret_cast<HWND>(wParam)) &&
            !choicesWindow(reinterpret_cast<HWND>(wParam))) {
            closeChoices();
            hideTip();
        }
        return 0;
    case WM_MOVE:
        // What is open over the page stays where the page was: it closes instead. A window manager also reports
        // a window where it already is, which moves nothing.
        if (openDropdown && !movedSinceChoices())
            return 0;
        closeChoices();
        hideTip();
        return 0;
    case WM_CANCELMODE:
        closeChoices();
        hideTip();
        return 0;
    case WM_TIMER:
        if (wParam == 0x4BFF) {
            // Windows timers repeat, and the tip needs one tick. The element is then checked, as
            // it may have left the page during the delay.
            KillTimer(hwnd, wParam);
            if (m_tip && liveElement(m_tip) && m_tip->view() == this) {
                m_tipShown = true;
                const RECT r = tipRect();
                if (popupsOnScreen())
                    m_tipWindow.show(hwnd, r, [this](HDC dc) { paintTip(dc); });
                else
                    InvalidateRect(hwnd, &r, FALSE);
            }
            *handled = TRUE;
            return 0;
        }
        // Ids the view did not hand out are left unhandled, for whoever set them.
        if (m_timers.count(wParam)) {
            onTimer(wParam);
            *handled = TRUE;
        }
        return 0;
    case WM_DESTROY:
        // The order matters: tip, choices and document are taken down while the view still counts
        // as alive, and the timers while their window exists. Once the flag is set, handleMessage
        // ignores every message but WM_NCDESTROY.
        addRef();
        hideTip();
        hideChoices();
        clearDocument();
        for (auto& [id, e] : m_timers)
            KillTimer(hwnd, id);
        m_timers.clear();
        destroyed = true;
        release();
        return 0;
    case WM_NCDESTROY:
        destroyed = true;
        dropQueued(hwnd);
        // Events that were posted but not sent are not delivered any more; the references
        // postEvent took are given back here.
        for (PostedEvent& e : m_posted) {
            e.target->release();
            if (e.source)
                e.source->release();
        }
        m_posted.clear();
        forgetWindow();
        // No addRef in this case matches this release: it gives up the reference that stood for
        // the window. The view may be gone afterwards, so nothing of it may be touched before
        // returning.
        release();
        return 0;
    default:
        break;
    }
    // The engine's message number is not a constant and so cannot be a case label. Here wParam
    // tells the two uses apart: 1 delivers what is queued for the window, 2 runs the events from
    // postEvent.
    if (msg == engineMessage()) {
        if (wParam == 1)
            deliverQueued(hwnd);
        else if (wParam == 2)
            runPosted();
        *handled = TRUE;
        return 0;
    }
    return 0;
}

} // namespace hl
