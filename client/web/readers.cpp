#include "client/web/readers.h"

#include <cwchar>

namespace {

template <typename List, typename Char>
void splitAtSemicolons(const Char* text, const Char* end, List& items)
{
    const Char* start = text;
    for (const Char* p = text;; ++p) {
        if (p == end || *p == Char(0) || *p == Char(';')) {
            items.emplace_back(start, p);
            if (p == end || *p == Char(0))
                return;
            start = p + 1;
        }
    }
}

} // namespace

void parseWordList(const wchar_t* text, ktWordList& items)
{
    if (text)
        splitAtSemicolons(text, static_cast<const wchar_t*>(nullptr), items);
}

void parseKnownTitles(const char* text, ktNarrowWordList& items)
{
    if (text)
        splitAtSemicolons(text, static_cast<const char*>(nullptr), items);
}

bool parseFriendList(const ktWideBuffer& text, ktRecordList& records)
{
    records.clear();
    const wchar_t* p = text.data();
    const wchar_t* end = p + text.size();
    // The text ends at its first zero unit, as a zero-terminated copy would.
    for (const wchar_t* z = p; z < end; ++z) {
        if (*z == L'\0') {
            end = z;
            break;
        }
    }
    while (p < end) {
        while (p < end && (*p == L'\r' || *p == L'\n'))
            ++p;
        const wchar_t* lineEnd = p;
        while (lineEnd < end && *lineEnd != L'\r' && *lineEnd != L'\n')
            ++lineEnd;
        if (lineEnd > p) {
            ktWordList fields;
            splitAtSemicolons(p, lineEnd, fields);
            records.push_back(std::move(fields));
        }
        p = lineEnd;
    }
    return true;
}

long long parseDecimalId(const wchar_t* text)
{
    return text ? wcstoll(text, nullptr, 10) : 0;
}
