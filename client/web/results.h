// The service's replies: the result word that begins a status reply, and the key=value lines of a data reply.
// The word table is constant; everything here may be called from any thread on caller-owned objects.
#pragma once

#include "client/base/strings.h"
#include "client/base/text/replyfields.h"

#include <cstdint>

// The service's result words as numbers. The words themselves ("DONE", "ERROR", ...) would clash with the system's
// ERROR and OVERFLOW macros, so the names carry a prefix.
enum ktResultCode : std::uint32_t {
    RESULT_DONE = 0,
    RESULT_ERROR = 1, // also every local failure: no reply, a failed transfer, missing credentials
    RESULT_LOGINERROR = 2,
    RESULT_NOMONEY = 3,
    RESULT_NOITEMS = 4,
    RESULT_OVERFLOW = 6,
    RESULT_ALREADYTORRENT = 8,
    RESULT_NOITEM = 9,
    RESULT_NOTLOGIN = 10,
    RESULT_NICKERROR = 11,
    RESULT_OPPOSITE = 12,
    RESULT_DUPLICATED = 13,
    RESULT_WRONG = 14,
    RESULT_BADDOMAIN = 15,
    RESULT_EMPTY = 16,
    RESULT_ALREADY = 17,
    RESULT_WRONGPROJGUID = 1001,
    RESULT_ACCESSERROR = 1002,
    RESULT_NO_WORD = 0xFFFF, // no known word: the reply carries data, or is not the service's
};

// The number of the word that begins a zero-terminated reply; 1 for null; RESULT_NO_WORD for 512 bytes or more.
// A longer word is tried before its prefix, and the scan stops at the first word that sorts below the reply.
std::uint32_t getResultCode(const char* reply);

// The same ordering as the UTF-16 fields: keys compared as zero-terminated bytes.
using ktReplyFieldsNarrow =
    std::map<ktString, ktString, ktReplyKeyLess, ktAllocator<std::pair<const ktString, ktString>>>;

// The key=value grammar of `parseReplyFields` over the reply's bytes, which stay UTF-8. Always true.
bool parseReplyFieldsNarrow(const ktByteBuffer& text, ktReplyFieldsNarrow& fields);

// Without the leading and trailing non-graphic bytes; the input ends at its first zero. Bytes from 0x80 count as
// graphic, so UTF-8 letters at either end stay.
ktString trimNarrow(const char* text);

void unescapeReplyText(ktString& value);

// Copies the key's value with its terminator into the caller's array of `capacity` units; sets the caller's pointer
// to null when the key is absent or its value does not fit.
void copyReplyField(const ktReplyFields& fields, const char* key, wchar_t** buffer, size_t capacity);

// The value of a key, or an empty text when the key is absent.
ktWString replyField(const ktReplyFields& fields, const char* key);
