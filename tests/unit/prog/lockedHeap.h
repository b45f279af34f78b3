// Turns the engine heap's locked mode on for a test that runs threads, as the program does before its first.
#pragma once

#include "prog/velkaInclude/memory/vel_mem.h"

class LockedHeap {
public:
    LockedHeap() { set_memory_thread_safe(true); }
    ~LockedHeap() { set_memory_thread_safe(false); }
    LockedHeap(const LockedHeap&) = delete;
    LockedHeap& operator=(const LockedHeap&) = delete;
};
