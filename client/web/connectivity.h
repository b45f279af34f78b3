// The connectivity monitor: a worker task that pings the service's web host every 20 s and tells the main window
// when the host becomes reachable or unreachable. Only definite answers change the verdict; a time-out never does.
#pragma once

#include <cstdint>

// The task procedure; its argument is the application's manual-reset stop event, which ends it.
std::uint32_t connectivityMonitorThread(void* stopEvent);

// The verdict after one probe's outcome; exposed for tests.
enum class ktProbeOutcome {
    lookupFailed, // with the Winsock error in `code`
    badAddress,
    noIcmpHandle,
    echoReply,   // with the first reply's status in `code`
    echoNoReply, // with the thread's last error in `code`
};
bool nextVerdict(bool current, ktProbeOutcome outcome, std::uint32_t code);
