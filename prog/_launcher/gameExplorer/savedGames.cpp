// The players' saved games: each normal start records the current user's game folder in a common bookkeeping
// folder, so that the uninstaller's save removal finds every user's saves.
#include <windows.h>

#include <shlobj.h>

#include "platform/win/handles.h"
#include "platform/win/replace_file.h"
#include "prog/_launcher/debugOut.h"
#include "prog/_launcher/gameExplorer/gameExplorer.h"
#include "prog/_launcher/textConv.h"

#include <cstdio>
#include <span>
#include <vector>

namespace launcher {

namespace {

// Builds the folder name and also checks it in isUserSavesFolder, so both always agree.
constexpr wchar_t kGameFolder[] = L"Harrow";
constexpr size_t kMaxStoredPath = 260;

} // namespace

std::wstring gameFolderUnder(int csidl)
{
    wchar_t base[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, base)))
        return {};
    std::wstring folder = std::wstring(base) + L"\\" + kGameFolder;
    // The result is ignored because the call also fails when the folder already exists. The
    // attributes read next settle it, and they also reject a plain file of that name.
    CreateDirectoryW(folder.c_str(), nullptr);
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return {};
    return folder;
}

// The full form of a path, with '\' only and no separator at the end.
std::wstring fullPath(const std::wstring& path)
{
    wchar_t full[MAX_PATH * 2] = {};
    const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, nullptr);
    // When the buffer is too small, the call returns the size it needs instead of the length
    // written, hence the upper check. An empty path gives 0 and so an empty result.
    if (length == 0 || length >= MAX_PATH * 2)
        return {};
    std::wstring result(full, length);
    while (!result.empty() && (result.back() == L'\\' || result.back() == L'/'))
        result.pop_back();
    return result;
}

namespace {

// The local application-data folders of every user the system knows, the current one first.
std::vector<std::wstring> localAppDataFolders()
{
    // Entries can repeat, and are empty where fullPath failed, so whoever compares against them
    // must skip the empty ones.
    std::vector<std::wstring> folders;
    wchar_t own[MAX_PATH] = {};
    // Asked from the shell, which also knows a folder that was moved out of the profile; the
    // others below are only derived from profile paths.
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, own)))
        folders.push_back(fullPath(own));
    UniqueRegKey profiles;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList", 0, KEY_READ,
                      profiles.put()) != ERROR_SUCCESS)
        return folders;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256] = {};
        DWORD length = 256;
        if (RegEnumKeyExW(profiles.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        wchar_t image[MAX_PATH] = {};
        DWORD size = sizeof image - sizeof(wchar_t);
        if (RegGetValueW(profiles.get(), name, L"ProfileImagePath", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ, nullptr,
                         image, &size) != ERROR_SUCCESS)
            continue;
        // Adds the folder layouts of both newer and older Windows without testing that they exist,
        // since the list is only compared as text.
        for (const wchar_t* local : {L"\\AppData\\Local", L"\\Local Settings\\Application Data"})
            folders.push_back(fullPath(std::wstring(image) + local));
    }
    return folders;
}

// Reparse points include junctions, symbolic links and mounted folders.
bool isLink(DWORD attributes)
{
    return attributes & FILE_ATTRIBUTE_REPARSE_POINT;
}

} // namespace

// Splits the full path at its last separator and checks both halves without regard to case.
// C:\Users\Ann\AppData\Local\Harrow passes if its parent is a listed folder; a folder inside it
// fails on the name. Resolving the path first means that ".." parts cannot disguise the real
// target.
bool isUserSavesFolder(const std::wstring& path)
{
    const std::wstring full = fullPath(path);
    const size_t slash = full.find_last_of(L'\\');
    if (full.empty() || slash == std::wstring::npos || _wcsicmp(full.c_str() + slash + 1, kGameFolder) != 0)
        return false;
    const std::wstring parent = full.substr(0, slash);
    for (const std::wstring& local : localAppDataFolders())
        if (!local.empty() && _wcsicmp(local.c_str(), parent.c_str()) == 0)
            return true;
    return false;
}

// Works depth first, because RemoveDirectoryW only takes an empty folder. An entry that cannot be
// deleted keeps its parent folders in place, but the rest still goes.
void remove_folder(const std::wstring& folder)
{
    outDebugPrintf("remove_folder called: %s", wideToAnsi(folder).c_str());
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    // A link is removed itself; what it leads to is not ours.
    if (!isLink(attributes)) {
        WIN32_FIND_DATAW entry{};
        const UniqueFind find(FindFirstFileW((folder + L"\\*").c_str(), &entry));
        if (!find)
            return;
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + L"\\" + name;
            // Three cases: a real folder is emptied by recursion, a link to a folder is removed as
            // a folder without being entered, and anything else is deleted as a file.
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !isLink(entry.dwFileAttributes)) {
                remove_folder(path);
                continue;
            }
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveDirectoryW(path.c_str());
                continue;
            }
            outDebugPrintf("Delete file: %s", wideToAnsi(path).c_str());
            // DeleteFileW refuses read-only files, so the attributes are reset first.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (!DeleteFileW(path.c_str()))
                outDebugPrintf("Error deleting file %s", wideToAnsi(path).c_str());
        } while (FindNextFileW(find.get(), &entry));
    }
    outDebugPrintf("Remove dir: %s", wideToAnsi(folder).c_str());
    if (!RemoveDirectoryW(folder.c_str()))
        outDebugPrintf("Error removing dir %s", wideToAnsi(folder).c_str());
}

// Writes one file per user, named after the user and holding the path of the local game folder, so
// each start replaces only that user's own record.
void storeUserPath()
{
    const std::wstring common = gameFolderUnder(CSIDL_COMMON_APPDATA);
    const std::wstring local = gameFolderUnder(CSIDL_LOCAL_APPDATA);
    if (common.empty() || local.empty())
        return;
    wchar_t user[256] = {};
    const DWORD length = GetEnvironmentVariableW(L"USERNAME", user, 256);
    // Zero means that the variable is missing or empty; 256 or more means that the name did not
    // fit.
    if (length == 0 || length >= 256)
        return;
    const std::wstring file = common + L"\\" + user;
    const std::string stored = wideToAnsi(local);
    // The terminator is stored too, so a path of 259 bytes fills exactly the 260 that
    // ge_remove_saves reads back.
    if (file.size() >= MAX_PATH || stored.size() >= kMaxStoredPath)
        return;
    // Written beside and renamed over, so that a kill or a full disk leaves the earlier record whole.
    const auto bytes = std::as_bytes(std::span(stored.c_str(), stored.size() + 1));
    if (!replaceFileContents(file.c_str(), bytes)) {
        outDebugPrintf("Couldn't store path %s to %s", stored.c_str(), wideToAnsi(file).c_str());
        return;
    }
    outDebugPrintf("Stored path %s to %s", stored.c_str(), wideToAnsi(file).c_str());
}

} // namespace launcher
