// The neighbours of the interface, as the unit tests need them: a fixed settings record and no application.
#include <winsock2.h>
#include <windows.h>

#include "client/base/host.h"
#include "client/ui/host.h"

bool isLoggedIn()
{
    return false;
}
HICON findLoadedIcon(int)
{
    return nullptr;
}
ktWString getClientVersionText()
{
    return ktWString(L"1.2.3");
}
ktWString buildSiteUrl(const ktWString& path)
{
    return L"http://www.kestra.example" + path;
}
void requestApplicationQuit(int) {}
void openChatWithFriend(std::int64_t) {}
void refreshFriendsNow() {}
void startRemoveFriendById(std::int64_t) {}
void startManageFriendByNick(const ktWString&, bool) {}
void removeUserByNick(const ktWString&) {}
void showProfileDialog(const ktWString&, const ktWString&) {}
bool overlayIsActive()
{
    return false;
}
void overlayAddWindow(HWND) {}
void overlayRemoveWindow(HWND) {}
void overlayRaiseWindow(HWND) {}
void overlayRender() {}
ktUiSettings readUiSettings()
{
    return {};
}
void setSendStatus(bool) {}
void setAlertFriendOnline(bool) {}
void setAlertFriendOffline(bool) {}
void setPopupsPos(std::uint32_t) {}
void setFriendsStatusUpdTime(std::uint32_t) {}
void setChatChannelsUpdTime(std::uint32_t) {}
void setChatStrings(std::uint32_t) {}
void setChatAutoconnect(bool) {}
void setChatAutojoinKestra(bool) {}
void setChatShowDate(bool) {}
void setChatShowTime(bool) {}
void setChatShowJoinMsg(bool) {}
void setChatShowLeaveMsg(bool) {}
void setFriendsSort(std::uint32_t) {}
void setProxy(const ktWString&, const ktWString&, const ktWString&) {}
void setProxyMode(std::uint32_t) {}
ktWString buildProxyUrl()
{
    return {};
}
bool isAutorunEnabled()
{
    return false;
}
void setAutorun(bool) {}
bool loadWindowPos(const ktWString&, int&, int&, int, int)
{
    return false;
}
bool loadWindowSize(const ktWString&, int&, int&, int, int)
{
    return false;
}
void saveWindowPos(const ktWString&, int, int) {}
void saveWindowSize(const ktWString&, int, int) {}
void listAccounts(ktWStringList&) {}
void markNewsRead(const ktWStringList&) {}
void pumpMessagesModal() {}
bool sendWebRequest(const char*, const ktByteBuffer*, ktByteBuffer&, const char*, ktTransferProgress)
{
    return false;
}
