#include "client/core/main_loop.h"

#include <windows.h>

#include "client/base/threads/mainthread.h"
#include "client/core/application.h"

namespace {

constexpr DWORD kIdleSleepMs = 50;
constexpr DWORD kSecondTickMs = 1000;
constexpr DWORD kOverlayMs = 100;

bool g_quit = false;

// Takes and handles every waiting message; false when WM_QUIT came.
void drainMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
        if (!GetMessageW(&message, nullptr, 0, 0)) {
            g_quit = true;
            return;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
        runQueuedTasks();
    }
}

} // namespace

void pumpMessages()
{
    drainMessages();
    Sleep(kIdleSleepMs);
}

void pumpMessagesModal()
{
    drainMessages();
}

bool isQuitRequested()
{
    return g_quit;
}

void requestQuit()
{
    g_quit = true;
}

void runMainLoop()
{
    DWORD lastSecond = GetTickCount();
    DWORD lastOverlay = lastSecond;
    while (!g_quit) {
        pumpMessages();
        if (g_quit)
            break;
        if (ktApplication* application = getApplication())
            application->onLoopPass();
        const DWORD now = GetTickCount();
        if (now - lastSecond > kSecondTickMs) {
            if (ktApplication* application = getApplication())
                application->onSecondTick();
            lastSecond = now;
        }
        if (now - lastOverlay > kOverlayMs) {
            renderOverlays();
            lastOverlay = now;
        }
    }
}
