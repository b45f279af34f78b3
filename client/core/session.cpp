#include "client/core/session.h"

#include "client/base/text/format.h"
#include "client/base/text/texttable.h"
#include "client/base/threads/mainthread.h"
#include "client/base/threads/tasks.h"
#include "client/base/win/msgbox.h"
#include "client/core/application.h"
#include "client/core/dialogs.h"
#include "client/core/main_window.h"
#include "client/core/presence.h"
#include "client/web/account.h"
#include "client/web/news.h"

#include <ctime>

namespace {

constexpr std::uint32_t kFriendsRefreshFirstMs = 1000;
constexpr std::int32_t kFriendsRefreshPeriodMs = 7200000;
constexpr std::int32_t kStatusSendPeriodMs = 540000;
constexpr std::uint32_t kFriendsStatusFirstMs = 5000;
constexpr ktTaskId kNewsTask = 0x2000c;

enum LoginChoice { LOGIN = 1, CANCEL = 2, REGISTER = 3, CHANGE_PASSWORD = 4 };

// What a refused change of account gives back to the session that keeps running.
struct SessionSnapshot {
    ktWString login;
    ktWString password;
    bool remember;
    std::int64_t userId;
};

// The language is a value of each account: once another account's values are loaded, the texts follow them, so that
// the texts, the checked language and what the service is told agree.
void followAccountLanguage(const ktWString& shown)
{
    const ktWString& language = getSettings().language;
    if (!equalsNoCase(language.c_str(), shown.c_str()))
        loadTextTable(language + L"_locale");
}

void restoreSession(const SessionSnapshot& previous)
{
    ktSettings& settings = getSettings();
    settings.loadSettingValues(previous.login);
    settings.setPassword(previous.password, previous.remember);
    settings.setUserId(previous.userId);
}

bool askYes(ktTextId text, ktTextId caption)
{
    return showError(text, caption, MB_YESNO) == IDYES;
}

// True when the dialog should come again.
bool handleRegistrationResult(std::uint32_t code)
{
    switch (code) {
    case RESULT_LOGINERROR:
        return askYes("USER_REGISTER_ERR_TEXT"_id, "USER_REGISTER_ERR_CAPTION"_id);
    case RESULT_NOTLOGIN:
        showError("NOT_PROPER_LOGIN_TEXT"_id, "NOT_PROPER_LOGIN_CAPTION"_id, 0);
        return true;
    case RESULT_BADDOMAIN:
        showError("BANNED_MAIL_DOMAIN_TEXT"_id, "NOT_PROPER_LOGIN_CAPTION"_id, 0);
        return true;
    default:
        return askYes("REGISTRATION_ERROR_TEXT"_id, "SERVER_ERROR_CAPTION"_id);
    }
}

} // namespace

std::uint32_t attemptLogin(const ktWString& login, const ktWString& password, bool remember, bool silent)
{
    ktSettings& settings = getSettings();
    const bool sessionRunning = settings.loggedIn;
    const SessionSnapshot previous{settings.user, settings.pass, settings.rememberPassword, settings.userId};
    const ktWString shownLanguage = settings.language;
    settings.loadSettingValues(login);
    settings.setPassword(password, remember);
    const std::uint32_t code = checkLogin(login.c_str(), password.c_str());
    if (code == RESULT_DONE) {
        followAccountLanguage(shownLanguage);
        settings.loggedIn = true;
        onLoginSucceeded();
        return code;
    }
    // At start-up an unreachable service says nothing about the password: it stays remembered.
    if (!(silent && code == RESULT_ERROR))
        settings.setPassword(ktWString(), false);
    // A refused change of account leaves the running session as it was.
    if (sessionRunning)
        restoreSession(previous);
    followAccountLanguage(shownLanguage);
    return code;
}

void showLoginDialog(bool forceDialog, bool silent)
{
    ktSettings& settings = getSettings();
    ktLoginDialogResult values{settings.user, settings.pass, false};
    if (settings.loggedIn && !forceDialog)
        return;
    if (!forceDialog)
        values.remember = !values.login.empty() && !values.password.empty();

    int result = LOGIN;
    bool skipDialog = false;
    for (;;) {
        if (!skipDialog && !silent && (forceDialog || values.login.empty() || values.password.empty()))
            result = runLoginDialog(mainWindowHandle(), lookupText("CAPTION_LOGIN"_id), values);
        skipDialog = false;

        if (result == REGISTER) {
            ktWString password;
            const std::uint32_t code = registerAccount(values.login.c_str(), password);
            if (code == RESULT_DONE) {
                values.password = password;
                result = LOGIN;
                skipDialog = true;
                continue;
            }
            if (!handleRegistrationResult(code))
                return;
            forceDialog = true;
            continue;
        }
        if (result == CHANGE_PASSWORD) {
            changePassword(values.login);
            forceDialog = true;
            continue;
        }
        if (result != LOGIN)
            return;

        const std::uint32_t code = attemptLogin(values.login, values.password, values.remember, silent);
        if (code == RESULT_DONE)
            return;
        if (silent)
            return;
        const bool retry = code == RESULT_ERROR ? askYes("ERROR_LOGIN_TEXT"_id, "ERROR_LOGIN_CAPTION"_id)
                                                : askYes("WRONG_LOGIN_TEXT"_id, "WRONG_LOGIN_CAPTION"_id);
        if (!retry)
            return;
        forceDialog = true;
    }
}

void requestLogin()
{
    if (!getSettings().loggedIn)
        showLoginDialog(false, false);
}

void requestUserChange()
{
    showLoginDialog(true, false);
}

void onLoginSucceeded()
{
    ktApplication* application = getApplication();
    if (!application)
        return;
    ktSettings& settings = getSettings();
    endSession(false);
    // A new session never shows the lists of the previous account.
    application->friendLists.clear();
    onFriendsUpdated(*application);
    addStatusValue(kLoggedKey, formatWString(L"%d", static_cast<int>(time(nullptr))));
    startProfileFetch();
    startLanguagePost(application->stopEvent.handle);
    startTask(kNewsTask, fetchNewsTask, nullptr);
    application->friendsRefreshTimer.startTimer(kFriendsRefreshFirstMs, kFriendsRefreshPeriodMs);
    application->statusSendTimer.startPeriodicTimer(kStatusSendPeriodMs);
    application->friendsStatusTimer.startTimer(kFriendsStatusFirstMs,
                                               static_cast<std::int32_t>(settings.friends_status_upd_time * 60000u));
    updateWindowTitle();
    notifyGamesLoggedIn();
}

bool logOut(bool clearPassword)
{
    ktSettings& settings = getSettings();
    ktApplication* application = getApplication();
    if (!settings.loggedIn || !application)
        return true;
    // Both presence keys leave while the session and its credentials still stand: the chat's own clear key comes
    // when leaving the chat closes its connection.
    dropOwnStatusValue(application->presence.own(), kLoggedKey);
    if (application->chat)
        application->chat->leaveChat();
    application->statusSendTimer.rearmTimer();
    sweepSessionRegistry();

    settings.loggedIn = false;
    settings.ableToPost = false;
    settings.ableToPublish = false;
    if (clearPassword)
        settings.setPassword(ktWString(), false);
    application->friendLists.clear();
    onFriendsUpdated(*application);
    updateWindowTitle();
    notifyGamesLoggedOut();
    return true;
}

void endSession(bool sendNow)
{
    ktApplication* application = getApplication();
    if (!application)
        return;
    ktPresenceRegistry& registry = application->presence;
    ktPresenceRecord& own = registry.own();
    own.clearKeys.insert(own.keys.begin(), own.keys.end());
    own.keys.clear();
    own.values.clear();
    if (sendNow) {
        application->statusSendTimer.rearmTimer();
        sweepSessionRegistry();
    }
    registry.records.erase(0);
}

ktWString windowTitle(const ktWString& nick, bool loggedIn)
{
    const ktWString separator = nick.empty() ? ktWString() : ktWString(L" - ");
    ktWString title = lookupText("APP_CAPTION_PREFIX"_id);
    const wchar_t* specs[3] = {};
    if (findFormatSpecs(title.c_str(), specs, 3) == 2 && *specs[0] == L's' && *specs[1] == L's')
        title = formatWString(title.c_str(), separator.c_str(), nick.c_str());
    if (!loggedIn)
        title += formatWString(L" [%s]", lookupText("APP_CAPTION_OFFLINE"_id).c_str());
    return title;
}

void updateWindowTitle()
{
    ktSettings& settings = getSettings();
    if (const HWND window = mainWindowHandle())
        SetWindowTextW(window, windowTitle(settings.user_nick, settings.loggedIn).c_str());
}

const wchar_t* getUserLogin()
{
    return getSettings().user.c_str();
}

const wchar_t* getUserPassword()
{
    return getSettings().pass.c_str();
}

void closeMainWindow()
{
    if (const HWND window = mainWindowHandle())
        PostMessageW(window, WM_CLOSE, 0, 0);
}

void logOutAndClose()
{
    endSession(true);
    closeMainWindow();
}
