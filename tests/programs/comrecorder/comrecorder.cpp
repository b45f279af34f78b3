// A recording stand-in for the system's Games Explorer, firewall and WMI objects, for end-to-end tests of the
// launcher's installer switches where the system itself only pretends. "regsvr32 comrecorder.dll" registers it in
// place of the system's classes. It keeps what was registered in "state.txt" and every call in "calls.log", in the
// folder that COMRECORDER_DIR names.
#include <windows.h>

// The firewall's interface ids are in no import library: they are defined here.
#include <initguid.h>

#include <netfw.h>
#include <objbase.h>
#include <oleauto.h>
#include <wbemidl.h>

#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// {9A5EA990-3034-4D6F-9128-01F3C61022BC}
constexpr CLSID kClsidGameExplorer = {0x9a5ea990, 0x3034, 0x4d6f, {0x91, 0x28, 0x01, 0xf3, 0xc6, 0x10, 0x22, 0xbc}};
// {E7B2FB72-D728-49B3-A5F2-18EBF5F1349E}
constexpr IID kIidGameExplorer = {0xe7b2fb72, 0xd728, 0x49b3, {0xa5, 0xf2, 0x18, 0xeb, 0xf5, 0xf1, 0x34, 0x9e}};
// The backslashes are C++ escapes, so the text is \\.\root\cimv2\Applications\Games.
// Locator::ConnectServer compares it exactly, case included, so a caller must pass this very
// spelling.
constexpr wchar_t kGamesNamespace[] = L"\\\\.\\root\\cimv2\\Applications\\Games";

// Declared by hand, so the order of the methods is the contract: callers reach them by vtable
// slot, right after the three of IUnknown. Reordering, inserting or retyping a method would send a
// caller's AddGame to the wrong function.
struct IGameExplorer : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE AddGame(BSTR, BSTR, int, GUID*) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveGame(GUID) = 0;
    virtual HRESULT STDMETHODCALLTYPE UpdateGame(GUID) = 0;
    virtual HRESULT STDMETHODCALLTYPE VerifyAccess(BSTR, BOOL*) = 0;
};

// Set by DllMain on process attach. stateFolder and DllRegisterServer use it to find the path of
// this DLL rather than that of the host program.
HMODULE g_module = nullptr;
// Number of living Object instances, class factories included. It changes through interlocked
// calls because objects may be made and released on different threads, and DllCanUnloadNow reads
// it.
LONG g_objects = 0;

// ---- the recorded state -------------------------------------------------------------------------------------------

std::filesystem::path stateFile(const wchar_t* name);

// The folder is looked up again at each use, so a change of COMRECORDER_DIR within the process
// takes effect at the next call.
std::wstring stateFolder()
{
    wchar_t folder[MAX_PATH] = {};
    // Zero means that the variable is unset or empty. The folder of this DLL is used then.
    if (GetEnvironmentVariableW(L"COMRECORDER_DIR", folder, MAX_PATH) == 0) {
        // The module path is cut at its last backslash: C:\t\comrecorder.dll leaves C:\t.
        GetModuleFileNameW(g_module, folder, MAX_PATH);
        *wcsrchr(folder, L'\\') = 0;
    }
    return folder;
}

std::filesystem::path stateFile(const wchar_t* name)
{
    // The path operator puts in the separator, so the folder may come with or without a trailing
    // backslash.
    return std::filesystem::path(stateFolder()) / name;
}

// Converts up to the first null character, since the length is passed as -1.
std::string utf8(const std::wstring& text)
{
    // One UTF-16 unit takes at most three bytes of UTF-8; a surrogate pair takes four for its two
    // units. With one more byte for the terminator the buffer is large enough.
    std::string out(text.size() * 3 + 1, '\0');
    // With -1 as the length the returned count includes the terminator, and the -1 at the end
    // drops it. For a single U+00E9 the buffer has 4 bytes, the call returns 3 and the string ends
    // up 2 long; empty text returns 1 and ends up empty.
    out.resize(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), int(out.size()), nullptr, nullptr) - 1);
    return out;
}

// The reverse of utf8, used for the fields read from state.txt.
std::wstring wide(const std::string& text)
{
    // UTF-8 never decodes to more UTF-16 units than it has bytes, so the byte count plus a
    // terminator is enough room.
    std::wstring out(text.size() + 1, L'\0');
    out.resize(MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), int(out.size())) - 1);
    return out;
}

// The stream is a temporary that is closed at the end of the statement, so the line has left this
// process's buffers when the call returns and a test can read it at once. The log is appended to
// and is never emptied here.
void record(const std::wstring& line)
{
    std::ofstream(stateFile(L"calls.log"), std::ios::app) << utf8(line) << "\n";
}

// One line of state.txt, its parts joined by tabs. Other code takes the fields by index, so their
// order is part of the format: a game has id, scope, path, folder; a firewall entry has path, name
// and "1" or "0" for enabled.
struct Entry {
    std::wstring kind; // "game" or "fw"
    std::vector<std::wstring> fields;
};

// Without a state file the stream fails to open, the loop ends at once and the list is empty,
// which is how a first run starts. The methods that change the state load it, edit the list and
// save it whole.
std::vector<Entry> loadState()
{
    std::vector<Entry> entries;
    std::ifstream in(stateFile(L"state.txt"));
    std::string line;
    while (std::getline(in, line)) {
        Entry entry;
        size_t start = 0;
        std::vector<std::wstring> parts;
        // Takes the pieces that end in a tab. The line "fw", "C:\a.exe", "A", "1" joined by tabs
        // gives its first three pieces here and the "1" below. Two tabs in a row give an empty
        // field, so an empty name keeps its place and later indexes do not shift.
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            parts.push_back(wide(line.substr(start, tab - start)));
        // The last piece has no tab after it. Adding it unconditionally also means that parts is
        // never empty, which front() and begin() + 1 below depend on.
        parts.push_back(wide(line.substr(start)));
        entry.kind = parts.front();
        entry.fields.assign(parts.begin() + 1, parts.end());
        entries.push_back(entry);
    }
    return entries;
}

// Replaces the whole file with the given list, so a caller must pass the entries it wants to keep
// as well as the new one. Fields are written as they are and must hold no tab or line break,
// because loadState splits on those.
void saveState(const std::vector<Entry>& entries)
{
    std::ofstream out(stateFile(L"state.txt"), std::ios::trunc);
    for (const Entry& entry : entries) {
        out << utf8(entry.kind);
        for (const std::wstring& field : entry.fields)
            out << "\t" << utf8(field);
        out << "\n";
    }
}

// Gives the braced form with upper-case hex digits. It serves as the game id in state.txt and as
// the key name in the registry, so both sides of an id comparison must come from here.
std::wstring guidText(const GUID& guid)
{
    // The text is 38 characters and a terminator, 39 in all.
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

// ---- COM plumbing ---------------------------------------------------------------------------------------------------

template <typename Interface>
class Object : public Interface {
public:
    // Paired with the destructor below, so the count covers each object from construction to
    // deletion, whichever way it was made.
    Object() { InterlockedIncrement(&g_objects); }
    // Virtual because Release deletes through this base class: the strings and vectors of the
    // derived class must be destroyed too.
    virtual ~Object() { InterlockedDecrement(&g_objects); }

    // Knows IUnknown, the one interface that the derived class names in interfaceId, and IDispatch
    // where isDispatch says so. Anything else gets a null pointer and E_NOINTERFACE.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, interfaceId()) ||
            (isDispatch() && IsEqualIID(iid, IID_IDispatch))) {
            *out = static_cast<Interface*>(this);
            // The pointer handed out carries its own reference, which the caller must release.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&m_references); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The new count is kept in a local because m_references no longer exists once the object
        // has deleted itself.
        const ULONG left = InterlockedDecrement(&m_references);
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual const IID& interfaceId() const = 0;
    virtual bool isDispatch() const { return false; }

private:
    // Starts at one, and that reference belongs to whoever called new. Methods that return a new
    // object through an out parameter therefore pass it on without AddRef; adding one there would
    // leak the object and keep the DLL loaded.
    LONG m_references = 1;
};

// Base for the firewall interfaces, which derive from IDispatch. Calls by name are refused, so
// clients must call through the vtable, as C++ code does; a script could not use these objects.
template <typename Interface>
class Dispatch : public Object<Interface> {
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

protected:
    // Makes QueryInterface answer for IDispatch as well. The cast to Interface is valid for it
    // because the interface derives from IDispatch.
    bool isDispatch() const override { return true; }
};

// ---- Games Explorer -------------------------------------------------------------------------------------------------

class GameExplorer final : public Object<IGameExplorer> {
public:
    // The id goes both ways: a caller that passes the null GUID gets a new one written back, and a
    // caller with its own id keeps it. The id must be settled before the log line and the entry
    // are made, as both contain it.
    HRESULT STDMETHODCALLTYPE AddGame(BSTR path, BSTR folder, int scope, GUID* guid) override
    {
        if (IsEqualGUID(*guid, GUID_NULL))
            CoCreateGuid(guid);
        const std::wstring id = guidText(*guid);
        record(L"AddGame " + id + L" " + std::to_wstring(scope) + L" " + path + L" " + folder);
        std::vector<Entry> state = loadState();
        // Adding an id that is already there replaces its entry, so an id occurs at most once
        // among the games.
        std::erase_if(state, [&](const Entry& e) { return e.kind == L"game" && e.fields[0] == id; });
        // Services::ExecQuery finds a game by the path at index 2 and returns the id at index 0,
        // so this order must match it.
        state.push_back({L"game", {id, std::to_wstring(scope), path, folder}});
        saveState(state);
        return S_OK;
    }
    // The call is logged even when the id is unknown.
    HRESULT STDMETHODCALLTYPE RemoveGame(GUID guid) override
    {
        const std::wstring id = guidText(guid);
        record(L"RemoveGame " + id);
        std::vector<Entry> state = loadState();
        const size_t before = state.size();
        std::erase_if(state, [&](const Entry& e) { return e.kind == L"game" && e.fields[0] == id; });
        saveState(state);
        // A shorter list means that an entry was erased. An unknown id leaves the size as it was
        // and gives E_INVALIDARG, so removing the same game twice succeeds once.
        return state.size() < before ? S_OK : E_INVALIDARG;
    }
    // Succeeds without touching the state or the log.
    HRESULT STDMETHODCALLTYPE UpdateGame(GUID) override { return S_OK; }
    // Grants access to any path; the log line is the only trace of the question.
    HRESULT STDMETHODCALLTYPE VerifyAccess(BSTR path, BOOL* allowed) override
    {
        record(std::wstring(L"VerifyAccess ") + path);
        *allowed = TRUE;
        return S_OK;
    }

protected:
    const IID& interfaceId() const override { return kIidGameExplorer; }
};

// ---- firewall -------------------------------------------------------------------------------------------------------

class AuthorizedApplication final : public Dispatch<INetFwAuthorizedApplication> {
public:
    // The defaults serve the class table, which makes a blank, enabled application for the client
    // to fill through the setters. Item passes all three values from a stored entry instead.
    AuthorizedApplication(std::wstring path = {}, std::wstring name = {}, bool enabled = true)
        : m_path(std::move(path)), m_name(std::move(name)), m_enabled(enabled)
    {}
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override { return copy(m_name, name); }
    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override { return set(m_name, name); }
    HRESULT STDMETHODCALLTYPE get_ProcessImageFileName(BSTR* path) override { return copy(m_path, path); }
    HRESULT STDMETHODCALLTYPE put_ProcessImageFileName(BSTR path) override { return set(m_path, path); }
    HRESULT STDMETHODCALLTYPE get_IpVersion(NET_FW_IP_VERSION*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IpVersion(NET_FW_IP_VERSION) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Scope(NET_FW_SCOPE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Scope(NET_FW_SCOPE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_RemoteAddresses(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_RemoteAddresses(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL* enabled) override
    {
        *enabled = m_enabled ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL enabled) override
    {
        // VARIANT_TRUE is -1, not 1. Comparing with VARIANT_FALSE accepts any nonzero value as
        // true.
        m_enabled = enabled != VARIANT_FALSE;
        return S_OK;
    }

    // Public because AuthorizedApplications::Add reads them directly instead of going through the
    // getters.
    std::wstring m_path, m_name;
    bool m_enabled;

protected:
    const IID& interfaceId() const override { return IID_INetFwAuthorizedApplication; }

private:
    // The caller gets its own string and frees it with SysFreeString; later changes to the member
    // do not reach it.
    static HRESULT copy(const std::wstring& from, BSTR* to)
    {
        *to = SysAllocString(from.c_str());
        return S_OK;
    }
    static HRESULT set(std::wstring& to, BSTR from)
    {
        // A null BSTR is refused before the assignment, because a std::wstring cannot be assigned
        // from a null pointer. The old value stays.
        if (!from)
            return E_POINTER;
        to = from;
        return S_OK;
    }
};

// Holds no list of its own: each call reads state.txt again, so separate instances, and separate
// processes with the same folder, see the same entries. An entry is identified by its program path
// without regard to case.
class AuthorizedApplications final : public Dispatch<INetFwAuthorizedApplications> {
public:
    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override
    {
        *count = 0;
        // The comparison adds 1 for a firewall entry and 0 for a game, as both kinds share the
        // file.
        for (const Entry& e : loadState())
            *count += e.kind == L"fw";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Add(INetFwAuthorizedApplication* app) override
    {
        // The cast is unchecked, so the object must be an AuthorizedApplication of this DLL, as
        // the class factory or Item gives out.
        auto* ours = static_cast<AuthorizedApplication*>(app);
        record(L"FirewallAdd " + ours->m_path + L" | " + ours->m_name);
        std::vector<Entry> state = loadState();
        // Adding C:\A.EXE after c:\a.exe replaces the older entry, and the new one goes to the end
        // with its own spelling, name and flag.
        std::erase_if(state, [&](const Entry& e) {
            return e.kind == L"fw" && _wcsicmp(e.fields[0].c_str(), ours->m_path.c_str()) == 0;
        });
        // The values are copied at this moment. A later put_Enabled on the same object does not
        // reach the file until it is added again.
        state.push_back({L"fw", {ours->m_path, ours->m_name, ours->m_enabled ? L"1" : L"0"}});
        saveState(state);
        return S_OK;
    }
    // Reports success even when no entry matches, unlike GameExplorer::RemoveGame.
    HRESULT STDMETHODCALLTYPE Remove(BSTR path) override
    {
        record(std::wstring(L"FirewallRemove ") + path);
        std::vector<Entry> state = loadState();
        std::erase_if(state,
                      [&](const Entry& e) { return e.kind == L"fw" && _wcsicmp(e.fields[0].c_str(), path) == 0; });
        saveState(state);
        return S_OK;
    }
    // Returns a copy built from the stored entry, with its one reference owned by the caller.
    // Setters on that copy change the object alone, not state.txt.
    HRESULT STDMETHODCALLTYPE Item(BSTR path, INetFwAuthorizedApplication** app) override
    {
        *app = nullptr;
        for (const Entry& e : loadState())
            if (e.kind == L"fw" && _wcsicmp(e.fields[0].c_str(), path) == 0) {
                *app = new AuthorizedApplication(e.fields[0], e.fields[1], e.fields[2] == L"1");
                return S_OK;
            }
        // A missing entry is reported as 0x80070002, the HRESULT form of the Win32 file-not-found
        // error, and the out pointer stays null.
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown**) override { return E_NOTIMPL; }

protected:
    const IID& interfaceId() const override { return IID_INetFwAuthorizedApplications; }
};

// Always a standard profile with the firewall on. Its one way onward is
// get_AuthorizedApplications; the other settings answer E_NOTIMPL.
class Profile final : public Dispatch<INetFwProfile> {
public:
    HRESULT STDMETHODCALLTYPE get_Type(NET_FW_PROFILE_TYPE* type) override
    {
        *type = NET_FW_PROFILE_STANDARD;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_FirewallEnabled(VARIANT_BOOL* on) override
    {
        *on = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_FirewallEnabled(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ExceptionsNotAllowed(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ExceptionsNotAllowed(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_NotificationsDisabled(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_NotificationsDisabled(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_UnicastResponsesToMulticastBroadcastDisabled(VARIANT_BOOL*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_UnicastResponsesToMulticastBroadcastDisabled(VARIANT_BOOL) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_RemoteAdminSettings(INetFwRemoteAdminSettings**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IcmpSettings(INetFwIcmpSettings**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_GloballyOpenPorts(INetFwOpenPorts**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Services(INetFwServices**) override { return E_NOTIMPL; }
    // A new collection each time is fine because its contents live in state.txt, not in the
    // object.
    HRESULT STDMETHODCALLTYPE get_AuthorizedApplications(INetFwAuthorizedApplications** apps) override
    {
        *apps = new AuthorizedApplications();
        return S_OK;
    }

protected:
    const IID& interfaceId() const override { return IID_INetFwProfile; }
};

// A step between the manager and the profile, with no state of its own.
class Policy final : public Dispatch<INetFwPolicy> {
public:
    HRESULT STDMETHODCALLTYPE get_CurrentProfile(INetFwProfile** profile) override
    {
        *profile = new Profile();
        return S_OK;
    }
    // The requested type is ignored: a domain profile and a standard one are the same object kind
    // over the same entries.
    HRESULT STDMETHODCALLTYPE GetProfileByType(NET_FW_PROFILE_TYPE, INetFwProfile** profile) override
    {
        return get_CurrentProfile(profile);
    }

protected:
    const IID& interfaceId() const override { return IID_INetFwPolicy; }
};

// Where a firewall client starts. It goes from here through get_LocalPolicy, a profile and
// get_AuthorizedApplications to the stored entries, and owns a reference to each object on the
// way.
class FirewallManager final : public Dispatch<INetFwMgr> {
public:
    HRESULT STDMETHODCALLTYPE get_LocalPolicy(INetFwPolicy** policy) override
    {
        *policy = new Policy();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CurrentProfileType(NET_FW_PROFILE_TYPE* type) override
    {
        *type = NET_FW_PROFILE_STANDARD;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RestoreDefaults() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsPortAllowed(BSTR, NET_FW_IP_VERSION, LONG, BSTR, NET_FW_IP_PROTOCOL, VARIANT*,
                                            VARIANT*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE IsIcmpTypeAllowed(NET_FW_IP_VERSION, BSTR, BYTE, VARIANT*, VARIANT*) override
    {
        return E_NOTIMPL;
    }

protected:
    const IID& interfaceId() const override { return IID_INetFwMgr; }
};

// ---- WMI ----------------------------------------------------------------------------------------------------------

class Game final : public Object<IWbemClassObject> {
public:
    explicit Game(std::wstring id) : m_id(std::move(id)) {}
    HRESULT STDMETHODCALLTYPE GetQualifierSet(IWbemQualifierSet**) override { return E_NOTIMPL; }
    // InstanceID is the one property that exists, matched without regard to case. Any other name
    // gives WBEM_E_NOT_FOUND and leaves the VARIANT as it was. The type and flavor outputs are not
    // written in either case.
    HRESULT STDMETHODCALLTYPE Get(LPCWSTR name, LONG, VARIANT* value, CIMTYPE*, LONG*) override
    {
        if (_wcsicmp(name, L"InstanceID") != 0)
            return WBEM_E_NOT_FOUND;
        // The VARIANT is overwritten without being cleared, so it should hold nothing that needs
        // freeing. Afterwards the caller owns the string and frees it with VariantClear.
        value->vt = VT_BSTR;
        value->bstrVal = SysAllocString(m_id.c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Put(LPCWSTR, LONG, VARIANT*, CIMTYPE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Delete(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNames(LPCWSTR, LONG, VARIANT*, SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BeginEnumeration(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Next(LONG, BSTR*, VARIANT*, CIMTYPE*, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EndEnumeration() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPropertyQualifierSet(LPCWSTR, IWbemQualifierSet**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IWbemClassObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetObjectText(LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SpawnDerivedClass(LONG, IWbemClassObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SpawnInstance(LONG, IWbemClassObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CompareTo(LONG, IWbemClassObject*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPropertyOrigin(LPCWSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE InheritsFrom(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMethod(LPCWSTR, LONG, IWbemClassObject**, IWbemClassObject**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE PutMethod(LPCWSTR, LONG, IWbemClassObject*, IWbemClassObject*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DeleteMethod(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BeginMethodEnumeration(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NextMethod(LONG, BSTR*, IWbemClassObject**, IWbemClassObject**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EndMethodEnumeration() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMethodQualifierSet(LPCWSTR, IWbemQualifierSet**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMethodOrigin(LPCWSTR, BSTR*) override { return E_NOTIMPL; }

protected:
    const IID& interfaceId() const override { return IID_IWbemClassObject; }

private:
    std::wstring m_id;
};

// Walks a fixed list of ids taken when the query ran. Games added or removed later do not change a
// running enumeration.
class Games final : public Object<IEnumWbemClassObject> {
public:
    explicit Games(std::vector<std::wstring> ids) : m_ids(std::move(ids)) {}
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        m_next = 0;
        return S_OK;
    }
    // Hands out up to count objects from where the last call stopped, without waiting, so the
    // timeout is ignored. With three ids and a count of 2 the first call returns 2 objects and
    // WBEM_S_NO_ERROR, the second returns 1 and WBEM_S_FALSE, and the third returns 0 and
    // WBEM_S_FALSE.
    HRESULT STDMETHODCALLTYPE Next(LONG, ULONG count, IWbemClassObject** objects, ULONG* returned) override
    {
        *returned = 0;
        // Each Game starts with one reference, which passes to the caller. Slots of the array past
        // *returned are not written.
        while (*returned < count && m_next < m_ids.size())
            objects[(*returned)++] = new Game(m_ids[m_next++]);
        return *returned == count ? WBEM_S_NO_ERROR : WBEM_S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE NextAsync(ULONG, IWbemObjectSink*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IEnumWbemClassObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Skip(LONG, ULONG) override { return E_NOTIMPL; }

protected:
    const IID& interfaceId() const override { return IID_IEnumWbemClassObject; }

private:
    std::vector<std::wstring> m_ids;
    size_t m_next = 0;
};

// The connection that Locator hands out. ExecQuery is the one working method; the others refuse
// with E_NOTIMPL.
class Services final : public Object<IWbemServices> {
public:
    // The language is logged but not checked, and of the query just the text between its first and
    // last quotation mark counts.
    HRESULT STDMETHODCALLTYPE ExecQuery(const BSTR language, const BSTR query, LONG, IWbemContext*,
                                        IEnumWbemClassObject** result) override
    {
        record(std::wstring(L"ExecQuery ") + language + L" " + query);
        // SELECT * FROM GAME WHERE GDFBinaryPath = "C:\\dir\\launcher.exe", with every backslash doubled.
        const std::wstring text = query;
        const size_t open = text.find(L'"');
        const size_t close = text.rfind(L'"');
        std::wstring path;
        // Without a quotation mark open is npos and the loop does not run; with a single one open
        // equals close and it does not run either. The path stays empty in both cases.
        for (size_t i = open + 1; open != std::wstring::npos && i < close; ++i) {
            // Skips the first backslash of a pair and lets the second be added, so
            // C:\\dir\\launcher.exe becomes C:\dir\launcher.exe, the form that AddGame stored. The
            // bound on i + 1 keeps the look-ahead inside the quotation marks, and a lone backslash
            // is kept.
            if (text[i] == L'\\' && i + 1 < close && text[i + 1] == L'\\')
                ++i;
            path += text[i];
        }
        std::vector<std::wstring> ids;
        // The path must match exactly, case included, unlike the firewall lookups. If no game
        // matches, the query still succeeds and its enumerator is empty.
        for (const Entry& e : loadState())
            if (e.kind == L"game" && e.fields[2] == path)
                ids.push_back(e.fields[0]);
        *result = new Games(ids);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OpenNamespace(const BSTR, LONG, IWbemContext*, IWbemServices**,
                                            IWbemCallResult**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CancelAsyncCall(IWbemObjectSink*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryObjectSink(LONG, IWbemObjectSink**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetObject(const BSTR, LONG, IWbemContext*, IWbemClassObject**, IWbemCallResult**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetObjectAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE PutClass(IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE PutClassAsync(IWbemClassObject*, LONG, IWbemContext*, IWbemObjectSink*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DeleteClass(const BSTR, LONG, IWbemContext*, IWbemCallResult**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DeleteClassAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateClassEnum(const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateClassEnumAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE PutInstance(IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE PutInstanceAsync(IWbemClassObject*, LONG, IWbemContext*, IWbemObjectSink*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DeleteInstance(const BSTR, LONG, IWbemContext*, IWbemCallResult**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DeleteInstanceAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateInstanceEnum(const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateInstanceEnumAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ExecQueryAsync(const BSTR, const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ExecNotificationQuery(const BSTR, const BSTR, LONG, IWbemContext*,
                                                    IEnumWbemClassObject**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ExecNotificationQueryAsync(const BSTR, const BSTR, LONG, IWbemContext*,
                                                         IWbemObjectSink*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ExecMethod(const BSTR, const BSTR, LONG, IWbemContext*, IWbemClassObject*,
                                         IWbemClassObject**, IWbemCallResult**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ExecMethodAsync(const BSTR, const BSTR, LONG, IWbemContext*, IWbemClassObject*,
                                              IWbemObjectSink*) override
    {
        return E_NOTIMPL;
    }

protected:
    const IID& interfaceId() const override { return IID_IWbemServices; }
};

// The entry point for WMI clients: it connects to the games namespace alone and gives out a
// Services object, whose queries read the games that GameExplorer stored.
class Locator final : public Object<IWbemLocator> {
public:
    HRESULT STDMETHODCALLTYPE ConnectServer(const BSTR space, const BSTR, const BSTR, const BSTR, LONG, const BSTR,
                                            IWbemContext*, IWbemServices** services) override
    {
        // Logged before the check, so refused namespaces show up too. A null name is written as
        // "(null)" because it cannot be joined to a string.
        record(std::wstring(L"ConnectServer ") + (space ? space : L"(null)"));
        *services = nullptr;
        if (!space || wcscmp(space, kGamesNamespace) != 0)
            return WBEM_E_INVALID_NAMESPACE;
        *services = new Services();
        return S_OK;
    }

protected:
    const IID& interfaceId() const override { return IID_IWbemLocator; }
};

// ---- class objects and registration --------------------------------------------------------------------------------

using Maker = IUnknown* (*)();

// Pairs a class id with the function that makes its object. The id is held by pointer, so it must
// refer to a constant that lives as long as the DLL.
struct ClassEntry {
    const CLSID* clsid;
    Maker make;
};

// Both DllGetClassObject and DllRegisterServer walk this table, so a new row makes a class both
// creatable and registered. The lambdas capture nothing, which is what lets them convert to Maker,
// and each returns an object with one reference.
const ClassEntry kClasses[] = {
    {&kClsidGameExplorer, [] { return static_cast<IUnknown*>(new GameExplorer()); }},
    {&CLSID_NetFwMgr, [] { return static_cast<IUnknown*>(new FirewallManager()); }},
    {&CLSID_NetFwAuthorizedApplication, [] { return static_cast<IUnknown*>(new AuthorizedApplication()); }},
    {&CLSID_WbemLocator, [] { return static_cast<IUnknown*>(new Locator()); }},
};

class Factory final : public Object<IClassFactory> {
public:
    explicit Factory(Maker make) : m_make(make) {}
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        *out = nullptr;
        // These classes have no support for an outer object, so aggregation is refused before
        // anything is made.
        if (outer)
            return CLASS_E_NOAGGREGATION;
        IUnknown* object = m_make();
        const HRESULT hr = object->QueryInterface(iid, out);
        // Gives up the reference from m_make. After a successful QueryInterface the count goes
        // from 2 to 1 and the caller holds the last one; after a failed one it goes from 1 to 0
        // and the object is deleted here.
        object->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

protected:
    const IID& interfaceId() const override { return IID_IClassFactory; }

private:
    Maker m_make;
};

} // namespace

// The handle is stored on process attach, before any exported function can be called.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*)
{
    if (reason == DLL_PROCESS_ATTACH)
        g_module = instance;
    return TRUE;
}

// Makes a fresh factory per request, bound to the maker of the matching row. An unknown class id
// leaves the out pointer null and gives CLASS_E_CLASSNOTAVAILABLE.
extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    *out = nullptr;
    for (const ClassEntry& entry : kClasses) {
        if (!IsEqualCLSID(clsid, *entry.clsid))
            continue;
        Factory* factory = new Factory(entry.make);
        const HRESULT hr = factory->QueryInterface(iid, out);
        // The same hand-over as in Factory::CreateInstance: the caller keeps the reference from
        // QueryInterface, or the factory is deleted if the interface was refused.
        factory->Release();
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

// S_OK lets COM unload the DLL, so it is given when no factory or object is alive whose code would
// vanish.
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    return g_objects == 0 ? S_OK : S_FALSE;
}

// Points each class of the table at the place where this DLL lies now; after moving the file it
// must be registered again.
extern "C" HRESULT STDAPICALLTYPE DllRegisterServer()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(g_module, path, MAX_PATH);
    for (const ClassEntry& entry : kClasses) {
        // For the Games Explorer this is
        // CLSID\{9A5EA990-3034-4D6F-9128-01F3C61022BC}\InprocServer32, where COM looks for the DLL
        // of an in-process class.
        const std::wstring key = L"CLSID\\" + guidText(*entry.clsid) + L"\\InprocServer32";
        HKEY handle = nullptr;
        // Writing here usually needs an elevated process. Any failure is reported as
        // E_ACCESSDENIED and ends the loop; classes registered before it stay registered.
        if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr) !=
            ERROR_SUCCESS)
            return E_ACCESSDENIED;
        // The null name sets the key's default value, which COM reads as the DLL path. The size is
        // in bytes and includes the terminator: 20 characters give 42.
        RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                       (DWORD(wcslen(path)) + 1) * DWORD{sizeof(wchar_t)});
        const wchar_t model[] = L"Both";
        // "Both" lets COM create the objects directly in the caller's apartment, whether single-
        // or multi-threaded. As model is an array, sizeof gives all 10 bytes with the terminator;
        // a pointer would give the wrong size.
        RegSetValueExW(handle, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(model), sizeof model);
        RegCloseKey(handle);
    }
    return S_OK;
}

// Reports success and leaves the registry keys as DllRegisterServer wrote them.
extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    return S_OK;
}
