// The client's settings record, mirrored in the per-user registry under SOFTWARE\Kestra: the login name and the proxy
// in the key itself, everything else in the subkey named by the login name. Every persistent field is bound to one
// registry value; the setters store a changed value and save at once.
//
// The record is written on the UI thread only. Other threads read what they need through the locked copies
// (`credentials`, `currentLanguage`, `currentUserId`); the UI thread reads the fields directly.
#pragma once

#include "client/base/strings.h"
#include "client/base/threads/lock.h"
#include "client/system/settings/reg_values.h"

#include <atomic>
#include <cstdint>

enum ktProxyMode : std::uint32_t {
    PROXY_NONE = 0,
    PROXY_SYSTEM = 1,
    PROXY_FIREFOX = 2,
    PROXY_OPERA = 3,
    PROXY_CUSTOM = 4,
};

// The login name and the proxy: the part that proxy detection works on.
struct ktConnectionSettings {
    ktWString user; // login name (an e-mail address); names the per-user subkey
    std::uint32_t proxy_mode = PROXY_NONE;
    bool proxyInUse = false; // written by proxy detection: an address is in force
    ktWString proxyAddress;  // one address, or "http=... https=... ftp=... gopher=... socks=..."
    ktWString proxyBypass;
    ktWString proxy_login;
    ktWString proxy_pass;
};

// An account's login and password. The password never sits in the string's own short buffer, which would put it on
// the stack of every holder and so in a crash dump: it is held in heap units, and every copy wipes them when it
// ends or takes another value.
struct ktCredentials {
    ktCredentials() = default;
    ktCredentials(ktWString name, const ktWString& secret);
    ktCredentials(const ktCredentials& other);
    ktCredentials& operator=(const ktCredentials& other);
    ~ktCredentials();

    ktWString login;
    ktWString password;
};

inline constexpr std::int64_t kNoUserId = -1;

class ktSettings : public ktConnectionSettings {
public:
    // `rootPath` is the key below HKEY_CURRENT_USER ("SOFTWARE\Kestra"); the process-wide record also registers the
    // client as the handler of its URL schemes.
    ktSettings(const wchar_t* rootPath, bool registerUrlSchemes);
    ~ktSettings();
    ktSettings(const ktSettings&) = delete;
    ktSettings& operator=(const ktSettings&) = delete;

    // The profile of the logged-in user; kNoUserId until one was read.
    std::int64_t userId = kNoUserId;
    ktWString pass;
    ktWString user_nick;
    ktWString user_name;
    ktWString user_region;
    ktWString motto;
    ktWString user_occupation;
    ktWString url;
    ktWString language; // two-letter interface language code

    // Held only in memory.
    bool rememberPassword = false;
    std::atomic<bool> loggedIn{false};
    bool ableToPost = false;
    bool ableToPublish = false;

    bool send_status = true;
    bool alert_friend_online = true;
    bool alert_friend_offline = true;
    std::uint32_t popups_pos = 1;
    std::uint32_t friends_sort = 1;
    std::uint32_t friends_status_upd_time = 7; // minutes
    bool chat_autoconnect = true;
    bool chat_autojoin_kestra = true;
    bool chat_show_date = true;
    bool chat_show_time = true;
    bool chat_show_join_msg = true;
    bool chat_show_leave_msg = true;
    std::uint32_t chat_channels_upd_time = 20; // minutes
    std::uint32_t chat_strings = 300;

    // Start-up: the global values, then those of the login name just read.
    void loadSettings();
    void loadGlobalSettings();
    // Makes the name the current user. A different name forgets the profile of the previous one and loads the
    // values stored for this account, so that a later save cannot give it someone else's.
    void loadSettingValues(const ktWString& loginName);
    void loadUserSettings();
    void saveSettings();
    void saveGlobalSettings();
    // At exit: the global values always, the per-user ones while a user is logged in.
    void saveSettingsIfDirty();

    void resetGlobalSettings();
    void resetUserSettings();

    void setPassword(const ktWString& password, bool remember);
    void setUserId(std::int64_t id);
    void setUserNick(const ktWString& text);
    void setUserName(const ktWString& text);
    void setUserRegion(const ktWString& text);
    void setMotto(const ktWString& text);
    void setUserOccupation(const ktWString& text);
    void setUrl(const ktWString& text);
    void setInterfaceLanguage(const ktWString& code);
    void setSendStatus(bool flag);
    void setAlertFriendOnline(bool flag);
    void setAlertFriendOffline(bool flag);
    void setPopupsPos(std::uint32_t value);
    void setFriendsSort(std::uint32_t value);
    void setFriendsStatusUpdTime(std::uint32_t value);
    void setChatAutoconnect(bool flag);
    void setChatAutojoinKestra(bool flag);
    void setChatShowDate(bool flag);
    void setChatShowTime(bool flag);
    void setChatShowJoinMsg(bool flag);
    void setChatShowLeaveMsg(bool flag);
    void setChatChannelsUpdTime(std::uint32_t value);
    void setChatStrings(std::uint32_t value);
    // Memory only: the values reach the registry with the next global save.
    void setProxy(const ktWString& address, const ktWString& login, const ktWString& password);
    // Saves the global values when the mode changed; detects the proxy in every case.
    void setProxyMode(std::uint32_t mode);

    // Copies for other threads.
    ktCredentials credentials() const;
    ktWString currentLanguage() const;
    std::int64_t currentUserId() const;

    const ktWString& rootPath() const { return m_rootPath; }
    // SOFTWARE\Kestra\<login name>, or empty without a login name.
    ktWString userKeyPath() const;

private:
    void registerValues();
    template <typename T>
    void storeIfChanged(T& field, const T& value);
    void forgetProfile();

    ktWString m_rootPath;
    ktWString m_userKeyPath;
    ktRegValueList m_userValues;
    ktRegValueList m_globalValues;
    mutable ktLock m_guard;
};

// The process-wide record, built on first use over SOFTWARE\Kestra.
ktSettings& getSettings();

// The current user's key path, for window placement and read news.
ktWString userKeyPath();

// The interface language that the system's UI language suggests: "de", "es", "fr", "it", "pl", "ru" or "en".
ktWString defaultLanguage();

// Makes the program the handler of the "kestra" and "ktchat" links.
void registerUrlProtocols();
void registerUrlProtocol(const wchar_t* scheme, const ktWString& command, const wchar_t* description);
