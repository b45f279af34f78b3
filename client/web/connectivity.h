// The connectivity monitor: it pings the service's web host 10 s after the start and then every 20 s, and tells the
// main window when the host becomes reachable or unreachable. Only definite answers change the verdict; a time-out
// never does. Each probe runs on a task of its own that ends with it, so that nothing of the probe stays in memory
// while the client idles.
#pragma once

#include "client/base/threads/event.h"

#include <atomic>
#include <cstdint>

class ktConnectivityMonitor {
public:
    // UI thread. Arms the probe timer.
    void start();
    // UI thread, from the second tick: starts a probe when one is due and none runs.
    void onTick();
    // UI thread, at shut-down: no probe starts any more; one that runs ends with its echo.
    void stop();
    bool reachable() const { return m_reachable.load(); }

    // The probe task: one probe, and the main window hears of a changed verdict.
    static std::uint32_t probeTask(void* monitor);

private:
    ktWaitableTimer m_timer;
    std::atomic<bool> m_reachable{true};
    bool m_stopped = false;
};

// The verdict after one probe's outcome; exposed for tests.
enum class ktProbeOutcome {
    lookupFailed, // with the Winsock error in `code`
    badAddress,
    noIcmpHandle,
    echoReply,   // with the first reply's status in `code`
    echoNoReply, // with the thread's last error in `code`
};
bool nextVerdict(bool current, ktProbeOutcome outcome, std::uint32_t code);
