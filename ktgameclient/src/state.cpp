#include "ktgameclient/src/state.h"

namespace ktgc {

namespace {

std::atomic<ktgcEventCallback> g_callback{nullptr};
std::atomic<bool> g_callbacksClosed{true};
// Threads inside `deliver`, counted before they look at the gate.
std::atomic<int> g_callbacksRunning{0};
thread_local int t_callbackDepth = 0;

constexpr DWORD kCallbackDrainMs = 5000;

} // namespace

State::State()
    : stopEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)), runningEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      loggedInEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{}

State& state()
{
    static State* const instance = new State();
    return *instance;
}

bool waitUnlessStopped(HANDLE event, DWORD timeoutMs)
{
    const HANDLE handles[] = {event, state().stopEvent.get()};
    return WaitForMultipleObjects(2, handles, FALSE, timeoutMs) == WAIT_OBJECT_0;
}

bool stopRequested()
{
    return isSignalled(state().stopEvent.get());
}

void openCallbacks(ktgcEventCallback callback)
{
    g_callback.store(callback);
    g_callbacksClosed.store(false);
}

void closeCallbacks()
{
    g_callbacksClosed.store(true);
    // A callback that shuts the library down is one of the running ones; it cannot wait for itself.
    const int own = t_callbackDepth;
    const ULONGLONG deadline = GetTickCount64() + kCallbackDrainMs;
    while (g_callbacksRunning.load() > own && GetTickCount64() < deadline)
        Sleep(1);
    g_callback.store(nullptr);
}

void deliver(int32_t kind, uint32_t request, int32_t code, const void* payload)
{
    // Counting in before looking at the gate means closeCallbacks either sees this thread or this thread sees the
    // gate closed.
    g_callbacksRunning.fetch_add(1);
    const ktgcEventCallback callback = g_callbacksClosed.load() ? nullptr : g_callback.load();
    if (callback) {
        ++t_callbackDepth;
        callback(kind, request, code, payload);
        --t_callbackDepth;
    }
    g_callbacksRunning.fetch_sub(1);
}

} // namespace ktgc
