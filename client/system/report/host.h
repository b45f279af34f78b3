// What the fatal report needs from the client above it: the client's version, the interface's fatal-report dialog,
// where the service is and who is logged in. The core defines these; a unit test its own. UI thread.
#pragma once

#include "client/base/strings.h"

// The client's version, three numbers joined by dots.
const wchar_t* getClientVersionText();

// The modal dialog with the report in a read-only field and, while logged in, the e-mail option: 1 send (with the
// option's state in `attachEmail`), 2 leave.
int runFatalReportDialog(const ktWString& report, bool loggedIn, bool& attachEmail);

// The full address of a path on the web API.
ktString apiServerUrl(const char* path);
// The stored login name (the account's e-mail address) and whether a user is logged in.
ktWString storedLogin();
bool userLoggedIn();
// The service's result word that begins a zero-terminated reply.
std::uint32_t getResultCode(const char* reply);
// The web client's form encoding: every byte but an ASCII letter or digit as "%xx".
ktString urlEncode(const ktString& text);
