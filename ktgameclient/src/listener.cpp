#include "ktgameclient/src/listener.h"

#include "ktgameclient/src/names.h"
#include "ktgameclient/src/replies.h"
#include "ktgameclient/src/requests.h"
#include "ktgameclient/src/state.h"
#include "platform/win/handles.h"

#include <vector>

namespace ktgc {

namespace {

constexpr DWORD kPipeBufferSize = 512;
constexpr DWORD kPipeDefaultTimeoutMs = 500;
constexpr size_t kHeaderSize = 12;
// The client's senders give up when they find no free instance, so several wait for them at once; no other program
// can add one, since every instance is made at the start and no more are allowed.
constexpr DWORD kInstances = 8;
// A writer has this long from connecting to the end of its message; after that its message is dropped.
constexpr DWORD kMessageTimeoutMs = 5000;
// Nothing the client sends comes near this; a longer message is dropped.
constexpr size_t kMaxMessageSize = 16u << 20;

DWORD remainingUntil(ULONGLONG deadline)
{
    const ULONGLONG now = GetTickCount64();
    return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

void handleMessage(const std::vector<uint8_t>& message)
{
    if (message.size() < kHeaderSize)
        return;
    ktGcReader reader(message.data(), message.size());
    uint32_t request = 0;
    int32_t kind = 0;
    int32_t code = 0;
    reader.readU32(request);
    reader.readI32(kind);
    reader.readI32(code);
    ktgcDispatchReply(reader, request, code, kind);
}

// One instance of the pipe. It waits for a writer, then reads that writer's message within one deadline; each
// instance goes on by itself, so a writer that dribbles holds up only its own.
class Instance {
public:
    bool open(const std::wstring& name, bool first)
    {
        m_pipe.reset(CreateNamedPipeW(
            name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
            PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, kInstances, kPipeBufferSize, kPipeBufferSize,
            kPipeDefaultTimeoutMs, nullptr));
        m_event.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!m_pipe || !m_event)
            return false;
        awaitWriter();
        return true;
    }

    HANDLE event() const { return m_event.get(); }
    bool signalled() const { return WaitForSingleObject(m_event.get(), 0) == WAIT_OBJECT_0; }
    bool connecting() const { return m_step == Step::Connecting; }
    bool reading() const { return m_step == Step::Reading; }
    bool idle() const { return m_step == Step::Idle; }
    ULONGLONG deadline() const { return m_deadline; }

    // The event is set: the connect or the read has come to an end. A whole message is dispatched before this
    // returns.
    void advance()
    {
        DWORD got = 0;
        const bool ok = GetOverlappedResult(m_pipe.get(), &m_overlapped, &got, FALSE);
        const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
        if (m_step == Step::Connecting) {
            if (m_connectedAtOnce || ok || error == ERROR_PIPE_CONNECTED || error == ERROR_NO_DATA)
                startReading();
            else
                endConnection(false);
        } else if (m_step == Step::Reading && takePiece(got, error)) {
            readOn();
        }
    }

    void giveUp()
    {
        cancel();
        endConnection(false);
    }

    void awaitWriter()
    {
        DisconnectNamedPipe(m_pipe.get());
        rearm();
        m_step = Step::Connecting;
        // A client that connected (and may have written and closed) before the wait began counts; its bytes are there.
        const bool connected = ConnectNamedPipe(m_pipe.get(), &m_overlapped) != FALSE;
        const DWORD error = connected ? ERROR_SUCCESS : GetLastError();
        m_connectedAtOnce = connected || error == ERROR_PIPE_CONNECTED || error == ERROR_NO_DATA;
        if (!m_connectedAtOnce && error != ERROR_IO_PENDING) {
            // The system refused; tried again when the loop comes round.
            m_step = Step::Idle;
            return;
        }
        if (m_connectedAtOnce)
            SetEvent(m_event.get());
    }

    void stop()
    {
        if (m_step != Step::Idle)
            cancel();
        DisconnectNamedPipe(m_pipe.get());
        m_step = Step::Idle;
    }

private:
    enum class Step { Idle, Connecting, Reading };

    void rearm()
    {
        m_overlapped = {};
        m_overlapped.hEvent = m_event.get();
        ResetEvent(m_event.get());
    }

    void cancel()
    {
        CancelIo(m_pipe.get());
        DWORD unused = 0;
        GetOverlappedResult(m_pipe.get(), &m_overlapped, &unused, TRUE);
    }

    void startReading()
    {
        m_message.clear();
        m_deadline = GetTickCount64() + kMessageTimeoutMs;
        m_step = Step::Reading;
        readOn();
    }

    // Reads until a read waits or the message has ended.
    void readOn()
    {
        for (;;) {
            rearm();
            DWORD error = ERROR_SUCCESS;
            if (!ReadFile(m_pipe.get(), m_piece, sizeof m_piece, nullptr, &m_overlapped))
                error = GetLastError();
            if (error == ERROR_IO_PENDING)
                return;
            // Also for a read that ends at once, the count of an overlapped read is only ever its result's.
            DWORD got = 0;
            if (error == ERROR_SUCCESS || error == ERROR_MORE_DATA)
                GetOverlappedResult(m_pipe.get(), &m_overlapped, &got, FALSE);
            if (!takePiece(got, error))
                return;
        }
    }

    // False once the message has ended, dispatched or dropped.
    bool takePiece(DWORD got, DWORD error)
    {
        if (m_message.size() + got > kMaxMessageSize) {
            endConnection(false);
            return false;
        }
        m_message.insert(m_message.end(), m_piece, m_piece + got);
        if (error == ERROR_MORE_DATA)
            return true;
        if (error == ERROR_SUCCESS) {
            // The client's message is whole; the close of its end is not awaited, a read after it may never end.
            DWORD more = 0;
            if (PeekNamedPipe(m_pipe.get(), nullptr, 0, nullptr, &more, nullptr) && more > 0)
                return true;
        }
        endConnection(error == ERROR_SUCCESS || error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE);
        return false;
    }

    void endConnection(bool whole)
    {
        std::vector<uint8_t> message;
        message.swap(m_message);
        awaitWriter();
        if (whole)
            handleMessage(message);
    }

    UniqueFile m_pipe;
    UniqueHandle m_event; // manual reset, for the instance's overlapped operations
    OVERLAPPED m_overlapped{};
    Step m_step = Step::Idle;
    bool m_connectedAtOnce = false;
    std::vector<uint8_t> m_message;
    ULONGLONG m_deadline = 0;
    uint8_t m_piece[kPipeBufferSize];
};

} // namespace

void ktgcDispatchReply(ktGcReader& reader, uint32_t request, int32_t code, int32_t kind)
{
    State& s = state();
    if (code == 0) {
        switch (kind) {
        case KTGC_EVENT_CLIENT_STARTED:
            signal(s.runningEvent.get());
            break;
        case KTGC_EVENT_CLIENT_STOPPING:
            // A client that exits sends no logged-out event of its own.
            unsignal(s.runningEvent.get());
            unsignal(s.loggedInEvent.get());
            break;
        case KTGC_EVENT_LOGGED_IN:
            signal(s.loggedInEvent.get());
            break;
        case KTGC_EVENT_LOGGED_OUT:
            unsignal(s.loggedInEvent.get());
            break;
        default:
            break;
        }
    }
    // The entry stays until the callback has returned, so a waiter that comes in the meantime still sees the
    // request pending and is woken when it is done. A reply for an id that this game has not outstanding is not
    // its own, and the game never sees it.
    const std::optional<TextWidth> pending = pendingRequests().widthOf(request);
    if (request != 0 && !pending)
        return;
    const TextWidth width = pending.value_or(TextWidth::Utf16);
    const bool hasPayload = kind < KTGC_EVENT_CLIENT_STARTED || kind > KTGC_EVENT_LOGGED_OUT;
    const auto reply = ktgcCreateReply(kind, hasPayload ? &reader : nullptr, width);
    deliver(kind, request, code, reply->payload());
    pendingRequests().complete(request);
}

DWORD WINAPI ktgcListenerThread(void* ready)
{
    // The client writes only while this event exists; both names carry the process id, so that replies for
    // another game never come here.
    const DWORD self = GetCurrentProcessId();
    const UniqueHandle outcomeEvent(CreateEventW(nullptr, FALSE, FALSE, withProcessId(kOutcomeEvent, self).c_str()));
    std::vector<Instance> instances(kInstances);
    const std::wstring pipeName = withProcessId(kOutcomePipe, self);
    for (DWORD i = 0; i < kInstances; ++i) {
        if (!outcomeEvent || !instances[i].open(pipeName, i == 0))
            return 1;
    }
    SetEvent(static_cast<HANDLE>(ready));

    std::vector<HANDLE> wake;
    for (const Instance& instance : instances)
        wake.push_back(instance.event());
    wake.push_back(state().stopEvent.get());
    for (;;) {
        ULONGLONG next = GetTickCount64() + kPipeDefaultTimeoutMs;
        for (const Instance& instance : instances) {
            if (instance.reading() && instance.deadline() < next)
                next = instance.deadline();
        }
        const DWORD woke =
            WaitForMultipleObjects(static_cast<DWORD>(wake.size()), wake.data(), FALSE, remainingUntil(next));
        if (woke == WAIT_OBJECT_0 + kInstances || woke == WAIT_FAILED || stopRequested())
            break;
        // Messages that were being read are finished before new connections are looked at: the client connects
        // for its next message only once the last one is written, so this keeps its messages in order.
        for (Instance& instance : instances) {
            if (instance.reading() && instance.signalled())
                instance.advance();
            else if (instance.reading() && GetTickCount64() >= instance.deadline())
                instance.giveUp();
        }
        for (Instance& instance : instances) {
            if (instance.connecting() && instance.signalled())
                instance.advance();
            else if (instance.idle())
                instance.awaitWriter();
        }
    }
    for (Instance& instance : instances)
        instance.stop();
    return 0;
}

} // namespace ktgc
