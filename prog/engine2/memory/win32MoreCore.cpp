// The heap's system memory: large reserved address ranges ("pools"), committed in 64 KB steps as the heap grows
// and decommitted or released when it shrinks.
#include <windows.h>

#include "prog/engine2/memory/heapInternal.h"
#include "prog/velkaInclude/kernel/vel_boundedText.h"
#include "prog/velkaInclude/kernel/vel_debug.h"
#include "prog/velkaInclude/memory/vel_mem.h"
#include "prog/velkaInclude/osApiWrappers/vel_critsec.h"

#include <algorithm>

namespace {

constexpr int kMaxPools = 64;
constexpr size_t kFirstPoolSize = size_t(512) << 20;
constexpr size_t kSmallestFirstPool = size_t(2) << 20;
constexpr size_t kNextPoolSize = size_t(128) << 20;
constexpr size_t kCommitStep = size_t(64) << 10;
constexpr size_t kRetryStep = size_t(1) << 20;
constexpr uintptr_t kPage = 4096;

void* const kFailure = reinterpret_cast<void*>(~uintptr_t(0));

MoreCorePool g_pools[kMaxPools];
int g_poolCount = 0;
size_t g_committed = 0;
size_t g_committedMax = 0;
char* g_top = nullptr;
size_t g_firstPoolSize = 0;
uint64_t g_calls = 0;

INIT_ONCE g_lockOnce = INIT_ONCE_STATIC_INIT;
CritSecRecord g_lock{};

BOOL CALLBACK createLock(INIT_ONCE*, void*, void**)
{
    create_critical_section(g_lock);
    return TRUE;
}

CritSecRecord* lock()
{
    InitOnceExecuteOnce(&g_lockOnce, createLock, nullptr, nullptr);
    return &g_lock;
}

char* reserve(size_t size)
{
    return static_cast<char*>(VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_READWRITE));
}

// Whether running out of memory ends the process here or is left to the caller (tryAlloc).
void* exhausted(const char* format, size_t size)
{
    if (heap_exhaustion_is_soft())
        return kFailure;
    set_fatal_source_pos(__FILE__, __LINE__);
    fatal_stop(format, int(size), int(g_committed), g_poolCount, int(g_firstPoolSize), int(kNextPoolSize));
}

void logStats()
{
    char text[512];
    BoundedText out(text, sizeof(text));
    out.printf("pools=%d committed=%dK max=%dK\n", g_poolCount, int(g_committed >> 10), int(g_committedMax >> 10));
    for (int i = 0; i < g_poolCount; ++i)
        out.printf("  pool %d: %p next=%p free=%dK\n", i, g_pools[i].base, g_pools[i].next,
                   int(g_pools[i].reserve >> 10));
    debug_printf("on morecore\n%s", text);
}

bool reserveFirstPool()
{
    size_t size = kFirstPoolSize;
    char* base = reserve(size);
    while (!base && size > kSmallestFirstPool) {
        size /= 2;
        base = reserve(size);
    }
    if (!base) {
        debug_printf("assert failed : \"%s\" in %s : %i", "reserved[0]", __FILE__, __LINE__);
        if (heap_exhaustion_is_soft())
            return false;
        set_fatal_source_pos(__FILE__, __LINE__);
        fatal_stop("assert");
    }
    g_pools[0] = {base, base, size};
    g_poolCount = 1;
    g_firstPoolSize = size;
    g_committed = 0;
    g_top = base;
    return true;
}

void* commit(MoreCorePool& pool, size_t size)
{
    if (!VirtualAlloc(pool.next, size, MEM_COMMIT, PAGE_READWRITE))
        return exhausted("cannot allocate %d bytes\ntotal commited by now: %d\nusedPools=%d first_pool_sz=%d "
                         "next_pool_sz=%d",
                         size);
    char* result = pool.next;
    pool.next += size;
    pool.reserve -= size;
    g_top = pool.next;
    g_committed += size;
    g_committedMax = std::max(g_committedMax, g_committed);
    return result;
}

void* grow(size_t size)
{
    const size_t rounded = (size + kCommitStep - 1) & ~(kCommitStep - 1);
    for (int i = g_poolCount - 1; i >= 0; --i) {
        if (g_pools[i].reserve > rounded)
            return commit(g_pools[i], rounded);
    }
    if (g_poolCount >= kMaxPools)
        return exhausted("cannot allocate %d bytes\ntotal commited by now: %d\nusedPools=%d first_pool_sz=%d "
                         "next_pool_sz=%d",
                         rounded);

    size_t attempt = std::max(kNextPoolSize, rounded);
    char* base = reserve(attempt);
    while (!base && attempt > rounded) {
        attempt = attempt - rounded > kRetryStep ? attempt - kRetryStep : rounded;
        base = reserve(attempt);
    }
    if (!base)
        return exhausted("cannot map another %d bytes\ntotal commited by now: %d\nusedPools=%d first_pool_sz=%d "
                         "next_pool_sz=%d",
                         attempt);
    if (g_poolCount == 1)
        debug_printf("MORECORE: fist pool reserved %i\n", int(g_firstPoolSize));
    debug_printf("MORECORE: +reserved %i\n", int(attempt));
    MoreCorePool& pool = g_pools[g_poolCount++];
    pool = {base, base, attempt};
    void* result = commit(pool, rounded);
    logStats();
    return result;
}

char* trim(size_t size)
{
    char* const oldTop = g_top;
    char* const newEnd = oldTop - size;
    bool topSet = false;
    for (int i = g_poolCount - 1; i >= 0; --i) {
        MoreCorePool& pool = g_pools[i];
        if (!(pool.base < oldTop && pool.next > newEnd))
            continue;
        if (newEnd <= pool.base && pool.next <= oldTop) {
            g_committed -= size_t(pool.next - pool.base);
            VirtualFree(pool.base, 0, MEM_RELEASE);
            std::copy(g_pools + i + 1, g_pools + g_poolCount, g_pools + i);
            --g_poolCount;
        } else if (newEnd > pool.base) {
            const size_t released = size_t(pool.next - newEnd);
            // Only whole pages above the new end go; the heap trims in commit steps, so normally that is all.
            char* const firstWholePage = reinterpret_cast<char*>((uintptr_t(newEnd) + kPage - 1) & ~(kPage - 1));
            if (firstWholePage < pool.next)
                VirtualFree(firstWholePage, size_t(pool.next - firstWholePage), MEM_DECOMMIT);
            pool.reserve += released;
            g_committed -= released;
            pool.next = newEnd;
            g_top = newEnd;
            topSet = true;
        }
    }
    if (!topSet)
        g_top = g_poolCount > 0 ? g_pools[g_poolCount - 1].next : nullptr;
    return g_top;
}

} // namespace

extern "C" void* win32MoreCore(ptrdiff_t size)
{
    ScopedCritSecLock guard(lock());
    ++g_calls;
    if (g_poolCount == 0 && !reserveFirstPool())
        return kFailure;
    if (size > 0)
        return grow(size_t(size));
    if (size == 0)
        return g_top;
    return trim(size_t(-size));
}

MoreCoreStats get_more_core_stats()
{
    ScopedCritSecLock guard(lock());
    return {g_poolCount, g_committed, g_committedMax, g_top, g_calls};
}

int get_more_core_pools(MoreCorePool* pools, int max)
{
    ScopedCritSecLock guard(lock());
    std::copy(g_pools, g_pools + std::min(max, g_poolCount), pools);
    return g_poolCount;
}
