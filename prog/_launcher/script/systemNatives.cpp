#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include "prog/_launcher/script/systemNatives.h"

#include "ktgameclient/src/ktgameclient.h"
#include "platform/win/handles.h"
#include "prog/_launcher/appSettings.h"
#include "prog/_launcher/appWnd/elementLookup.h"
#include "prog/_launcher/debugOut.h"
#include "prog/_launcher/localizedText.h"
#include "prog/_launcher/script/kestraWatch.h"
#include "prog/_launcher/script/scriptText.h"
#include "prog/_launcher/textConv.h"
#include "prog/velkaInclude/coreUtil/vel_localization.h"
#include "prog/velkaInclude/ioSys/vel_fileIo.h"
#include "prog/velkaInclude/util/vel_fileUtils.h"

#include <vector>

namespace launcher {

namespace {

std::string g_sharedResult;

HKEY hiveOf(int hive)
{
    return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<uint32_t>(hive)));
}

const char* orEmpty(const char* text)
{
    return text ? text : "";
}

// The folder part of a path, as getFolder gives it; "" when it has none.
std::string folderOf(const char* path)
{
    String text(mem_temp);
    text = orEmpty(path);
    text.stripFileName();
    return text.str();
}

int messageBox(const char* text, const char* caption, UINT flags, bool utf8)
{
    const HWND owner = launcherWindow();
    if (!utf8)
        return MessageBoxA(owner, orEmpty(text), orEmpty(caption), flags);
    return MessageBoxW(owner, utf8ToWide(orEmpty(text)).c_str(), utf8ToWide(orEmpty(caption)).c_str(), flags);
}

} // namespace

const char* sharedResult(std::string text)
{
    g_sharedResult = std::move(text);
    return g_sharedResult.c_str();
}

void exitLauncher()
{
    if (const HWND window = launcherWindow())
        PostMessageW(window, WM_CLOSE, 0, 0);
}

void restartLauncher()
{
    restartRequested = true;
}

void sleepFor(int milliseconds)
{
    Sleep(milliseconds > 0 ? static_cast<DWORD>(milliseconds) : 0);
}

void debug(const char* text)
{
    outDebugText(text);
}

const char* makeFullPath(const char* folder, const char* name)
{
    return sharedResult(combine_path(folder, name).str());
}

const char* getFolder(const char* path)
{
    return sharedResult(folderOf(path));
}

const char* getCurDir()
{
    char folder[MAX_PATH * 4] = {};
    GetCurrentDirectoryA(sizeof folder, folder);
    return sharedResult(folder);
}

const char* getMyDocuments()
{
    char folder[2048] = {};
    SHGetSpecialFolderPathA(nullptr, folder, CSIDL_PERSONAL, TRUE);
    return sharedResult(combine_path(folder, "").str());
}

bool fileExists(const char* path)
{
    return base_file_exists(orEmpty(path));
}

bool mutexExists(const char* name)
{
    const UniqueHandle mutex(OpenMutexA(MUTEX_MODIFY_STATE, TRUE, orEmpty(name)));
    return bool(mutex);
}

bool windowExists(const char* windowClass, const char* title)
{
    return FindWindowA(orEmpty(windowClass), orEmpty(title)) != nullptr;
}

bool shellExecute(const char* file, const char* parameters, const char* folder, int show)
{
    const std::string directory = folder && *folder ? folder : folderOf(file);
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", orEmpty(file), orEmpty(parameters),
                                                                directory.empty() ? nullptr : directory.c_str(), show));
    return result > 32;
}

bool executeProcess(const char* program, const char* commandLine, const char* folder, int show)
{
    const std::string directory = folder && *folder ? folder : folderOf(program);
    // The whole command line: the system may write into it, so it is a copy of any length.
    std::vector<char> line(orEmpty(commandLine), orEmpty(commandLine) + strlen(orEmpty(commandLine)) + 1);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(show);
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(program && *program ? program : nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        directory.empty() ? nullptr : directory.c_str(), &startup, &process))
        return false;
    const UniqueHandle thread(process.hThread), started(process.hProcess);
    return true;
}

bool regKeyExists(int hive, const char* key)
{
    UniqueRegKey handle;
    return RegOpenKeyExA(hiveOf(hive), orEmpty(key), 0, KEY_QUERY_VALUE, handle.put()) == ERROR_SUCCESS;
}

const char* getRegString(int hive, const char* key, const char* name, const char* fallback)
{
    UniqueRegKey handle;
    DWORD type = 0;
    DWORD size = 0;
    if (RegOpenKeyExA(hiveOf(hive), orEmpty(key), 0, KEY_QUERY_VALUE, handle.put()) != ERROR_SUCCESS ||
        RegQueryValueExA(handle.get(), orEmpty(name), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return sharedResult(orEmpty(fallback));
    std::string value(size + 1, '\0');
    if (RegQueryValueExA(handle.get(), orEmpty(name), nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) !=
        ERROR_SUCCESS)
        return sharedResult(orEmpty(fallback));
    value.resize(strlen(value.c_str()));
    return sharedResult(value);
}

int getRegInt(int hive, const char* key, const char* name, int fallback)
{
    UniqueRegKey handle;
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegOpenKeyExA(hiveOf(hive), orEmpty(key), 0, KEY_QUERY_VALUE, handle.put()) != ERROR_SUCCESS ||
        RegQueryValueExA(handle.get(), orEmpty(name), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD)
        return fallback;
    return static_cast<int>(value);
}

bool setRegString(int hive, const char* key, const char* name, const char* value)
{
    UniqueRegKey handle;
    if (RegCreateKeyExA(hiveOf(hive), orEmpty(key), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                        handle.put(), nullptr) != ERROR_SUCCESS)
        return false;
    return RegSetValueExA(handle.get(), orEmpty(name), 0, REG_SZ, reinterpret_cast<const BYTE*>(orEmpty(value)),
                          static_cast<DWORD>(strlen(orEmpty(value))) + 1) == ERROR_SUCCESS;
}

bool setRegInt(int hive, const char* key, const char* name, int value)
{
    UniqueRegKey handle;
    if (RegCreateKeyExA(hiveOf(hive), orEmpty(key), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                        handle.put(), nullptr) != ERROR_SUCCESS)
        return false;
    const DWORD dword = static_cast<DWORD>(value);
    return RegSetValueExA(handle.get(), orEmpty(name), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword),
                          sizeof dword) == ERROR_SUCCESS;
}

bool deleteRegValue(int hive, const char* key, const char* name)
{
    UniqueRegKey handle;
    return RegOpenKeyExA(hiveOf(hive), orEmpty(key), 0, KEY_SET_VALUE, handle.put()) == ERROR_SUCCESS &&
           RegDeleteValueA(handle.get(), orEmpty(name)) == ERROR_SUCCESS;
}

bool deleteRegKey(int hive, const char* path)
{
    std::string text = orEmpty(path);
    if (!text.empty() && text.back() == '\\')
        text.pop_back();
    const size_t split = text.rfind('\\');
    if (split == std::string::npos)
        return false;
    UniqueRegKey parent;
    if (RegOpenKeyExA(hiveOf(hive), text.substr(0, split).c_str(), 0, KEY_SET_VALUE, parent.put()) != ERROR_SUCCESS)
        return false;
    return SHDeleteKeyA(parent.get(), text.substr(split + 1).c_str()) == ERROR_SUCCESS;
}

void infoMessage(const char* text, const char* caption)
{
    messageBox(text, caption, MB_OK | MB_ICONWARNING, false);
}

void infoMessageUtf(const char* text, const char* caption)
{
    messageBox(text, caption, MB_OK | MB_ICONWARNING, true);
}

void errorMessage(const char* text, const char* caption)
{
    messageBox(text, caption, MB_OK | MB_ICONERROR, false);
}

void errorMessageUtf(const char* text, const char* caption)
{
    messageBox(text, caption, MB_OK | MB_ICONERROR, true);
}

bool questMessage(const char* text, const char* caption)
{
    return messageBox(text, caption, MB_YESNO | MB_ICONQUESTION, false) == IDYES;
}

bool questMessageUtf(const char* text, const char* caption)
{
    return messageBox(text, caption, MB_YESNO | MB_ICONQUESTION, true) == IDYES;
}

const char* getDefaultLanguage()
{
    return default_language_from_ui();
}

const char* getLocText(const char* key)
{
    return locText(key);
}

const char* getLocTextEx(const char* key, const char* fallback)
{
    const LocalizedTextEntry* entry = get_localized_text_id(key);
    if (entry && (!entry->text || !*entry->text))
        return orEmpty(fallback);
    return get_localized_text(entry);
}

void setLanguage(const char* language)
{
    setLauncherLanguage(language);
}

const char* getLanguage()
{
    return getCurrentLanguage(appSettings().regKey.c_str());
}

int compareVersions(const char* first, const char* second)
{
    return compareStrVersion(first, second);
}

bool is_launched_from_steam()
{
    wchar_t* block = GetEnvironmentStringsW();
    bool found = false;
    for (const wchar_t* entry = block; entry && *entry && !found; entry += wcslen(entry) + 1)
        found = wcsncmp(entry, L"SteamAppId", 10) == 0;
    FreeEnvironmentStringsW(block);
    return found;
}

// The client's answers come from the Kestra watch, which asks on its own thread: nothing here waits for the client.
bool isKestraInstalled()
{
    return lastKestraStatus() > KTGC_STATUS_NONE;
}

void loginKestra()
{
    requestKestraLogin();
}

void forceLoginKestra()
{
    requestKestraForceLogin();
}

bool isKestraLoggedIn()
{
    return lastKestraStatus() > KTGC_STATUS_RUNNING;
}

const char* getKestraLoggedNick()
{
    return sharedResult(lastKestraNick());
}

int getKestraStatus()
{
    return lastKestraStatus();
}

void kestraCheckUpdates(const char* gameId, const char* version)
{
    requestKestraUpdateCheck(ansiToWide(orEmpty(gameId)), ansiToWide(orEmpty(version)));
}

} // namespace launcher
