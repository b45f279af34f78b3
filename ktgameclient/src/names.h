// The names and numbers that the game side and the Kestra client agree on.
#pragma once

#include <cstdint>
#include <string>

namespace ktgc {

inline constexpr wchar_t kClientMutex[] = L"Kestra_client_mutex__";
inline constexpr wchar_t kClientWindowClass[] = L"Kestra_main_window_class__";
inline constexpr wchar_t kCrossProcessMessage[] = L"Kestra_client_crossprocess_msg__";
inline constexpr wchar_t kMappingPrefix[] = L"Kestra_client_crossprocess_mapping_";
inline constexpr wchar_t kIncomePipe[] = L"\\\\.\\pipe\\Kestra_client_income_pipe__";
inline constexpr wchar_t kOutcomePipe[] = L"\\\\.\\pipe\\Kestra_client_outcome_pipe__";
inline constexpr wchar_t kIncomeEvent[] = L"Kestra_client_income_data_ready_event__";
inline constexpr wchar_t kOutcomeEvent[] = L"Kestra_client_outcome_data_ready_event__";

// A game's own outcome pipe and event: the shared name with the game's decimal process id appended. The client
// writes a reply only to the process that sent its request.
inline std::wstring withProcessId(const wchar_t* name, unsigned long processId)
{
    return name + std::to_wstring(processId);
}
inline constexpr wchar_t kClientRegistryKey[] = L"SOFTWARE\\Kestra";
inline constexpr wchar_t kClientRegistryValue[] = L"folder";
inline constexpr wchar_t kClientExeName[] = L"Kestra.exe";
inline constexpr wchar_t kClientStartParameter[] = L"-silent";

// Bit 0 of the client window's user data: it takes game requests.
inline constexpr uintptr_t kClientReadyBit = 1;

// Requests on the income pipe.
enum class RequestKind : int32_t {
    ShowLogin = 3,
    LoggedNick = 5,
    ForceLogin = 29,
};

// Codes of the synchronous channel.
enum class SyncCode : uintptr_t {
    ShowLogin = 1,
    IsLoggedIn = 3,
    CheckUpdates = 5,
    ReleaseExchange = 9,
    Uninstalling = 23,
};

// How long each synchronous question may take: the client answers a status at once, a login only after its dialog.
inline constexpr unsigned kStatusAnswerMs = 5000;
inline constexpr unsigned kLoginAnswerMs = 60000;
inline constexpr unsigned kUpdateAnswerMs = 30000;
// From the start of a request's write to the client having read it.
inline constexpr unsigned kSendTimeoutMs = 3000;

// Waits of the library's own threads.
inline constexpr unsigned kRunningTimeoutMs = 15000;
inline constexpr unsigned kLoggedInTimeoutMs = 60000;
inline constexpr unsigned kListenerStopTimeoutMs = 5000;

} // namespace ktgc
