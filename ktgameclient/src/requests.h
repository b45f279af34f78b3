// Asynchronous requests: the pending-request list, the thread that each request gets, and the write into the
// client's income pipe. Any thread.
#pragma once

#include <windows.h>

#include "ktgameclient/src/names.h"
#include "ktgameclient/src/reader.h"
#include "platform/win/handles.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace ktgc {

using RequestId = uint32_t;

// What a request waits for before it is sent.
enum class WaitFor { Nothing, Running, LoggedIn };

class ktGcPendingRequests {
public:
    // A new id: a non-zero counter value that no pending request holds.
    RequestId add(TextWidth width);
    std::optional<TextWidth> widthOf(RequestId id);
    // Removes the entry and wakes everyone waiting for it; false when it was not pending.
    bool complete(RequestId id);
    // ktgcWaitRequest: 0 completed, 1 time-out (or the library stopped), -1 not pending.
    int32_t wait(RequestId id, DWORD timeoutMs);

private:
    // Shared by the entry and its waiters, so it outlives whichever lets go last.
    struct Completion {
        Completion();
        UniqueHandle event;
    };
    struct Entry {
        TextWidth width;
        std::shared_ptr<Completion> completion;
    };

    std::mutex m_lock;
    std::map<RequestId, Entry> m_entries;
    RequestId m_last = 0;
};

ktGcPendingRequests& pendingRequests();

struct ktGcRequest {
    WaitFor waitFor = WaitFor::Nothing;
    RequestKind kind{};
    RequestId id = 0;
};

// The request's bytes: kind, the word 1, the id.
std::vector<uint8_t> requestBytes(RequestKind kind, RequestId id);

// Starts the request's own thread, which waits, sends, and reports a failure through the callback. False when the
// thread could not be started; the caller then still owns the pending entry.
bool startRequestThread(const ktGcRequest& request);

// Writes one request to the client; true when every byte was written.
bool ktgcSendRequest(const std::vector<uint8_t>& bytes);

// Tells the game that a request did not reach the client, and completes it.
void reportFailure(RequestKind kind, RequestId id, int32_t code);

} // namespace ktgc
