/*
 * Reserves whole pages plus one more that is made inaccessible, and copies an input so that it
 * ends right where that last page starts.
 */
#include <windows.h>

#include "tests/fuzz/guard.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::size_t pageSize()
{
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwPageSize;
}

} // namespace

GuardedBuffer::GuardedBuffer(std::size_t capacity)
{
    const std::size_t page = pageSize();
    // Rounds up to whole pages because protection works by page: with pages of 4096 bytes, 5000
    // becomes 8192.
    m_capacity = (capacity + page - 1) / page * page;
    m_reserved = m_capacity + page;
    m_base = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, m_reserved, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    DWORD old = 0;
    if (!m_base || !VirtualProtect(m_base + m_capacity, page, PAGE_NOACCESS, &old)) {
        std::fprintf(stderr, "cannot make the guarded buffer\n");
        std::exit(2);
    }
}

GuardedBuffer::~GuardedBuffer()
{
    VirtualFree(m_base, 0, MEM_RELEASE);
}

std::span<const std::uint8_t> GuardedBuffer::place(std::span<const std::uint8_t> bytes)
{
    std::uint8_t* start = m_base + m_capacity - bytes.size();
    // An empty span may hold a null pointer, which memmove must not get even for a size of 0.
    if (!bytes.empty())
        std::memmove(start, bytes.data(), bytes.size());
    return {start, bytes.size()};
}
