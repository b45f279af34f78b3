// The neighbours of the interface and of the publishing windows, as their unit tests need them: no application, no
// game, no modal pump, and the interface's settings at their defaults, never the registry's.
#include <winsock2.h>
#include <windows.h>

#include "client/base/host.h"
#include "client/base/text/namemaps.h"
#include "client/ui/host.h"
#include "client/web/host.h"

HICON iconById(std::int32_t)
{
    return nullptr;
}
const wchar_t* getClientVersionText()
{
    return L"1.2.3";
}
bool g_quitRequested = false;

void requestQuit()
{
    g_quitRequested = true;
}
void openChatWithFriend(std::int64_t) {}
void refreshFriendsNow() {}
void startRemoveFriendById(std::int64_t) {}
void startManageFriendByNick(const ktWString&, bool) {}
void removeFriendByNick(const ktWString&) {}
void pumpMessagesModal() {}

void showUserOnlinePopup(const ktFriend&, const ktNameSetMap&) {}
void startFriendsRefresh() {}
void onProfileStored(bool) {}
bool isClientClosing()
{
    return false;
}

namespace {

class ktTestSettings final : public ktUiSettingsStore {
public:
    ktTestSettings() { setUiSettingsStore(this); }
    ktUiSettings read() override { return {}; }
    void setSendStatus(bool) override {}
    void setAlertFriendOnline(bool) override {}
    void setAlertFriendOffline(bool) override {}
    void setPopupsPos(std::uint32_t) override {}
    void setFriendsStatusUpdTime(std::uint32_t) override {}
    void setChatChannelsUpdTime(std::uint32_t) override {}
    void setChatStrings(std::uint32_t) override {}
    void setChatAutoconnect(bool) override {}
    void setChatAutojoinKestra(bool) override {}
    void setChatShowDate(bool) override {}
    void setChatShowTime(bool) override {}
    void setChatShowJoinMsg(bool) override {}
    void setChatShowLeaveMsg(bool) override {}
    void setFriendsSort(std::uint32_t) override {}
    void setProxy(const ktWString&, const ktWString&, const ktWString&) override {}
    void setProxyMode(std::uint32_t) override {}
    ktWString buildProxyUrl() override { return {}; }
    bool isAutorunEnabled() override { return false; }
    void setAutorun(bool) override {}
    bool loadWindowPos(const ktWString&, int&, int&, int, int) override { return false; }
    bool loadWindowSize(const ktWString&, int&, int&, int, int) override { return false; }
    void saveWindowPos(const ktWString&, int, int) override {}
    void saveWindowSize(const ktWString&, int, int) override {}
    void listAccounts(ktWStringList&) override {}
    void markNewsRead(const ktWStringList&) override {}
} g_testSettings;

} // namespace
