// A container and the lock that guards it. Every `lock` is an acquisition of its own and needs its own `unlock`; a
// thread that holds the lock may take it again at once.
#pragma once

#include "client/base/threads/lock.h"

template <typename Container>
class ktLockedContainer {
public:
    ktLockedContainer() { m_lock.initLock(); }
    ~ktLockedContainer() { m_lock.deleteLock(); }
    ktLockedContainer(const ktLockedContainer&) = delete;
    ktLockedContainer& operator=(const ktLockedContainer&) = delete;

    Container& lock()
    {
        m_lock.enterLock();
        return m_container;
    }
    void unlock() { m_lock.leaveLock(); }

    // One acquisition for the length of a scope.
    class Access {
    public:
        explicit Access(ktLockedContainer& owner) : m_owner(owner), m_container(owner.lock()) {}
        ~Access() { m_owner.unlock(); }
        Access(const Access&) = delete;
        Access& operator=(const Access&) = delete;

        Container& operator*() const { return m_container; }
        Container* operator->() const { return &m_container; }

    private:
        ktLockedContainer& m_owner;
        Container& m_container;
    };
    Access access() { return Access(*this); }

    // Only for the owner's construction and destruction, while no other thread can reach the container.
    Container& unguarded() { return m_container; }

private:
    Container m_container;
    ktLock m_lock;
};
