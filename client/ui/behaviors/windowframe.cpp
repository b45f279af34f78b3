#include "client/ui/behaviors/behaviors.h"

#include "client/base/win/shape.h"
#include "client/ui/dlg/htmldlg.h"
#include "client/ui/engine/adapter.h"

#include <cwchar>

namespace {

constexpr std::uint32_t kEdgeTop = 0x01;
constexpr std::uint32_t kEdgeBottom = 0x02;
constexpr std::uint32_t kEdgeRight = 0x04;
constexpr std::uint32_t kEdgeLeft = 0x08;

// The one instance, linked into the kit's list before the entry function runs.
ktWindowFrameBehavior g_windowFrame;

HWND topWindowOf(HELEMENT element)
{
    HWND window = nullptr;
    return htmlApi().HTMLayoutGetElementHwnd(element, &window, TRUE) == HLDOM_OK ? window : nullptr;
}

// The dragged edge moved by `delta` against the `fixed` opposite one; `sign` is 1 for the right or bottom edge and -1
// for the left or top. The window keeps at least `minimum`; where that stops the drag, the cursor at (`cx`, `cy`) is
// put back onto the edge, `axis` being the one of the two that this edge moves.
LONG dragEdge(LONG edge, LONG fixed, LONG delta, LONG minimum, int sign, std::int32_t& cx, std::int32_t& cy,
              std::int32_t& axis)
{
    const LONG moved = edge + delta;
    const LONG length = sign * (moved - fixed);
    if (length >= minimum)
        return moved;
    axis += sign * (minimum - length);
    setCursorPosition(cx, cy);
    return fixed + sign * minimum;
}

} // namespace

ktWindowFrameBehavior::ktWindowFrameBehavior() : htmlBehavior("window_frame", kHtmlGroupMouse) {}

ktWindowFrameBehavior& windowFrameBehavior()
{
    return g_windowFrame;
}

bool ktWindowFrameBehavior::onMouse(HELEMENT element, HELEMENT, UINT code, POINT, UINT buttons, UINT)
{
    if (buttons != kMainButton)
        return false;
    switch (code) {
    case kMouseDown:
        beginResize(element);
        return true;
    case kMouseUp:
        endResize();
        return true;
    case kMouseMove:
        if (m_edgeMask)
            resizeStep(element);
        return true;
    default:
        return false;
    }
}

void ktWindowFrameBehavior::beginResize(HELEMENT element)
{
    const wchar_t* cursor = nullptr;
    if (htmlApi().HTMLayoutGetStyleAttribute(element, "cursor", &cursor) != HLDOM_OK)
        return;
    RECT box{};
    HWND window = topWindowOf(element);
    RECT client{};
    if (htmlApi().HTMLayoutGetElementLocation(element, &box, kLocationRootMarginBox) != HLDOM_OK || !window ||
        !GetClientRect(window, &client))
        return;
    const bool upper = box.top + (box.bottom - box.top) / 2 <= client.top + (client.bottom - client.top) / 2;
    const bool left = box.left + (box.right - box.left) / 2 <= client.left + (client.right - client.left) / 2;
    if (cursor) {
        if (_wcsicmp(cursor, L"n-resize") == 0)
            m_edgeMask = upper ? kEdgeTop : kEdgeBottom;
        else if (_wcsicmp(cursor, L"e-resize") == 0)
            m_edgeMask = left ? kEdgeLeft : kEdgeRight;
        else if (_wcsicmp(cursor, L"ne-resize") == 0)
            m_edgeMask = upper ? (kEdgeTop | kEdgeRight) : (kEdgeBottom | kEdgeLeft);
        else if (_wcsicmp(cursor, L"nw-resize") == 0)
            m_edgeMask = upper ? (kEdgeTop | kEdgeLeft) : (kEdgeBottom | kEdgeRight);
    }
    int x = 0;
    int y = 0;
    getMessageCursorPosition(x, y);
    m_anchorX = x;
    m_anchorY = y;
    htmlApi().HTMLayoutSetCapture(element);
}

void ktWindowFrameBehavior::endResize()
{
    ReleaseCapture();
    m_edgeMask = 0;
}

void ktWindowFrameBehavior::resizeStep(HELEMENT element)
{
    HWND window = topWindowOf(element);
    RECT rect{};
    if (!window || !GetWindowRect(window, &rect))
        return;
    const LONG exStyle = GetWindowLongW(window, GWL_EXSTYLE);
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    getMessageCursorPosition(cx, cy);
    const std::int32_t dx = cx - m_anchorX;
    const std::int32_t dy = cy - m_anchorY;
    // A step without movement (the one that the cursor put back onto the edge brings) changes nothing. Taken as a
    // step, it would set the window again to the rectangle it reads, which under Wine can still be the one before
    // the last step, until the window manager has answered that.
    if (dx == 0 && dy == 0)
        return;

    const std::int32_t minWidth =
        static_cast<std::int32_t>(htmlApi().HTMLayoutGetMinWidth(window)) + 2 * GetSystemMetrics(SM_CXFIXEDFRAME);
    if (m_edgeMask & kEdgeRight)
        rect.right = dragEdge(rect.right, rect.left, dx, minWidth, 1, cx, cy, cx);
    else if (m_edgeMask & kEdgeLeft)
        rect.left = dragEdge(rect.left, rect.right, dx, minWidth, -1, cx, cy, cx);

    const std::int32_t minHeight =
        static_cast<std::int32_t>(htmlApi().HTMLayoutGetMinHeight(window, static_cast<UINT>(rect.right - rect.left))) +
        2 * GetSystemMetrics(SM_CYFIXEDFRAME) + captionHeight(static_cast<std::uint32_t>(exStyle));
    if (m_edgeMask & kEdgeBottom)
        rect.bottom = dragEdge(rect.bottom, rect.top, dy, minHeight, 1, cx, cy, cy);
    else if (m_edgeMask & kEdgeTop)
        rect.top = dragEdge(rect.top, rect.bottom, dy, minHeight, -1, cx, cy, cy);

    ktSnapRequest request{};
    request.dx = (m_edgeMask & (kEdgeRight | kEdgeLeft)) ? cx - m_anchorX : 0;
    request.dy = (m_edgeMask & (kEdgeTop | kEdgeBottom)) ? cy - m_anchorY : 0;
    request.refX = m_anchorX;
    request.refY = m_anchorY;
    request.proposed = rect;
    if (sendSnapRequest(window, m_edgeMask, request) == 0) {
        m_anchorX = request.refX;
        m_anchorY = request.refY;
        return;
    }
    MoveWindow(window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
    m_anchorX = cx;
    m_anchorY = cy;
}
