#include "ktgameclient/src/listener.h"

#include "ktgameclient/src/names.h"
#include "ktgameclient/src/replies.h"
#include "ktgameclient/src/requests.h"
#include "ktgameclient/src/state.h"
#include "platform/win/handles.h"
#include "platform/win/pipe_instance.h"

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

// One instance of the outcome pipe; every whole message is dispatched before advance() returns.
using Instance = ktPipeInstance<std::vector<uint8_t>, kPipeBufferSize>;

void dispatchMessage(std::vector<uint8_t>&& message, ULONG)
{
    handleMessage(message);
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
    const Instance::Shape shape{pipeName.c_str(),      kInstances,      kPipeBufferSize,
                                kPipeDefaultTimeoutMs, kMaxMessageSize, kMessageTimeoutMs};
    for (DWORD i = 0; i < kInstances; ++i) {
        if (!outcomeEvent || !instances[i].open(shape, i == 0, dispatchMessage))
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
