// The engine's allocator objects over its one heap. Every allocator draws on the same heap, so a block may be
// freed through any of them or through memfree. The objects exist before any static constructor runs.
#pragma once

#include <cstddef>
#include <cstdint>

class MemAllocator {
public:
    // Releases the allocator object itself when it lives on the heap.
    virtual void destroy() = 0;
    // True for an allocator that serves from a pool of its own; the engine's heap allocator has none.
    virtual bool isPooled() const = 0;
    // Usable bytes of a block, 0 for null.
    virtual size_t getSize(void* block) = 0;
    // Never null: running out of memory is fatal.
    virtual void* alloc(size_t size) = 0;
    // Null when the heap is exhausted.
    virtual void* tryAlloc(size_t size) = 0;
    // A block aligned to `alignment` (0: no extra alignment); `toFree` receives the block to free later.
    virtual void* allocAligned(size_t size, size_t alignment, void*& toFree) = 0;
    // Gives back the tail of a block; the block never moves.
    virtual void shrink(void* block, size_t size) = 0;
    // True when the block can already hold `size` bytes; changes nothing.
    virtual bool resizeInplace(void* block, size_t size) = 0;
    // Never null: running out of memory is fatal.
    virtual void* realloc(void* block, size_t size) = 0;
    virtual void free(void* block) = 0;

protected:
    ~MemAllocator() = default;
};

// Allocators by role. All of them share the heap; the roles tell apart what a block is for.
extern MemAllocator* mem_temp;         // locals, short-lived buffers
extern MemAllocator* mem_localization; // the localization table
extern MemAllocator* mem_app;          // containers that live as long as the program
extern MemAllocator* mem_default;      // strings, DataBlock, name texts
extern MemAllocator* mem_stream;       // data of in-memory load streams
extern MemAllocator* mem_script;       // the script machine
extern MemAllocator* mem_global_new;   // operator new

// Counts users of the locked heap mode, which serialises every heap entry. Turned on before a second thread
// allocates; the first call must turn it on.
void set_memory_thread_safe(bool on);

// Asserts that the block's first byte can be read and written.
void validate_ptr(const void* block);

// The heap entries under the allocators: counters, fill patterns (0xCD new, 0xDD freed) and the lock.
void* mt_dlmalloc(size_t size);
void* mt_dlmemalign(size_t size, size_t alignment);
void* mt_dlrealloc(void* block, size_t size);
void mt_dlfree(void* block);

// Frees any heap block.
void memfree(void* block);

// A copy of the text and its terminator from the allocator; null for null.
char* str_dup(const char* text, MemAllocator* allocator);

struct MemoryStats {
    uint64_t mallocCalls;
    uint64_t freeCalls;
    uint32_t reallocCalls;
    size_t bytesNow;
    size_t bytesMax;
    size_t blocksNow;
    size_t blocksMax;
};
MemoryStats get_memory_stats();
void get_memory_stats_text(char* buffer, int length);
void log_memory_stats();

// The heap's source of system memory, with the contract of sbrk: a positive size commits and returns the old end,
// 0 returns the current end, a negative size gives memory back. Failure is fatal, except during tryAlloc, which
// gets (void*)-1 back instead. dlmalloc calls it under its own lock, and only dlmalloc should: a call from
// elsewhere can fall between the two with which the heap learns where new memory ends.
extern "C" void* win32MoreCore(ptrdiff_t size);

struct MoreCorePool {
    char* base;
    char* next;     // next address to commit
    size_t reserve; // reserved and not yet committed
};
struct MoreCoreStats {
    int pools;
    size_t committed;
    size_t committedMax;
    char* top;
    uint64_t calls; // of win32MoreCore, of every kind
};
MoreCoreStats get_more_core_stats();
// Copies up to `max` pools, oldest first, and returns how many exist.
int get_more_core_pools(MoreCorePool* pools, int max);

// The small second pool for code that must not use the engine's heap directly. Its footprint beyond 256 KB is
// fatal. These are plain functions: the C runtime's own malloc family is left as it is.
void* runtime_pool_malloc(size_t size);
void* runtime_pool_calloc(size_t count, size_t size);
void* runtime_pool_realloc(void* block, size_t size);
// Reallocates to count * size bytes and zeroes the bytes that were added.
void* runtime_pool_recalloc(void* block, size_t count, size_t size);
void runtime_pool_free(void* block);
size_t runtime_pool_msize(void* block);
size_t runtime_pool_footprint();
