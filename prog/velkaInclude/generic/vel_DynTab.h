// `DynTab`: the engine's growable array of objects with constructors and destructors. When the block moves, the
// elements are relocated byte by byte, so element types must tolerate that (the engine's strings, map records and
// pointers do).
#pragma once

#include "prog/velkaInclude/generic/vel_tab.h"

#include <new>

template <typename T>
class DynTab : public TabStorage<T> {
public:
    using GenSlice<T>::data;
    using GenSlice<T>::num;
    using TabStorage<T>::kDefaultStep;

    DynTab() { ctorInit(mem_temp); }
    explicit DynTab(MemAllocator* allocator) { ctorInit(allocator); }
    DynTab(const DynTab& other) : TabStorage<T>()
    {
        ctorInit(other.m_allocator);
        copyFrom(other);
    }
    DynTab& operator=(const DynTab& other)
    {
        if (this != &other) {
            clear();
            this->m_allocator = other.m_allocator;
            copyFrom(other);
        }
        return *this;
    }
    ~DynTab() { clear(); }

    void ctorInit(MemAllocator* m)
    {
        VEL_ASSERT(m);
        this->bindTo(m);
    }

    // Copy-constructs the item at the end and returns its index. The item must not lie inside the array.
    int append(const T& item, int step = kDefaultStep)
    {
        const T* p = &item;
        VEL_ASSERT_AS((p >= data + num) || (p + 1 <= data),
                      "(p >= GenSlice<T>::data+GenSlice<T>::num) || (p+n <= GenSlice<T>::data)");
        if (num == this->m_capacity) {
            const int wanted = tab_grown_capacity(num, num + 1, step);
            if (data && this->m_allocator->resizeInplace(data, size_t(wanted) * sizeof(T)))
                this->m_capacity = int(this->m_allocator->getSize(data) / sizeof(T));
        }
        if (num < this->m_capacity)
            ++num;
        else
            this->insertSlots(num, nullptr, 1, step);
        VEL_ASSERT_AS(this->m_capacity >= num, "total >= GenSlice<T>::num");
        new (static_cast<void*>(data + num - 1)) T(item);
        return num - 1;
    }

    // Default-constructs n elements at `at` (clamped to the count) and returns the position used.
    int insertDefault(int at, int n, int step = kDefaultStep)
    {
        if (n <= 0)
            return at;
        const int pos = this->insertSlots(at, nullptr, n, step);
        for (int i = 0; i < n; ++i)
            new (static_cast<void*>(data + pos + i)) T();
        return pos;
    }

    int insert(int at, const T& item, int step = kDefaultStep)
    {
        const T* p = &item;
        VEL_ASSERT_AS((p >= data + num) || (p + 1 <= data),
                      "(p >= GenSlice<T>::data+GenSlice<T>::num) || (p+n <= GenSlice<T>::data)");
        const int pos = this->insertSlots(at, nullptr, 1, step);
        new (static_cast<void*>(data + pos)) T(item);
        return pos;
    }

    void erase(int at, int n = 1)
    {
        if (at < 0 || n <= 0 || at >= num)
            return;
        if (at + n > num)
            n = num - at;
        for (int i = at; i < at + n; ++i)
            data[i].~T();
        std::memmove(static_cast<void*>(data + at), static_cast<const void*>(data + at + n),
                     size_t(num - at - n) * sizeof(T));
        num -= n;
    }

    // Count becomes n: new elements are default-constructed, dropped ones destroyed.
    void resize(int n)
    {
        if (n < num)
            erase(n, num - n);
        else if (n > num)
            insertDefault(num, n - num);
    }

    // Exchanges the whole contents, allocators included.
    void swap(DynTab& other) { this->swapStorage(other); }

    void clear()
    {
        for (int i = 0; i < num; ++i)
            data[i].~T();
        this->releaseBlock();
    }

private:
    void copyFrom(const DynTab& other)
    {
        if (other.num <= 0)
            return;
        this->allocateBlock(other.num);
        for (int i = 0; i < other.num; ++i)
            new (static_cast<void*>(data + i)) T(other.data[i]);
        num = other.num;
    }
};
