/*
 * Backs the container allocators with the process heap and gives buffers a zero-terminated view.
 * The typed allocators turn an element count into bytes and end in allocateHeapBlock, whose blocks
 * go back through releaseBlock.
 */
#include <windows.h>

#include "client/base/strings.h"

void* allocateHeapBlock(std::size_t bytes)
{
    void* block = HeapAlloc(GetProcessHeap(), 0, bytes ? bytes : 1);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void throwBadArrayLength()
{
    throw std::bad_array_new_length();
}

void* allocateBytes(std::uint32_t count)
{
    return allocateHeapBlock(count);
}

void* allocateWideChars(std::uint32_t count)
{
    return allocateRecords<sizeof(wchar_t)>(count);
}

void* allocateStringSlots(std::uint32_t count)
{
    return allocateRecords<sizeof(ktWString)>(count);
}

void releaseBlock(void* block)
{
    if (block)
        HeapFree(GetProcessHeap(), 0, block);
}

namespace {

template <typename Buffer>
auto* terminated(Buffer& buffer)
{
    using Unit = typename Buffer::value_type;
    // An empty buffer has no block to point into, so callers must expect null.
    if (buffer.empty())
        return static_cast<Unit*>(nullptr);
    if (buffer.back() != Unit{})
        buffer.push_back(Unit{});
    // The address is taken last because push_back may have moved the elements: "ab" grows from 2
    // to 3.
    return buffer.data();
}

} // namespace

char* terminatedBytes(ktByteBuffer& buffer)
{
    return reinterpret_cast<char*>(terminated(buffer));
}

char* terminatedBytesCopy(ktByteBuffer& buffer)
{
    return terminatedBytes(buffer);
}

wchar_t* terminatedWideUnits(ktWideBuffer& buffer)
{
    return terminated(buffer);
}
