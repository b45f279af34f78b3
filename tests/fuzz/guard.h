// A buffer whose end touches a page without access: an input copied in ends at the last readable byte, so a reader
// that reads one byte past the end faults at once instead of reading a neighbour's memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

class GuardedBuffer {
public:
    explicit GuardedBuffer(std::size_t capacity);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    // The copy, valid until the next place(); `bytes` must not exceed the capacity.
    std::span<const std::uint8_t> place(std::span<const std::uint8_t> bytes);
    std::size_t capacity() const { return m_capacity; }

private:
    std::uint8_t* m_base = nullptr;
    std::size_t m_capacity = 0; // readable bytes before the guard page
    std::size_t m_reserved = 0;
};
