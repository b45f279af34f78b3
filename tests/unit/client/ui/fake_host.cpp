// The neighbours of the interface, as the unit tests need them: no application, no game, and no modal pump.
#include <winsock2.h>
#include <windows.h>

#include "client/base/host.h"
#include "client/ui/host.h"

HICON iconById(std::int32_t)
{
    return nullptr;
}
const wchar_t* getClientVersionText()
{
    return L"1.2.3";
}
void requestQuit() {}
void openChatWithFriend(std::int64_t) {}
void refreshFriendsNow() {}
void startRemoveFriendById(std::int64_t) {}
void startManageFriendByNick(const ktWString&, bool) {}
void removeFriendByNick(const ktWString&) {}
void pumpMessagesModal() {}
