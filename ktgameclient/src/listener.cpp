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
// The client's sender gives up when it finds no free instance, so several wait for it at once: replies of its
// workers and its own events may come together.
constexpr int kInstances = 8;
// A writer has this long from connecting to closing its end; after that its message is dropped.
constexpr DWORD kMessageTimeoutMs = 5000;
// Nothing the client sends comes near this; a longer message is dropped.
constexpr size_t kMaxMessageSize = 16u << 20;

enum class Outcome { Done, Failed, TimedOut, Stopped };

// One instance of the pipe, with a connection always pending while it idles.
struct Instance {
    UniqueFile pipe;
    UniqueHandle event; // manual reset, for the instance's overlapped operations
    OVERLAPPED overlapped{};
    bool pending = false;   // a connection is being waited for
    bool connected = false; // a client was there before the wait began
};

// Waits for an overlapped operation, or the stop event, or the time limit. On anything but completion the
// operation is cancelled before the structure goes.
Outcome finishOverlapped(HANDLE pipe, OVERLAPPED& overlapped, DWORD timeoutMs, DWORD& transferred)
{
    const HANDLE handles[] = {overlapped.hEvent, state().stopEvent.get()};
    const DWORD woke = WaitForMultipleObjects(2, handles, FALSE, timeoutMs);
    if (woke != WAIT_OBJECT_0) {
        CancelIo(pipe);
        GetOverlappedResult(pipe, &overlapped, &transferred, TRUE);
        return woke == WAIT_OBJECT_0 + 1 ? Outcome::Stopped : Outcome::TimedOut;
    }
    return GetOverlappedResult(pipe, &overlapped, &transferred, FALSE) ? Outcome::Done : Outcome::Failed;
}

// Starts waiting for a client on an idle instance. A client that is already there sets the event at once.
void armConnect(Instance& instance)
{
    instance.connected = false;
    instance.pending = false;
    instance.overlapped = {};
    instance.overlapped.hEvent = instance.event.get();
    ResetEvent(instance.event.get());
    if (ConnectNamedPipe(instance.pipe.get(), &instance.overlapped)) {
        instance.connected = true;
        SetEvent(instance.event.get());
        return;
    }
    switch (GetLastError()) {
    case ERROR_IO_PENDING:
        instance.pending = true;
        return;
    case ERROR_PIPE_CONNECTED:
    case ERROR_NO_DATA: // the client connected, wrote and closed before the wait began; its bytes are there
        instance.connected = true;
        SetEvent(instance.event.get());
        return;
    default:
        // The system refused; try again when the loop comes round.
        DisconnectNamedPipe(instance.pipe.get());
        return;
    }
}

// Everything the client writes over one connection, until it closes its end.
Outcome readMessage(Instance& instance, std::vector<uint8_t>& message)
{
    const HANDLE pipe = instance.pipe.get();
    const ULONGLONG deadline = GetTickCount64() + kMessageTimeoutMs;
    uint8_t piece[kPipeBufferSize];
    for (;;) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = instance.event.get();
        ResetEvent(overlapped.hEvent);
        DWORD read = 0;
        bool ok = ReadFile(pipe, piece, sizeof piece, &read, &overlapped);
        DWORD error = ok ? ERROR_SUCCESS : GetLastError();
        if (!ok && error == ERROR_IO_PENDING) {
            const ULONGLONG now = GetTickCount64();
            const DWORD left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
            const Outcome outcome = finishOverlapped(pipe, overlapped, left, read);
            if (outcome == Outcome::Stopped || outcome == Outcome::TimedOut)
                return outcome;
            ok = outcome == Outcome::Done;
            error = ok ? ERROR_SUCCESS : GetLastError();
        }
        message.insert(message.end(), piece, piece + read);
        if (message.size() > kMaxMessageSize)
            return Outcome::Failed;
        if (ok || error == ERROR_MORE_DATA)
            continue;
        return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? Outcome::Done : Outcome::Failed;
    }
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

// Serves a connection that has come in on the instance; false when the library is stopped meanwhile.
bool serve(Instance& instance)
{
    DWORD unused = 0;
    const bool connected =
        instance.connected || GetOverlappedResult(instance.pipe.get(), &instance.overlapped, &unused, FALSE);
    instance.pending = false;
    if (!connected) {
        DisconnectNamedPipe(instance.pipe.get());
        return true;
    }
    std::vector<uint8_t> message;
    const Outcome read = readMessage(instance, message);
    DisconnectNamedPipe(instance.pipe.get());
    if (read == Outcome::Stopped)
        return false;
    if (read == Outcome::Done)
        handleMessage(message);
    return true;
}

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
    // request pending and is woken when it is done.
    const TextWidth width = pendingRequests().widthOf(request).value_or(TextWidth::Utf16);
    const bool hasPayload = kind < KTGC_EVENT_CLIENT_STARTED || kind > KTGC_EVENT_LOGGED_OUT;
    const auto reply = ktgcCreateReply(kind, hasPayload ? &reader : nullptr, width);
    deliver(kind, request, code, reply->payload());
    pendingRequests().complete(request);
}

DWORD WINAPI ktgcListenerThread(void* ready)
{
    // The client writes only while this event exists.
    const UniqueHandle outcomeEvent(CreateEventW(nullptr, FALSE, FALSE, kOutcomeEvent));
    std::vector<Instance> instances(kInstances);
    for (Instance& instance : instances) {
        instance.pipe.reset(CreateNamedPipeW(kOutcomePipe, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                             PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                                             PIPE_UNLIMITED_INSTANCES, kPipeBufferSize, kPipeBufferSize,
                                             kPipeDefaultTimeoutMs, nullptr));
        instance.event.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!instance.pipe || !instance.event)
            return 1;
        armConnect(instance);
    }
    SetEvent(static_cast<HANDLE>(ready));

    std::vector<HANDLE> wake;
    for (const Instance& instance : instances)
        wake.push_back(instance.event.get());
    wake.push_back(state().stopEvent.get());
    const DWORD stopIndex = kInstances;

    for (;;) {
        const DWORD woke = WaitForMultipleObjects(static_cast<DWORD>(wake.size()), wake.data(), FALSE, 500);
        if (woke == WAIT_OBJECT_0 + stopIndex || stopRequested())
            break;
        if (woke == WAIT_TIMEOUT) {
            // An instance whose connection could not be started gets another try.
            for (Instance& instance : instances)
                if (!instance.pending && !instance.connected)
                    armConnect(instance);
            continue;
        }
        if (woke >= WAIT_OBJECT_0 + stopIndex)
            break;
        Instance& instance = instances[woke - WAIT_OBJECT_0];
        if (!serve(instance))
            break;
        armConnect(instance);
    }
    for (Instance& instance : instances) {
        if (instance.pending) {
            CancelIo(instance.pipe.get());
            DWORD unused = 0;
            GetOverlappedResult(instance.pipe.get(), &instance.overlapped, &unused, TRUE);
        }
        DisconnectNamedPipe(instance.pipe.get());
    }
    return 0;
}

} // namespace ktgc
