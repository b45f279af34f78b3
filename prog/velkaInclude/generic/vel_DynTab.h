// `DynTab`: the engine's growable array of objects with constructors and destructors. When the block moves, the
// elements are relocated byte by byte, so element types must tolerate that (the engine's strings, map records and
// pointers do).
#pragma once

#include "prog/velkaInclude/generic/vel_tab.h"

#include <new>

template <typename T>
class DynTab : public GenSlice<T> {
public:
    using GenSlice<T>::data;
    using GenSlice<T>::num;

    static constexpr int kDefaultStep = 8;

    DynTab() { ctorInit(mem_temp); }
    explicit DynTab(MemAllocator* allocator) { ctorInit(allocator); }
    DynTab(const DynTab& other)
    {
        ctorInit(other.m_allocator);
        copyFrom(other);
    }
    DynTab& operator=(const DynTab& other)
    {
        if (this != &other) {
            clear();
            m_allocator = other.m_allocator;
            copyFrom(other);
        }
        return *this;
    }
    ~DynTab() { clear(); }

    void ctorInit(MemAllocator* m)
    {
        VEL_ASSERT(m);
        data = nullptr;
        num = 0;
        m_allocator = m;
        m_capacity = 0;
    }

    int count() const { return num; }
    int capacity() const { return m_capacity; }
    MemAllocator* allocator() const { return m_allocator; }
    T* ptr() { return data; }
    const T* ptr() const { return data; }
    T& operator[](int i) { return data[i]; }
    const T& operator[](int i) const { return data[i]; }
    T* begin() { return data; }
    T* end() { return data + num; }
    const T* begin() const { return data; }
    const T* end() const { return data + num; }

    // Copy-constructs the item at the end and returns its index. The item must not lie inside the array.
    int append(const T& item, int step = kDefaultStep)
    {
        const T* p = &item;
        VEL_ASSERT((p >= data + num) || (p + 1 <= data));
        if (num == m_capacity) {
            const int wanted = tab_grown_capacity(num, num + 1, step);
            if (data && m_allocator->resizeInplace(data, size_t(wanted) * sizeof(T)))
                m_capacity = int(m_allocator->getSize(data) / sizeof(T));
        }
        if (num < m_capacity)
            ++num;
        else
            insertSlots(num, 1, step);
        VEL_ASSERT(m_capacity >= num);
        new (static_cast<void*>(data + num - 1)) T(item);
        return num - 1;
    }

    // Default-constructs n elements at `at` (clamped to the count) and returns the position used.
    int insertDefault(int at, int n, int step = kDefaultStep)
    {
        if (n <= 0)
            return at;
        const int pos = insertSlots(at, n, step);
        for (int i = 0; i < n; ++i)
            new (static_cast<void*>(data + pos + i)) T();
        return pos;
    }

    int insert(int at, const T& item, int step = kDefaultStep)
    {
        const T* p = &item;
        VEL_ASSERT((p >= data + num) || (p + 1 <= data));
        const int pos = insertSlots(at, 1, step);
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
    void swap(DynTab& other)
    {
        std::swap(data, other.data);
        std::swap(num, other.num);
        std::swap(m_allocator, other.m_allocator);
        std::swap(m_capacity, other.m_capacity);
    }

    void clear()
    {
        for (int i = 0; i < num; ++i)
            data[i].~T();
        if (data)
            m_allocator->free(data);
        data = nullptr;
        num = 0;
        m_capacity = 0;
    }

private:
    int insertSlots(int at, int n, int step)
    {
        void* block = data;
        const int pos = tab_insert_items(block, num, m_allocator, m_capacity, sizeof(T), at, nullptr, n, step);
        data = static_cast<T*>(block);
        return pos;
    }

    void copyFrom(const DynTab& other)
    {
        if (other.num <= 0)
            return;
        data = static_cast<T*>(m_allocator->alloc(size_t(other.num) * sizeof(T)));
        m_capacity = int(m_allocator->getSize(data) / sizeof(T));
        for (int i = 0; i < other.num; ++i)
            new (static_cast<void*>(data + i)) T(other.data[i]);
        num = other.num;
    }

    MemAllocator* m_allocator;
    int m_capacity;
};
