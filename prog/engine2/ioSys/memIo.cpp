/*
 * Serves reads from a block of memory that it either owns, taken from mem_stream, or borrows from
 * the caller. The destructor, clear and resize release the block only when it is owned. The
 * position runs from 0 to the size; reads and moves are checked against that range first, and one
 * that throws leaves the position as it was.
 */
#include "prog/velkaInclude/ioSys/vel_memIo.h"

#include <algorithm>

MemGeneralLoadCB::MemGeneralLoadCB(const void* data, int size)
{
    if (size > 0) {
        resize(size);
        std::memcpy(m_data, data, size_t(size));
    }
}

// Nothing is copied: the caller's buffer must stay valid until this object is destroyed, cleared
// or resized.
MemGeneralLoadCB::MemGeneralLoadCB(Borrow, const void* data, int size)
    : m_data(size > 0 ? static_cast<unsigned char*>(const_cast<void*>(data)) : nullptr), m_size(size > 0 ? size : 0),
      m_owned(false)
{}

MemGeneralLoadCB::~MemGeneralLoadCB()
{
    if (m_owned && m_data)
        mem_stream->free(m_data);
}

void MemGeneralLoadCB::clear()
{
    // The data pointer and the size are set together or not at all.
    VEL_ASSERT_AS((m_data && m_size) || (!m_data && !m_size), "(dataptr&&datasize)||(!dataptr&&!datasize)");
    if (m_owned && m_data)
        mem_stream->free(m_data);
    m_data = nullptr;
    m_size = 0;
    m_position = 0;
    m_owned = true;
}

void MemGeneralLoadCB::resize(int n)
{
    VEL_ASSERT_AS((m_data && m_size) || (!m_data && !m_size), "(dataptr&&datasize)||(!dataptr&&!datasize)");
    if (n <= 0) {
        clear();
        return;
    }
    // A borrowed block becomes an owned copy here. The old block is released only after its bytes
    // are copied, and bytes beyond the old size are not set.
    auto* block = static_cast<unsigned char*>(mem_stream->alloc(size_t(n)));
    if (m_data)
        std::memcpy(block, m_data, size_t(std::min(m_size, n)));
    if (m_owned && m_data)
        mem_stream->free(m_data);
    m_data = block;
    m_size = n;
    m_owned = true;
    m_position = std::min(m_position, n);
}

void MemGeneralLoadCB::read(void* buffer, int size)
{
    if (size <= 0 || !buffer)
        return;
    // Compared by subtraction, since position plus size could overflow.
    if (size > m_size - m_position)
        throw LoadException("read error", m_position);
    std::memcpy(buffer, m_data + m_position, size_t(size));
    m_position += size;
}

// Gives what is left instead of throwing: at position 7 of 10, a request for 5 returns 3, and the
// next returns 0.
int MemGeneralLoadCB::readUpTo(void* buffer, int size)
{
    if (size <= 0 || !buffer)
        return 0;
    size = std::min(size, m_size - m_position);
    if (size <= 0)
        return 0;
    std::memcpy(buffer, m_data + m_position, size_t(size));
    m_position += size;
    return size;
}

int MemGeneralLoadCB::position()
{
    if (m_position < 0 || m_position > m_size)
        throw LoadException("invalid curptr", 0);
    return m_position;
}

void MemGeneralLoadCB::moveTo(int offset)
{
    if (offset < 0 || offset > m_size)
        throw LoadException("seek ofs out of range", m_position);
    m_position = offset;
}

int MemGeneralLoadCB::moveBy(int offset)
{
    // Widened so that a large offset cannot wrap round into the valid range.
    const long long target = (long long)m_position + offset;
    if (target < 0 || target > m_size)
        throw LoadException("seek ofs out of range", m_position);
    m_position = int(target);
    return m_position;
}
