// The list shapes of the service's data replies: one line of ";"-separated texts, and lines of ";"-separated records.
// Stateless; any thread, on caller-owned containers.
#pragma once

#include "client/base/strings.h"

#include <list>

using ktWordList = ktVector<ktWString>;
using ktNarrowWordList = ktVector<ktString>;
using ktRecordList = std::list<ktWordList, ktAllocator<ktWordList>>;

// Appends one item per ";" and one for the end, empty items included: an empty text gives one empty item.
void parseWordList(const wchar_t* text, ktWordList& items);
void parseKnownTitles(const char* text, ktNarrowWordList& items);

// Empties `records`, then one record per line (runs of CR and LF break lines; empty lines disappear), each line's
// fields read with `parseWordList`. The buffer is not changed. Always true.
bool parseFriendList(const ktWideBuffer& text, ktRecordList& records);

// Reads a signed 64-bit decimal number the way the service writes ids: leading blanks and a sign allowed, reading
// stops at the first other character, no digits give 0.
long long parseDecimalId(const wchar_t* text);
