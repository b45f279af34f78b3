#include "client/core/session.h"

#include "client/base/host.h"
#include "client/base/text/format.h"
#include "client/base/text/texttable.h"
#include "client/base/threads/mainthread.h"
#include "client/base/threads/tasks.h"
#include "client/base/win/msgbox.h"
#include "client/core/application.h"
#include "client/core/dialogs.h"
#include "client/core/language.h"
#include "client/core/main_window.h"
#include "client/core/presence.h"
#include "client/system/settings/protected_values.h"
#include "client/web/account.h"
#include "client/web/news.h"

#include <atomic>
#include <ctime>
#include <memory>

namespace {

constexpr std::uint32_t kFriendsRefreshFirstMs = 1000;
constexpr std::int32_t kFriendsRefreshPeriodMs = 7200000;
constexpr std::int32_t kStatusSendPeriodMs = 540000;
constexpr std::uint32_t kFriendsStatusFirstMs = 5000;
constexpr ktTaskId kNewsTask = 0x2000c;
constexpr ktTaskId kServiceCallTask = 0x20001;

enum LoginChoice { LOGIN = 1, CANCEL = 2, REGISTER = 3, CHANGE_PASSWORD = 4 };

// What a refused change of account gives back to the session that keeps running.
struct SessionSnapshot {
    ktCredentials account;
    bool remember;
    std::int64_t userId;
};

// The language is a value of each account: once another account's values are loaded, the texts follow them, so that
// the texts, the checked language and what the service is told agree.
void followAccountLanguage(const ktWString& shown)
{
    ktSettings& settings = getSettings();
    const ktWString language = carriedLanguage(settings.language);
    if (language != settings.language)
        settings.setInterfaceLanguage(language);
    if (!equalsNoCase(language.c_str(), shown.c_str()))
        loadTextTable(language + L"_locale");
}

void restoreSession(const SessionSnapshot& previous)
{
    ktSettings& settings = getSettings();
    settings.loadSettingValues(previous.account.login);
    settings.setPassword(previous.account.password, previous.remember);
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

// A call that the UI thread waits for; shared by the waiter and the worker, since a waiter that gives up leaves.
struct ServiceCall {
    std::function<std::uint32_t()> call;
    std::atomic<std::uint32_t> code{RESULT_ERROR};
};

std::uint32_t serviceCallTask(void* arg)
{
    const std::unique_ptr<std::shared_ptr<ServiceCall>> held(static_cast<std::shared_ptr<ServiceCall>*>(arg));
    (*held)->code = (*held)->call();
    return 0;
}

// Set by the exit before it waits for the tasks.
HANDLE tasksStopEvent()
{
    const ktApplication* application = getApplication();
    return application ? application->stopEvent.handle : nullptr;
}

bool closeWaiting()
{
    const ktApplication* application = getApplication();
    return !application || application->closeWaiting || application->exitRunning || isShutDownStarted();
}

} // namespace

bool callServiceAnswering(std::function<std::uint32_t()> call, std::uint32_t& code)
{
    code = RESULT_ERROR;
    auto shared = std::make_shared<ServiceCall>();
    shared->call = std::move(call);
    auto* handed = new std::shared_ptr<ServiceCall>(shared);
    if (!startTask(kServiceCallTask, serviceCallTask, handed)) {
        delete handed;
        return false;
    }
    const int slot = taskSlot(kServiceCallTask);
    while (!waitTask(slot, 50)) {
        if (closeWaiting())
            return false;
        runQueuedTasks();
        pumpMessagesModal();
    }
    joinTask(slot);
    code = shared->code;
    return true;
}

bool checkLoginAnswering(const ktWString& login, const ktWString& password, std::uint32_t& code)
{
    // The check's request ends at once when the exit stops the tasks, so that a close during a silent check does not
    // wait out the request's time-outs.
    const HANDLE stop = tasksStopEvent();
    const auto check = [account = ktCredentials{login, password}, stop] {
        return checkLogin(account.login.c_str(), account.password.c_str(), stop);
    };
    return callServiceAnswering(check, code);
}

std::uint32_t registerAnswering(const ktWString& login, ktWString& password)
{
    // The new account's password, given by the service: the worker writes it, and whoever ends last wipes it.
    struct Issued {
        ktWString password;
        ~Issued() { wipeHeldText(password); }
    };
    const auto issued = std::make_shared<Issued>();
    std::uint32_t code = RESULT_ERROR;
    {
        const ktSessionChange change;
        const HANDLE stop = tasksStopEvent();
        const auto call = [login, issued, stop] { return registerAccount(login.c_str(), issued->password, stop); };
        if (!callServiceAnswering(call, code))
            code = RESULT_ERROR;
    }
    if (code == RESULT_DONE)
        holdSecret(password, issued->password);
    return code;
}

ktSessionChange::ktSessionChange()
{
    if (ktApplication* application = getApplication())
        ++application->sessionChanges;
}

ktSessionChange::~ktSessionChange()
{
    ktApplication* application = getApplication();
    if (!application || --application->sessionChanges > 0 || !application->closeWaiting)
        return;
    application->closeWaiting = false;
    logOutAndClose();
}

bool sessionChangeRunning()
{
    const ktApplication* application = getApplication();
    return application && (application->sessionChanges > 0 || application->exitRunning || isShutDownStarted());
}

bool deferCloseDuringSessionChange()
{
    ktApplication* application = getApplication();
    if (!application || application->sessionChanges == 0)
        return false;
    application->closeWaiting = true;
    return true;
}

void markExitRunning()
{
    if (ktApplication* application = getApplication())
        application->exitRunning = true;
}

std::uint32_t attemptLogin(const ktWString& login, const ktWString& password, bool remember, bool silent)
{
    const ktSessionChange change;
    ktSettings& settings = getSettings();
    const bool sessionRunning = settings.loggedIn;
    // The running session stays current while the service is asked: its timers and the games meet it unchanged.
    std::uint32_t code = RESULT_ERROR;
    if (!checkLoginAnswering(login, password, code))
        return code;
    const SessionSnapshot previous{settings.credentials(), settings.rememberPassword, settings.userId};
    const ktWString shownLanguage = settings.language;
    settings.loadSettingValues(login);
    settings.setPassword(password, remember);
    if (code == RESULT_DONE) {
        if (sessionRunning)
            endAccountPresence(previous.account);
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

void startAcceptedLogin(const ktWString& login, const ktWString& password, bool remember)
{
    ktSettings& settings = getSettings();
    const ktWString shownLanguage = settings.language;
    settings.loadSettingValues(login);
    settings.setPassword(password, remember);
    followAccountLanguage(shownLanguage);
    settings.loggedIn = true;
    onLoginSucceeded();
}

void showLoginDialog(bool forceDialog, bool silent)
{
    // Nothing opens inside another change or during the exit.
    if (sessionChangeRunning())
        return;
    ktSettings& settings = getSettings();
    ktLoginDialogResult values{settings.user, ktWString(), false};
    // The password that the dialog shows and takes lives in wiped heap units, not in the string's own buffer here.
    holdSecret(values.password, settings.pass);
    const struct Wipe {
        ktWString& text;
        ~Wipe() { wipeHeldText(text); }
    } wipe{values.password};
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
            const std::uint32_t code = registerAnswering(values.login, values.password);
            // A close that came meanwhile has begun the exit: nothing more opens.
            if (sessionChangeRunning())
                return;
            if (code == RESULT_DONE) {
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
        if (code == RESULT_DONE || silent || sessionChangeRunning())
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
    // The account that the next start logs in is stored now: a killed client or the end of the Windows session must
    // not forget it.
    settings.saveGlobalSettings();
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
    if (sessionChangeRunning())
        return false;
    const ktSessionChange change;
    endRunningSession(clearPassword);
    return true;
}

void endRunningSession(bool clearPassword)
{
    ktSettings& settings = getSettings();
    ktApplication* application = getApplication();
    if (!settings.loggedIn || !application)
        return;
    // Every presence key of the session, the games' among them, leaves under the account that ends.
    endAccountPresence(settings.credentials());
    if (application->chat)
        application->chat->leaveChat();
    application->statusSendTimer.rearmTimer();

    settings.loggedIn = false;
    settings.ableToPost = false;
    settings.ableToPublish = false;
    if (clearPassword)
        settings.setPassword(ktWString(), false);
    application->friendLists.clear();
    onFriendsUpdated(*application);
    updateWindowTitle();
    notifyGamesLoggedOut();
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
    ktApplication* application = getApplication();
    if (application && application->exitRunning)
        return;
    if (deferCloseDuringSessionChange())
        return;
    markExitRunning();
    endSession(true);
    closeMainWindow();
}
