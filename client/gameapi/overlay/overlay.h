// The host side of the in-game overlay: games attach through sixteen registered messages, get a shared image and a
// write event, and forward their input on the overlay; the client's dialogs that show in the overlay are listed
// here, bottom first, and drawn into every attached game's image. UI thread only; built on first use.
#pragma once

#include <windows.h>

#include "client/base/strings.h"
#include "client/ui/host.h"
#include "platform/win/handles.h"

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>

// What a game may ask of the overlay: each side of its image, the image's bytes, and the sessions of one process.
inline constexpr std::uint32_t kMaxOverlaySide = 8192;
inline constexpr std::uint64_t kMaxOverlayImageBytes = 160u << 20;
inline constexpr std::size_t kMaxSessionsPerProcess = 8;
// The images of one session that its process may hold open at once: the one it reads, and the one before it that it
// has not yet closed after a resize, with one to spare.
inline constexpr std::size_t kMaxImagesHeld = 3;
// Every frame waits for the games' images at most this long in all, shared among the sessions.
inline constexpr DWORD kOverlayFrameBudgetMs = 100;

// An image handed to the game: its handle's value there, and the client's own handle to the same mapping, by
// which the client tells whether the game still holds it.
struct ktSharedImage {
    HANDLE inGame = nullptr;
    UniqueHandle mapping;
};

struct ktOverlaySession {
    DWORD processId = 0; // the owner of the game window, the only process that handles go into
    bool imageShared = false;
    std::list<ktSharedImage, ktAllocator<ktSharedImage>> sharedImages; // those the game may still hold
    bool eventShared = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t pitch = 0;
    std::uint32_t headerFlag = 0;
    UniqueHandle imageMapping; // unnamed; duplicated into the game on request
    UniqueHandle writeEvent;   // manual reset, signalled while nobody uses the image
    HWND gameWindow = nullptr;
    bool overlayMode = false;
    ktByteBuffer pixels; // pitch × height, where a frame is composed
    bool shown = true;   // the last frame had windows
    // The keys as the game's forwarded messages left them: the client's own keyboard never sees the game's Shift.
    std::array<BYTE, 256> keys{};
};

// Follows one forwarded key in a keyboard-state table: the pressed bit of the key, of its generic form for the
// left and right modifiers, and the toggle of the lock keys on their press.
void trackForwardedKey(std::array<BYTE, 256>& keys, UINT message, UINT virtualKey);

struct ktOverlayWindow {
    HWND window = nullptr;
    BITMAPINFO header{};
    UniqueBitmap bitmap;
    RECT clientRect{};
    std::uint32_t rowStride = 0;
    std::uint8_t* bits = nullptr;
    // One byte per client pixel, and the client size it was built for.
    ktByteBuffer mask;
    std::uint32_t maskWidth = 0;
    std::uint32_t maskHeight = 0;
};

// The dialogs reach it through the interface's overlay slot, which the host fills when it is first used.
class ktOverlayHost final : public ktDialogOverlay {
public:
    static ktOverlayHost& instance();

    // Sets `handled` for the sixteen overlay messages (also for an unknown session) and answers them. A window of
    // the client's own process is never a game's: its registration answers 0.
    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    // One frame into every session's image; sessions whose game window is gone are dropped first.
    void renderOverlay();
    bool isOverlayActive();

    bool isActive() override { return isOverlayActive(); }
    void addWindow(HWND window) override;
    void removeWindow(HWND window) override;
    void raiseWindow(HWND window) override;
    void render() override { renderOverlay(); }

    ktOverlaySession* findSession(WPARAM id);
    // 0 for a window that no game can own (gone, the desktop, the shell), and once the window's process holds its
    // share of sessions. Ids stay within 16 bits, as the key messages carry them, and none is given twice at once.
    std::uint32_t registerSession(HWND gameWindow);
    LRESULT resizeSession(ktOverlaySession& session, std::uint32_t width, std::uint32_t height);
    LRESULT removeSession(std::uint32_t id);
    LRESULT forwardMouse(UINT message, LPARAM point, bool answerEmpty);
    LRESULT forwardKey(ktOverlaySession& session, UINT message, WPARAM wParam, LPARAM lParam);
    // A handle goes only into the process that owns the session's window, once per image and once per session; an
    // image only while that process holds fewer than kMaxImagesHeld of the session's earlier ones.
    LRESULT shareImage(ktOverlaySession& session, DWORD processId);
    LRESULT shareWriteEvent(ktOverlaySession& session, DWORD processId);

    void renderWindow(ktOverlaySession& session, ktOverlayWindow& window);

    // The smallest power of two strictly greater than width × 4, and at least 2.
    static std::uint32_t pitchFor(std::uint32_t width);

private:
    ktOverlayHost();
    void dropDeadSessions();
    void writeFrame(ktOverlaySession& session, DWORD waitMs);
    std::list<ktOverlayWindow, ktAllocator<ktOverlayWindow>>::iterator find(HWND window);

    UINT m_messages[16] = {};
    std::uint32_t m_lastSessionId = 0;
    ktMap<std::uint32_t, ktOverlaySession> m_sessions;
    std::list<ktOverlayWindow, ktAllocator<ktOverlayWindow>> m_windows; // the last is the top-most
};

// The blend of one rendered window into the session's image; false when the window lies outside the game's area.
bool compositeOverlayPixels(ktOverlayWindow& window, ktOverlaySession& session);

// The entries the core calls.
LRESULT handleOverlayMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
void renderOverlays();
