/*
 * Registers the launcher with Windows Games Explorer on install and undoes it on uninstall, along
 * with a Play shortcut and firewall exceptions for three programs. Everything hangs on one GUID:
 * install looks for one already recorded for the launcher's path, makes a new one only when none
 * is found, and uses it for both the registration and the task folder. Uninstall has to find that
 * GUID again before it can delete either. The lookup asks WMI first and then three registry keys.
 * Where the Games Explorer object cannot be created, the upgrade keys hold the registration
 * instead.
 */
#include <windows.h>

#include <shlobj.h>
#include <shlwapi.h>
#include <wbemidl.h>

#include "prog/_launcher/gameExplorer/gameExplorer.h"

#include "platform/win/handles.h"
#include "prog/_launcher/gameExplorer/comScope.h"
#include "prog/_launcher/gameExplorer/firewall.h"
#include "prog/_launcher/gameExplorer/gameExplorerApi.h"
#include "prog/_launcher/programPaths.h"
#include "prog/_launcher/textConv.h"

#include <cwchar>

namespace launcher {

namespace {

constexpr wchar_t kUpgradeKeyUser[] =
    L"Software\\Classes\\Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\GamesToFindOnWindowsUpgrade";
constexpr wchar_t kUpgradeKeyMachine[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\GamesToFindOnWindowsUpgrade";
// Subkeys here keep the path in ConfigGDFBinaryPath, while the two upgrade keys use GDFBinaryPath;
// the installedGames flag of the search picks between them.
constexpr wchar_t kInstalledGamesKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\Games";
constexpr wchar_t kWmiNamespace[] = L"\\\\.\\root\\cimv2\\Applications\\Games";
constexpr DWORD kWmiTimeoutMs = 5000;
constexpr size_t kMaxQueryPath = 2000;

constexpr wchar_t kLauncherName[] = L"Harrow: Skyrend Launcher";
constexpr wchar_t kGameName[] = L"Harrow: Skyrend";
constexpr wchar_t kClientName[] = L"Harrow: Skyrend - Kestra client";
constexpr wchar_t kGameProgram[] = L"hrgame.exe";
constexpr wchar_t kClientProgram[] = L"Kestra\\Kestra.exe";

std::string narrow(const std::wstring& text)
{
    return wideToAnsi(text);
}

// Keeps the last separator, so callers can append a program name directly: C:\Games\a.exe gives
// C:\Games\. Without any separator, npos + 1 wraps to 0 and the result is empty.
std::wstring installFolderOf(const std::wstring& gdfPath)
{
    return gdfPath.substr(0, gdfPath.find_last_of(L"\\/") + 1);
}

std::wstring specialFolder(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path)))
        return {};
    return path;
}

// Asks WMI for the game whose GDF path equals this one and reads the GUID from its InstanceID.
// Every failure becomes E_FAIL, which the caller takes as a cue to try the registry.
HRESULT findWithWmi(const wchar_t* gdfPath, GUID* guid)
{
    outDebugPrintf("1. try Wbem");
    // Declared before the interface pointers, so it is destroyed after them and they are released
    // while COM is still up.
    const ComScope com;
    if (!com.usable())
        return E_FAIL;
    ComPtr<IWbemLocator> locator;
    if (FAILED(
            CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, locator.putVoid()))) {
        outDebugPrintf("no pIWbemLocator");
        return E_FAIL;
    }
    const ComString space(kWmiNamespace);
    ComPtr<IWbemServices> services;
    if (FAILED(locator->ConnectServer(space.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.put()))) {
        outDebugPrintf("no pIWbemServices");
        return E_FAIL;
    }
    // Lets the WMI service act under the caller's identity on this proxy. The result is not
    // checked, because a refusal would show up as a failed query below.
    CoSetProxyBlanket(services.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                      RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    // A backslash is an escape character in WQL strings, so each one is doubled: C:\Games\a.exe
    // goes into the query as C:\\Games\\a.exe. The length limit applies to the doubled text.
    std::wstring doubled;
    for (const wchar_t* c = gdfPath; *c && doubled.size() < kMaxQueryPath; ++c)
        doubled += *c == L'\\' ? std::wstring(L"\\\\") : std::wstring(1, *c);
    const std::wstring query = L"SELECT * FROM GAME WHERE GDFBinaryPath = \"" + doubled + L"\"";
    const ComString language(L"WQL");
    const ComString text(query.c_str());
    ComPtr<IEnumWbemClassObject> results;
    // With the return-immediately flag the call does not wait for the result, so errors of the
    // query itself may only surface in Next.
    if (FAILED(services->ExecQuery(language.get(), text.get(), WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                   nullptr, results.put()))) {
        outDebugPrintf("pIWbemServices->ExecQuery not succeeded");
        return E_FAIL;
    }
    ComPtr<IWbemClassObject> game;
    ULONG returned = 0;
    // Waits at most five seconds for a single object. A timeout or an empty result is a success
    // code in WMI, so FAILED alone would let them through; the count and the pointer are checked
    // as well.
    if (FAILED(results->Next(kWmiTimeoutMs, 1, game.put(), &returned)) || returned == 0 || !game) {
        outDebugPrintf("pEnum->Next failed?");
        return E_FAIL;
    }
    VARIANT id;
    VariantInit(&id);
    HRESULT hr = E_FAIL;
    // The hr set above stays E_FAIL unless the property is a string that parses as a GUID.
    // VariantClear then frees the string, so parsing has to come before it.
    if (SUCCEEDED(game->Get(L"InstanceID", 0, &id, nullptr, nullptr)) && id.vt == VT_BSTR)
        hr = parse_guid_text(id.bstrVal, guid);
    VariantClear(&id);
    return hr;
}

// Opens the key, or makes it when it is missing; a new key has no subkeys, so the search in it
// ends at once with E_FAIL.
HRESULT findInKey(HKEY hive, const wchar_t* path, const wchar_t* gdfPath, GUID* guid, bool installedGames)
{
    UniqueRegKey key;
    if (RegCreateKeyExW(hive, path, 0, nullptr, 0, KEY_READ, nullptr, key.put(), nullptr) != ERROR_SUCCESS)
        return E_FAIL;
    return RetrieveGUIDForApplicationOnWinXP(key.get(), gdfPath, guid, installedGames);
}

// Doubles as the system check: where this class cannot be created, the callers take the system for
// one without Games Explorer and use the registry only.
bool createGameExplorer(ComPtr<IGameExplorer>& explorer)
{
    return SUCCEEDED(
        CoCreateInstance(kClsidGameExplorer, nullptr, CLSCTX_INPROC_SERVER, kIidGameExplorer, explorer.putVoid()));
}

// Records the game either through Games Explorer or, without it, as a subkey of the upgrade key
// named after the GUID. It returns nothing, so ge_install goes on to the task and the firewall
// even when this fails.
void register_game(const std::wstring& gdfPath, const std::wstring& installFolder, GAME_INSTALL_SCOPE scope, GUID* guid)
{
    const ComString path(gdfPath.c_str());
    const ComString folder(installFolder.c_str());
    if (!path || !folder) {
        outDebugPrintf("E_OUTOFMEMORY");
        return;
    }
    const ComScope com;
    ComPtr<IGameExplorer> explorer;
    if (com.usable() && createGameExplorer(explorer)) {
        outDebugPrintf("Vista detected");
        BOOL allowed = FALSE;
        // A refusal ends the registration here; the registry branch below is for systems without
        // Games Explorer, not a second attempt.
        if (FAILED(explorer->VerifyAccess(path.get(), &allowed)) || !allowed) {
            outDebugPrintf("VerifyAccess failed or returned false");
            return;
        }
        // The result code is traced through %p to show it in hexadecimal. The cast through
        // intptr_t sign-extends it, so in a 64-bit build E_FAIL appears as FFFFFFFF80004005.
        if (const HRESULT hr = explorer->AddGame(path.get(), folder.get(), scope, guid); FAILED(hr))
            outDebugPrintf("AddGame failed - hr %p", reinterpret_cast<void*>(static_cast<intptr_t>(hr)));
        return;
    }
    outDebugPrintf("WinXP detected");
    const bool user = scope == GIS_CURRENT_USER;
    UniqueRegKey upgrade;
    if (RegCreateKeyExW(user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, user ? kUpgradeKeyUser : kUpgradeKeyMachine, 0,
                        nullptr, 0, KEY_WRITE, nullptr, upgrade.put(), nullptr) != ERROR_SUCCESS)
        return;
    UniqueRegKey game;
    // The subkey name is the GUID, and that is what RetrieveGUIDForApplicationOnWinXP parses back
    // when the stored path matches.
    if (RegCreateKeyExW(upgrade.get(), guidText(*guid).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, game.put(),
                        nullptr) != ERROR_SUCCESS)
        return;
    // The size of a REG_SZ value is given in bytes with the terminator included: a text of 3
    // characters is stored as (3 + 1) * 2 = 8 bytes.
    auto setString = [&](const wchar_t* name, const std::wstring& value) {
        RegSetValueExW(game.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       (static_cast<DWORD>(value.size()) + 1) * DWORD{sizeof(wchar_t)});
    };
    setString(L"GDFBinaryPath", gdfPath);
    setString(L"GameInstallPath", installFolder);
}

// Writes a .lnk file through the shell's link object. The folder of the shortcut must exist
// already, since Save does not create it. Failures are silent.
void create_shortcut(const std::wstring& target, const wchar_t* arguments, const std::wstring& shortcut)
{
    const ComScope com;
    ComPtr<IShellLinkW> link;
    if (!com.usable() ||
        FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.putVoid())))
        return;
    link->SetPath(target.c_str());
    if (arguments && *arguments)
        link->SetArguments(arguments);
    // The target starts in its own folder: C:\Games\a.exe is made absolute, then loses its last
    // part to become C:\Games.
    wchar_t full[MAX_PATH] = {};
    GetFullPathNameW(target.c_str(), MAX_PATH, full, nullptr);
    PathRemoveFileSpecW(full);
    link->SetWorkingDirectory(full);
    ComPtr<IPersistFile> file;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.putVoid())))
        file->Save(shortcut.c_str(), TRUE);
}

std::wstring gameExplorerFolder(const std::wstring& base, const GUID& guid)
{
    return base + L"\\Microsoft\\Windows\\GameExplorer\\" + guidText(guid);
}

// The path encodes the kind of task and its number. For all users, a play task with index 0 and
// the name Play becomes Microsoft\Windows\GameExplorer\{GUID}\PlayTasks\0\Play.lnk under the
// common application data.
void create_game_task(GAME_INSTALL_SCOPE scope, const GUID& guid, bool support, int index, const wchar_t* name,
                      const std::wstring& target, const wchar_t* arguments)
{
    const std::wstring base = specialFolder(scope == GIS_CURRENT_USER ? CSIDL_LOCAL_APPDATA : CSIDL_COMMON_APPDATA);
    const std::wstring folder =
        gameExplorerFolder(base, guid) + (support ? L"\\SupportTasks\\" : L"\\PlayTasks\\") + std::to_wstring(index);
    // Creates the missing parent folders too, which CreateDirectoryW would not do.
    SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    create_shortcut(target, arguments, folder + L"\\" + name + L".lnk");
}

// Deletes the GUID's whole folder, play and support tasks alike, in both the user's and the common
// application data, because the function is not told the scope used at install.
void remove_game_tasks(const GUID& guid)
{
    for (int csidl : {CSIDL_LOCAL_APPDATA, CSIDL_COMMON_APPDATA}) {
        // The operation wants a list that ends with two terminators.
        std::wstring folder = gameExplorerFolder(specialFolder(csidl), guid);
        folder.push_back(L'\0');
        SHFILEOPSTRUCTW operation{};
        operation.wFunc = FO_DELETE;
        operation.pFrom = folder.c_str();
        operation.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
        SHFileOperationW(&operation);
    }
}

// Removes the game from Games Explorer when that exists, and the upgrade subkeys in any case,
// since either may hold the registration.
void unregister_game(const GUID& guid)
{
    {
        const ComScope com;
        ComPtr<IGameExplorer> explorer;
        if (com.usable() && createGameExplorer(explorer)) {
            outDebugPrintf("Vista detected");
            const HRESULT hr = explorer->RemoveGame(guid);
            outDebugPrintf("RemoveGame called, hr = %p", reinterpret_cast<void*>(static_cast<intptr_t>(hr)));
        } else {
            outDebugPrintf("XP detected");
        }
    }
    // A null GUID names no installation, so the keys are left untouched.
    if (IsEqualGUID(guid, GUID_NULL)) {
        outDebugPrintf("No GUID - returning");
        return;
    }
    const std::wstring name = guidText(guid);
    for (const auto& [hive, path] :
         {std::pair{HKEY_CURRENT_USER, kUpgradeKeyUser}, std::pair{HKEY_LOCAL_MACHINE, kUpgradeKeyMachine}}) {
        UniqueRegKey key;
        // A hive that cannot be opened with full access is skipped without a trace. SHDeleteKeyW
        // removes the subkey together with everything below it.
        if (RegOpenKeyExW(hive, path, 0, KEY_ALL_ACCESS, key.put()) == ERROR_SUCCESS)
            SHDeleteKeyW(key.get(), name.c_str());
    }
    outDebugPrintf("registry keys deleted");
}

} // namespace

// Gives the braced upper-case form of 38 characters, which fits the buffer of 40 with its
// terminator. Registry subkeys and task folders are both named with this text, so a change of
// format would make uninstall miss what install created.
std::wstring guidText(const GUID& guid)
{
    wchar_t text[40] = {};
    swprintf(text, 40, L"{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned long>(guid.Data1),
             guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
             guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

// The inverse of guidText, accepting either letter case. The output is cleared first, so rejected
// text leaves GUID_NULL rather than half a value.
HRESULT parse_guid_text(const wchar_t* text, GUID* guid)
{
    *guid = GUID_NULL;
    if (!text || wcslen(text) != 38 || text[0] != L'{' || text[37] != L'}')
        return E_FAIL;
    // The dashes sit at 9, 14, 19 and 24, after groups of 8, 4, 4 and 4 digits, counted from the
    // brace at 0. This check is needed because swscanf alone would accept shorter groups, signs
    // and blanks.
    for (int i = 1; i < 37; ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? text[i] != L'-' : !iswxdigit(text[i]))
            return E_FAIL;
    }
    unsigned long data1 = 0;
    unsigned data2 = 0, data3 = 0;
    unsigned bytes[8] = {};
    // Eleven fields are expected: three numbers and eight bytes. They are read into wider integers
    // and then narrowed without loss, since the widths cap them at 8, 4 and 2 digits.
    const int fields = swscanf(text, L"{%8lx-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &data1, &data2, &data3, &bytes[0],
                               &bytes[1], &bytes[2], &bytes[3], &bytes[4], &bytes[5], &bytes[6], &bytes[7]);
    if (fields != 11)
        return E_FAIL;
    guid->Data1 = data1;
    guid->Data2 = static_cast<unsigned short>(data2);
    guid->Data3 = static_cast<unsigned short>(data3);
    for (int i = 0; i < 8; ++i)
        guid->Data4[i] = static_cast<unsigned char>(bytes[i]);
    return S_OK;
}

// Walks the subkeys of an open key, each named with a GUID, until one stores exactly this path.
// Subkeys that cannot be opened or lack the value are skipped, so one broken entry does not hide
// later ones.
HRESULT RetrieveGUIDForApplicationOnWinXP(HKEY key, const wchar_t* gdfPath, GUID* guid, bool installedGames)
{
    outDebugPrintf("RetrieveGUIDForApplicationOnWinXP called for %s", narrow(gdfPath).c_str());
    const wchar_t* valueName = installedGames ? L"ConfigGDFBinaryPath" : L"GDFBinaryPath";
    DWORD index = 0;
    LONG result = ERROR_SUCCESS;
    for (;; ++index) {
        wchar_t name[257] = {};
        // Set anew in each round, because RegEnumKeyExW overwrites it with the length of the name
        // it returned.
        DWORD nameLength = 257;
        result = RegEnumKeyExW(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (result != ERROR_SUCCESS)
            break;
        UniqueRegKey game;
        if (RegOpenKeyExW(key, name, 0, KEY_READ, game.put()) != ERROR_SUCCESS) {
            outDebugPrintf("opening subkey %s failed", narrow(name).c_str());
            continue;
        }
        wchar_t value[260] = {};
        // One character is held back from the zeroed buffer, so the text stays terminated even if
        // the registry data is not. A path of more than 259 characters fails the query and is
        // skipped.
        DWORD size = sizeof value - sizeof(wchar_t);
        DWORD type = 0;
        if (RegQueryValueExW(game.get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
                ERROR_SUCCESS ||
            type != REG_SZ) {
            outDebugPrintf("query for GDFBinaryPath failed");
            continue;
        }
        outDebugPrintf("Found item: %s", narrow(value).c_str());
        // The comparison is exact, letter case included. The first match decides: if its subkey
        // name is not a valid GUID, the search ends with that failure.
        if (wcscmp(value, gdfPath) == 0) {
            outDebugPrintf("GUID: %s", narrow(name).c_str());
            return parse_guid_text(name, guid);
        }
    }
    outDebugPrintf("Enumerate end at %d keys with result %p", static_cast<int>(index),
                   reinterpret_cast<void*>(static_cast<intptr_t>(result)));
    return E_FAIL;
}

// Tries four places in turn and stops at the first hit. Only the last one's failure reaches the
// caller, which reads it as not registered.
HRESULT RetrieveGUIDForApplicationW(const wchar_t* gdfPath, GUID* guid)
{
    outDebugPrintf("called RetrieveGUIDForApplicationW for %s", narrow(gdfPath).c_str());
    if (SUCCEEDED(findWithWmi(gdfPath, guid)))
        return S_OK;
    outDebugPrintf("2. Look in GamesToFindOnWindowsUpgrade");
    if (SUCCEEDED(findInKey(HKEY_CURRENT_USER, kUpgradeKeyUser, gdfPath, guid, false)))
        return S_OK;
    outDebugPrintf("3. Look in global GamesToFindOnWindowsUpgrade");
    if (SUCCEEDED(findInKey(HKEY_LOCAL_MACHINE, kUpgradeKeyMachine, gdfPath, guid, false)))
        return S_OK;
    outDebugPrintf("4. Look in Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\Games");
    return findInKey(HKEY_LOCAL_MACHINE, kInstalledGamesKey, gdfPath, guid, true);
}

// The launcher's own path serves as the GDF path, so it is the key under which ge_uninstall later
// finds the GUID.
void ge_install(bool allUsers)
{
    const std::wstring gdfPath = programPathW();
    outDebugPrintf("GDF path = %s", narrow(gdfPath).c_str());
    addFirewallException(gdfPath.c_str(), kLauncherName);
    GUID guid = GUID_NULL;
    // Reusing a recorded GUID makes a repeated install update the same registration and task
    // folder instead of adding a second set.
    if (FAILED(RetrieveGUIDForApplicationW(gdfPath.c_str(), &guid)))
        CoCreateGuid(&guid);
    const std::wstring folder = installFolderOf(gdfPath);
    outDebugPrintf("Install path = %s", narrow(folder).c_str());
    const GAME_INSTALL_SCOPE scope = allUsers ? GIS_ALL_USERS : GIS_CURRENT_USER;
    register_game(gdfPath, folder, scope, &guid);
    // Comes after register_game, because AddGame receives the GUID by pointer and may write to it;
    // the task folder has to carry the final value.
    create_game_task(scope, guid, false, 0, L"Play", gdfPath, nullptr);
    addFirewallException((folder + kGameProgram).c_str(), kGameName);
    addFirewallException((folder + kClientProgram).c_str(), kClientName);
}

// Here allUsers only reaches the trace, as the removal steps cover both scopes themselves.
void ge_uninstall(bool allUsers)
{
    outDebugPrintf("uninstall called for %s user", allUsers ? "ALL" : "CURRENT");
    const std::wstring gdfPath = programPathW();
    outDebugPrintf("GDF path = %s", narrow(gdfPath).c_str());
    removeFirewallException(gdfPath.c_str());
    GUID guid = GUID_NULL;
    // The lookup must come before any removal, because it reads the very records that
    // unregister_game deletes.
    if (FAILED(RetrieveGUIDForApplicationW(gdfPath.c_str(), &guid))) {
        outDebugPrintf("GUID not found, probably already uninstalled");
    } else {
        remove_game_tasks(guid);
        unregister_game(guid);
    }
    // Runs whether or not a GUID was found, so the firewall exceptions go away even after an
    // earlier partial uninstall.
    const std::wstring folder = installFolderOf(gdfPath);
    outDebugPrintf("Install path = %s", narrow(folder).c_str());
    removeFirewallException((folder + kGameProgram).c_str());
    removeFirewallException((folder + kClientProgram).c_str());
}

} // namespace launcher
