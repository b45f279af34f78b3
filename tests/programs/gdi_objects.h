// How many GDI objects the process holds, for the test programs that count what a window leaves behind.
#pragma once

#include <windows.h>

// The system's count; where it counts none (Wine), the live entries of the handle table that Wine shares with every
// process, which the process environment block points at. An entry is 24 bytes, its handle's upper half at offset
// 12 and the object's type at 14, zero for a free entry. Each entry is asked for its type through its handle, so
// that a table of another form counts nothing rather than something else.
inline unsigned long gdiObjectCount()
{
    if (const DWORD count = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS))
        return count;
    const BYTE* environment = nullptr;
    asm("movl %%fs:0x30, %0" : "=r"(environment));
    const BYTE* table = environment ? *reinterpret_cast<BYTE* const*>(environment + 0x94) : nullptr;
    if (!table)
        return 0;
    unsigned long count = 0;
    for (UINT_PTR index = 0; index < 0x10000; ++index) {
        const BYTE* entry = table + index * 24;
        if (!entry[14])
            continue;
        const UINT_PTR upper = *reinterpret_cast<const WORD*>(entry + 12);
        if (GetObjectType(reinterpret_cast<HGDIOBJ>(index | (upper << 16))))
            ++count;
    }
    return count;
}
