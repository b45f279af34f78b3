// The client's strings, byte buffers, lists and sets: the standard containers over an allocator that carries its own
// pair of functions, so every object allocates and frees through the pair it was built with. Any thread may use them,
// one thread per object at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <new>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

// The allocator state held inside every string and container.
struct ktFnAllocator {
    void* (*allocate)(std::uint32_t count); // a block with room for `count` elements of the owner's element type
    void (*release)(void* block);           // frees a block that one of the allocate functions returned
};

// Blocks come from the process heap; an exhausted heap throws std::bad_alloc.
void* allocateBytes(std::uint32_t count);
void* allocateWideChars(std::uint32_t count);
void* allocateStringSlots(std::uint32_t count);
void releaseBlock(void* block);

// Nodes and other records: one allocate function per record size.
void* allocateHeapBlock(std::size_t bytes);

// Throws std::bad_array_new_length; out of line, as the standard library keeps its own throws, so that the inline
// allocators stay small.
[[noreturn]] void throwBadArrayLength();

template <std::size_t Size>
void* allocateRecords(std::uint32_t count)
{
    if (count > SIZE_MAX / Size)
        throwBadArrayLength();
    return allocateHeapBlock(Size * count);
}

template <typename T>
class ktAllocator;

namespace kt_detail {

template <typename T>
constexpr bool isStringObject = false;

template <typename T>
constexpr auto allocateFunctionFor()
{
    if constexpr (std::is_pointer_v<T>)
        return &allocateRecords<sizeof(void*)>;
    else if constexpr (sizeof(T) == 1 && std::is_trivial_v<T>)
        return &allocateBytes;
    else if constexpr (std::is_same_v<T, wchar_t> || std::is_same_v<T, char16_t>)
        return &allocateWideChars;
    else if constexpr (isStringObject<T>)
        return &allocateStringSlots;
    else
        return &allocateRecords<sizeof(T)>;
}

} // namespace kt_detail

// A standard allocator over a `ktFnAllocator`. Rebinding (a list's nodes, a set's tree nodes) takes the allocate
// function of the new element type and keeps the release function.
template <typename T>
class ktAllocator {
public:
    using value_type = T;

    constexpr ktAllocator() noexcept : fns{kt_detail::allocateFunctionFor<T>(), &releaseBlock} {}
    template <typename U>
    constexpr ktAllocator(const ktAllocator<U>& other) noexcept
        : fns{kt_detail::allocateFunctionFor<T>(), other.fns.release}
    {}

    T* allocate(std::size_t count)
    {
        if (count > UINT32_MAX)
            throwBadArrayLength();
        return static_cast<T*>(fns.allocate(static_cast<std::uint32_t>(count)));
    }
    void deallocate(T* block, std::size_t) noexcept { fns.release(block); }

    template <typename U>
    bool operator==(const ktAllocator<U>& other) const noexcept
    {
        return fns.release == other.fns.release;
    }

    ktFnAllocator fns;
};

using ktString = std::basic_string<char, std::char_traits<char>, ktAllocator<char>>;
using ktWString = std::basic_string<wchar_t, std::char_traits<wchar_t>, ktAllocator<wchar_t>>;

namespace kt_detail {
template <>
inline constexpr bool isStringObject<ktString> = true;
template <>
inline constexpr bool isStringObject<ktWString> = true;
} // namespace kt_detail

static_assert(sizeof(ktString) == sizeof(ktWString), "one slot size serves both string kinds");

// Any bytes, zeros included: request and reply bodies, file and resource contents, pipe messages.
using ktByteBuffer = std::vector<std::uint8_t, ktAllocator<std::uint8_t>>;
// UTF-16 units that conversions and system calls write; not zero-terminated unless asked.
using ktWideBuffer = std::vector<wchar_t, ktAllocator<wchar_t>>;

template <typename T>
using ktVector = std::vector<T, ktAllocator<T>>;

// Texts in insertion order.
using ktWStringList = std::list<ktWString, ktAllocator<ktWString>>;
using ktStringList = std::list<ktString, ktAllocator<ktString>>;
// Distinct texts in ordinal order of their UTF-16 units, a prefix first.
using ktWStringSet = std::set<ktWString, std::less<>, ktAllocator<ktWString>>;

template <typename Key, typename Value>
using ktMap = std::map<Key, Value, std::less<>, ktAllocator<std::pair<const Key, Value>>>;

// Zero-terminated views. They may append one zero element to the buffer, so a caller that reads the size afterwards
// sees it. Null for a buffer without contents; the pointer lives until the buffer changes.
char* terminatedBytes(ktByteBuffer& buffer);
char* terminatedBytesCopy(ktByteBuffer& buffer);
wchar_t* terminatedWideUnits(ktWideBuffer& buffer);
