// Localized texts of the launcher: the table's text of a key, and the "@loc:KEY@" markers of a resource replaced
// by their texts before the resource is parsed or shown. UI thread.
#pragma once

#include "prog/velkaInclude/ioSys/vel_memIo.h"

namespace launcher {

// The key's text, "" when the key or the whole table is missing (the table is optional).
const char* locText(const char* key);

// A stream over the launcher-wide localized buffer; it does not own the bytes.
class LocalizedLoadCB : public MemGeneralLoadCB {
public:
    LocalizedLoadCB(const void* data, int size) : MemGeneralLoadCB(Borrow{}, data, size) {}
};

// The resource with every marker replaced. The result is valid until the next call, which rewrites the buffer;
// the caller reads it at once and deletes it.
LocalizedLoadCB* localize_text(MemGeneralLoadCB& stream);

} // namespace launcher
