#include "client/core/startup_guard.h"

#include <windows.h>

#include <tlhelp32.h>

#include "platform/win/handles.h"

#include <cwchar>

namespace {

constexpr wchar_t kSetupMutex[] = L"Kestra_setup_mutex__";
constexpr wchar_t kUpdaterName[] = L"kupdate";
constexpr size_t kUpdaterNameLength = 7;

} // namespace

bool isUpdaterName(const wchar_t* name)
{
    if (!wcschr(name, L'\\') && !wcschr(name, L'/'))
        return wcsncmp(name, kUpdaterName, kUpdaterNameLength) == 0;
    const wchar_t* found = wcsstr(name, kUpdaterName);
    return found && found > name && (found[-1] == L'\\' || found[-1] == L'/');
}

bool isSetupRunning()
{
    const UniqueHandle setup(CreateMutexW(nullptr, TRUE, kSetupMutex));
    if (GetLastError() == ERROR_ALREADY_EXISTS)
        return true;

    const UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.szExeFile[0] && isUpdaterName(entry.szExeFile))
            return true;
    }
    return false;
}
