/*
 * Puts questions to the client through a registered window message and blocks the caller until the
 * answer or a time limit. Text that does not fit into a message travels in named file mappings,
 * which ktGcMappingMessage::send makes, keeps open during the call and then closes. The exported
 * functions build on this: they probe how far the client is available, start it or ask for a login
 * where needed, and then send.
 */
#include "ktgameclient/src/sync.h"

#include "ktgameclient/src/discovery.h"
#include "ktgameclient/src/state.h"
#include "platform/win/handles.h"

#include <cstring>
#include <vector>

namespace ktgc {

namespace {

constexpr DWORD kGuidMappingSize = 74;
constexpr DWORD kVersionMappingSize = 64;

UINT crossProcessMessage()
{
    // Registering twice gives the same id, so the race of two first callers is harmless.
    static std::atomic<UINT> id{0};
    // A failed registration leaves 0 here, so the next call tries again.
    if (id.load() == 0)
        id.store(RegisterWindowMessageW(kCrossProcessMessage));
    return id.load();
}

// The field "guid" gives "Kestra_client_crossprocess_mapping_guid__".
std::wstring mappingName(const wchar_t* field)
{
    return std::wstring(kMappingPrefix) + field + L"__";
}

DWORD byteLength(const std::wstring& text)
{
    return static_cast<DWORD>(text.size()) * DWORD{sizeof(wchar_t)};
}

} // namespace

// Null means either no window or one whose ready bit is clear, so a client that does not take
// requests yet counts as absent.
HWND readyClientWindow()
{
    const HWND window = FindWindowW(kClientWindowClass, nullptr);
    if (!window || !(static_cast<uintptr_t>(GetWindowLongPtrW(window, GWLP_USERDATA)) & kClientReadyBit))
        return nullptr;
    return window;
}

DWORD answerLimitMs(SyncCode code)
{
    switch (code) {
    case SyncCode::ShowLogin:
        return kLoginAnswerMs;
    case SyncCode::CheckUpdates:
        return kUpdateAnswerMs;
    default:
        return kStatusAnswerMs;
    }
}

// A result of 0 is ambiguous: it can be the client's answer, a missing window or a time-out. A
// caller that must tell them apart passes `sent`, which becomes true only when an answer came.
LRESULT ktgcSendWindowMessage(SyncCode code, LPARAM argument, bool* sent)
{
    const HWND window = readyClientWindow();
    if (sent)
        *sent = false;
    if (!window)
        return 0;
    // A client that hangs, or whose window another program holds up, gives no answer rather than a game that hangs.
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(window, crossProcessMessage(), static_cast<WPARAM>(code), argument,
                             SMTO_NORMAL | SMTO_ABORTIFHUNG, answerLimitMs(code), &answer))
        return 0;
    if (sent)
        *sent = true;
    return static_cast<LRESULT>(answer);
}

bool ktgcIsLoggedIn()
{
    return ktgcSendWindowMessage(SyncCode::IsLoggedIn, 0) != 0;
}

// The login's own answer is ignored and a second question decides, so the call can block for the
// login limit and then for the status limit.
bool ktgcShowClientLogin()
{
    ktgcSendWindowMessage(SyncCode::ShowLogin, 0);
    return ktgcIsLoggedIn();
}

std::optional<LRESULT> ktGcMappingMessage::send(SyncCode code, LPARAM argument)
{
    std::vector<UniqueHandle> handles;
    for (const ktGcMapping& mapping : mappings()) {
        // For a name that is already taken the call still returns a valid handle, so the last
        // error must be looked at too, before another system call changes it.
        UniqueHandle handle(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, mapping.size,
                                               mappingName(mapping.field).c_str()));
        // A mapping that another program made first is its: what the game would write there, it would read.
        if (!handle || GetLastError() == ERROR_ALREADY_EXISTS)
            return std::nullopt;
        // The view ends with each round of the loop; the handle kept in `handles` is what
        // preserves the mapping and its contents until the client has answered.
        const UniqueView view(MapViewOfFile(handle.get(), FILE_MAP_WRITE, 0, 0, mapping.size));
        if (!view)
            return std::nullopt;
        std::memset(view.get(), 0, mapping.size);
        // Zeros fill what the text leaves: a version of 5 characters is 10 bytes of text and 54 of
        // zeros.
        std::memcpy(view.get(), mapping.data, std::min(mapping.size, mapping.dataSize));
        handles.push_back(std::move(handle));
    }
    bool sent = false;
    const LRESULT answer = ktgcSendWindowMessage(code, argument, &sent);
    // The mappings are closed only now: the client reads them during the call.
    if (!sent)
        return std::nullopt;
    return answer;
}

// The mapping points into m_text, so the class must declare m_text before m_mapping. The 2 bytes
// are the terminator: "abc" takes 6 + 2 = 8.
ktGcExchangeMessage::ktGcExchangeMessage(std::wstring text)
    : m_text(std::move(text)), m_mapping{L"exchange", byteLength(m_text) + 2, m_text.c_str(), byteLength(m_text) + 2}
{}

// The lengths leave out the terminator, because the mappings have a fixed size and are zeroed
// before the copy.
ktGcUpdateCheckMessage::ktGcUpdateCheckMessage(std::wstring guid, std::wstring version)
    : m_guid(std::move(guid)),
      m_version(std::move(version)), m_mappings{
                                         {L"guid", kGuidMappingSize, m_guid.c_str(), byteLength(m_guid)},
                                         {L"version", kVersionMappingSize, m_version.c_str(), byteLength(m_version)}}
{}

// True means that the client answered, whatever the answer was; a null version is sent as an empty
// one.
bool ktgcSendCheckUpdates(const wchar_t* guid, const wchar_t* version)
{
    if (!guid || !*guid)
        return false;
    ktGcUpdateCheckMessage message(guid, version ? version : L"");
    return message.send(SyncCode::CheckUpdates, 0).has_value();
}

} // namespace ktgc

using namespace ktgc;

// A running client that does not answer the login question in time is reported as running, not as
// logged in.
extern "C" int32_t ktgcProbeStatus(void)
{
    if (ktgcIsClientRunning())
        return ktgcIsLoggedIn() ? KTGC_STATUS_LOGGED_IN : KTGC_STATUS_RUNNING;
    return ktgcClientExeExists() ? KTGC_STATUS_INSTALLED : KTGC_STATUS_NONE;
}

extern "C" int32_t ktgcCheckUpdates(const wchar_t* gameGuid, const wchar_t* version)
{
    // Each status enters at its own step and falls through the later ones: an installed client is
    // started, then asked for a login, then sent the check, while a logged-in one gets the check
    // at once.
    switch (ktgcProbeStatus()) {
    case KTGC_STATUS_NONE:
        return KTGC_UNAVAILABLE;
    case KTGC_STATUS_INSTALLED:
        if (!ktgcStartClientAndWait(5000))
            return KTGC_UNAVAILABLE;
        [[fallthrough]];
    case KTGC_STATUS_RUNNING:
        if (!ktgcShowClientLogin())
            return KTGC_UNAVAILABLE;
        [[fallthrough]];
    default:
        return ktgcSendCheckUpdates(gameGuid, version) ? KTGC_OK : KTGC_FAILED;
    }
}

// The result tells whether a client is there, running or installed; a notice that fails to go out
// does not change it.
extern "C" int32_t ktgcNotifyUninstall(void)
{
    if (!ktgcIsClientRunning())
        return ktgcClientExeExists() ? 1 : 0;
    // The client keeps its last answer in the exchange until a game lets it go; the notice needs the name free.
    if (const UniqueHandle answer(OpenFileMappingW(FILE_MAP_READ, FALSE, mappingName(L"exchange").c_str())); answer)
        ktgcSendWindowMessage(SyncCode::ReleaseExchange, 0);
    ktGcExchangeMessage message(defaultedBaseDir());
    message.send(SyncCode::Uninstalling, static_cast<LPARAM>(message.size()));
    return 1;
}
