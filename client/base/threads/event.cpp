/*
 * Wraps the system calls for events and waitable timers so that waiting on, rearming or closing a
 * missing handle is harmless and waits answer a plain bool.
 */
#include "client/base/threads/event.h"

void ktEvent::createEvent(bool manualReset, const wchar_t* name)
{
    handle = CreateEventW(nullptr, manualReset, FALSE, name && *name ? name : nullptr);
}

void ktEvent::closeEvent()
{
    if (handle)
        CloseHandle(handle);
    handle = nullptr;
}

bool ktEvent::waitEvent(std::uint32_t timeoutMs) const
{
    return handle && WaitForSingleObject(handle, timeoutMs) == WAIT_OBJECT_0;
}

namespace {

// A negative due time is relative to now, in units of 100 nanoseconds: 250 ms become -2500000. The
// multiplication is done in 64 bits, so no `dueMs` overflows it. A period of 0 makes the timer
// fire once.
bool arm(HANDLE timer, std::uint32_t dueMs, std::int32_t periodMs)
{
    LARGE_INTEGER due;
    due.QuadPart = -10000LL * static_cast<LONGLONG>(dueMs);
    return SetWaitableTimer(timer, &due, periodMs, nullptr, nullptr, FALSE) != FALSE;
}

} // namespace

bool ktWaitableTimer::startTimer(std::uint32_t dueMs, std::int32_t period)
{
    periodMs = period;
    if (!handle)
        handle = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    if (!handle)
        return false;
    return arm(handle, dueMs, period);
}

bool ktWaitableTimer::rearmTimer()
{
    return handle && arm(handle, static_cast<std::uint32_t>(periodMs), periodMs);
}

bool ktWaitableTimer::isTimerSignalled() const
{
    return handle && WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
}

void ktWaitableTimer::closeTimer()
{
    // Clearing the handle lets a later startTimer create a new timer.
    if (handle)
        CloseHandle(handle);
    handle = nullptr;
}
