#include <windows.h>

#include "prog/velkaInclude/kernel/vel_debug.h"
#include "prog/velkaInclude/osApiWrappers/vel_critsec.h"

#include <cstring>

static_assert(sizeof(CritSecRecord) >= sizeof(CRITICAL_SECTION));
static_assert(alignof(CritSecRecord) >= alignof(CRITICAL_SECTION));

namespace {

CRITICAL_SECTION* native(CritSecRecord* section)
{
    return reinterpret_cast<CRITICAL_SECTION*>(section->opaque);
}

[[noreturn]] void nullSection(int line)
{
    set_fatal_source_pos(__FILE__, line);
    fatal_stop("critical section is NULL!");
}

} // namespace

void create_critical_section(CritSecRecord& section)
{
    InitializeCriticalSection(native(&section));
}

void destroy_critical_section(CritSecRecord& section)
{
    DeleteCriticalSection(native(&section));
    std::memset(&section, 0, sizeof(section));
}

void enter_critical_section(CritSecRecord* section)
{
    if (!section)
        nullSection(__LINE__);
    EnterCriticalSection(native(section));
}

void leave_critical_section(CritSecRecord* section)
{
    if (!section)
        nullSection(__LINE__);
    LeaveCriticalSection(native(section));
}

bool try_enter_critical_section(CritSecRecord* section)
{
    if (!section)
        nullSection(__LINE__);
    return TryEnterCriticalSection(native(section)) != FALSE;
}
