/*
 * Keeps, beside each critical section, its entry depth and a per-thread chain of held locks, which
 * lets a thread give back everything it holds.
 */
#include "client/base/threads/lock.h"

namespace {

thread_local ktLock* t_heldLocks = nullptr;

} // namespace

void ktLock::initLock()
{
    held = false;
    m_depth = 0;
    m_nextHeld = nullptr;
    InitializeCriticalSection(&section);
}

void ktLock::enterLock()
{
    EnterCriticalSection(&section);
    // Only the outermost enter links the lock; a second link would make the chain point to itself.
    if (m_depth++ == 0) {
        m_nextHeld = t_heldLocks;
        t_heldLocks = this;
    }
    held = true;
}

void ktLock::leaveLock()
{
    held = false;
    if (m_depth > 0 && --m_depth == 0) {
        // Locks may be left in any order, so the lock can sit anywhere in the chain.
        for (ktLock** link = &t_heldLocks; *link; link = &(*link)->m_nextHeld) {
            if (*link == this) {
                *link = m_nextHeld;
                break;
            }
        }
        m_nextHeld = nullptr;
    }
    LeaveCriticalSection(&section);
}

void ktLock::deleteLock()
{
    DeleteCriticalSection(&section);
}

void releaseLocksOfThisThread()
{
    while (ktLock* lock = t_heldLocks) {
        t_heldLocks = lock->m_nextHeld;
        lock->m_nextHeld = nullptr;
        // The fields are reset before the last leave, after which another thread may own them.
        const std::uint32_t depth = lock->m_depth;
        lock->m_depth = 0;
        lock->held = false;
        for (std::uint32_t i = 0; i < depth; ++i)
            LeaveCriticalSection(&lock->section);
    }
}
