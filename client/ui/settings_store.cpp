// The registry's settings store and the overlay slot: what the dialogs read and write in the running client.
#include "client/ui/host.h"

#include "client/system/settings/integration.h"
#include "client/system/settings/proxy.h"
#include "client/system/settings/settings.h"

namespace {

class ktRegistrySettingsStore final : public ktUiSettingsStore {
public:
    ktUiSettings read() override
    {
        const ktSettings& s = getSettings();
        ktUiSettings values;
        values.language = s.language;
        values.loggedIn = s.loggedIn.load();
        values.popupsPos = s.popups_pos;
        values.friendsSort = s.friends_sort;
        values.proxyMode = s.proxy_mode;
        values.proxyLogin = s.proxy_login;
        values.proxyPass = s.proxy_pass;
        values.sendStatus = s.send_status;
        values.alertFriendOnline = s.alert_friend_online;
        values.alertFriendOffline = s.alert_friend_offline;
        values.friendsStatusUpdTime = s.friends_status_upd_time;
        values.chatChannelsUpdTime = s.chat_channels_upd_time;
        values.chatStrings = s.chat_strings;
        values.chatAutoconnect = s.chat_autoconnect;
        values.chatAutojoinKestra = s.chat_autojoin_kestra;
        values.chatShowDate = s.chat_show_date;
        values.chatShowTime = s.chat_show_time;
        values.chatShowJoinMsg = s.chat_show_join_msg;
        values.chatShowLeaveMsg = s.chat_show_leave_msg;
        return values;
    }
    void setSendStatus(bool value) override { getSettings().setSendStatus(value); }
    void setAlertFriendOnline(bool value) override { getSettings().setAlertFriendOnline(value); }
    void setAlertFriendOffline(bool value) override { getSettings().setAlertFriendOffline(value); }
    void setPopupsPos(std::uint32_t value) override { getSettings().setPopupsPos(value); }
    void setFriendsStatusUpdTime(std::uint32_t value) override { getSettings().setFriendsStatusUpdTime(value); }
    void setChatChannelsUpdTime(std::uint32_t value) override { getSettings().setChatChannelsUpdTime(value); }
    void setChatStrings(std::uint32_t value) override { getSettings().setChatStrings(value); }
    void setChatAutoconnect(bool value) override { getSettings().setChatAutoconnect(value); }
    void setChatAutojoinKestra(bool value) override { getSettings().setChatAutojoinKestra(value); }
    void setChatShowDate(bool value) override { getSettings().setChatShowDate(value); }
    void setChatShowTime(bool value) override { getSettings().setChatShowTime(value); }
    void setChatShowJoinMsg(bool value) override { getSettings().setChatShowJoinMsg(value); }
    void setChatShowLeaveMsg(bool value) override { getSettings().setChatShowLeaveMsg(value); }
    void setFriendsSort(std::uint32_t value) override { getSettings().setFriendsSort(value); }
    void setProxy(const ktWString& address, const ktWString& login, const ktWString& password) override
    {
        getSettings().setProxy(address, login, password);
    }
    void setProxyMode(std::uint32_t mode) override { getSettings().setProxyMode(mode); }
    ktWString buildProxyUrl() override { return ::buildProxyUrl(getSettings()); }
    bool isAutorunEnabled() override { return ::isAutorunEnabled(); }
    void setAutorun(bool on) override { ::setAutorun(on); }
    bool loadWindowPos(const ktWString& name, int& x, int& y, int defaultX, int defaultY) override
    {
        return ::loadWindowPos(name.c_str(), x, y, defaultX, defaultY);
    }
    bool loadWindowSize(const ktWString& name, int& width, int& height, int defaultWidth, int defaultHeight) override
    {
        return ::loadWindowSize(name.c_str(), width, height, defaultWidth, defaultHeight);
    }
    void saveWindowPos(const ktWString& name, int x, int y) override { ::saveWindowPos(name.c_str(), x, y); }
    void saveWindowSize(const ktWString& name, int width, int height) override
    {
        ::saveWindowSize(name.c_str(), width, height);
    }
    void listAccounts(ktWStringList& accounts) override { ::listAccounts(accounts); }
    void markNewsRead(const ktWStringList& ids) override { ::markNewsRead(ids); }
};

ktUiSettingsStore* g_store = nullptr;
ktDialogOverlay* g_overlay = nullptr;

} // namespace

ktUiSettingsStore& uiSettings()
{
    static ktRegistrySettingsStore registry;
    return g_store ? *g_store : registry;
}

void setUiSettingsStore(ktUiSettingsStore* store)
{
    g_store = store;
}

void setDialogOverlay(ktDialogOverlay* overlay)
{
    g_overlay = overlay;
}

bool overlayIsActive()
{
    return g_overlay && g_overlay->isActive();
}

void overlayAddWindow(HWND window)
{
    if (g_overlay)
        g_overlay->addWindow(window);
}

void overlayRemoveWindow(HWND window)
{
    if (g_overlay)
        g_overlay->removeWindow(window);
}

void overlayRaiseWindow(HWND window)
{
    if (g_overlay)
        g_overlay->raiseWindow(window);
}

void overlayRender()
{
    if (g_overlay)
        g_overlay->render();
}
