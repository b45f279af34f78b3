// The core's side of what the web client asks of the folders above it.
#include "client/core/application.h"
#include "client/core/main_window.h"
#include "client/core/session.h"
#include "client/web/host.h"

void startFriendsRefresh()
{
    if (ktApplication* application = getApplication())
        application->startFriendsRefresh();
}

void onProfileStored(bool nickChanged)
{
    if (nickChanged)
        updateWindowTitle();
    ktApplication* application = getApplication();
    if (application && application->chat)
        application->chat->autoConnect();
}

bool isClientClosing()
{
    return isShutDownStarted();
}
