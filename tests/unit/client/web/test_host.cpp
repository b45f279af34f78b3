// The core's share of the web client, as the tests need it.
#include "client/web/friends.h"
#include "client/web/host.h"

#include <atomic>

std::atomic<int> g_friendsRefreshes{0};
std::atomic<int> g_popups{0};

void showUserOnlinePopup(const ktFriend&, const ktNameSetMap&)
{
    ++g_popups;
}

void startFriendsRefresh()
{
    ++g_friendsRefreshes;
}

void onProfileStored(bool) {}

bool isClientClosing()
{
    return false;
}

void pumpMessagesModal() {}
