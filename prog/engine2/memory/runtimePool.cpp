// A second, small dlmalloc space for code that must stay off the engine's heap. Its growth is watched: past 256 KB
// something allocates there that should not.
#include <windows.h>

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

// The space starts here and grows through win32MoreCore, which dlmalloc calls under its own lock. (Taking the
// first bytes from win32MoreCore directly would be a call outside that lock, and could fall between the two calls
// with which the heap on another thread learns where its new memory ends.)
alignas(16) unsigned char g_initial[kInitialSize];

BOOL CALLBACK createPool(INIT_ONCE*, void*, void**)
{
    create_critical_section(g_lock);
    g_space = create_mspace_with_base(g_initial, kInitialSize, 0);
    return TRUE;
}

mspace pool()
{
    InitOnceExecuteOnce(&g_once, createPool, nullptr, nullptr);
    return g_space;
}

// The bytes the space holds from the system.
size_t footprint()
{
    return mspace_footprint(g_space);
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
