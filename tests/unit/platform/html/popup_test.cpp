// What opens over a page on the screen (a drop-down's choices, a tool tip) is a window of its own that may leave the
// page's window and stays on the screen.
#include "tests/unit/platform/html/fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

BOOL CALLBACK collectOwned(HWND hwnd, LPARAM param)
{
    auto* found = reinterpret_cast<std::pair<HWND, std::vector<HWND>>*>(param);
    if (GetWindow(hwnd, GW_OWNER) == found->first && IsWindowVisible(hwnd))
        found->second.push_back(hwnd);
    return TRUE;
}

std::vector<HWND> shownPopups(HWND owner)
{
    std::pair<HWND, std::vector<HWND>> found{owner, {}};
    EnumThreadWindows(GetCurrentThreadId(), collectOwned, reinterpret_cast<LPARAM>(&found));
    return found.second;
}

RECT screenRect(HWND hwnd)
{
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

std::wstring selected(HELEMENT he)
{
    HL_VALUE v{};
    HTMLayoutControlGetValue(he, &v);
    return v.t == HL_T_STRING && v.d ? std::wstring(reinterpret_cast<const wchar_t*>(v.d), v.u) : L"";
}

const char kPage[] = "<body style='margin:0'><select id=s style='width:120px'><option>one</option><option>two"
                     "</option><option>three</option><option>four</option></select></body>";

} // namespace

TEST(Popups, ChoicesOpenBeyondTheWindowAndTakeClicks)
{
    const int screenH = GetSystemMetrics(SM_CYSCREEN);
    struct Case {
        const char* name;
        int top;    // of the window on the screen
        bool below; // where the choices open
    };
    const Case cases[] = {{"room below the window", 100, true}, {"at the bottom of the screen", screenH - 40, false}};
    for (const Case& c : cases) {
        TestView view(200, 30);
        SetWindowPos(view.hwnd(), nullptr, 50, c.top, 200, 30, SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(view.hwnd(), SW_SHOWNOACTIVATE);
        ASSERT_TRUE(view.load(kPage)) << c.name;
        view.pump();
        const RECT select = view.box("#s", HL_BORDER_BOX | HL_VIEW_RELATIVE);
        view.click(select.left + 5, select.top + 5);
        const std::vector<HWND> popups = shownPopups(view.hwnd());
        ASSERT_EQ(popups.size(), 1u) << c.name;
        const RECT window = screenRect(view.hwnd()), popup = screenRect(popups[0]);
        if (c.below) {
            EXPECT_EQ(popup.top, window.top + select.bottom) << c.name;
            EXPECT_GT(popup.bottom, window.bottom) << c.name;
        } else {
            EXPECT_EQ(popup.bottom, window.top + select.top) << c.name;
            EXPECT_LT(popup.top, window.top) << c.name;
        }
        EXPECT_GE(popup.top, 0) << c.name;
        EXPECT_LE(popup.bottom, screenH) << c.name;

        // The system sends a press to the window that answers the hit test: the choices must take it themselves.
        EXPECT_EQ(SendMessageW(popups[0], WM_NCHITTEST, 0, MAKELPARAM(popup.left + 10, popup.top + 10)), HTCLIENT)
            << c.name;
        // A click on the second of the four rows, on the popup itself.
        const int rowH = (popup.bottom - popup.top - 2) / 4;
        const LPARAM at = MAKELPARAM(10, 1 + rowH + rowH / 2);
        SendMessageW(popups[0], WM_MOUSEMOVE, 0, at);
        SendMessageW(popups[0], WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(popups[0], WM_LBUTTONUP, 0, at);
        view.pump();
        EXPECT_EQ(selected(view.find("#s")), L"two") << c.name;
        EXPECT_TRUE(shownPopups(view.hwnd()).empty()) << c.name;
    }
}

TEST(Popups, ChoicesCloseWhenTheWindowMoves)
{
    TestView view(200, 30);
    SetWindowPos(view.hwnd(), nullptr, 50, 100, 200, 30, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(view.hwnd(), SW_SHOWNOACTIVATE);
    ASSERT_TRUE(view.load(kPage));
    const std::wstring before = selected(view.find("#s"));
    view.click(10, 10);
    ASSERT_EQ(shownPopups(view.hwnd()).size(), 1u);
    SetWindowPos(view.hwnd(), nullptr, 80, 120, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
    view.pump();
    EXPECT_TRUE(shownPopups(view.hwnd()).empty());
    EXPECT_EQ(selected(view.find("#s")), before);
}

// What a window manager does around a press on the open choices leaves them open for it, and the press picks the
// row it lands on: the page's window reported where it already is, the focus passing to the choices' window, and
// the choices' window put elsewhere than asked.
TEST(Popups, APressOnTheChoicesPicksItsRowWhateverTheWindowManagerDid)
{
    TestView view(200, 30);
    SetWindowPos(view.hwnd(), nullptr, 50, 100, 200, 30, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(view.hwnd(), SW_SHOWNOACTIVATE);
    ASSERT_TRUE(view.load(kPage));
    view.pump();
    view.click(10, 10);
    const std::vector<HWND> popups = shownPopups(view.hwnd());
    ASSERT_EQ(popups.size(), 1u);
    const HWND choices = popups[0];
    POINT origin{0, 0};
    ClientToScreen(view.hwnd(), &origin);
    view.send(WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
    view.send(WM_KILLFOCUS, reinterpret_cast<WPARAM>(choices));
    const RECT asked = screenRect(choices);
    SetWindowPos(choices, nullptr, asked.left + 30, asked.top - 17, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    view.pump();
    ASSERT_EQ(shownPopups(view.hwnd()).size(), 1u);
    const int rowH = (asked.bottom - asked.top - 2) / 4;
    const LPARAM at = MAKELPARAM(10, 1 + 2 * rowH + rowH / 2);
    SendMessageW(choices, WM_MOUSEMOVE, 0, at);
    SendMessageW(choices, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(choices, WM_LBUTTONUP, 0, at);
    view.pump();
    EXPECT_EQ(selected(view.find("#s")), L"three");
}

TEST(Popups, ToolTipsMayLeaveTheWindow)
{
    TestView view(120, 24);
    SetWindowPos(view.hwnd(), nullptr, 50, 100, 120, 24, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(view.hwnd(), SW_SHOWNOACTIVATE);
    ASSERT_TRUE(view.load("<body style='margin:0'><div id=d style='height:24px' title='A tip longer than its window'>"
                          "x</div></body>"));
    view.send(WM_MOUSEMOVE, 0, MAKELPARAM(100, 10));
    // The tip shows after a pause.
    const DWORD until = GetTickCount() + 3000;
    while (shownPopups(view.hwnd()).empty() && GetTickCount() < until) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        view.pump();
    }
    const std::vector<HWND> popups = shownPopups(view.hwnd());
    ASSERT_EQ(popups.size(), 1u);
    const RECT window = screenRect(view.hwnd()), tip = screenRect(popups[0]);
    EXPECT_GE(tip.top, window.top + 10 + 20);
    EXPECT_GT(tip.right, window.right) << "not pushed back into the window";
    EXPECT_EQ(SendMessageW(popups[0], WM_NCHITTEST, 0, MAKELPARAM(tip.left + 2, tip.top + 2)), HTTRANSPARENT)
        << "a tip never takes the mouse";
    view.send(WM_MOUSELEAVE);
    EXPECT_TRUE(shownPopups(view.hwnd()).empty());
}

// The open choices take the select's own background, so that a dark page's list is dark; a select without one opens
// on white, and an option's own background shows on its row.
TEST(Popups, ChoicesTakeTheSelectsBackground)
{
    struct Case {
        const char* name;
        const char* selectStyle;
        const char* optionStyle;
        COLORREF row; // of the third choice, neither current nor under the pointer
    };
    const Case cases[] = {
        {"plain", "", "", RGB(255, 255, 255)},
        {"dark", "background-color:#151a2c;color:#ebe4d1", "", RGB(0x15, 0x1a, 0x2c)},
        {"option's own", "background-color:#151a2c", "background-color:#203040", RGB(0x20, 0x30, 0x40)},
    };
    for (const Case& c : cases) {
        TestView view(200, 30);
        SetWindowPos(view.hwnd(), nullptr, 50, 100, 200, 30, SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(view.hwnd(), SW_SHOWNOACTIVATE);
        const std::string page = std::string("<body style='margin:0'><select id=s style='width:120px;") +
                                 c.selectStyle + "'><option>one</option><option>two</option><option style='" +
                                 c.optionStyle + "'>three</option><option>four</option></select></body>";
        ASSERT_TRUE(view.load(page)) << c.name;
        view.pump();
        view.click(10, 10);
        const std::vector<HWND> popups = shownPopups(view.hwnd());
        ASSERT_EQ(popups.size(), 1u) << c.name;
        UpdateWindow(popups[0]);
        RECT area{};
        GetClientRect(popups[0], &area);
        const int rowH = (area.bottom - 2) / 4;
        HDC dc = GetDC(popups[0]);
        const COLORREF row = GetPixel(dc, area.right - 6, 1 + 2 * rowH + rowH / 2);
        ReleaseDC(popups[0], dc);
        EXPECT_EQ(row, c.row) << c.name;
        view.click(10, 10);
    }
}
