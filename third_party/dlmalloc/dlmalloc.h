/* The entry points of the dlmalloc build in this prefix: independent heaps ("mspaces") and the prefixed
   general heap. Built with MSPACES=1, USE_DL_PREFIX and USE_LOCKS=1, and with no memory of its own: every byte
   comes from win32MoreCore, which the program defines. */
#ifndef KESTRA_DLMALLOC_H
#define KESTRA_DLMALLOC_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The heap's system memory, with the contract of sbrk: a positive size adds that many bytes and returns where they
   start, 0 returns the current end, a negative size gives the last bytes back. (void*)-1 on failure. The ranges
   it hands out need not follow one another. Called under the library's own lock. */
void* win32MoreCore(ptrdiff_t size);

/* An mspace is owned by whoever created it; destroy_mspace releases every block it still holds. */
typedef void* mspace;

/* With no memory of its own to map, this build always gives null here: use create_mspace_with_base. */
mspace create_mspace(size_t capacity, int locked);
/* The space starts inside the caller's buffer, which must outlive it, and grows through win32MoreCore.
   locked != 0 serialises every call on the space. */
mspace create_mspace_with_base(void* base, size_t capacity, int locked);
/* Returns the number of bytes given back to the system. */
size_t destroy_mspace(mspace msp);

void* mspace_malloc(mspace msp, size_t bytes);
void mspace_free(mspace msp, void* mem);
void* mspace_realloc(mspace msp, void* mem, size_t newsize);
void* mspace_calloc(mspace msp, size_t n_elements, size_t elem_size);
void* mspace_memalign(mspace msp, size_t alignment, size_t bytes);
size_t mspace_footprint(mspace msp);
size_t mspace_max_footprint(mspace msp);
int mspace_trim(mspace msp, size_t pad);

void* dlmalloc(size_t bytes);
void dlfree(void* mem);
void* dlcalloc(size_t n_elements, size_t elem_size);
void* dlrealloc(void* mem, size_t newsize);
void* dlmemalign(size_t alignment, size_t bytes);
size_t dlmalloc_usable_size(void* mem);
size_t dlmalloc_footprint(void);

#ifdef __cplusplus
}
#endif

#endif
