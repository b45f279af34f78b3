// The key=value line format of the service's data replies and of the client's locale tables. The reader never
// fails: lines without '=' are skipped and a later line replaces an earlier one with the same key.
#pragma once

#include "client/base/strings.h"

// Keys are bytes compared as zero-terminated text.
struct ktReplyKeyLess {
    using is_transparent = void;
    bool operator()(const ktString& a, const ktString& b) const;
    bool operator()(const ktString& a, const char* b) const;
    bool operator()(const char* a, const ktString& b) const;
};

using ktReplyFields = std::map<ktString, ktWString, ktReplyKeyLess, ktAllocator<std::pair<const ktString, ktWString>>>;

// The text may hold its terminating zero unit; a zero unit inside a line ends that line's value.
bool parseReplyFields(const ktWideBuffer& text, ktReplyFields& fields);

// The zero-terminated text without the characters at its ends that are not graphic (blanks, tabs, line ends).
ktWString trimWide(const wchar_t* text);
// \n, \t, \0 and \x3D, in that order; there is no escape for the backslash.
void unescapeReplyText(ktWString& value);
