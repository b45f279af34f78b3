/*
 * Guards against a second running copy, picks the language, reads the settings and hands over to
 * the script. initApplication parses settings.blk twice, first as it is for the registry key, then
 * with its texts localized, because the language is stored under that key. The results go into one
 * shared AppSettings object; setLauncherLanguage takes the key from there, so the key must have
 * been read before it is called.
 */
#include <windows.h>

#include "prog/_launcher/appSettings.h"

#include "platform/win/handles.h"
#include "prog/_launcher/debugOut.h"
#include "prog/_launcher/fileManager.h"
#include "prog/_launcher/localizedText.h"
#include "prog/_launcher/programPaths.h"
#include "prog/_launcher/script/scriptHost.h"
#include "prog/_launcher/script/systemNatives.h"
#include "prog/_launcher/textConv.h"
#include "prog/velkaInclude/coreUtil/vel_localization.h"
#include "prog/velkaInclude/ioSys/vel_dataBlock.h"
#include "prog/velkaInclude/kernel/vel_debug.h"

#include <memory>

namespace launcher {

bool restartRequested = false;

namespace {

constexpr wchar_t kWindowClass[] = L"GameLauncherWnd";
constexpr size_t kMaxTitle = 4096;
constexpr wchar_t kInstanceMutex[] = L"Local\\Corvane_Harrow_launcher_mutex";
// How long a second start waits for the first one's window: its start reads the data and the script first.
constexpr DWORD kWindowWaitMs = 15000;
// With 15000 ms in all, this gives at most 150 looks for the window.
constexpr DWORD kWindowPollMs = 100;

// A REG_SZ value, or nothing.
bool readRegistryString(HKEY hive, const char* key, const char* name, std::string& value)
{
    UniqueRegKey handle;
    if (RegOpenKeyExA(hive, key, 0, KEY_QUERY_VALUE, handle.put()) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(handle.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
        return false;
    // The registry may hold a string without its terminator, so one zero byte is added. "en"
    // stored as 3 bytes gets a buffer of 4 and is cut back to 2 characters below.
    std::string text(size + 1, '\0');
    if (RegQueryValueExA(handle.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
        ERROR_SUCCESS)
        return false;
    text.resize(strlen(text.c_str()));
    value = text;
    return true;
}

} // namespace

AppSettings& appSettings()
{
    // Never deleted, so it can still be used while static objects are destroyed at exit.
    static AppSettings* const settings = new AppSettings();
    return *settings;
}

const char* getCurrentLanguage(const char* regKey)
{
    MemGeneralLoadCB* cb = fileManager ? fileManager->getFile("localization.blk") : nullptr;
    VEL_ASSERT(cb);
    DataBlock localization(mem_temp);
    localization.loadFromStream(*cb, "localization.blk");
    outDebugPrintf("Getting language from %s", regKey);
    std::string language;
    // The user's value wins over the machine's even when it is empty; only a value that is
    // missing, unreadable or not REG_SZ leads on to the next source.
    if (readRegistryString(HKEY_CURRENT_USER, regKey, "language", language)) {
        outDebugPrintf("HKEY_CURRENT_USER: %s", language.c_str());
        return sharedResult(language);
    }
    const bool machine = readRegistryString(HKEY_LOCAL_MACHINE, regKey, "language", language);
    outDebugPrintf("HKEY_LOCAL_MACHINE: %s", language.c_str());
    if (machine)
        return sharedResult(language);
    const char* chosen = select_language_from_settings(localization);
    outDebugPrintf("default: %s", chosen);
    return sharedResult(chosen);
}

void setLauncherLanguage(const char* language)
{
    UniqueRegKey key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, appSettings().regKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                        nullptr, key.put(), nullptr) != ERROR_SUCCESS)
        return;
    const std::string value = language ? language : "";
    // The size of REG_SZ data includes the terminator, so "en" is written as 3 bytes.
    RegSetValueExA(key.get(), "language", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size()) + 1);
}

bool activateRunningCopy(const std::string& caption)
{
    std::wstring title = utf8ToWide(caption);
    if (title.size() >= kMaxTitle)
        title.clear();
    const HWND window = FindWindowW(kWindowClass, title.c_str());
    if (!window)
        return false;
    ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
    return true;
}

bool takeSingleInstance(bool restarting)
{
    // Held until the process ends; the name exists as long as any launcher holds it.
    static UniqueHandle instance;
    // CreateMutexW still returns a handle when the name exists and tells so only through the last
    // error, which is cleared first so that an older error cannot be taken for the answer.
    SetLastError(ERROR_SUCCESS);
    instance.reset(CreateMutexW(nullptr, FALSE, kInstanceMutex));
    // Nobody owns the mutex; that its name exists is the signal. A restarting launcher goes on
    // although the copy it replaces may still hold the name, and a failed creation does not stop
    // the start either.
    if (!instance || GetLastError() != ERROR_ALREADY_EXISTS || restarting)
        return true;
    for (DWORD waited = 0; waited < kWindowWaitMs; waited += kWindowPollMs) {
        // A null title matches a window of this class whatever its caption.
        if (const HWND window = FindWindowW(kWindowClass, nullptr)) {
            ShowWindow(window, SW_RESTORE);
            SetForegroundWindow(window);
            break;
        }
        Sleep(kWindowPollMs);
    }
    // The same answer whether a window was brought forward or the wait ran out: another copy holds
    // the name.
    return false;
}

void reportDamagedData(const FileManager& files)
{
    const std::wstring data = *files.root() ? ansiToWide(files.root()) : programFolderW() + L"launcherr.dat";
    const std::wstring text = L"The launcher's data in \"" + data +
                              L"\" is damaged or missing, so the launcher cannot start.\n\nPlease reinstall the game.";
    MessageBoxW(nullptr, text.c_str(), L"Harrow", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

bool initApplication(FileManager& files)
{
    AppSettings& settings = appSettings();
    MemGeneralLoadCB* raw = files.getFile("settings.blk");
    if (!raw) {
        debug_printf("no settings.blk");
        return false;
    }
    {
        DataBlock first(mem_temp);
        first.loadFromStream(*raw, "settings.blk");
        settings.regKey = first.getStr("regKey", "Software\\Corvane\\Harrow");
    }
    // Has to come after regKey is set and before main.csv is loaded, since the texts are loaded
    // for this language.
    const std::string language = getCurrentLanguage(settings.regKey.c_str());
    if (MemGeneralLoadCB* csv = files.getFile("main.csv")) {
        load_localization_csv(*csv, language.empty() ? nullptr : language.c_str());
        settings.localized = true;
    }
    MemGeneralLoadCB* source = files.getFile("settings.blk");
    std::unique_ptr<LocalizedLoadCB> localizedCopy;
    // The localized copy is held outside this branch because stream only refers to it, and it must
    // live until the parse is over.
    if (settings.localized)
        localizedCopy.reset(localize_text(*source));
    IGenLoad& stream = localizedCopy ? static_cast<IGenLoad&>(*localizedCopy) : static_cast<IGenLoad&>(*source);
    DataBlock blk(mem_temp);
    try {
        if (!blk.loadFromStream(stream, "settings.blk")) {
            debug_printf("no loadFromStream");
            return false;
        }
    } catch (...) {
        debug_printf("catch");
        return false;
    }
    settings.caption = blk.getStr("caption", "");
    const IPoint2 size = blk.getIPoint2("size", IPoint2{int(0x80000000), int(0x80000000)});
    settings.width = size.x;
    settings.height = size.y;
    settings.icon = blk.getStr("icon", "");
    settings.updatePublisher = blk.getStr("updatePublisher", "");
    // The script starts last, once the settings are filled in, and its result becomes the result
    // of the whole start.
    return init_script(&files);
}

} // namespace launcher
