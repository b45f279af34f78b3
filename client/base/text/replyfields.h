// The key=value line format of the service's data replies and of the client's locale tables. The reader never
// fails: lines without '=' are skipped and a later line replaces an earlier one with the same key.
#pragma once

#include "client/base/strings.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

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

// The grammar that every key=value reader shares, over bytes or UTF-16 units. For each line that holds an "=",
// `store` gets the unit ranges of the key (up to the first "=") and of the value (after it, up to the line feed or the
// end of the text; a final "key=" gives an empty value). Reading starts at `firstExamined`: the readers for which the
// text's first unit always belongs to the first key pass 1.
template <typename Char, typename Store>
void forEachReplyLine(const Char* units, std::size_t count, std::size_t firstExamined, Store store)
{
    std::size_t lineStart = 0;
    std::size_t equals = SIZE_MAX;
    for (std::size_t i = firstExamined; i < count; ++i) {
        const Char c = units[i];
        if (c == Char('=') && equals == SIZE_MAX) {
            equals = i;
            if (i + 1 < count)
                continue;
        }
        const bool lineFeed = c == Char('\n');
        if (!lineFeed && i + 1 < count)
            continue;
        // The last unit of the text belongs to its line, unless it ended the key.
        const std::size_t valueEnd = lineFeed || i == equals ? i : i + 1;
        if (equals != SIZE_MAX)
            store(units + lineStart, units + equals, units + equals + 1, units + std::max(valueEnd, equals + 1));
        lineStart = i + 1;
        equals = SIZE_MAX;
    }
}

// A key or value is read as zero-terminated text: a zero unit inside its range ends it.
template <typename Char>
const Char* replyTextEnd(const Char* begin, const Char* end)
{
    const Char* p = begin;
    while (p < end && *p != Char(0))
        ++p;
    return p;
}

// The escapes of `unescapeReplyText` over a narrow or wide string.
template <typename String>
void unescapeReplyEscapes(String& value)
{
    using Char = typename String::value_type;
    static constexpr struct {
        const char* tail;
        char unit;
    } escapes[] = {{"n", '\n'}, {"t", '\t'}, {"0", '\0'}, {"x3D", '='}};
    for (const auto& escape : escapes) {
        String sequence(1, Char('\\'));
        for (const char* t = escape.tail; *t; ++t)
            sequence.push_back(Char(*t));
        for (std::size_t at = value.find(sequence); at != String::npos; at = value.find(sequence, at))
            value.replace(at, sequence.size(), 1, Char(escape.unit));
    }
}
