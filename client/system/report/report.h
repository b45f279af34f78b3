// The fatal report after a crash: the client's and the system's versions and the crash text, shown to the user,
// who may send it to the service. UI thread.
#pragma once

#include <windows.h>

#include "client/base/strings.h"

// Returns once the dialog has closed and, when the user chose to, the report has been sent.
void sendFatalReport(const ktWString& crashText);

// The report's text before the crash text: the client's version, the Windows name and service pack, the Internet
// Explorer version when the browser control tells it.
ktWString buildReportText(const ktWString& crashText);
const wchar_t* windowsName(DWORD major, DWORD minor, DWORD platform);
// What is posted: the report, with the e-mail address only when the user ticked the option.
ktString reportForm(const ktWString& report, bool attachEmail, const ktWString& email);
