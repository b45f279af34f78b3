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
    POINT position{};
    if (!GetCursorPos(&position)) {
        m_edgeMask = 0;
        return;
    }
    m_anchorX = position.x;
    m_anchorY = position.y;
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
    getCursorPosition(cx, cy);
    const std::int32_t dx = cx - m_anchorX;
    const std::int32_t dy = cy - m_anchorY;

    const std::int32_t minWidth =
        static_cast<std::int32_t>(htmlApi().HTMLayoutGetMinWidth(window)) + 2 * GetSystemMetrics(SM_CXFIXEDFRAME);
    if (m_edgeMask & kEdgeRight) {
        const LONG right = rect.right + dx;
        if (right - rect.left < minWidth) {
            rect.right = rect.left + minWidth;
            cx += minWidth - (right - rect.left);
            setCursorPosition(cx, cy);
        } else {
            rect.right = right;
        }
    } else if (m_edgeMask & kEdgeLeft) {
        const LONG left = rect.left + dx;
        if (rect.right - left < minWidth) {
            rect.left = rect.right - minWidth;
            cx -= minWidth - (rect.right - left);
            setCursorPosition(cx, cy);
        } else {
            rect.left = left;
        }
    }

    const int caption = GetSystemMetrics((exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
    const std::int32_t minHeight =
        static_cast<std::int32_t>(htmlApi().HTMLayoutGetMinHeight(window, static_cast<UINT>(rect.right - rect.left))) +
        2 * GetSystemMetrics(SM_CYFIXEDFRAME) + caption;
    if (m_edgeMask & kEdgeBottom) {
        const LONG bottom = rect.bottom + dy;
        if (bottom - rect.top < minHeight) {
            rect.bottom = rect.top + minHeight;
            cy += minHeight - (bottom - rect.top);
            setCursorPosition(cx, cy);
        } else {
            rect.bottom = bottom;
        }
    } else if (m_edgeMask & kEdgeTop) {
        const LONG top = rect.top + dy;
        if (rect.bottom - top < minHeight) {
            rect.top = rect.bottom - minHeight;
            cy -= minHeight - (rect.bottom - top);
            setCursorPosition(cx, cy);
        } else {
            rect.top = top;
        }
    }

    ktSnapRequest request{};
    request.dx = (m_edgeMask & (kEdgeRight | kEdgeLeft)) ? cx - m_anchorX : 0;
    request.dy = (m_edgeMask & (kEdgeTop | kEdgeBottom)) ? cy - m_anchorY : 0;
    request.refX = m_anchorX;
    request.refY = m_anchorY;
    request.proposed = rect;
    if (SendMessageW(window, WM_KT_SNAP_RECT, m_edgeMask, reinterpret_cast<LPARAM>(&request)) == 0) {
        m_anchorX = request.refX;
        m_anchorY = request.refY;
        return;
    }
    MoveWindow(window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
    m_anchorX = cx;
    m_anchorY = cy;
}
