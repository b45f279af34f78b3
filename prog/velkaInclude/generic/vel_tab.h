// `Tab`: the engine's growable array of plain elements, drawn from the allocator it is bound to. Elements are
// moved between blocks byte by byte. A container is used by one thread at a time.
#pragma once

#include "prog/velkaInclude/kernel/vel_debug.h"
#include "prog/velkaInclude/memory/vel_mem.h"

#include <cstring>
#include <utility>

template <typename T>
struct GenSlice {
    T* data = nullptr;
    int num = 0;
};

// Makes room for n elements of `elemSize` bytes at `at` (clamped to the count) and copies `items` there when
// given; otherwise the new slots are left for the caller. Returns the position used.
int tab_insert_items(void*& data, int& count, MemAllocator* allocator, int& capacity, int elemSize, int at,
                     const void* items, int n, int step);
// The capacity of a block that must hold `needed` elements: small arrays double, larger ones grow by half again
// their count in whole steps, so that a long run of appends copies every element only a few times.
int tab_grown_capacity(int count, int needed, int step);

// What `Tab` and `DynTab` share: the block, its allocator and its capacity, and the way the block grows. The
// elements' lives are the derived class's business; this class only moves their bytes.
template <typename T>
class TabStorage : public GenSlice<T> {
public:
    using GenSlice<T>::data;
    using GenSlice<T>::num;

    static constexpr int kDefaultStep = 8;
    // The bytes of one element; a Tab of pointers holds pointers.
    static constexpr size_t kElementSize = sizeof(T); // NOLINT(bugprone-sizeof-expression)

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

protected:
    TabStorage() = default;
    TabStorage(const TabStorage&) = delete;
    TabStorage& operator=(const TabStorage&) = delete;
    ~TabStorage() = default;

    // An empty array bound to `m`; the derived class checks `m`, so that a failed check names it.
    void bindTo(MemAllocator* m)
    {
        data = nullptr;
        num = 0;
        m_allocator = m;
        m_capacity = 0;
    }

    // Exchanges the whole contents, allocators included.
    void swapStorage(TabStorage& other)
    {
        std::swap(data, other.data);
        std::swap(num, other.num);
        std::swap(m_allocator, other.m_allocator);
        std::swap(m_capacity, other.m_capacity);
    }

    // Gives the block back; the elements must be gone already.
    void releaseBlock()
    {
        if (data)
            m_allocator->free(data);
        data = nullptr;
        num = 0;
        m_capacity = 0;
    }

    // A fresh block for exactly n elements (n > 0) in place of none; the count is left to the caller.
    void allocateBlock(int n)
    {
        data = static_cast<T*>(m_allocator->alloc(size_t(n) * kElementSize));
        m_capacity = int(m_allocator->getSize(data) / kElementSize);
    }

    // The block reallocated to hold n elements, their bytes kept.
    void reallocateBlock(int n)
    {
        data = static_cast<T*>(m_allocator->realloc(data, size_t(n) * kElementSize));
        m_capacity = int(m_allocator->getSize(data) / kElementSize);
    }

    // Opens n slots at `at` (clamped to the count), filled from `items` when given, and returns the position used.
    int insertSlots(int at, const void* items, int n, int step)
    {
        void* block = data;
        const int result = tab_insert_items(block, num, m_allocator, m_capacity, kElementSize, at, items, n, step);
        data = static_cast<T*>(block);
        return result;
    }

    MemAllocator* m_allocator;
    int m_capacity;
};

template <typename T>
class Tab : public TabStorage<T> {
public:
    using GenSlice<T>::data;
    using GenSlice<T>::num;
    using TabStorage<T>::kDefaultStep;
    using TabStorage<T>::kElementSize;

    Tab() { ctorInit(mem_temp); }
    explicit Tab(MemAllocator* allocator) { ctorInit(allocator); }
    Tab(const Tab& other) : TabStorage<T>()
    {
        ctorInit(other.m_allocator);
        copyFrom(other);
    }
    Tab& operator=(const Tab& other)
    {
        if (this != &other) {
            clear();
            copyFrom(other);
        }
        return *this;
    }
    ~Tab() { clear(); }

    void ctorInit(MemAllocator* m)
    {
        VEL_ASSERT(m);
        this->bindTo(m);
    }

    // Count becomes n; the block grows to exactly n elements when it is too small. Contents up to the old count
    // are kept.
    void resize(int n)
    {
        if (this->m_capacity < n)
            this->reallocateBlock(n);
        num = n;
        VEL_ASSERT_AS(this->m_capacity >= num, "total >= GenSlice<T>::num");
    }

    // Count becomes n in a block of exactly n elements; the contents are not kept, the caller overwrites them.
    // Nothing happens when n is the count already.
    void reallocNoCopy(int n)
    {
        if (n == num && n > 0)
            return;
        clear();
        if (n > 0)
            this->allocateBlock(n);
        num = n > 0 ? n : 0;
    }

    // Gives back the block's room beyond n elements (n >= the count).
    void shrinkBlock(int n)
    {
        if (data && n >= num && n < this->m_capacity)
            this->reallocateBlock(n > 0 ? n : 1);
    }

    // Copies n items behind the last element and returns the index of the first. The items must not lie inside
    // the array's used part.
    int append(const T* items, int n, int step = kDefaultStep)
    {
        if (n <= 0)
            return num;
        if (items)
            VEL_ASSERT_AS((items >= data + num) || (items + n <= data),
                          "(p >= GenSlice<T>::data+GenSlice<T>::num) || (p+n <= GenSlice<T>::data)");
        if (num + n > this->m_capacity)
            this->reallocateBlock(tab_grown_capacity(num, num + n, step));
        VEL_ASSERT_AS(this->m_capacity >= num + n, "total >= GenSlice<T>::num");
        const int at = num;
        if (items)
            std::memcpy(static_cast<void*>(data + at), items, size_t(n) * kElementSize);
        num += n;
        return at;
    }
    int push_back(const T& item)
    {
        const T copy = item;
        return append(&copy, 1);
    }

    int insert(int at, const T* items, int n, int step = kDefaultStep) { return this->insertSlots(at, items, n, step); }

    void erase(int at, int n = 1)
    {
        if (at < 0 || n <= 0 || at >= num)
            return;
        if (at + n > num)
            n = num - at;
        std::memmove(static_cast<void*>(data + at), data + at + n, size_t(num - at - n) * kElementSize);
        num -= n;
    }

    // Exchanges the whole contents, allocators included.
    void swap(Tab& other) { this->swapStorage(other); }

    void clear() { this->releaseBlock(); }

private:
    void copyFrom(const Tab& other)
    {
        if (other.num <= 0)
            return;
        this->allocateBlock(other.num);
        std::memcpy(static_cast<void*>(data), other.data, size_t(other.num) * kElementSize);
        num = other.num;
    }
};
