// The overlay host with real windows: a game window, and client windows drawn into its shared image.
#include "client/gameapi/overlay/overlay.h"
#include "tests/unit/client/gameapi/fakeclient.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

HWND popup(int x, int y, int width, int height)
{
    static const ATOM windowClass = [] {
        WNDCLASSW definition{};
        definition.lpfnWndProc = DefWindowProcW;
        definition.hInstance = GetModuleHandleW(nullptr);
        definition.lpszClassName = L"KestraOverlayTestWindow";
        return RegisterClassW(&definition);
    }();
    return CreateWindowExW(0, MAKEINTATOM(windowClass), L"", WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
}

// A window whose region covers its whole client area, less the four corner pixels when asked.
void shape(HWND window, int width, int height, bool cutCorners)
{
    HRGN region = CreateRectRgn(0, 0, width, height);
    if (cutCorners) {
        for (const POINT corner :
             {POINT{0, 0}, POINT{width - 1, 0}, POINT{0, height - 1}, POINT{width - 1, height - 1}}) {
            HRGN pixel = CreateRectRgn(corner.x, corner.y, corner.x + 1, corner.y + 1);
            CombineRgn(region, region, pixel, RGN_DIFF);
            DeleteObject(pixel);
        }
    }
    SetWindowRgn(window, region, FALSE);
}

// A top-level window that another program owns: Wine's notepad, started for the test and ended with it.
class ForeignWindow {
public:
    ForeignWindow()
    {
        wchar_t command[] = L"notepad.exe";
        STARTUPINFOW startup{sizeof startup};
        if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &m_process))
            return;
        WaitForInputIdle(m_process.hProcess, 10000);
        for (const DWORD end = GetTickCount() + 10000; !m_window && GetTickCount() < end; Sleep(50))
            EnumWindows(&ForeignWindow::take, reinterpret_cast<LPARAM>(this));
    }
    ~ForeignWindow()
    {
        if (!m_process.hProcess)
            return;
        TerminateProcess(m_process.hProcess, 0);
        WaitForSingleObject(m_process.hProcess, 5000);
        CloseHandle(m_process.hThread);
        CloseHandle(m_process.hProcess);
    }
    HWND window() const { return m_window; }
    DWORD processId() const { return m_process.dwProcessId; }
    HANDLE process() const { return m_process.hProcess; }

private:
    static BOOL CALLBACK take(HWND window, LPARAM self)
    {
        auto* foreign = reinterpret_cast<ForeignWindow*>(self);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner != foreign->m_process.dwProcessId || !IsWindowVisible(window))
            return TRUE;
        foreign->m_window = window;
        return FALSE;
    }

    PROCESS_INFORMATION m_process{};
    HWND m_window = nullptr;
};

const std::uint8_t* pixelAt(const ktOverlaySession& session, int x, int y)
{
    return session.pixels.data() + static_cast<std::size_t>(session.height - 1 - y) * session.pitch + 4 * x;
}

TEST(OverlayHost, PitchIsThePowerOfTwoAboveTheRow)
{
    const struct {
        std::uint32_t width;
        std::uint32_t pitch;
    } cases[] = {{0, 2}, {1, 8}, {256, 2048}, {800, 4096}, {1024, 8192}};
    for (const auto& c : cases)
        EXPECT_EQ(ktOverlayHost::pitchFor(c.width), c.pitch) << c.width;
}

TEST(OverlayHost, SessionsImagesAndTheirEnd)
{
    ktOverlayHost& host = ktOverlayHost::instance();
    const HWND first = popup(0, 0, 64, 48);
    const HWND second = popup(0, 0, 64, 48);
    const std::uint32_t id = host.registerSession(first);
    EXPECT_EQ(host.registerSession(first), id);
    EXPECT_EQ(host.registerSession(second), id + 1);
    ktOverlaySession& session = *host.findSession(id);
    EXPECT_EQ(host.shareImage(session, GetCurrentProcessId()), 0);
    EXPECT_EQ(host.resizeSession(session, 800, 600), 1);
    EXPECT_EQ(host.resizeSession(session, 800, 600), 0);
    EXPECT_EQ(session.pitch, 4096u);
    // An image that cannot fit in 32 bits is refused.
    EXPECT_EQ(host.resizeSession(session, 65535, 65535), 0);
    EXPECT_EQ(host.resizeSession(session, 64, 48), 1);
    EXPECT_NE(host.shareImage(session, GetCurrentProcessId()), 0);

    // A game whose window is gone leaves no session behind, nor an active overlay.
    bool handled = false;
    host.handleMessage(nullptr, RegisterWindowMessageA("OV_GAME_WINMODE_CHANGED"), id + 1, 1, handled);
    EXPECT_TRUE(handled);
    EXPECT_TRUE(host.isOverlayActive());
    DestroyWindow(second);
    EXPECT_FALSE(host.isOverlayActive());
    EXPECT_EQ(host.findSession(id + 1), nullptr);
    EXPECT_EQ(host.removeSession(id), 1);
    EXPECT_EQ(host.removeSession(id), 0);
    DestroyWindow(first);
}

TEST(OverlayHost, BlendsTheWindowInsideItsRegion)
{
    ktOverlayHost& host = ktOverlayHost::instance();
    const HWND game = popup(100, 100, 64, 48);
    const HWND dialog = popup(110, 120, 20, 10);
    shape(dialog, 20, 10, true);
    const std::uint32_t id = host.registerSession(game);
    ktOverlaySession& session = *host.findSession(id);
    ASSERT_EQ(host.resizeSession(session, 64, 48), 1);
    host.addWindow(dialog);
    host.renderOverlay();

    EXPECT_EQ(pixelAt(session, 10 + 5, 20 + 5)[0], 208);
    EXPECT_EQ(pixelAt(session, 10 + 5, 20 + 5)[3], 208);
    EXPECT_EQ(pixelAt(session, 10, 20)[3], 0); // a cut corner
    EXPECT_EQ(pixelAt(session, 9, 25)[3], 0);  // beside the window
    EXPECT_EQ(pixelAt(session, 10 + 19, 20 + 9)[3], 0);

    // Shrunk, then back to its bitmap's size: the mask follows the window, not the bitmap.
    SetWindowPos(dialog, nullptr, 0, 0, 20, 5, SWP_NOMOVE | SWP_NOZORDER);
    shape(dialog, 20, 5, true);
    host.renderOverlay();
    EXPECT_EQ(pixelAt(session, 10, 20 + 4)[3], 0);
    EXPECT_EQ(pixelAt(session, 15, 20 + 7)[3], 0);
    SetWindowPos(dialog, nullptr, 0, 0, 20, 10, SWP_NOMOVE | SWP_NOZORDER);
    shape(dialog, 20, 10, true);
    host.renderOverlay();
    EXPECT_EQ(pixelAt(session, 15, 20 + 7)[3], 208);
    EXPECT_EQ(pixelAt(session, 10 + 19, 20 + 9)[3], 0);

    // After the last window one cleared frame follows, then nothing touches the image.
    host.removeWindow(dialog);
    host.renderOverlay();
    EXPECT_EQ(pixelAt(session, 15, 25)[3], 0);
    EXPECT_FALSE(session.shown);
    host.removeSession(id);
    DestroyWindow(dialog);
    DestroyWindow(game);
}

// The characters that reach a client window in the overlay, from the game's forwarded key messages alone.
std::wstring g_typed;

LRESULT CALLBACK recordChars(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CHAR)
        g_typed += static_cast<wchar_t>(wParam);
    if (message == WM_KEYDOWN && wParam == VK_RETURN)
        g_typed += L'|';
    return DefWindowProcW(window, message, wParam, lParam);
}

std::wstring forward(ktOverlayHost& host, std::uint32_t id, std::initializer_list<std::pair<UINT, bool>> keys,
                     bool pump = true)
{
    g_typed.clear();
    for (const auto& [key, down] : keys) {
        const UINT message = RegisterWindowMessageA(down ? "OV_GAME_KEYDOWN" : "OV_GAME_KEYUP");
        const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
        bool handled = false;
        EXPECT_EQ(host.handleMessage(nullptr, message, MAKEWPARAM(id, key), scan | (down ? 1 : 0xC0000001), handled),
                  1);
    }
    MSG message;
    while (pump && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
    return g_typed;
}

TEST(OverlayHost, ForwardedKeysTypeWithTheGamesModifiers)
{
    ktOverlayHost& host = ktOverlayHost::instance();
    const HWND game = popup(0, 0, 64, 48);
    const HWND dialog = popup(0, 0, 20, 10);
    SetWindowLongPtrW(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(recordChars));
    const std::uint32_t id = host.registerSession(game);
    host.addWindow(dialog);

    constexpr bool down = true, up = false;
    EXPECT_EQ(forward(host, id, {{'K', down}, {'K', up}}), L"k");
    EXPECT_EQ(forward(host, id, {{VK_SHIFT, down}, {'K', down}, {'K', up}, {'1', down}, {'1', up}, {VK_SHIFT, up}}),
              L"K!");
    // The left key stands for Shift too; once released, the next key is plain again.
    EXPECT_EQ(forward(host, id, {{VK_LSHIFT, down}, {'D', down}, {'D', up}, {VK_LSHIFT, up}, {'D', down}}), L"Dd");
    EXPECT_EQ(forward(host, id, {{VK_CAPITAL, down}, {VK_CAPITAL, up}, {'E', down}, {'E', up}}), L"E");
    EXPECT_EQ(forward(host, id, {{VK_CAPITAL, down}, {VK_CAPITAL, up}, {'E', down}, {'E', up}}), L"e");
    // Each key's character is there before the next key comes, with no message loop turning in between: the field
    // has its text when Enter arrives.
    EXPECT_EQ(forward(host, id, {{'O', down}, {'O', up}, {'K', down}, {'K', up}, {VK_RETURN, down}}, false), L"ok|\r");
    // A modal loop waiting in GetMessage wakes up after forwarded input, as it does after real input, and can see
    // that the key closed its dialog.
    MSG wakeUp;
    EXPECT_TRUE(PeekMessageW(&wakeUp, reinterpret_cast<HWND>(-1), WM_NULL, WM_NULL, PM_REMOVE));
    // The client's own keyboard state is left as it was.
    forward(host, id, {{VK_SHIFT, down}});
    EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);
    forward(host, id, {{VK_SHIFT, up}});

    host.removeWindow(dialog);
    host.removeSession(id);
    DestroyWindow(dialog);
    DestroyWindow(game);
}

TEST(OverlayHost, TracksModifiersAndLocks)
{
    std::array<BYTE, 256> keys{};
    trackForwardedKey(keys, WM_KEYDOWN, VK_RCONTROL);
    EXPECT_EQ(keys[VK_CONTROL] & 0x80, 0x80);
    trackForwardedKey(keys, WM_KEYUP, VK_CONTROL);
    EXPECT_EQ(keys[VK_CONTROL] | keys[VK_RCONTROL], 0);
    // A held lock key toggles once, on its first press.
    trackForwardedKey(keys, WM_KEYDOWN, VK_NUMLOCK);
    trackForwardedKey(keys, WM_KEYDOWN, VK_NUMLOCK);
    trackForwardedKey(keys, WM_KEYUP, VK_NUMLOCK);
    EXPECT_EQ(keys[VK_NUMLOCK], 0x01);
    trackForwardedKey(keys, WM_KEYDOWN, 0x1FF); // no such key: nothing changes
    EXPECT_EQ(keys[0xFF], 0);
}

} // namespace

TEST(OverlayHost, WhatAGameNamesIsBounded)
{
    ktOverlayHost& host = ktOverlayHost::instance();
    EXPECT_EQ(host.registerSession(GetDesktopWindow()), 0u);
    EXPECT_EQ(host.registerSession(nullptr), 0u);

    const HWND game = popup(0, 0, 64, 48);
    const std::uint32_t id = host.registerSession(game);
    ASSERT_NE(id, 0u);
    ktOverlaySession& session = *host.findSession(id);
    const struct {
        std::uint32_t width;
        std::uint32_t height;
        LRESULT made;
    } sizes[] = {
        {8192, 32768, 0}, {8193, 16, 0}, {16, 8193, 0}, {8192, 8192, 0}, {3840, 2160, 1}, {64, 48, 1},
    };
    for (const auto& size : sizes) {
        LRESULT made = -1;
        EXPECT_NO_THROW(made = host.resizeSession(session, size.width, size.height));
        EXPECT_EQ(made, size.made) << size.width << " x " << size.height;
    }

    // Handles go only into the window's own process, and once each.
    EXPECT_EQ(host.shareImage(session, GetCurrentProcessId() + 4), 0);
    EXPECT_EQ(host.shareWriteEvent(session, GetCurrentProcessId() + 4), 0);
    const auto image = reinterpret_cast<HANDLE>(host.shareImage(session, GetCurrentProcessId()));
    const auto event = reinterpret_cast<HANDLE>(host.shareWriteEvent(session, GetCurrentProcessId()));
    EXPECT_NE(image, nullptr);
    EXPECT_NE(event, nullptr);
    EXPECT_EQ(host.shareImage(session, GetCurrentProcessId()), 0);
    EXPECT_EQ(host.shareWriteEvent(session, GetCurrentProcessId()), 0);
    CloseHandle(image);
    CloseHandle(event);
    host.resizeSession(session, 32, 32);
    const auto resized = reinterpret_cast<HANDLE>(host.shareImage(session, GetCurrentProcessId()));
    EXPECT_NE(resized, nullptr) << "a new image is shared again";
    CloseHandle(resized);

    // Ids stay within the 16 bits that the key messages carry, and never name two sessions.
    host.removeSession(id);
    std::uint32_t last = 0;
    for (int i = 0; i < 70000; ++i) {
        last = host.registerSession(game);
        host.removeSession(last);
    }
    const std::uint32_t kept = host.registerSession(game);
    EXPECT_GT(kept, 0u);
    EXPECT_LE(kept, 0xFFFFu);
    EXPECT_NE(host.findSession(kept), nullptr);

    // A process holds a bounded number of sessions.
    std::vector<HWND> more;
    for (std::size_t i = 1; i < kMaxSessionsPerProcess; ++i) {
        more.push_back(popup(0, 0, 8, 8));
        EXPECT_NE(host.registerSession(more.back()), 0u) << i;
    }
    const HWND extra = popup(0, 0, 8, 8);
    EXPECT_EQ(host.registerSession(extra), 0u);
    for (const HWND window : more)
        DestroyWindow(window);
    DestroyWindow(extra);
    host.removeSession(kept);
    DestroyWindow(game);
}

TEST(OverlayHost, AProcessThatKeepsItsImagesGetsNoMore)
{
    // Whoever sent the registration, the images go into the window's owner: here another program, which never
    // closes what it is given, while the sender asks for an image after each of many resizes.
    ktOverlayHost& host = ktOverlayHost::instance();
    const ForeignWindow other;
    ASSERT_NE(other.window(), nullptr) << "notepad gave no window";
    const std::uint32_t id = host.registerSession(other.window());
    ASSERT_NE(id, 0u);
    ktOverlaySession& session = *host.findSession(id);
    std::vector<HANDLE> given;
    for (std::uint32_t i = 0; i < 20; ++i) {
        ASSERT_EQ(host.resizeSession(session, 64, 48 + i % 2), 1);
        if (const LRESULT image = host.shareImage(session, other.processId()))
            given.push_back(reinterpret_cast<HANDLE>(image));
    }
    EXPECT_EQ(given.size(), kMaxImagesHeld);

    // A game that closes the image it had before gets the next one.
    ASSERT_FALSE(given.empty());
    HANDLE taken = nullptr;
    ASSERT_TRUE(DuplicateHandle(other.process(), given.front(), GetCurrentProcess(), &taken, 0, FALSE,
                                DUPLICATE_CLOSE_SOURCE | DUPLICATE_SAME_ACCESS));
    CloseHandle(taken);
    host.resizeSession(session, 32, 32);
    EXPECT_NE(host.shareImage(session, other.processId()), 0);
    host.removeSession(id);

    // A window of the client's own process is no game's.
    const HWND own = popup(0, 0, 8, 8);
    bool handled = false;
    EXPECT_EQ(host.handleMessage(nullptr, RegisterWindowMessageA("OV_GAME_REGISTER"), 0, reinterpret_cast<LPARAM>(own),
                                 handled),
              0);
    EXPECT_TRUE(handled);
    DestroyWindow(own);
}

TEST(OverlayHost, AGameThatHoldsItsImageCostsAFrameNoMoreThanItsShare)
{
    ktOverlayHost& host = ktOverlayHost::instance();
    const HWND game = popup(0, 0, 64, 48);
    const HWND dialog = popup(8, 8, 16, 16);
    const std::uint32_t id = host.registerSession(game);
    ktOverlaySession& session = *host.findSession(id);
    ASSERT_EQ(host.resizeSession(session, 64, 48), 1);
    host.addWindow(dialog);
    ResetEvent(session.writeEvent.get()); // the game holds its image and never gives it back
    const DWORD started = GetTickCount();
    for (int frame = 0; frame < 5; ++frame)
        host.renderOverlay();
    EXPECT_LT(GetTickCount() - started, 5 * kOverlayFrameBudgetMs + 500);
    host.removeWindow(dialog);
    host.removeSession(id);
    DestroyWindow(dialog);
    DestroyWindow(game);
}
