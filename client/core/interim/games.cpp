// The game channels and the overlay until their folder exists: no game is served, and the pipe task only waits for
// the shut-down.
#include "client/core/neighbours.h"

#include <memory>

LRESULT dispatchCrossProcessRequest(WPARAM, LPARAM)
{
    return 0;
}

void dispatchPipeRequest(ktApplication*, ktByteBuffer* message)
{
    std::unique_ptr<ktByteBuffer> owned(message);
}

std::uint32_t incomePipeThread(void* stopEvent)
{
    if (stopEvent)
        WaitForSingleObject(static_cast<HANDLE>(stopEvent), INFINITE);
    return 0;
}

void notifyGamesClientStarted() {}
void notifyGamesClientStopping() {}
void notifyGamesLoggedIn() {}
void notifyGamesLoggedOut() {}
void replyGameItemDialog(std::uint32_t, bool) {}

int runGameItemsDialog(HWND, const ktWString&, const ktWString&)
{
    return 2;
}

void renderOverlays() {}

LRESULT handleOverlayMessage(HWND, UINT, WPARAM, LPARAM, bool& handled)
{
    handled = false;
    return 0;
}

void publishItemsCommand(ktApplication*) {}
void publishAchievementsCommand(ktApplication*) {}
