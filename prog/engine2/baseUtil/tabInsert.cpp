#include "prog/velkaInclude/generic/vel_tab.h"

#include <algorithm>

int tab_grown_capacity(int count, int needed, int step)
{
    if (step < 1)
        step = 1;
    // Up to one step an array doubles from four elements, so that a block with two parameters does not keep room
    // for twenty; beyond it, it grows by half again its size, in whole steps.
    if (needed <= step)
        return std::min(step, std::max(needed, std::max(4, count * 2)));
    const int wanted = std::max(needed, count + count / 2);
    return (wanted + step - 1) / step * step;
}

int tab_insert_items(void*& data, int& count, MemAllocator* allocator, int& capacity, int elemSize, int at,
                     const void* items, int n, int step)
{
    if (n <= 0)
        return at;
    at = std::clamp(at, 0, count);
    char* block = static_cast<char*>(data);
    const size_t head = size_t(at) * elemSize;
    const size_t tail = size_t(count - at) * elemSize;
    const size_t inserted = size_t(n) * elemSize;

    // Items taken from the array itself are copied aside, since the array moves under them.
    char* aside = nullptr;
    const char* source = static_cast<const char*>(items);
    if (source && block && source < block + size_t(count) * elemSize && source + inserted > block) {
        aside = static_cast<char*>(mem_temp->alloc(inserted));
        std::memcpy(aside, source, inserted);
        source = aside;
    }

    if (capacity < count + n) {
        const int wanted = tab_grown_capacity(count, count + n, step);
        char* grown = static_cast<char*>(allocator->alloc(size_t(wanted) * elemSize));
        if (head)
            std::memcpy(grown, block, head);
        if (source)
            std::memcpy(grown + head, source, inserted);
        if (tail)
            std::memcpy(grown + head + inserted, block + head, tail);
        if (block)
            allocator->free(block);
        data = grown;
        capacity = int(allocator->getSize(grown) / size_t(elemSize));
    } else {
        if (tail)
            std::memmove(block + head + inserted, block + head, tail);
        if (source)
            std::memcpy(block + head, source, inserted);
    }
    count += n;
    if (aside)
        mem_temp->free(aside);
    return at;
}
