// The account session: the login flow with its dialog, registration and password detours and retry questions; the
// start of a session; the log-out; the end of the client's own presence at exit; and the main window's title, which
// follows the session. UI thread.
#pragma once

#include "client/base/strings.h"

#include <cstdint>

// At start-up the stored pair is tried without a window (`silent`); the dialog opens when the pair is incomplete,
// when the user asked to change the account (`forceDialog`), or after a refused login that the user chose to retry.
void showLoginDialog(bool forceDialog, bool silent);
// One login with the given pair: the name becomes the current account and the pair is checked at the service.
// A refusal forgets the password (but not at start-up when the service cannot be reached) and gives a running
// session back its own account. Answers the check's result.
std::uint32_t attemptLogin(const ktWString& login, const ktWString& password, bool remember, bool silent);
void requestLogin();
void requestUserChange();
void onLoginSucceeded();
// Always true.
bool logOut(bool clearPassword);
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
