/*
 * Locates the client's program and launches it for the rest of the library. ktgcSetClientPath
 * resolves a path and stores it under clientPathLock, and the thread behind startClientThread
 * launches that stored path, then waits on the running and logged-in events that the status and
 * reply code signal. The synchronous functions instead work out a path on each call from the
 * registry and the base folder, and poll for the ready window.
 */
#include <windows.h>

#include <shellapi.h>
#include <shlwapi.h>

#include "ktgameclient/src/discovery.h"

#include "ktgameclient/src/names.h"
#include "ktgameclient/src/programPath.h"
#include "ktgameclient/src/requests.h"
#include "ktgameclient/src/state.h"
#include "ktgameclient/src/sync.h"
#include "platform/win/handles.h"

#include <algorithm>
#include <memory>

namespace ktgc {

namespace {

constexpr size_t kMaxRegistryFolder = 1023;
constexpr int kPollMs = 200;

std::wstring registryFolder(HKEY hive)
{
    UniqueRegKey key;
    if (RegOpenKeyExW(hive, kClientRegistryKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return {};
    wchar_t buffer[kMaxRegistryFolder + 1] = {};
    DWORD type = 0;
    // One character is held back for the terminator written below. A value too long for the rest
    // makes the query fail and counts as no folder.
    DWORD size = sizeof buffer - sizeof(wchar_t);
    if (RegQueryValueExW(key.get(), kClientRegistryValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    // A REG_SZ value may be stored without its terminator. The size comes back in bytes: 8 bytes
    // of "C:\K" put the zero at index 4.
    buffer[std::min<DWORD>(size / sizeof(wchar_t), kMaxRegistryFolder)] = L'\0';
    return buffer;
}

std::wstring joinPath(std::wstring folder, const wchar_t* name)
{
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/')
        folder += L'\\';
    while (*name == L'\\' || *name == L'/')
        ++name;
    return folder + name;
}

bool fileExists(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool folderExists(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The full, canonical form of a path, without a trailing separator unless it is a root.
std::wstring canonical(const std::wstring& path)
{
    // The first call counts the terminator, the second does not, so a length below `needed` means
    // success; anything else yields an empty path.
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return {};
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    full.resize(length < needed ? length : 0);
    // Three characters are kept so that "C:\" does not shrink to "C:", which means the drive's
    // current folder.
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/'))
        full.pop_back();
    return full;
}

// A folder named relative to the game's program, or a full path as it stands.
std::wstring besideOwnFolder(const wchar_t* folder)
{
    return canonical(PathIsRelativeW(folder) ? joinPath(programFolder(), folder) : std::wstring(folder));
}

std::wstring clientExeIn(const std::wstring& folder)
{
    if (folder.empty())
        return {};
    std::wstring path = joinPath(folder, kClientExeName);
    return fileExists(path) ? path : std::wstring{};
}

bool startProgram(const std::wstring& file, const wchar_t* parameters)
{
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", file.c_str(), parameters, nullptr, SW_SHOWNOACTIVATE));
    // ShellExecuteW reports success by a value above 32.
    return result > 32;
}

DWORD WINAPI clientStartThread(void* argument)
{
    const bool login = argument != nullptr;
    State& s = state();
    if (!isSignalled(s.runningEvent.get())) {
        // The lock spans the launch but not the waits below, so a new path can be stored while the
        // client comes up.
        const std::lock_guard lock(s.clientPathLock);
        if (s.clientPath.empty() || !startProgram(s.clientPath, nullptr))
            return 1;
    }
    if (!waitUnlessStopped(s.runningEvent.get(), kRunningTimeoutMs))
        return 1;
    if (!login)
        return 0;

    const RequestId id = pendingRequests().add(TextWidth::Utf16);
    if (!startRequestThread({WaitFor::Running, RequestKind::ShowLogin, id})) {
        // Without a thread nobody would answer this id, so its entry is taken out again.
        pendingRequests().complete(id);
        return 1;
    }
    return waitUnlessStopped(s.loggedInEvent.get(), kLoggedInTimeoutMs) ? 0 : 1;
}

} // namespace

const std::wstring& defaultedBaseDir()
{
    std::wstring& base = state().baseDir;
    if (base.empty())
        base = programFolder();
    return base;
}

// A program found through the registry wins over `folder`, even when the caller names one.
std::wstring ktgcResolveClientExe(const wchar_t* folder)
{
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        if (std::wstring found = clientExeIn(registryFolder(hive)); !found.empty())
            return found;
    if (folder && PathIsRootW(folder))
        return clientExeIn(folder);
    return clientExeIn(folder && *folder ? besideOwnFolder(folder) : programFolder());
}

std::wstring ktgcSyncClientExePath()
{
    // The folder's existence picks the hive: a per-user folder without the program still hides the
    // machine-wide one. The last fallback is returned unchecked.
    std::wstring folder = registryFolder(HKEY_CURRENT_USER);
    if (!folderExists(folder))
        folder = registryFolder(HKEY_LOCAL_MACHINE);
    if (folderExists(folder))
        if (std::wstring path = joinPath(folder, kClientExeName); fileExists(path))
            return path;
    return joinPath(defaultedBaseDir(), kClientExeName);
}

bool ktgcClientExeExists()
{
    return fileExists(ktgcSyncClientExePath());
}

bool ktgcIsClientRunning()
{
    const UniqueHandle mutex(OpenMutexW(MUTEX_MODIFY_STATE, FALSE, kClientMutex));
    return mutex && readyClientWindow() != nullptr;
}

void startClientThread(bool login)
{
    // Closing the handle does not end the thread; it runs on by itself.
    const UniqueHandle thread(
        CreateThread(nullptr, 0, clientStartThread, login ? reinterpret_cast<void*>(1) : nullptr, 0, nullptr));
}

bool ktgcStartClientAndWait(int timeoutMs)
{
    switch (ktgcProbeStatus()) {
    case KTGC_STATUS_NONE:
        return false;
    case KTGC_STATUS_INSTALLED:
        break;
    default:
        return true;
    }
    if (!startProgram(L"\"" + ktgcSyncClientExePath() + L"\"", kClientStartParameter))
        return false;
    // Without a time-out, true means launched, not ready.
    if (timeoutMs <= 0)
        return true;
    // The stop event doubles as the pause between polls. With 500 ms the window is checked at
    // about 0, 200 and 400 ms, and once more after 600.
    for (int waited = 0; waited < timeoutMs; waited += kPollMs) {
        if (readyClientWindow())
            return true;
        if (WaitForSingleObject(state().stopEvent.get(), kPollMs) == WAIT_OBJECT_0)
            break;
    }
    return readyClientWindow() != nullptr;
}

} // namespace ktgc

using namespace ktgc;

extern "C" int32_t ktgcSetClientPath(const wchar_t* folder)
{
    if (!folder)
        return KTGC_NULL_ARGUMENT;
    // Resolved before the lock is taken; a failure leaves the stored path as it was.
    std::wstring path = ktgcResolveClientExe(folder);
    if (path.empty())
        return KTGC_FAILED;
    State& s = state();
    const std::lock_guard lock(s.clientPathLock);
    s.clientPath = std::move(path);
    return KTGC_OK;
}

// Returns 1 when the folder is taken and 0 when refused, unlike the KTGC result codes.
extern "C" int32_t ktgcSetBaseDir(const wchar_t* folder)
{
    if (!folder)
        return 0;
    defaultedBaseDir();
    std::wstring text = folder;
    std::replace(text.begin(), text.end(), L'/', L'\\');
    std::wstring& base = state().baseDir;
    if (text.empty() || text == L".") {
        base = programFolder();
        return 1;
    }
    if (PathIsRootW(text.c_str())) {
        if (!folderExists(text))
            return 0;
        base = text;
        return 1;
    }
    // With the game in C:\Games\Foo, "..\Bar" becomes C:\Games\Bar. A missing folder leaves the
    // base unchanged.
    const std::wstring combined = besideOwnFolder(text.c_str());
    if (combined.empty() || !folderExists(combined))
        return 0;
    base = combined;
    return 1;
}
