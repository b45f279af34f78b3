// The library's entry points: start-up and shut-down, the status, and the decision whether the client must be
// started or asked for a login before a request.
#include <windows.h>

#include "ktgameclient/src/discovery.h"
#include "ktgameclient/src/listener.h"
#include "ktgameclient/src/names.h"
#include "ktgameclient/src/requests.h"
#include "ktgameclient/src/state.h"
#include "ktgameclient/src/sync.h"
#include "platform/win/handles.h"

using namespace ktgc;

namespace {

// Brings the two facts into line with what `status` observed.
void adoptStatus(int32_t status)
{
    State& s = state();
    switch (status) {
    case KTGC_STATUS_LOGGED_IN:
        signal(s.loggedInEvent.get());
        signal(s.runningEvent.get());
        break;
    case KTGC_STATUS_RUNNING:
        // Nobody is logged in, also when the client ended without saying so.
        unsignal(s.loggedInEvent.get());
        signal(s.runningEvent.get());
        break;
    default:
        unsignal(s.loggedInEvent.get());
        unsignal(s.runningEvent.get());
        break;
    }
}

// Whether a request that needs `need` (running or logged in) may be sent; starts the client, with a login when
// needed, on a detached thread.
bool ktgcEnsureClient(int32_t need)
{
    const int32_t status = ktgcGetStatus();
    adoptStatus(status);
    if (status >= need)
        return true;
    if (status == KTGC_STATUS_NONE)
        return false;
    State& s = state();
    const std::lock_guard lock(s.clientPathLock);
    if (!s.clientPath.empty())
        startClientThread(need == KTGC_STATUS_LOGGED_IN);
    return true;
}

int32_t sendRequest(int32_t need, TextWidth width, WaitFor waitFor, RequestKind kind, ktgcRequestHandle* out)
{
    if (out)
        *out = 0;
    if (!ktgcEnsureClient(need))
        return KTGC_UNAVAILABLE;
    const RequestId id = pendingRequests().add(width);
    if (!startRequestThread({waitFor, kind, id})) {
        pendingRequests().complete(id);
        return KTGC_FAILED;
    }
    if (out)
        *out = id;
    return KTGC_OK;
}

} // namespace

extern "C" int32_t ktgcGetStatus(void)
{
    State& s = state();
    if (const UniqueHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, kClientMutex)); mutex && readyClientWindow()) {
        signal(s.runningEvent.get());
        if (ktgcIsLoggedIn()) {
            signal(s.loggedInEvent.get());
            return KTGC_STATUS_LOGGED_IN;
        }
        return KTGC_STATUS_RUNNING;
    }
    const std::lock_guard lock(s.clientPathLock);
    return s.clientPath.empty() ? KTGC_STATUS_NONE : KTGC_STATUS_INSTALLED;
}

extern "C" int32_t ktgcInit(ktgcEventCallback callback)
{
    State& s = state();
    if (s.initialised.load())
        return KTGC_FAILED;
    if (!callback)
        return KTGC_NULL_ARGUMENT;
    openCallbacks(callback);

    const std::lock_guard lock(s.clientPathLock);
    s.clientPath = ktgcResolveClientExe(nullptr);
    // A library shut down before starts again.
    unsignal(s.stopEvent.get());
    // The client drops a reply while the game has no outcome event: a request sent right after this returns
    // must find the listener in place.
    const UniqueHandle ready(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (ready)
        s.listenerThread.reset(CreateThread(nullptr, 0, ktgcListenerThread, ready.get(), 0, nullptr));
    if (s.listenerThread) {
        const HANDLE started[] = {ready.get(), s.listenerThread.get()};
        WaitForMultipleObjects(2, started, FALSE, kListenerStopTimeoutMs);
    }
    s.initialised.store(bool(s.listenerThread));
    const int32_t status = ktgcGetStatus();
    if (status > KTGC_STATUS_INSTALLED)
        signal(s.runningEvent.get());
    if (status == KTGC_STATUS_LOGGED_IN)
        signal(s.loggedInEvent.get());
    return s.initialised.load() ? KTGC_OK : KTGC_FAILED;
}

extern "C" void ktgcShutdown(void)
{
    State& s = state();
    signal(s.stopEvent.get());
    if (s.listenerThread && GetCurrentThreadId() != GetThreadId(s.listenerThread.get())) {
        if (WaitForSingleObject(s.listenerThread.get(), kListenerStopTimeoutMs) != WAIT_OBJECT_0)
            TerminateThread(s.listenerThread.get(), 1);
    }
    s.listenerThread.reset();
    s.initialised.store(false);
    closeCallbacks();
}

extern "C" int32_t ktgcLogin(void)
{
    switch (ktgcGetStatus()) {
    case KTGC_STATUS_NONE:
        return KTGC_UNAVAILABLE;
    case KTGC_STATUS_LOGGED_IN:
        return KTGC_ALREADY_LOGGED_IN;
    default:
        return ktgcEnsureClient(KTGC_STATUS_LOGGED_IN) ? KTGC_OK : KTGC_UNAVAILABLE;
    }
}

extern "C" int32_t ktgcForceLogin(ktgcRequestHandle* request)
{
    return sendRequest(KTGC_STATUS_RUNNING, TextWidth::Utf16, WaitFor::Running, RequestKind::ForceLogin, request);
}

extern "C" int32_t ktgcRequestLoggedNick(ktgcRequestHandle* request)
{
    return sendRequest(KTGC_STATUS_LOGGED_IN, TextWidth::Utf8, WaitFor::LoggedIn, RequestKind::LoggedNick, request);
}

extern "C" int32_t ktgcWaitRequest(ktgcRequestHandle request, int32_t timeoutMs)
{
    if (request == 0 || request > UINT32_MAX)
        return KTGC_WAIT_UNKNOWN;
    const DWORD timeout = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    return pendingRequests().wait(static_cast<RequestId>(request), timeout);
}
