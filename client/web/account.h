// The account's calls: the login check, the profile and its task, registration, and the interface language.
// The calls block their thread until the service answered; they return a result number: 0 when data was read or the
// service said DONE, the number of its result word, or 1 for every local failure.
#pragma once

#include <windows.h>

#include "client/base/strings.h"
#include "client/web/results.h"

#include <cstdint>

// 1 without a request when either text is empty or 128 units or longer; 1 as well when `abort` (a manual-reset event)
// is set before the service has answered, which ends the wait at once.
std::uint32_t checkLogin(const wchar_t* login, const wchar_t* password, HANDLE abort = nullptr);
std::uint32_t fetchUserInfo(const wchar_t* login, const wchar_t* password, ktReplyFields& fields);

// The profile task: reads the profile of the stored account and hands it to the UI thread, which stores it.
std::uint32_t fetchProfileTask(void* unused);
// UI thread: waits for a previous profile task, clears the posting and publishing rights and starts a new one.
void startProfileFetch();
// UI thread: stores what the profile reply says into the settings. True when the nick changed.
bool applyProfileFields(const ktReplyFields& fields);

// On "DONE" the password holds the new account's password, else it is untouched. With `abort` (a manual-reset event)
// set before the service has answered, 1 at once. (A game's registration goes through the client's own two-argument
// form, which asks the service beside the UI thread.)
std::uint32_t registerAccount(const wchar_t* login, ktWString& password, HANDLE abort);

// Tells the service the interface language, up to three attempts with 10 s between them. The attempts and the
// pauses end early when the stop event (a manual-reset event given to `startLanguagePost`) is set.
std::uint32_t postInterfaceLanguage(void* stopEvent);
// UI thread: stops a post still running, then posts the language that is set now.
void startLanguagePost(HANDLE shutdownEvent);
void stopLanguagePost();
