#include <windows.h>

#include "client/base/threads/stack.h"

#include <algorithm>

namespace {

// What stays untouched below the caller's frame: room for the calls it is about to make.
constexpr UINT_PTR kKeptBelowFrame = 64 * 1024;
constexpr UINT_PTR kPage = 4096;

} // namespace

void releaseUnusedStack()
{
    // The thread's information block names itself at fs:0x18 (NtCurrentTeb, whose intrinsic the compiler takes for
    // an access out of bounds).
    const NT_TIB* tib = nullptr;
    __asm__("movl %%fs:0x18, %0" : "=r"(tib));
    const UINT_PTR frame = reinterpret_cast<UINT_PTR>(__builtin_frame_address(0));
    const UINT_PTR bottom = reinterpret_cast<UINT_PTR>(tib->StackLimit);
    if (frame < bottom + kKeptBelowFrame)
        return;
    const UINT_PTR end = (frame - kKeptBelowFrame) & ~(kPage - 1);
    // The committed part of the stack may be several regions (the guard page among them); only plain writable
    // pages are reset.
    for (UINT_PTR at = bottom; at < end;) {
        MEMORY_BASIC_INFORMATION info{};
        if (VirtualQuery(reinterpret_cast<void*>(at), &info, sizeof info) != sizeof info)
            return;
        const UINT_PTR regionEnd =
            std::min<UINT_PTR>(reinterpret_cast<UINT_PTR>(info.BaseAddress) + info.RegionSize, end);
        if (regionEnd <= at)
            return;
        if (info.State == MEM_COMMIT && info.Protect == PAGE_READWRITE)
            VirtualAlloc(reinterpret_cast<void*>(at), regionEnd - at, MEM_RESET, PAGE_READWRITE);
        at = regionEnd;
    }
}
