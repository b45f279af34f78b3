// The allocator objects, the counted and filled heap entries over dlmalloc, and every form of operator new and
// delete. Everything here is constant-initialised, so the heap works before any static constructor.
#include <windows.h>

#include "prog/engine2/memory/heapInternal.h"
#include "prog/velkaInclude/kernel/vel_boundedText.h"
#include "prog/velkaInclude/kernel/vel_debug.h"
#include "prog/velkaInclude/memory/vel_mem.h"
#include "prog/velkaInclude/osApiWrappers/vel_critsec.h"

#include <dlmalloc.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

namespace {

// These fills cover a block's usable size, which can exceed the size asked for.
constexpr unsigned char kNewFill = 0xCD;
constexpr unsigned char kFreedFill = 0xDD;
// The alignment this compiler assumes for plain operator new.
constexpr size_t kNewAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

// Kept per thread, so one thread's tryAlloc does not change how exhaustion is handled on another.
thread_local bool t_softExhaustion = false;

// A count, not a flag: the heap is locked while it is above zero.
int memory_thread_safe_ref = 0;
bool g_lockCreated = false;
CritSecRecord g_heapLock{};
MemoryStats g_stats{};

// Null while thread safety is off; the heap entries pass the result straight to their scoped lock.
CritSecRecord* heapLock()
{
    return memory_thread_safe_ref > 0 ? &g_heapLock : nullptr;
}

// Overwrites the whole block, so it must only see new ones. bytesNow grows by the usable size, the
// same measure that mt_dlfree and mt_dlrealloc subtract; the block count is left to the caller.
void countNewBlock(void* block)
{
    if (!block)
        return;
    const size_t size = dlmalloc_usable_size(block);
    std::memset(block, kNewFill, size);
    g_stats.bytesNow += size;
}

// Call it under the heap's lock, after the current figures have been raised.
void raiseMaxima()
{
    g_stats.bytesMax = std::max(g_stats.bytesMax, g_stats.bytesNow);
    g_stats.blocksMax = std::max(g_stats.blocksMax, g_stats.blocksNow);
}

// Holds no state of its own: all instances work on the one dlmalloc heap, so a block taken through
// one may be freed through another.
class StdDlmallocAllocator final : public MemAllocator {
public:
    constexpr StdDlmallocAllocator() = default;

    void destroy() override;
    bool isPooled() const override { return false; }
    size_t getSize(void* block) override { return block ? dlmalloc_usable_size(block) : 0; }
    void* alloc(size_t size) override;
    void* tryAlloc(size_t size) override;
    void* allocAligned(size_t size, size_t alignment, void*& toFree) override;
    void shrink(void* block, size_t size) override;
    // Changes nothing; it only tells whether the block's usable size already covers the request. A
    // smaller size therefore gives true, and the block keeps its full size.
    bool resizeInplace(void* block, size_t size) override { return getSize(block) >= size; }
    void* realloc(void* block, size_t size) override;
    void free(void* block) override { mt_dlfree(block); }
};

constinit StdDlmallocAllocator g_allocators[6];

void StdDlmallocAllocator::destroy()
{
    // The role objects are static; only an allocator made on the heap gives its block back.
    if (this < g_allocators || this >= g_allocators + std::size(g_allocators))
        memfree(this);
}

// Which values are set decides the arguments passed on: block and size, size and alignment, or
// size alone. The format's conversions must match that choice. The statistics are logged first
// because fatal_error does not come back.
[[noreturn]] void outOfMemory(int line, const char* format, const void* block, size_t size, size_t alignment)
{
    log_memory_stats();
    set_fatal_source_pos(__FILE__, line);
    if (block)
        fatal_error(format, block, int(size));
    if (alignment)
        fatal_error(format, int(size), int(alignment));
    fatal_error(format, int(size));
}

// Callers need no null check, since a refusal ends the process.
void* StdDlmallocAllocator::alloc(size_t size)
{
    void* block = mt_dlmalloc(size);
    if (!block)
        outOfMemory(__LINE__, "Not enough memory to alloc %d bytes", nullptr, size, 0);
    return block;
}

void* StdDlmallocAllocator::tryAlloc(size_t size)
{
    // Lets the system-memory routine report exhaustion, so that the caller gets null instead of a
    // fatal error.
    SoftExhaustionScope soft;
    return mt_dlmalloc(size);
}

void* StdDlmallocAllocator::allocAligned(size_t size, size_t alignment, void*& toFree)
{
    void* block = alignment ? mt_dlmemalign(size, alignment) : mt_dlmalloc(size);
    if (!block) {
        if (alignment)
            outOfMemory(__LINE__, "Not enough memory to alloc %d bytes (alignment: %d)", nullptr, size, alignment);
        outOfMemory(__LINE__, "Not enough memory to alloc %d bytes", nullptr, size, 0);
    }
    // The block to free is the returned one, even when aligned, so it can go to the ordinary free.
    toFree = block;
    return block;
}

void StdDlmallocAllocator::shrink(void* block, size_t size)
{
    // The caller goes on using its old pointer, so a block that moved is fatal. A null block, or a
    // size not below the usable one, skips the call.
    if (size < getSize(block) && block != mt_dlrealloc(block, size))
        VEL_VERIFY_FAILED("p == mt_dlrealloc(p, sz)");
}

void* StdDlmallocAllocator::realloc(void* block, size_t size)
{
    void* result = mt_dlrealloc(block, size);
    if (!result) {
        log_memory_stats();
        set_fatal_source_pos(__FILE__, __LINE__);
        fatal_error("Not enough memory in realloc(%p,%d) call", block, int(size));
    }
    return result;
}

// Exhaustion ends the process inside allocAligned, so the operators built on this do not throw
// bad_alloc. A size of zero becomes 1, because the language wants a distinct non-null pointer for
// it. An alignment of 0, from the plain forms, is raised to kNewAlignment.
void* allocateForNew(size_t size, size_t alignment)
{
    void* toFree = nullptr;
    return mem_global_new->allocAligned(size ? size : 1, std::max(alignment, kNewAlignment), toFree);
}

// Goes to mt_dlmemalign directly, since allocAligned would end the process where the nothrow forms
// must return null.
void* tryAllocateForNew(size_t size, size_t alignment) noexcept
{
    SoftExhaustionScope soft;
    return mt_dlmemalign(size ? size : 1, std::max(alignment, kNewAlignment));
}

} // namespace

constinit MemAllocator* mem_temp = &g_allocators[0];
constinit MemAllocator* mem_localization = &g_allocators[1];
constinit MemAllocator* mem_app = &g_allocators[2];
constinit MemAllocator* mem_default = &g_allocators[3];
constinit MemAllocator* mem_stream = &g_allocators[4];
constinit MemAllocator* mem_script = &g_allocators[5];
// The same object as mem_temp, so comparing pointers cannot tell the two apart.
constinit MemAllocator* mem_global_new = &g_allocators[0];

bool heap_exhaustion_is_soft()
{
    return t_softExhaustion;
}

// Keeps the earlier value so that scopes can nest: when an inner one ends inside an outer one, the
// flag goes back to true and not to false.
SoftExhaustionScope::SoftExhaustionScope() : m_previous(t_softExhaustion)
{
    t_softExhaustion = true;
}

SoftExhaustionScope::~SoftExhaustionScope()
{
    t_softExhaustion = m_previous;
}

// Calls are counted and must pair: on, on, off leaves the count at 1 and the heap still locked.
void set_memory_thread_safe(bool on)
{
    if (on) {
        // The lock is made once and kept when the count falls back to zero, so a later switch-on
        // reuses it.
        if (!g_lockCreated) {
            create_critical_section(g_heapLock);
            g_lockCreated = true;
        }
        // Taking the lock once it exists keeps a thread that is inside the heap from seeing the switch half-way.
        ScopedCritSecLock lock(&g_heapLock);
        ++memory_thread_safe_ref;
        return;
    }
    VEL_ASSERT_AS(memory_thread_safe_ref > 0, "memory_thread_safe_ref>0");
    ScopedCritSecLock lock(&g_heapLock);
    --memory_thread_safe_ref;
}

// Probes only the first byte, for reading and then for writing. Null fails the test, so the
// callers here check for it first.
void validate_ptr(const void* block)
{
    VEL_ASSERT_AS(!::IsBadReadPtr(block, 1), "!::IsBadReadPtr(mem, 1)");
    VEL_ASSERT_AS(!::IsBadWritePtr(const_cast<void*>(block), 1), "!::IsBadWritePtr(mem, 1)");
}

namespace {

// A new block from `allocate`, counted under the heap's lock.
template <typename Allocate>
void* countedAllocation(Allocate allocate)
{
    void* block;
    {
        // The lock covers both the allocation and its counting, so the figures match the heap
        // whenever the lock is free. It is released before validate_ptr runs.
        ScopedCritSecLock lock(heapLock());
        block = allocate();
        countNewBlock(block);
        // Counts refused calls too, while blocksNow below counts only blocks that exist.
        ++g_stats.mallocCalls;
        if (block)
            ++g_stats.blocksNow;
        raiseMaxima();
    }
    if (block)
        validate_ptr(block);
    return block;
}

} // namespace

void* mt_dlmalloc(size_t size)
{
    return countedAllocation([size] { return dlmalloc(size); });
}

void* mt_dlmemalign(size_t size, size_t alignment)
{
    // dlmemalign takes the alignment first, the reverse of this function's order.
    return countedAllocation([size, alignment] { return dlmemalign(alignment, size); });
}

// The old block is taken out of the figures and the result put in. With bytesNow at 100, a block
// growing from 40 to 64 usable bytes gives 60, then 124; a refusal brings it back to 100.
void* mt_dlrealloc(void* block, size_t size)
{
    if (block)
        validate_ptr(block);
    ScopedCritSecLock lock(heapLock());
    ++g_stats.reallocCalls;
    // Each call also counts as a free, even with a null block.
    ++g_stats.freeCalls;
    // Read before dlrealloc, because the old block may be gone afterwards.
    const size_t oldSize = block ? dlmalloc_usable_size(block) : 0;
    if (block) {
        g_stats.bytesNow -= oldSize;
        --g_stats.blocksNow;
    }
    void* result = dlrealloc(block, size);
    if (!result) {
        // The old block is still there when the heap refuses.
        if (block) {
            g_stats.bytesNow += oldSize;
            ++g_stats.blocksNow;
        }
        return nullptr;
    }
    // Only a block made from null is filled. An existing one carries its contents over, and the
    // bytes it gains are not filled.
    if (!block)
        std::memset(result, kNewFill, dlmalloc_usable_size(result));
    g_stats.bytesNow += dlmalloc_usable_size(result);
    ++g_stats.blocksNow;
    raiseMaxima();
    return result;
}

void mt_dlfree(void* block)
{
    size_t size = 0;
    // The size and the fill must come before dlfree, after which the bytes belong to the heap.
    // Until then the block is still the caller's, so this part runs without the lock.
    if (block) {
        validate_ptr(block);
        size = dlmalloc_usable_size(block);
        std::memset(block, kFreedFill, size);
    }
    ScopedCritSecLock lock(heapLock());
    g_stats.bytesNow -= size;
    // Freeing null is counted here but leaves the byte and block figures alone.
    ++g_stats.freeCalls;
    if (block) {
        --g_stats.blocksNow;
        dlfree(block);
    }
}

void memfree(void* block)
{
    mt_dlfree(block);
}

// Null text gives null without touching the allocator. Otherwise the size includes the terminator,
// so "abc" takes 4 bytes, and the caller must free the copy.
char* str_dup(const char* text, MemAllocator* allocator)
{
    if (!text)
        return nullptr;
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(allocator->alloc(size));
    std::memcpy(copy, text, size);
    return copy;
}

MemoryStats get_memory_stats()
{
    // Copied whole under the lock, so the counters belong to the same moment.
    ScopedCritSecLock lock(heapLock());
    return g_stats;
}

void get_memory_stats_text(char* buffer, int length)
{
    // The three sources are read one after another, so with other threads allocating their figures
    // may differ slightly. Shifting by 10 turns bytes into K: 1048576 becomes 1024.
    const MemoryStats stats = get_memory_stats();
    const struct mallinfo heap = dlmallinfo();
    const MoreCoreStats core = get_more_core_stats();
    BoundedText text(buffer, length);
    text.append("--- Mem stats ---\n");
    text.printf("  calls(malloc/realloc/free):  %9d/%9d/%9d\n", int(stats.mallocCalls), int(stats.reallocCalls),
                int(stats.freeCalls));
    text.printf("  memory(max/now):             %9d/%9d  (%6d/%6d K)\n", int(stats.bytesMax), int(stats.bytesNow),
                int(stats.bytesMax >> 10), int(stats.bytesNow >> 10));
    text.printf("  dlmalloc allocated(used/total/free):  %6dK/%6dK/%6dK\n", int(heap.uordblks >> 10),
                int(dlmalloc_footprint() >> 10), int(heap.fordblks >> 10));
    text.printf("  pointers(max/now):           %9d/%9d\n", int(stats.blocksMax), int(stats.blocksNow));
    text.printf("  commited(max/now):           %6d/%6d K\n", int(core.committedMax >> 10), int(core.committed >> 10));
}

void log_memory_stats()
{
    // On the stack because this also runs when the heap has just refused a block.
    char text[2048];
    get_memory_stats_text(text, sizeof(text));
    debug_printf("on mem finished: %s", text);
}

// Every form of the global operators, so that no block of the program crosses into another heap.
void* operator new(size_t size)
{
    return allocateForNew(size, 0);
}
void* operator new[](size_t size)
{
    return allocateForNew(size, 0);
}
void* operator new(size_t size, std::align_val_t alignment)
{
    // A request below kNewAlignment is raised to it; a larger one is kept.
    return allocateForNew(size, size_t(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment)
{
    return allocateForNew(size, size_t(alignment));
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    // Null on exhaustion; a new expression then skips the constructor and yields null.
    return tryAllocateForNew(size, 0);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return tryAllocateForNew(size, 0);
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return tryAllocateForNew(size, size_t(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return tryAllocateForNew(size, size_t(alignment));
}

// The delete forms all end in memfree, because aligned blocks come from the same heap and are
// freed by the pointer that new returned.
void operator delete(void* block) noexcept
{
    memfree(block);
}
void operator delete[](void* block) noexcept
{
    memfree(block);
}
// The size is ignored; the heap knows the block's own.
void operator delete(void* block, size_t) noexcept
{
    memfree(block);
}
void operator delete[](void* block, size_t) noexcept
{
    memfree(block);
}
void operator delete(void* block, std::align_val_t) noexcept
{
    memfree(block);
}
void operator delete[](void* block, std::align_val_t) noexcept
{
    memfree(block);
}
void operator delete(void* block, size_t, std::align_val_t) noexcept
{
    memfree(block);
}
void operator delete[](void* block, size_t, std::align_val_t) noexcept
{
    memfree(block);
}
// The language calls the nothrow forms itself when a constructor throws after the matching nothrow
// new.
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    memfree(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    memfree(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    memfree(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    memfree(block);
}
