// A window of its own for what opens over a page (a drop-down's choices, a tool tip), so that it may reach past the
// edges of the page's window and stays on the screen. It never takes the activation or the focus; the mouse over it
// goes to the page's window, in the page's client coordinates. UI thread only.
#pragma once

#include <windows.h>

#include <functional>

namespace hl {

class PopupWindow {
public:
    // Draws the popup's content in the owner's client coordinates; the popup shows the part under its rectangle.
    using Painter = std::function<void(HDC dc)>;

    // `mouse`: whether presses and moves over the popup reach the owner (a tool tip lets them through to what
    // lies below it instead).
    explicit PopupWindow(bool mouse) : m_mouse(mouse) {}
    ~PopupWindow();
    PopupWindow(const PopupWindow&) = delete;
    PopupWindow& operator=(const PopupWindow&) = delete;

    // Shows the popup over `area`, given in the owner's client coordinates, or moves it there.
    void show(HWND owner, const RECT& area, Painter painter);
    void hide();
    void invalidate();
    bool shown() const { return m_hwnd && IsWindowVisible(m_hwnd); }
    HWND hwnd() const { return m_hwnd; }

private:
    static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void paint();

    bool m_mouse;
    HWND m_hwnd = nullptr;
    HWND m_owner = nullptr;
    WNDPROC m_base = nullptr;
    RECT m_area{};
    Painter m_painter;
};

// Where a box of `size` goes beside `anchor` (both in the owner's client coordinates): below it when the screen has
// room there, else above it, and moved sideways to stay within the work area of the anchor's monitor.
RECT placeOnScreen(HWND owner, const RECT& anchor, SIZE size);

} // namespace hl
