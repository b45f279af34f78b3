// Locks shared between the UI thread, worker tasks and the chat threads. A lock is re-entrant for the thread that
// holds it; each enter needs its own leave.
#pragma once

#include <windows.h>

#include <cstdint>

class ktLock {
public:
    ktLock() = default;
    ktLock(const ktLock&) = delete;
    ktLock& operator=(const ktLock&) = delete;

    void initLock();
    // Blocks without a time-out while another thread holds the lock.
    void enterLock();
    void leaveLock();
    // The owner makes sure that no thread holds or waits for the lock.
    void deleteLock();

    CRITICAL_SECTION section{};
    // True from an enter until the next leave begins: the last event, not a count.
    bool held = false;

private:
    friend void releaseLocksOfThisThread();

    // The thread's own chain of the locks it holds, so that a crash can give them back.
    std::uint32_t m_depth = 0;
    ktLock* m_nextHeld = nullptr;
};

// Leaves every ktLock that the calling thread holds, as often as it entered each. The crash guard calls it once the
// crashed code is gone from the stack, so that a crash never leaves a shared lock held.
void releaseLocksOfThisThread();

// Enters on construction, leaves at the end of the scope.
class ktLockGuard {
public:
    explicit ktLockGuard(ktLock& lock) : m_lock(lock) { m_lock.enterLock(); }
    ~ktLockGuard() { m_lock.leaveLock(); }
    ktLockGuard(const ktLockGuard&) = delete;
    ktLockGuard& operator=(const ktLockGuard&) = delete;

private:
    ktLock& m_lock;
};
