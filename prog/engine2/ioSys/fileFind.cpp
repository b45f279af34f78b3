// Wild-card searches over the base paths. The slot table is shared and locked; everything else a search needs is
// its own, so searches on several threads do not meet.
#include <windows.h>

#include "prog/velkaInclude/ioSys/vel_fileIo.h"
#include "prog/velkaInclude/osApiWrappers/vel_critsec.h"

#include <cstdio>
#include <cstring>

namespace {

// The number of searches that can be open at once in the process. With no slot free a search
// reports no match. A slot stays taken until base_find_close, even after the last entry was
// returned.
constexpr int kSlots = 32;

// The handle also tells the slot's state: INVALID_HANDLE_VALUE is free, null is taken with no
// search open yet, and anything else is an open search that FindClose has to end.
struct SearchSlot {
    HANDLE handle = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAA entry{};
    bool withFolders = false;
};

SearchSlot g_slots[kSlots];
INIT_ONCE g_lockOnce = INIT_ONCE_STATIC_INIT;
CritSecRecord g_lock{};

BOOL CALLBACK createLock(INIT_ONCE*, void*, void**)
{
    create_critical_section(g_lock);
    return TRUE;
}

CritSecRecord* slotLock()
{
    // Creates the lock on first use, once, even if several threads arrive together.
    InitOnceExecuteOnce(&g_lockOnce, createLock, nullptr, nullptr);
    return &g_lock;
}

// A free slot marked as taken, or null.
SearchSlot* takeSlot()
{
    ScopedCritSecLock lock(slotLock());
    for (SearchSlot& slot : g_slots) {
        if (slot.handle == INVALID_HANDLE_VALUE) {
            // Marked before the lock is let go, so the next caller passes over this slot.
            slot.handle = nullptr;
            return &slot;
        }
    }
    return nullptr;
}

void freeSlot(SearchSlot* slot)
{
    ScopedCritSecLock lock(slotLock());
    // A slot that was taken but never got a search has nothing to close.
    if (slot->handle && slot->handle != INVALID_HANDLE_VALUE)
        FindClose(slot->handle);
    slot->handle = INVALID_HANDLE_VALUE;
}

// The two dot entries are left out even when folders are asked for, so a caller that walks down a
// tree does not loop.
bool skipped(const SearchSlot& slot)
{
    const char* name = slot.entry.cFileName;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return true;
    return !slot.withFolders && (slot.entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

void copyEntry(const SearchSlot& slot, FindData& find)
{
    // strncpy writes no ending zero when the name fills the buffer, hence the zero set by hand
    // after it.
    std::strncpy(find.name, slot.entry.cFileName, sizeof(find.name) - 1);
    find.name[sizeof(find.name) - 1] = 0;
    find.size = int(slot.entry.nFileSizeLow);
    const DWORD a = slot.entry.dwFileAttributes;
    find.attributes = ((a & FILE_ATTRIBUTE_DIRECTORY) ? FIND_ATTR_FOLDER : 0) |
                      ((a & FILE_ATTRIBUTE_READONLY) ? FIND_ATTR_READONLY : 0) |
                      ((a & FILE_ATTRIBUTE_HIDDEN) ? FIND_ATTR_HIDDEN : 0) |
                      ((a & FILE_ATTRIBUTE_SYSTEM) ? FIND_ATTR_SYSTEM : 0);
}

// Moves the slot to its next entry that is not skipped.
bool advance(SearchSlot& slot)
{
    while (FindNextFileA(slot.handle, &slot.entry)) {
        if (!skipped(slot))
            return true;
    }
    return false;
}

// One search in one base path; on success the record holds the first entry and the slot.
bool searchIn(int baseIndex, FindData& find)
{
    const char* base = get_base_path(baseIndex);
    char pattern[MAX_PATH];
    const size_t baseLength = std::strlen(base);
    const size_t maskLength = std::strlen(find.mask);
    // The 1 is for the ending zero: with MAX_PATH at 260, a base of 200 and a mask of 59 just fit.
    // A longer pattern counts as no match in this base path.
    if (baseLength + maskLength + 1 > sizeof(pattern))
        return false;
    // No separator is put between the two, so a base path has to bring its own.
    std::snprintf(pattern, sizeof(pattern), "%s%s", base, find.mask);

    SearchSlot* slot = takeSlot();
    if (!slot)
        return false;
    slot->withFolders = (find.attributeRequest & FIND_WITH_FOLDERS) != 0;
    slot->handle = FindFirstFileA(pattern, &slot->entry);
    if (slot->handle == INVALID_HANDLE_VALUE) {
        slot->handle = nullptr;
        freeSlot(slot);
        return false;
    }
    // The first entry is often the "." folder, so the search moves on until an entry counts, or
    // gives the slot back if none does.
    if (skipped(*slot) && !advance(*slot)) {
        freeSlot(slot);
        return false;
    }
    find.searchState = slot;
    find.baseIndex = baseIndex;
    copyEntry(*slot, find);
    return true;
}

} // namespace

int base_find_first(const char* mask, unsigned char attributeRequest, FindData& find)
{
    // Cleared before any check, so that base_find_close can be called after a failed search and
    // just returns 0.
    find.baseIndex = -1;
    find.searchState = nullptr;
    const size_t maskLength = mask ? std::strlen(mask) : 0;
    if (!mask || maskLength > size_t(FindData::kMaxMask))
        return 0;
    std::memcpy(find.mask, mask, maskLength + 1);
    find.attributeRequest = attributeRequest;
    // The first null base path ends the list; paths after a gap are not searched.
    for (int i = 0; i < kMaxBasePaths && get_base_path(i); ++i) {
        if (searchIn(i, find))
            return 1;
    }
    return 0;
}

int base_find_next(FindData& find)
{
    auto* slot = static_cast<SearchSlot*>(find.searchState);
    if (!slot || find.baseIndex < 0)
        return 0;
    if (advance(*slot)) {
        copyEntry(*slot, find);
        return 1;
    }
    for (int i = find.baseIndex + 1; i < kMaxBasePaths && get_base_path(i); ++i) {
        // Tried on a copy, so that when no later base path matches, find still holds the old slot
        // for base_find_close to free. The new slot is taken before the old one is freed, so
        // moving on needs a second slot for a moment. A name present in two base paths is returned
        // for both.
        FindData next = find;
        if (searchIn(i, next)) {
            freeSlot(slot);
            find = next;
            return 1;
        }
    }
    return 0;
}

int base_find_close(FindData& find)
{
    auto* slot = static_cast<SearchSlot*>(find.searchState);
    if (find.baseIndex < 0 || find.baseIndex >= kMaxBasePaths || !slot)
        return 0;
    freeSlot(slot);
    find.searchState = nullptr;
    find.baseIndex = -1;
    return 1;
}
