#include "client/system/settings/settings.h"

#include <windows.h>

#include "client/system/settings/protected_values.h"
#include "client/system/settings/proxy.h"
#include "client/system/settings/registry.h"

#include <utility>

namespace {

constexpr wchar_t kRootPath[] = L"SOFTWARE\\Kestra";

// One guard for a scope of writes or locked reads.
class GuardScope {
public:
    explicit GuardScope(ktLock& lock) : m_lock(lock) { m_lock.enterLock(); }
    ~GuardScope() { m_lock.leaveLock(); }
    GuardScope(const GuardScope&) = delete;
    GuardScope& operator=(const GuardScope&) = delete;

private:
    ktLock& m_lock;
};

ktWString modulePath()
{
    wchar_t path[2048] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, 2048);
    return ktWString(path, length);
}

} // namespace

ktSettings::ktSettings(const wchar_t* rootPath, bool registerUrlSchemes) : m_rootPath(rootPath ? rootPath : kRootPath)
{
    m_guard.initLock();
    if (registerUrlSchemes)
        registerUrlProtocols();
    registerValues();
    resetGlobalSettings();
    resetUserSettings();
}

ktSettings::~ktSettings()
{
    m_guard.deleteLock();
}

void ktSettings::registerValues()
{
    ktRegValueList& g = m_globalValues;
    g.addString(&user, L"user", L"");
    g.addDword(&proxy_mode, L"proxy_mode", PROXY_NONE);
    g.addProxyString(&proxyAddress, L"proxy", L"", &proxy_mode, PROXY_CUSTOM);
    g.addProxyString(&proxyBypass, L"proxy", L"", &proxy_mode, PROXY_CUSTOM);
    g.addProxyString(&proxy_login, L"proxy_login", L"", &proxy_mode, PROXY_CUSTOM);
    g.addProxySecret(&proxy_pass, L"proxy_pass", &proxy_mode, PROXY_CUSTOM);

    ktRegValueList& u = m_userValues;
    const ktWString language = defaultLanguage();
    u.addString(&this->language, L"language", language.c_str());
    u.addString(&motto, L"motto", L"");
    u.addString(&url, L"url", L"");
    u.addDword(&popups_pos, L"popups_pos", 1);
    u.addDword(&friends_sort, L"friends_sort", 1);
    u.addDword(&friends_status_upd_time, L"friends_status_upd_time", 7);
    u.addDword(&chat_channels_upd_time, L"chat_channels_upd_time", 20);
    u.addDword(&chat_strings, L"chat_strings", 300);
    u.addBool(&send_status, L"send_status", true);
    u.addBool(&alert_friend_online, L"alert_friend_online", true);
    u.addBool(&alert_friend_offline, L"alert_friend_offline", true);
    u.addBool(&chat_autoconnect, L"chat_autoconnect", true);
    u.addBool(&chat_autojoin_kestra, L"chat_autojoin_kestra", true);
    u.addBool(&chat_show_date, L"chat_show_date", true);
    u.addBool(&chat_show_time, L"chat_show_time", true);
    u.addBool(&chat_show_join_msg, L"chat_show_join_msg", true);
    u.addBool(&chat_show_leave_msg, L"chat_show_leave_msg", true);
    for (const wchar_t* retired :
         {L"chat_join_kestra", L"chat_autoreconnect", L"chat_chan_upd", L"chat_pm", L"chat_pm_ask", L"chat_pm_list",
          L"chat_show_msg_time", L"goods_full_update", L"local"})
        u.addObsolete(retired);
    u.addUserSecret(&pass, L"pass", L"", &user, &rememberPassword);
    u.addUserSecret(&user_nick, L"user_nick", L"", &user);
    u.addUserSecret(&user_name, L"user_name", L"", &user);
    u.addUserSecret(&user_region, L"user_region", L"", &user);
    u.addUserSecret(&user_occupation, L"user_occupation", L"", &user);
}

void ktSettings::resetGlobalSettings()
{
    GuardScope guard(m_guard);
    m_globalValues.resetAll();
}

void ktSettings::resetUserSettings()
{
    GuardScope guard(m_guard);
    m_userValues.resetAll();
    userId = kNoUserId;
    rememberPassword = false;
    loggedIn = false;
    ableToPost = false;
    ableToPublish = false;
}

void ktSettings::loadSettings()
{
    loadGlobalSettings();
    const ktWString name = user;
    m_userKeyPath.clear();
    loadSettingValues(name);
}

void ktSettings::loadGlobalSettings()
{
    const UniqueRegKey key = openCurrentUserKey(m_rootPath, true, false);
    if (!key)
        return;
    {
        GuardScope guard(m_guard);
        m_globalValues.loadAll(key.get());
    }
    detectProxy(*this);
}

void ktSettings::forgetProfile()
{
    userId = kNoUserId;
    user_nick.clear();
    user_name.clear();
    user_region.clear();
    motto.clear();
    user_occupation.clear();
    url.clear();
    holdSecret(pass, ktWString());
    rememberPassword = false;
}

void ktSettings::loadSettingValues(const ktWString& loginName)
{
    const ktWString path = loginName.empty() ? ktWString() : joinRegistryPath(m_rootPath, loginName);
    const bool changed = path != m_userKeyPath;
    // The values in memory belong to the account named before; one that has none stored yet starts from the
    // defaults. What was chosen before any account was named carries over to the first.
    const bool fromAnotherAccount = changed && !m_userKeyPath.empty();
    {
        GuardScope guard(m_guard);
        user = loginName;
        m_userKeyPath = path;
        if (fromAnotherAccount)
            m_userValues.resetAll();
        if (changed)
            forgetProfile();
    }
    if (changed)
        loadUserSettings();
}

void ktSettings::loadUserSettings()
{
    if (m_userKeyPath.empty())
        return;
    const UniqueRegKey key = openCurrentUserKey(m_userKeyPath, true, false);
    if (!key)
        return;
    GuardScope guard(m_guard);
    m_userValues.loadAll(key.get());
    if (pass == kForgottenPasswordMarker)
        holdSecret(pass, ktWString());
    // Only a remembered password is ever stored, so one that loads is one to keep remembering.
    rememberPassword = !pass.empty();
}

void ktSettings::saveSettings()
{
    if (m_userKeyPath.empty())
        return;
    const UniqueRegKey key = openCurrentUserKey(m_userKeyPath, false, true);
    if (!key)
        return;
    GuardScope guard(m_guard);
    m_userValues.saveAll(key.get());
}

void ktSettings::saveGlobalSettings()
{
    const UniqueRegKey key = openCurrentUserKey(m_rootPath, false, true);
    if (!key)
        return;
    GuardScope guard(m_guard);
    m_globalValues.saveAll(key.get());
}

void ktSettings::saveSettingsIfDirty()
{
    saveGlobalSettings();
    if (loggedIn)
        saveSettings();
}

template <typename T>
void ktSettings::storeIfChanged(T& field, const T& value)
{
    if (field == value)
        return;
    {
        GuardScope guard(m_guard);
        field = value;
    }
    saveSettings();
}

void ktSettings::setPassword(const ktWString& password, bool remember)
{
    {
        GuardScope guard(m_guard);
        holdSecret(pass, password);
        rememberPassword = remember;
    }
    saveSettings();
}

void ktSettings::setUserId(std::int64_t id)
{
    storeIfChanged(userId, id);
}

void ktSettings::setUserNick(const ktWString& text)
{
    storeIfChanged(user_nick, text);
}

void ktSettings::setUserName(const ktWString& text)
{
    storeIfChanged(user_name, text);
}

void ktSettings::setUserRegion(const ktWString& text)
{
    storeIfChanged(user_region, text);
}

void ktSettings::setMotto(const ktWString& text)
{
    storeIfChanged(motto, text);
}

void ktSettings::setUserOccupation(const ktWString& text)
{
    storeIfChanged(user_occupation, text);
}

void ktSettings::setUrl(const ktWString& text)
{
    storeIfChanged(url, text);
}

void ktSettings::setInterfaceLanguage(const ktWString& code)
{
    storeIfChanged(language, code);
}

void ktSettings::setSendStatus(bool flag)
{
    storeIfChanged(send_status, flag);
}

void ktSettings::setAlertFriendOnline(bool flag)
{
    storeIfChanged(alert_friend_online, flag);
}

void ktSettings::setAlertFriendOffline(bool flag)
{
    storeIfChanged(alert_friend_offline, flag);
}

void ktSettings::setPopupsPos(std::uint32_t value)
{
    storeIfChanged(popups_pos, value);
}

void ktSettings::setFriendsSort(std::uint32_t value)
{
    storeIfChanged(friends_sort, value);
}

void ktSettings::setFriendsStatusUpdTime(std::uint32_t value)
{
    storeIfChanged(friends_status_upd_time, value);
}

void ktSettings::setChatAutoconnect(bool flag)
{
    storeIfChanged(chat_autoconnect, flag);
}

void ktSettings::setChatAutojoinKestra(bool flag)
{
    storeIfChanged(chat_autojoin_kestra, flag);
}

void ktSettings::setChatShowDate(bool flag)
{
    storeIfChanged(chat_show_date, flag);
}

void ktSettings::setChatShowTime(bool flag)
{
    storeIfChanged(chat_show_time, flag);
}

void ktSettings::setChatShowJoinMsg(bool flag)
{
    storeIfChanged(chat_show_join_msg, flag);
}

void ktSettings::setChatShowLeaveMsg(bool flag)
{
    storeIfChanged(chat_show_leave_msg, flag);
}

void ktSettings::setChatChannelsUpdTime(std::uint32_t value)
{
    storeIfChanged(chat_channels_upd_time, value);
}

void ktSettings::setChatStrings(std::uint32_t value)
{
    storeIfChanged(chat_strings, value);
}

void ktSettings::setProxy(const ktWString& address, const ktWString& login, const ktWString& password)
{
    {
        GuardScope guard(m_guard);
        if (proxyAddress == address && proxy_login == login && proxy_pass == password)
            return;
        proxyAddress = address;
        // A custom proxy is its own bypass list, and both are stored under one value.
        proxyBypass = address;
        proxy_login = login;
        holdSecret(proxy_pass, password);
    }
    // Stored at once, as a change of the mode is: with the mode unchanged nothing else would store it before the exit.
    saveGlobalSettings();
}

void ktSettings::setProxyMode(std::uint32_t mode)
{
    if (proxy_mode != mode) {
        {
            GuardScope guard(m_guard);
            proxy_mode = mode;
        }
        saveGlobalSettings();
    }
    detectProxy(*this);
}

ktCredentials::ktCredentials(ktWString name, const ktWString& secret) : login(std::move(name))
{
    holdSecret(password, secret);
}

ktCredentials::ktCredentials(const ktCredentials& other) : login(other.login)
{
    holdSecret(password, other.password);
}

ktCredentials& ktCredentials::operator=(const ktCredentials& other)
{
    if (this != &other) {
        login = other.login;
        holdSecret(password, other.password);
    }
    return *this;
}

ktCredentials::~ktCredentials()
{
    wipeHeldText(password);
}

ktCredentials ktSettings::credentials() const
{
    GuardScope guard(m_guard);
    return ktCredentials{user, pass};
}

ktWString ktSettings::currentLanguage() const
{
    GuardScope guard(m_guard);
    return language;
}

std::int64_t ktSettings::currentUserId() const
{
    GuardScope guard(m_guard);
    return userId;
}

ktWString ktSettings::userKeyPath() const
{
    GuardScope guard(m_guard);
    return m_userKeyPath;
}

ktSettings& getSettings()
{
    static ktSettings settings(kRootPath, true);
    return settings;
}

ktWString userKeyPath()
{
    return getSettings().userKeyPath();
}

ktWString defaultLanguage()
{
    switch (GetUserDefaultUILanguage() & 0x3FF) {
    case 0x07:
        return L"de";
    case 0x0A:
        return L"es";
    case 0x0C:
        return L"fr";
    case 0x10:
        return L"it";
    case 0x15:
        return L"pl";
    case 0x19:
        return L"ru";
    default:
        return L"en";
    }
}

void registerUrlProtocol(const wchar_t* scheme, const ktWString& command, const wchar_t* description)
{
    UniqueRegKey key;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, scheme, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, key.put(), nullptr) !=
        ERROR_SUCCESS)
        return;
    writeRegString(key.get(), L"", ktWString(description));
    writeRegString(key.get(), L"URL Protocol", ktWString());
    UniqueRegKey icon;
    if (RegCreateKeyExW(key.get(), L"DefaultIcon", 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, icon.put(), nullptr) ==
        ERROR_SUCCESS)
        writeRegString(icon.get(), L"", command);
    UniqueRegKey open;
    if (RegCreateKeyExW(key.get(), L"shell\\open\\command", 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, open.put(),
                        nullptr) == ERROR_SUCCESS)
        writeRegString(open.get(), L"", command + L" \"%1\"");
}

void registerUrlProtocols()
{
    // The module's own full path: the command line may name the program relative to a folder that changes.
    ktWString command;
    command.reserve(1024);
    command = L"\"" + modulePath() + L"\"";
    registerUrlProtocol(L"kestra", command, L"URL: Kestra protocol");
    registerUrlProtocol(L"ktchat", command, L"URL: Kestra chat protocol");
}
