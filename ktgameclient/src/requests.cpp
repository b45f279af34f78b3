#include "ktgameclient/src/requests.h"

#include "ktgameclient/src/state.h"
#include "ktgameclient/src/sync.h"
#include "platform/win/handles.h"
#include "platform/win/pipe_instance.h"

#include <cstring>

namespace ktgc {

namespace {

// Each wait for a free instance of the client's pipe; a writer that finds it busy tries again, signalling anew each
// time, until kSendTimeoutMs has passed.
constexpr DWORD kPipeWaitMs = 500;

// The process of the client's ready window: the only one whose income pipe gets a request.
DWORD clientProcess()
{
    DWORD process = 0;
    if (const HWND window = readyClientWindow())
        GetWindowThreadProcessId(window, &process);
    return process;
}

// One write of the whole request and a flush, which returns once the client has read it; both are broken off at
// the deadline.
bool writeWithin(HANDLE pipe, const std::vector<uint8_t>& bytes, ULONGLONG deadline)
{
    HANDLE thread = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return false;
    const UniqueHandle self(thread);
    return writeMessageWithin(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), deadline, self.get());
}

DWORD WINAPI requestThread(void* argument)
{
    const std::unique_ptr<ktGcRequest> request(static_cast<ktGcRequest*>(argument));
    State& s = state();
    if (request->waitFor != WaitFor::Nothing) {
        const bool running = request->waitFor == WaitFor::Running;
        const HANDLE event = running ? s.runningEvent.get() : s.loggedInEvent.get();
        if (!waitUnlessStopped(event, running ? kRunningTimeoutMs : kLoggedInTimeoutMs)) {
            if (stopRequested())
                pendingRequests().complete(request->id);
            else
                reportFailure(request->kind, request->id, KTGC_CODE_NOT_READY);
            return 0;
        }
    }
    if (!ktgcSendRequest(requestBytes(request->kind, request->id)))
        reportFailure(request->kind, request->id, KTGC_CODE_NOT_SENT);
    // A sent request is completed by its reply.
    return 0;
}

} // namespace

ktGcPendingRequests::Completion::Completion() : event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

RequestId ktGcPendingRequests::add(TextWidth width)
{
    const std::lock_guard lock(m_lock);
    do {
        ++m_last;
    } while (m_last == 0 || m_entries.count(m_last) != 0);
    m_entries.emplace(m_last, Entry{width, nullptr});
    return m_last;
}

std::optional<TextWidth> ktGcPendingRequests::widthOf(RequestId id)
{
    const std::lock_guard lock(m_lock);
    const auto found = m_entries.find(id);
    if (found == m_entries.end())
        return std::nullopt;
    return found->second.width;
}

bool ktGcPendingRequests::complete(RequestId id)
{
    std::shared_ptr<Completion> completion;
    {
        const std::lock_guard lock(m_lock);
        const auto found = m_entries.find(id);
        if (found == m_entries.end())
            return false;
        completion = std::move(found->second.completion);
        m_entries.erase(found);
    }
    if (completion && completion->event)
        SetEvent(completion->event.get());
    return true;
}

int32_t ktGcPendingRequests::wait(RequestId id, DWORD timeoutMs)
{
    std::shared_ptr<Completion> completion;
    {
        const std::lock_guard lock(m_lock);
        const auto found = m_entries.find(id);
        if (found == m_entries.end())
            return KTGC_WAIT_UNKNOWN;
        if (!found->second.completion)
            found->second.completion = std::make_shared<Completion>();
        completion = found->second.completion;
    }
    if (!completion->event)
        return KTGC_WAIT_UNKNOWN;
    const HANDLE handles[] = {completion->event.get(), state().stopEvent.get()};
    switch (WaitForMultipleObjects(2, handles, FALSE, timeoutMs)) {
    case WAIT_OBJECT_0:
        return KTGC_WAIT_DONE;
    case WAIT_OBJECT_0 + 1:
    case WAIT_TIMEOUT:
        return KTGC_WAIT_TIMEOUT;
    default:
        return KTGC_WAIT_UNKNOWN;
    }
}

ktGcPendingRequests& pendingRequests()
{
    static ktGcPendingRequests* const instance = new ktGcPendingRequests();
    return *instance;
}

std::vector<uint8_t> requestBytes(RequestKind kind, RequestId id)
{
    const int32_t words[] = {static_cast<int32_t>(kind), 1, static_cast<int32_t>(id)};
    std::vector<uint8_t> bytes(sizeof words);
    std::memcpy(bytes.data(), words, sizeof words);
    return bytes;
}

bool startRequestThread(const ktGcRequest& request)
{
    auto owned = std::make_unique<ktGcRequest>(request);
    const UniqueHandle thread(CreateThread(nullptr, 0, requestThread, owned.get(), 0, nullptr));
    if (!thread)
        return false;
    // The thread owns the request now.
    static_cast<void>(owned.release());
    return true;
}

bool ktgcSendRequest(const std::vector<uint8_t>& bytes)
{
    if (bytes.empty())
        return false;
    const ULONGLONG deadline = GetTickCount64() + kSendTimeoutMs;
    for (;;) {
        // The client's pipe task wakes on this event; a signal merged with another writer's is given again.
        if (const UniqueHandle ready(OpenEventW(EVENT_MODIFY_STATE, FALSE, kIncomeEvent)); ready)
            SetEvent(ready.get());
        const DWORD wait = remainingUntil(deadline);
        if (wait == 0 || stopRequested())
            return false;
        if (WaitNamedPipeW(kIncomePipe, wait < kPipeWaitMs ? wait : kPipeWaitMs)) {
            const UniqueFile pipe(CreateFileW(kIncomePipe, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            if (pipe) {
                // An instance that another program serves under the client's name gets nothing: the client's own
                // may be next.
                ULONG server = 0;
                const DWORD client = clientProcess();
                if (client != 0 && GetNamedPipeServerProcessId(pipe.get(), &server) && server == client)
                    return writeWithin(pipe.get(), bytes, deadline);
                continue;
            }
            if (GetLastError() != ERROR_PIPE_BUSY)
                return false;
        } else if (GetLastError() == ERROR_FILE_NOT_FOUND) {
            return false; // no client serves the pipe
        }
    }
}

void reportFailure(RequestKind kind, RequestId id, int32_t code)
{
    deliver(static_cast<int32_t>(kind), id, code, nullptr);
    pendingRequests().complete(id);
}

} // namespace ktgc
