/*
 * Drops references to counted objects and deletes one when its last reference goes; the destructor
 * reports an object that is destroyed while still referenced.
 */
#include "prog/velkaInclude/generic/vel_DObject.h"
#include "prog/velkaInclude/kernel/vel_debug.h"

#include <cstdint>

DObject::~DObject()
{
    if (m_refCount != 0) {
        set_fatal_source_pos(__FILE__, __LINE__);
        fatal_error("BUG: attempt to destroy DObject(%X) with ref_count=%d", unsigned(uintptr_t(this)), m_refCount);
    }
}

void DObject::delRef()
{
    if (m_refCount == 0) {
        set_fatal_source_pos(__FILE__, __LINE__);
        fatal_error("BUG: ref_count already 0 %s %X", getClassName(), unsigned(uintptr_t(this)));
    }
    if (--m_refCount <= 0) {
        // The destructor insists on a count of exactly zero.
        m_refCount = 0;
        delete this;
    }
}
