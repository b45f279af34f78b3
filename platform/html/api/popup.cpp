#include "platform/html/api/popup.h"

#include <algorithm>

namespace hl {

namespace {

// The popup is a window of the system's static class, drawn by the engine: the engine registers no class of its own.
constexpr wchar_t kPopupClass[] = L"STATIC";
constexpr wchar_t kSelf[] = L"Kestra.HtmlEngine.Popup";

bool isMouseMessage(UINT msg)
{
    return msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST && msg != WM_MOUSEWHEEL;
}

} // namespace

PopupWindow::~PopupWindow()
{
    if (m_hwnd) {
        RemovePropW(m_hwnd, kSelf);
        SetWindowLongPtrW(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_base));
        DestroyWindow(m_hwnd);
    }
}

void PopupWindow::show(HWND owner, const RECT& area, Painter painter)
{
    if (m_hwnd && m_owner != owner) {
        RemovePropW(m_hwnd, kSelf);
        SetWindowLongPtrW(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_base));
        DestroyWindow(m_hwnd);
        m_hwnd = nullptr;
    }
    m_owner = owner;
    m_area = area;
    m_painter = std::move(painter);
    POINT origin{area.left, area.top};
    ClientToScreen(owner, &origin);
    const int w = std::max(1L, area.right - area.left), h = std::max(1L, area.bottom - area.top);
    if (!m_hwnd) {
        const DWORD extended = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE | (m_mouse ? 0 : WS_EX_TRANSPARENT);
        m_hwnd = CreateWindowExW(extended, kPopupClass, L"", WS_POPUP, origin.x, origin.y, w, h, owner, nullptr,
                                 nullptr, nullptr);
        if (!m_hwnd)
            return;
        SetPropW(m_hwnd, kSelf, this);
        m_base = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PopupWindow::proc)));
    } else {
        SetWindowPos(m_hwnd, HWND_TOPMOST, origin.x, origin.y, w, h, SWP_NOACTIVATE);
    }
    InvalidateRect(m_hwnd, nullptr, FALSE);
    ShowWindow(m_hwnd, SW_SHOWNOACTIVATE);
    UpdateWindow(m_hwnd);
}

void PopupWindow::hide()
{
    if (m_hwnd)
        ShowWindow(m_hwnd, SW_HIDE);
    m_painter = nullptr;
}

void PopupWindow::invalidate()
{
    if (shown())
        InvalidateRect(m_hwnd, nullptr, FALSE);
}

void PopupWindow::paint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hwnd, &ps);
    RECT client{};
    GetClientRect(m_hwnd, &client);
    if (client.right > 0 && client.bottom > 0) {
        // Drawn off screen first, as the page is, so that a change never flickers.
        HDC memory = CreateCompatibleDC(dc);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
        HGDIOBJ old = SelectObject(memory, bitmap);
        FillRect(memory, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetViewportOrgEx(memory, -m_area.left, -m_area.top, nullptr);
        if (m_painter)
            m_painter(memory);
        SetViewportOrgEx(memory, 0, 0, nullptr);
        BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
    }
    EndPaint(m_hwnd, &ps);
}

LRESULT CALLBACK PopupWindow::proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* self = static_cast<PopupWindow*>(GetPropW(hwnd, kSelf));
    if (!self)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_PAINT:
        self->paint();
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_NCHITTEST:
        // The static class answers "transparent" itself, which would send the press past the popup; a popup that
        // takes the mouse answers for its whole area.
        return self->m_mouse ? HTCLIENT : HTTRANSPARENT;
    case WM_SETCURSOR:
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        return TRUE;
    case WM_NCDESTROY: {
        // The owner went first and took its popups with it.
        const WNDPROC base = self->m_base;
        RemovePropW(hwnd, kSelf);
        self->m_hwnd = nullptr;
        return CallWindowProcW(base, hwnd, msg, wParam, lParam);
    }
    default:
        if (isMouseMessage(msg) && self->m_mouse && self->m_owner) {
            // The popup shows m_area of the owner at its client origin, wherever the window actually is: a window
            // manager may have put it elsewhere than asked, and the owner may have moved since.
            const int x = static_cast<short>(LOWORD(lParam)) + self->m_area.left;
            const int y = static_cast<short>(HIWORD(lParam)) + self->m_area.top;
            return SendMessageW(self->m_owner, msg, wParam, MAKELPARAM(x, y));
        }
        break;
    }
    return CallWindowProcW(self->m_base, hwnd, msg, wParam, lParam);
}

RECT placeOnScreen(HWND owner, const RECT& anchor, SIZE size)
{
    POINT topLeft{anchor.left, anchor.top}, bottomRight{anchor.right, anchor.bottom};
    ClientToScreen(owner, &topLeft);
    ClientToScreen(owner, &bottomRight);
    const RECT screenAnchor{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    MONITORINFO monitor{sizeof monitor};
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (GetMonitorInfoW(MonitorFromRect(&screenAnchor, MONITOR_DEFAULTTONEAREST), &monitor))
        work = monitor.rcWork;
    LONG x = screenAnchor.left, y = screenAnchor.bottom;
    if (y + size.cy > work.bottom && screenAnchor.top - size.cy >= work.top)
        y = screenAnchor.top - size.cy;
    y = std::max(work.top, std::min(y, work.bottom - size.cy));
    x = std::max(work.left, std::min(x, work.right - size.cx));
    // Back to the owner's client coordinates.
    const LONG dx = topLeft.x - anchor.left, dy = topLeft.y - anchor.top;
    return RECT{x - dx, y - dy, x - dx + size.cx, y - dy + size.cy};
}

} // namespace hl
