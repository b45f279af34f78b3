#include "client/system/report/report.h"

#include <windows.h>

#include <shlwapi.h>

#include "client/base/host.h"
#include "client/base/text/convert.h"
#include "client/base/text/format.h"
#include "client/base/win/msgbox.h"
#include "client/system/report/host.h"
#include "platform/win/handles.h"

namespace {

constexpr std::uint32_t RESULT_DONE = 0;
constexpr int DIALOG_SEND = 1;

ktWString browserVersion()
{
    const UniqueModule library(LoadLibraryW(L"shdocvw.dll"));
    if (!library)
        return {};
    using GetVersion = HRESULT(CALLBACK*)(DLLVERSIONINFO*);
    const auto getVersion = reinterpret_cast<GetVersion>(GetProcAddress(library.get(), "DllGetVersion"));
    DLLVERSIONINFO info{};
    info.cbSize = sizeof info;
    if (!getVersion || FAILED(getVersion(&info)))
        return {};
    return formatWString(L"\nInternet Explorer %u.%u.%u", static_cast<unsigned>(info.dwMajorVersion),
                         static_cast<unsigned>(info.dwMinorVersion), static_cast<unsigned>(info.dwBuildNumber));
}

} // namespace

const wchar_t* windowsName(DWORD major, DWORD minor, DWORD platform)
{
    switch (major) {
    case 3:
        return L"Windows NT 3.51 ";
    case 4:
        if (minor == 0)
            return platform == VER_PLATFORM_WIN32_NT ? L"Windows NT 4.0 " : L"Windows 95 ";
        if (minor == 10)
            return L"Windows 98 ";
        return minor == 90 ? L"Windows Me " : L"";
    case 5:
        if (minor == 0)
            return L"Windows 2000 ";
        return minor == 1 ? L"Windows XP " : minor == 2 ? L"Windows Server 2003 " : L"";
    case 6:
        return minor == 0 ? L"Windows Vista " : L"Windows 7 ";
    default:
        return L"";
    }
}

ktWString buildReportText(const ktWString& crashText)
{
    ktWString report;
    report.reserve(2048);
    report += L"Kestra client ";
    report += getClientVersionText();
    report += L"\n";
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (GetVersionExW(&version)) {
#pragma GCC diagnostic pop
        report += windowsName(version.dwMajorVersion, version.dwMinorVersion, version.dwPlatformId);
        report += version.szCSDVersion;
    }
    report += browserVersion();
    report += L"\n\n";
    report += crashText;
    return report;
}

ktString reportForm(const ktWString& report, bool attachEmail, const ktWString& email)
{
    ktWString text = report;
    if (attachEmail) {
        text += L"\n\n";
        text += email;
    }
    ktString form = "fatal_report=";
    form += urlEncode(wideToUtf8(text));
    return form;
}

void sendFatalReport(const ktWString& crashText)
{
    const ktWString report = buildReportText(crashText);
    const bool loggedIn = userLoggedIn();
    bool attachEmail = false;
    if (runFatalReportDialog(report, loggedIn, attachEmail) != DIALOG_SEND)
        return;
    const ktString text = reportForm(report, loggedIn && attachEmail, storedLogin());
    const ktByteBuffer form(text.begin(), text.end());
    ktByteBuffer reply;
    if (sendWebRequest(apiServerUrl("/bugreport.php").c_str(), &form, reply, nullptr, nullptr) && !reply.empty() &&
        getResultCode(terminatedBytes(reply)) == RESULT_DONE)
        showInfo("REPORT_SENT_TEXT"_id, "REPORT_SENT_CAPTION"_id, MB_OK);
}
