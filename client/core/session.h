// The account session: the login flow with its dialog, registration and password detours and retry questions; the
// start of a session; the log-out; the end of the client's own presence at exit; and the main window's title, which
// follows the session. UI thread.
#pragma once

#include "client/base/strings.h"

#include <cstdint>
#include <functional>

// Held while the session changes (a log-out, a login and its check, a change of account); the waits inside one answer
// messages, and what they bring may not start another change. A close that came meanwhile runs once the outermost
// change has ended.
class ktSessionChange {
public:
    ktSessionChange();
    ~ktSessionChange();
    ktSessionChange(const ktSessionChange&) = delete;
    ktSessionChange& operator=(const ktSessionChange&) = delete;
};
// True while a session change or the exit runs.
bool sessionChangeRunning();
// A close (the exit command, a WM_CLOSE) that comes while a session change runs: true when it is kept for the change's
// end.
bool deferCloseDuringSessionChange();
// The exit has begun: no session change and no login dialog from now on.
void markExitRunning();

// A call to the service on the UI thread, inside a session change: it runs on a worker while the UI thread keeps
// answering (the tray, the games, a close, which the change keeps for its end). False, with RESULT_ERROR, when the
// wait was given up because the client closes, or no worker could start; the worker then ends within its request's
// time limits on its own.
bool callServiceAnswering(std::function<std::uint32_t()> call, std::uint32_t& code);
// The service's check of a login pair through callServiceAnswering; its request ends as soon as the exit stops the
// tasks.
bool checkLoginAnswering(const ktWString& login, const ktWString& password, std::uint32_t& code);
// The service's registration of a new account through callServiceAnswering, inside a session change of its own; on
// RESULT_DONE `password` holds the issued password, held as a secret, else it is untouched. RESULT_ERROR when the
// wait was given up.
std::uint32_t registerAnswering(const ktWString& login, ktWString& password);

// At start-up the stored pair is tried without a window (`silent`); the dialog opens when the pair is incomplete,
// when the user asked to change the account (`forceDialog`), or after a refused login that the user chose to retry.
void showLoginDialog(bool forceDialog, bool silent);
// One login with the given pair: the name becomes the current account and the pair is checked at the service.
// A refusal forgets the password (but not at start-up when the service cannot be reached) and gives a running
// session back its own account. Answers the check's result.
std::uint32_t attemptLogin(const ktWString& login, const ktWString& password, bool remember, bool silent);
// A login that the service has just accepted: the account's values become current and its session starts. The caller
// has ended any session that ran before.
void startAcceptedLogin(const ktWString& login, const ktWString& password, bool remember);
void requestLogin();
void requestUserChange();
void onLoginSucceeded();
// False, with nothing done, while another session change or the exit runs; true otherwise.
bool logOut(bool clearPassword);
// The log-out's work, for a caller that holds a ktSessionChange of its own.
void endRunningSession(bool clearPassword);
// Drops the client's own presence record; with `sendNow` its keys go to the service as clear keys at once.
void endSession(bool sendNow);
void updateWindowTitle();
// The window title for the state; exposed for tests.
ktWString windowTitle(const ktWString& nick, bool loggedIn);

const wchar_t* getUserLogin();
const wchar_t* getUserPassword();

// The exit command: the presence ends, then the main window closes.
void logOutAndClose();
void closeMainWindow();
