/*
 * Turns reply text into a map of fields. The shared line scanner hands over the ranges of each key
 * and value; the key is narrowed to bytes and trimmed, the value is cut at a zero unit, trimmed
 * and unescaped. The map's comparison also takes plain C strings, so a lookup by literal builds no
 * string.
 */
#include "client/base/text/replyfields.h"

#include <cctype>
#include <cstring>
#include <cwctype>

bool ktReplyKeyLess::operator()(const ktString& a, const ktString& b) const
{
    return std::strcmp(a.c_str(), b.c_str()) < 0;
}

bool ktReplyKeyLess::operator()(const ktString& a, const char* b) const
{
    return std::strcmp(a.c_str(), b) < 0;
}

bool ktReplyKeyLess::operator()(const char* a, const ktString& b) const
{
    return std::strcmp(a, b.c_str()) < 0;
}

ktWString trimWide(const wchar_t* text)
{
    if (!text)
        return {};
    const wchar_t* first = text;
    while (*first && !iswgraph(*first))
        ++first;
    const wchar_t* last = first + std::wcslen(first);
    while (last > first && !iswgraph(last[-1]))
        --last;
    return ktWString(first, last);
}

namespace {

ktString trimKey(const ktString& key)
{
    const char* first = key.c_str();
    while (*first && !std::isgraph(static_cast<unsigned char>(*first)))
        ++first;
    const char* last = first + std::strlen(first);
    while (last > first && !std::isgraph(static_cast<unsigned char>(last[-1])))
        --last;
    return ktString(first, last);
}

} // namespace

void unescapeReplyText(ktWString& value)
{
    unescapeReplyEscapes(value);
}

bool parseReplyFields(const ktWideBuffer& text, ktReplyFields& fields)
{
    fields.clear();
    forEachReplyLine(
        text.data(), text.size(), 0,
        [&](const wchar_t* keyBegin, const wchar_t* keyEnd, const wchar_t* valueBegin, const wchar_t* valueEnd) {
            ktString key;
            // Only the low byte of each unit is kept, so keys are expected to be 8-bit text.
            for (const wchar_t* unit = keyBegin; unit < keyEnd; ++unit)
                key += static_cast<char>(*unit & 0xFF);
            // Trimming comes before unescaping, so a line feed or tab written as an escape at
            // either end of the value survives. The line "name = Bob\x3D1" gives the key "name"
            // and the value "Bob=1".
            ktWString value = trimWide(ktWString(valueBegin, replyTextEnd(valueBegin, valueEnd)).c_str());
            unescapeReplyText(value);
            fields[trimKey(key)] = std::move(value);
        });
    return true;
}
