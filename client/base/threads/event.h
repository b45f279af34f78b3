// Thin owners of an event and of a periodic waitable timer. Owners zero them on construction and close them in their
// own destructors; neither closes itself.
#pragma once

#include <windows.h>

#include <cstdint>

struct ktEvent {
    // Initially not signalled; a null or empty name makes an unnamed event. The thread's last error stays as the
    // system set it, so a caller can see ERROR_ALREADY_EXISTS for a named event that existed.
    void createEvent(bool manualReset, const wchar_t* name);
    void closeEvent();
    void setEvent() const { SetEvent(handle); }
    // True only when the event was signalled; false on time-out, failure or a missing event.
    bool waitEvent(std::uint32_t timeoutMs) const;

    HANDLE handle = nullptr;
};

// Polled by its owner's thread; auto-reset, so a late poll sees one signal, never a backlog.
struct ktWaitableTimer {
    // Creates the timer on first use; the first signal comes `dueMs` from now, then every `periodMs`.
    bool startTimer(std::uint32_t dueMs, std::int32_t periodMs);
    bool startPeriodicTimer(std::int32_t ms) { return startTimer(static_cast<std::uint32_t>(ms), ms); }
    // Starts the count-down again from now with the stored period; false before the first start.
    bool rearmTimer();
    // A zero-time wait: a true answer consumes the signal.
    bool isTimerSignalled() const;
    void closeTimer();

    HANDLE handle = nullptr;
    std::int32_t periodMs = 0;
};
