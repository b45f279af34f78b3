// The library's process-wide state: the two facts it keeps about the client, the stop event that ends every wait of
// its threads, the stored program path, and the gate through which every callback passes. Any thread.
#pragma once

#include <windows.h>

#include "ktgameclient/src/ktgameclient.h"
#include "platform/win/handles.h"

#include <atomic>
#include <mutex>
#include <string>

namespace ktgc {

struct State {
    State();

    // Manual reset. Set by ktgcShutdown, reset by ktgcInit.
    UniqueHandle stopEvent;
    // Manual reset: the client is known to run, and a user is known to be logged in.
    UniqueHandle runningEvent;
    UniqueHandle loggedInEvent;

    // Guards clientPath; re-entrant, because ktgcInit holds it while it asks for the status.
    std::recursive_mutex clientPathLock;
    std::wstring clientPath;
    // Written at start-up and by its own defaulting, on the game's one start-up thread.
    std::wstring baseDir;

    std::atomic<bool> initialised{false};
    UniqueHandle listenerThread;
};

// Built on first use and never destroyed: detached threads may still use it while the process exits.
State& state();

inline void signal(HANDLE event)
{
    SetEvent(event);
}
inline void unsignal(HANDLE event)
{
    ResetEvent(event);
}
inline bool isSignalled(HANDLE event)
{
    return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

// True when `event` is signalled within the time; false on time-out and as soon as the library is stopped.
bool waitUnlessStopped(HANDLE event, DWORD timeoutMs);
bool stopRequested();

// Callbacks. `openCallbacks` stores the game's callback; `closeCallbacks` forgets it and returns only when no other
// thread is inside it any more (it gives them a few seconds), so nothing calls the game afterwards.
void openCallbacks(ktgcEventCallback callback);
void closeCallbacks();
void deliver(int32_t kind, uint32_t request, int32_t code, const void* payload);

} // namespace ktgc
