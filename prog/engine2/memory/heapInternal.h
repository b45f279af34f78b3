// Shared by the heap and its source of system memory.
#pragma once

#include <cstddef>

// dlmalloc's statistics record, as the library is built (size_t fields); its header leaves these out.
struct mallinfo {
    size_t arena, ordblks, smblks, hblks, hblkhd, usmblks, fsmblks, uordblks, fordblks, keepcost;
};
extern "C" struct mallinfo dlmallinfo(void);
extern "C" struct mallinfo mspace_mallinfo(void* space);

// True while the calling thread is inside tryAlloc: the system-memory routine then reports exhaustion to the heap
// instead of ending the process.
bool heap_exhaustion_is_soft();

class SoftExhaustionScope {
public:
    SoftExhaustionScope();
    ~SoftExhaustionScope();
    SoftExhaustionScope(const SoftExhaustionScope&) = delete;
    SoftExhaustionScope& operator=(const SoftExhaustionScope&) = delete;

private:
    bool m_previous;
};
