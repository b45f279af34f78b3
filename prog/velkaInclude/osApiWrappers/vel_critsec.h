// Windows critical sections kept in place, with a null check on every use. A record of zeroes is one that has
// not been created.
#pragma once

struct CritSecRecord {
    alignas(void*) unsigned char opaque[24];
};

void create_critical_section(CritSecRecord& section);
// Deletes the section and zeroes the record.
void destroy_critical_section(CritSecRecord& section);
// A null section is a fatal stop.
void enter_critical_section(CritSecRecord* section);
void leave_critical_section(CritSecRecord* section);
bool try_enter_critical_section(CritSecRecord* section);

// Holds a section for its scope; a null section means no locking.
class ScopedCritSecLock {
public:
    explicit ScopedCritSecLock(CritSecRecord* section) : m_section(section)
    {
        if (m_section)
            enter_critical_section(m_section);
    }
    ~ScopedCritSecLock()
    {
        if (m_section)
            leave_critical_section(m_section);
    }
    ScopedCritSecLock(const ScopedCritSecLock&) = delete;
    ScopedCritSecLock& operator=(const ScopedCritSecLock&) = delete;

private:
    CritSecRecord* m_section;
};
