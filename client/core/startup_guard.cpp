#include "client/core/startup_guard.h"

#include <windows.h>

#include <tlhelp32.h>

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
    const HANDLE setup = CreateMutexW(nullptr, TRUE, kSetupMutex);
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    if (setup)
        CloseHandle(setup);
    if (existed)
        return true;

    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry)) {
        if (entry.szExeFile[0])
            found = isUpdaterName(entry.szExeFile);
    }
    CloseHandle(snapshot);
    return found;
}
