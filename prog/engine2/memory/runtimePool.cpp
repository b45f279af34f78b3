// A second, small dlmalloc space for code that must stay off the engine's heap. Its growth is watched: past 256 KB
// something allocates there that should not.
#include <windows.h>

#include "prog/engine2/memory/heapInternal.h"
#include "prog/velkaInclude/kernel/vel_debug.h"
#include "prog/velkaInclude/memory/vel_mem.h"
#include "prog/velkaInclude/osApiWrappers/vel_critsec.h"

#include <dlmalloc.h>

#include <cstring>

namespace {

constexpr size_t kInitialSize = 0x10000;
constexpr size_t kFootprintLimit = 0x40000;

INIT_ONCE g_once = INIT_ONCE_STATIC_INIT;
CritSecRecord g_lock{};
mspace g_space = nullptr;
bool g_footprintReported = false;

BOOL CALLBACK createPool(INIT_ONCE*, void*, void**)
{
    create_critical_section(g_lock);
    g_space = create_mspace(kInitialSize, 0);
    if (!g_space) {
        // A heap built without its own mapping still has the engine's system memory to start from.
        void* base = win32MoreCore(ptrdiff_t(kInitialSize));
        if (base != reinterpret_cast<void*>(~uintptr_t(0)))
            g_space = create_mspace_with_base(base, kInitialSize, 0);
    }
    return TRUE;
}

mspace pool()
{
    InitOnceExecuteOnce(&g_once, createPool, nullptr, nullptr);
    if (!g_space) {
        set_fatal_source_pos(__FILE__, __LINE__);
        fatal_error("Not enough memory to alloc %d bytes", int(kInitialSize));
    }
    return g_space;
}

// The bytes the space holds from the system. (This dlmalloc's mspace_footprint reports a usage error on every
// call, so the figure comes from the space's statistics.)
size_t footprint()
{
    const struct mallinfo info = mspace_mallinfo(g_space);
    return info.arena + info.hblkhd;
}

bool overLimit()
{
    if (g_footprintReported || footprint() <= kFootprintLimit)
        return false;
    g_footprintReported = true;
    return true;
}

void checkAfterAlloc(size_t size)
{
    if (overLimit()) {
        set_fatal_source_pos(__FILE__, __LINE__);
        fatal_error("Too large footprint for CRT mempool: %d, last alloc:(%d)", int(footprint()), int(size));
    }
}

void checkAfterRealloc(void* block, size_t size)
{
    if (overLimit()) {
        set_fatal_source_pos(__FILE__, __LINE__);
        fatal_error("Too large footprint for CRT mempool: %d, last realloc(%p, %d)", int(footprint()), block,
                    int(size));
    }
}

} // namespace

void* runtime_pool_malloc(size_t size)
{
    mspace space = pool();
    ScopedCritSecLock lock(&g_lock);
    void* block = mspace_malloc(space, size);
    checkAfterAlloc(size);
    return block;
}

void* runtime_pool_calloc(size_t count, size_t size)
{
    if (size && count > ~size_t(0) / size)
        return nullptr;
    mspace space = pool();
    ScopedCritSecLock lock(&g_lock);
    // The whole usable block is zeroed, so that a later zeroing reallocation, which starts at the usable size,
    // leaves no stale bytes in between.
    void* block = mspace_malloc(space, count * size);
    if (block)
        std::memset(block, 0, dlmalloc_usable_size(block));
    checkAfterAlloc(count * size);
    return block;
}

void* runtime_pool_realloc(void* block, size_t size)
{
    mspace space = pool();
    ScopedCritSecLock lock(&g_lock);
    void* result = mspace_realloc(space, block, size);
    checkAfterRealloc(block, size);
    return result;
}

void* runtime_pool_recalloc(void* block, size_t count, size_t size)
{
    if (size && count > ~size_t(0) / size)
        return nullptr;
    mspace space = pool();
    ScopedCritSecLock lock(&g_lock);
    const size_t oldSize = block ? dlmalloc_usable_size(block) : 0;
    void* result = mspace_realloc(space, block, count * size);
    if (result) {
        const size_t newSize = dlmalloc_usable_size(result);
        if (newSize > oldSize)
            std::memset(static_cast<char*>(result) + oldSize, 0, newSize - oldSize);
    }
    checkAfterRealloc(block, count * size);
    return result;
}

void runtime_pool_free(void* block)
{
    if (!block)
        return;
    mspace space = pool();
    ScopedCritSecLock lock(&g_lock);
    mspace_free(space, block);
}

size_t runtime_pool_msize(void* block)
{
    return block ? dlmalloc_usable_size(block) : 0;
}

size_t runtime_pool_footprint()
{
    mspace space = pool();
    ScopedCritSecLock lock(&g_lock);
    (void)space;
    return footprint();
}
