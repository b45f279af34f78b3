// What the fatal report needs beside the updaters' host: the client's version and the interface's fatal-report
// dialog. The core defines both; a unit test its own. UI thread.
#pragma once

#include "client/base/strings.h"

// The client's version, three numbers joined by dots.
const wchar_t* getClientVersionText();

// The modal dialog with the report in a read-only field and, while logged in, the e-mail option: 1 send (with the
// option's state in `attachEmail`), 2 leave.
int runFatalReportDialog(const ktWString& report, bool loggedIn, bool& attachEmail);
