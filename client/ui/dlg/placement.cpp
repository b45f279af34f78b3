// Dialog windows on the desktop: the open-dialog list and the taskbar button, dragging by the page background,
// snapping to monitor edges and to other dialogs, and carrying docked dialogs along.
#include "client/base/win/shape.h"
#include "client/ui/dlg/htmldlg.h"
#include "client/ui/dlg/sink.h"
#include "client/ui/host.h"

#include <cstdlib>
#include <set>

namespace {

constexpr int kSnapDistance = 20;
constexpr std::uint32_t kEdgeTop = 0x01;
constexpr std::uint32_t kEdgeBottom = 0x02;
constexpr std::uint32_t kEdgeRight = 0x04;
constexpr std::uint32_t kEdgeLeft = 0x08;
// How long the place given with the taskbar button is held, and the timer that puts it back. The engine's own
// timers lie below this one.
constexpr DWORD kHoldPlaceMs = 3000;
constexpr UINT_PTR kHoldPlaceTimer = 0x5A00;

using DialogSet = std::set<ktHTMLBasedDlg*, std::less<>, ktAllocator<ktHTMLBasedDlg*>>;

DialogSet& openDialogs()
{
    static DialogSet dialogs;
    return dialogs;
}

bool flagsMatch(std::uint32_t flags, std::uint32_t mask, int mode)
{
    if (mode == 0)
        return (flags & mask) != 0;
    if (mode == 1)
        return (flags & mask) == 0;
    return false;
}

RECT windowToClient(RECT rect, std::uint32_t exStyle)
{
    rect.left += GetSystemMetrics(SM_CXFIXEDFRAME);
    rect.right -= GetSystemMetrics(SM_CXFIXEDFRAME);
    rect.bottom -= GetSystemMetrics(SM_CYFIXEDFRAME);
    rect.top += GetSystemMetrics(SM_CYFIXEDFRAME) + captionHeight(exStyle);
    return rect;
}

RECT clientToWindow(RECT rect, std::uint32_t exStyle)
{
    rect.left -= GetSystemMetrics(SM_CXFIXEDFRAME);
    rect.right += GetSystemMetrics(SM_CXFIXEDFRAME);
    rect.bottom += GetSystemMetrics(SM_CYFIXEDFRAME);
    rect.top -= GetSystemMetrics(SM_CYFIXEDFRAME) + captionHeight(exStyle);
    return rect;
}

BOOL CALLBACK collectMonitorRect(HMONITOR, HDC, LPRECT rect, LPARAM data)
{
    reinterpret_cast<ktVector<RECT>*>(data)->push_back(*rect);
    return TRUE;
}

void resendSize(HWND window)
{
    RECT client{};
    GetClientRect(window, &client);
    SendMessageW(window, WM_SIZE, 0, MAKELPARAM(client.right - client.left, client.bottom - client.top));
}

// One axis of a snap. `start` and `end` are the rectangle's low and high edge on this axis, `lo` and `hi` the
// target's; `otherStart`, `otherEnd` the rectangle's edges on the other axis, moved by a slide.
struct Axis {
    LONG& start;
    LONG& end;
    LONG& otherStart;
    LONG& otherEnd;
    std::int32_t d;
    std::int32_t e;
    std::int32_t& correction;
    std::int32_t& otherRef;
    bool startDragged;      // resize only
    bool endDragged;        // resize only
    bool otherStartDragged; // resize only
    bool otherEndDragged;   // resize only
};

bool overlapsOtherAxis(const Axis& axis, LONG targetLow, LONG targetHigh)
{
    return !(targetLow > axis.otherEnd || targetHigh < axis.otherStart);
}

bool snapMoveAxis(Axis axis, LONG lo, LONG hi, bool inside, LONG otherLo, LONG otherHi)
{
    if (axis.d == 0)
        return false;
    if (!inside && !overlapsOtherAxis(axis, otherLo, otherHi))
        return false;
    const LONG endTarget = inside ? hi : lo;
    const LONG startTarget = inside ? lo : hi;
    bool slid = false;
    if (axis.start == startTarget || axis.end == endTarget) {
        if (axis.e == 0)
            return std::abs(axis.d) < kSnapDistance;
        axis.otherStart += axis.e;
        axis.otherEnd += axis.e;
        axis.otherRef += axis.e;
        slid = true;
    }
    const LONG size = axis.end - axis.start;
    if (std::abs(axis.end - endTarget) < kSnapDistance) {
        axis.correction = endTarget - axis.end;
        axis.end = endTarget;
        axis.start = endTarget - size;
        return true;
    }
    if (std::abs(axis.start - startTarget) < kSnapDistance) {
        axis.correction = startTarget - axis.start;
        axis.start = startTarget;
        axis.end = startTarget + size;
        return true;
    }
    return slid;
}

bool snapResizeAxis(Axis axis, LONG lo, LONG hi, bool inside, LONG otherLo, LONG otherHi)
{
    if (axis.d == 0)
        return false;
    if (!inside && !overlapsOtherAxis(axis, otherLo, otherHi))
        return false;
    const LONG endTarget = inside ? hi : lo;
    const LONG startTarget = inside ? lo : hi;
    bool slid = false;
    if ((axis.endDragged && axis.end == endTarget) || (axis.startDragged && axis.start == startTarget)) {
        if (axis.e == 0)
            return std::abs(axis.d) < kSnapDistance;
        axis.otherRef += axis.e;
        if (axis.otherStartDragged)
            axis.otherStart += axis.e;
        else if (axis.otherEndDragged)
            axis.otherEnd += axis.e;
        slid = true;
    }
    if (axis.endDragged && std::abs(axis.end - endTarget) < kSnapDistance) {
        axis.correction = endTarget - axis.end;
        axis.end = endTarget;
        return true;
    }
    if (axis.startDragged && std::abs(axis.start - startTarget) < kSnapDistance) {
        axis.correction = startTarget - axis.start;
        axis.start = startTarget;
        return true;
    }
    return slid;
}

} // namespace

void ktOpenDialogList::insert(ktHTMLBasedDlg* dialog)
{
    openDialogs().insert(dialog);
    arrangeOpenDialogs();
}

void ktOpenDialogList::erase(ktHTMLBasedDlg* dialog)
{
    openDialogs().erase(dialog);
    arrangeOpenDialogs();
}

bool ktOpenDialogList::contains(const ktHTMLBasedDlg* dialog)
{
    return openDialogs().count(const_cast<ktHTMLBasedDlg*>(dialog)) != 0;
}

void arrangeOpenDialogs()
{
    const int d = taskbarCaptionGrowth();
    ktHTMLBasedDlg* candidate = nullptr;
    for (ktHTMLBasedDlg* dialog : openDialogs()) {
        HWND window = dialog->window();
        if (!window)
            continue;
        const LONG exStyle = GetWindowLongW(window, GWL_EXSTYLE);
        if (exStyle & WS_EX_APPWINDOW) {
            if (IsWindowVisible(window))
                return;
            // A hidden dialog gives the button up and keeps its page where it was.
            SetWindowLongW(window, GWL_EXSTYLE, (exStyle | WS_EX_TOOLWINDOW) & ~WS_EX_APPWINDOW);
            RECT rect{};
            GetWindowRect(window, &rect);
            SetWindowPos(window, nullptr, rect.left, rect.top + d, rect.right - rect.left, rect.bottom - rect.top - d,
                         SWP_NOZORDER | SWP_FRAMECHANGED);
            resendSize(window);
            continue;
        }
        if (!candidate && IsWindowVisible(window) && !(dialog->flags() & DLG_POPUP))
            candidate = dialog;
    }
    if (!candidate)
        return;
    HWND window = candidate->window();
    const LONG exStyle = GetWindowLongW(window, GWL_EXSTYLE);
    SetWindowLongW(window, GWL_EXSTYLE, (exStyle | WS_EX_APPWINDOW) & ~WS_EX_TOOLWINDOW);
    RECT rect{};
    GetWindowRect(window, &rect);
    SetWindowPos(window, nullptr, rect.left, rect.top - d, rect.right - rect.left, rect.bottom - rect.top + d,
                 SWP_FRAMECHANGED);
    candidate->holdPlace();
    resendSize(window);
}

void ktHTMLBasedDlg::holdPlace()
{
    m_holdingPlace = GetWindowRect(m_window, &m_heldPlace) != FALSE;
    m_heldSince = GetTickCount();
}

void ktHTMLBasedDlg::checkHeldPlace()
{
    if (!m_holdingPlace)
        return;
    RECT rect{};
    if (GetTickCount() - m_heldSince > kHoldPlaceMs || !GetWindowRect(m_window, &rect)) {
        m_holdingPlace = false;
        return;
    }
    if (EqualRect(&rect, &m_heldPlace))
        return;
    const bool sizeBefore = rect.right - rect.left == m_heldPlace.right - m_heldPlace.left &&
                            rect.bottom - rect.top == m_heldPlace.bottom - m_heldPlace.top - taskbarCaptionGrowth();
    if (sizeBefore && GetCapture() != m_window)
        SetTimer(m_window, kHoldPlaceTimer, USER_TIMER_MINIMUM, nullptr);
    else
        m_holdingPlace = false; // moved or sized by the user or the dialog itself: the new place is the one to keep
}

bool ktHTMLBasedDlg::restoreHeldPlace(UINT_PTR timer)
{
    if (timer != kHoldPlaceTimer)
        return false;
    KillTimer(m_window, kHoldPlaceTimer);
    if (m_holdingPlace)
        SetWindowPos(m_window, nullptr, m_heldPlace.left, m_heldPlace.top, m_heldPlace.right - m_heldPlace.left,
                     m_heldPlace.bottom - m_heldPlace.top, SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

ktVector<ktHTMLBasedDlg*> collectOpenDialogs(const ktHTMLBasedDlg* except, std::uint32_t mask, int mode)
{
    ktVector<ktHTMLBasedDlg*> found;
    for (ktHTMLBasedDlg* dialog : openDialogs()) {
        if (dialog != except && flagsMatch(dialog->flags(), mask, mode))
            found.push_back(dialog);
    }
    return found;
}

ktHTMLBasedDlg* findOpenDialogByFlags(std::uint32_t mask, int mode)
{
    for (ktHTMLBasedDlg* dialog : openDialogs()) {
        if (flagsMatch(dialog->flags(), mask, mode))
            return dialog;
    }
    return nullptr;
}

ktHTMLBasedDlg* findOpenDialogByName(const ktWString& name)
{
    for (ktHTMLBasedDlg* dialog : openDialogs()) {
        if (dialog->documentName() == name)
            return dialog;
    }
    return nullptr;
}

bool isDialogOpen(const ktWString& name)
{
    return findOpenDialogByName(name) != nullptr;
}

bool shakeTopDialog()
{
    ktHTMLBasedDlg* dialog = findOpenDialogByFlags(DLG_MODAL, 0);
    if (!dialog)
        return false;
    dialog->bringToFront();
    dialog->shake();
    return true;
}

RECT ktHTMLBasedDlg::clientRectOf() const
{
    RECT rect{};
    if (m_window)
        GetWindowRect(m_window, &rect);
    return windowToClient(rect, const_cast<ktHTMLBasedDlg*>(this)->getExStyle());
}

void ktHTMLBasedDlg::beginMove()
{
    // Where the user takes the window is its place from now on.
    m_holdingPlace = false;
    m_docked.clear();
    const RECT own = clientRectOf();
    for (ktHTMLBasedDlg* other : collectOpenDialogs(this, DLG_SNAP, 0)) {
        if (!other->window() || !IsWindowVisible(other->window()))
            continue;
        const RECT rect = other->clientRectOf();
        if ((rect.left == own.right || rect.top == own.bottom) && !(other->flags() & DLG_MODAL))
            m_docked.push_back(other);
    }
    ktDlgEventSink::startMoving();
}

void ktHTMLBasedDlg::onMoveStep()
{
    int cursorX = 0;
    int cursorY = 0;
    getMessageCursorPosition(cursorX, cursorY);
    const POINT cursor{cursorX, cursorY};
    RECT before{};
    if (!m_window || !GetWindowRect(m_window, &before))
        return;
    POINT& reference = ktDlgEventSink::reference();
    const std::int32_t dx = cursor.x - reference.x;
    const std::int32_t dy = cursor.y - reference.y;
    // As for a resize: the cursor put back by a snap brings a step without movement, which must not set the window
    // back to a place read before the window manager has answered the snap.
    if (dx == 0 && dy == 0)
        return;
    const bool snapped = (m_flags & DLG_SNAP) && snapMove(dx, dy);
    if (!snapped) {
        MoveWindow(m_window, before.left + dx, before.top + dy, before.right - before.left, before.bottom - before.top,
                   TRUE);
        reference = cursor;
    }
    if (m_docked.empty())
        return;
    RECT after{};
    GetWindowRect(m_window, &after);
    for (ktHTMLBasedDlg* docked : m_docked) {
        if (!ktOpenDialogList::contains(docked) || !docked->window())
            continue;
        RECT rect{};
        GetWindowRect(docked->window(), &rect);
        SetWindowPos(docked->window(), nullptr, rect.left + (after.left - before.left),
                     rect.top + (after.top - before.top), 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
}

bool ktHTMLBasedDlg::snapMove(std::int32_t dx, std::int32_t dy)
{
    POINT& reference = ktDlgEventSink::reference();
    std::int32_t refX = reference.x;
    std::int32_t refY = reference.y;
    RECT snapped{};
    if (!snapToMonitorEdges(dx, dy, 0, refX, refY, snapped))
        return false;
    reference.x = refX;
    reference.y = refY;
    SetWindowPos(m_window, nullptr, snapped.left, snapped.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    return true;
}

LRESULT ktHTMLBasedDlg::onSnapRect(WPARAM edges, ktSnapRequest* request)
{
    if (!request)
        return 1;
    RECT snapped{};
    if (!snapToMonitorEdges(request->dx, request->dy, static_cast<std::uint32_t>(edges), request->refX, request->refY,
                            snapped))
        return 1;
    MoveWindow(m_window, snapped.left, snapped.top, snapped.right - snapped.left, snapped.bottom - snapped.top, TRUE);
    return 0;
}

bool ktHTMLBasedDlg::snapToMonitorEdges(std::int32_t dx, std::int32_t dy, std::uint32_t edges, std::int32_t& refX,
                                        std::int32_t& refY, RECT& snapped)
{
    ktVector<RECT> monitors;
    EnumDisplayMonitors(nullptr, nullptr, collectMonitorRect, reinterpret_cast<LPARAM>(&monitors));
    RECT window{};
    if (!m_window || !GetWindowRect(m_window, &window))
        return false;
    const std::uint32_t exStyle = getExStyle();
    RECT r = windowToClient(window, exStyle);
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    const bool resize = edges != 0;

    auto tryAxes = [&](const RECT& target, bool inside) {
        Axis horizontal{r.left,
                        r.right,
                        r.top,
                        r.bottom,
                        dx,
                        dy,
                        cx,
                        refY,
                        (edges & kEdgeLeft) != 0,
                        (edges & kEdgeRight) != 0,
                        (edges & kEdgeTop) != 0,
                        (edges & kEdgeBottom) != 0};
        const bool h = resize ? snapResizeAxis(horizontal, target.left, target.right, inside, target.top, target.bottom)
                              : snapMoveAxis(horizontal, target.left, target.right, inside, target.top, target.bottom);
        if (h)
            return true;
        Axis vertical{r.top,
                      r.bottom,
                      r.left,
                      r.right,
                      dy,
                      dx,
                      cy,
                      refX,
                      (edges & kEdgeTop) != 0,
                      (edges & kEdgeBottom) != 0,
                      (edges & kEdgeLeft) != 0,
                      (edges & kEdgeRight) != 0};
        return resize ? snapResizeAxis(vertical, target.top, target.bottom, inside, target.left, target.right)
                      : snapMoveAxis(vertical, target.top, target.bottom, inside, target.left, target.right);
    };

    bool any = false;
    for (const RECT& monitor : monitors) {
        RECT overlap{};
        if (!IntersectRect(&overlap, &monitor, &r))
            continue;
        if (tryAxes(monitor, true)) {
            any = true;
            break;
        }
    }
    for (ktHTMLBasedDlg* other : collectOpenDialogs(this, DLG_MODAL, 1)) {
        bool docked = false;
        for (ktHTMLBasedDlg* d : m_docked)
            docked = docked || d == other;
        // A hidden dialog (the chat window lives hidden from start-up) offers no edge to snap to.
        if (docked || !other->window() || !IsWindowVisible(other->window()))
            continue;
        if (tryAxes(other->clientRectOf(), false)) {
            any = true;
            break;
        }
    }
    if (!any)
        return false;
    int cursorX = 0;
    int cursorY = 0;
    getCursorPosition(cursorX, cursorY);
    setCursorPosition(cursorX + cx, cursorY + cy);
    refX += cx;
    refY += cy;
    snapped = clientToWindow(r, exStyle);
    return true;
}
