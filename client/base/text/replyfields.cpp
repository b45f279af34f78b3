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
    static constexpr struct {
        const wchar_t* escape;
        wchar_t unit;
    } escapes[] = {{L"\\n", L'\n'}, {L"\\t", L'\t'}, {L"\\0", L'\0'}, {L"\\x3D", L'='}};
    for (const auto& e : escapes) {
        const std::size_t length = std::wcslen(e.escape);
        for (std::size_t p = value.find(e.escape); p != ktWString::npos; p = value.find(e.escape, p))
            value.replace(p, length, 1, e.unit);
    }
}

bool parseReplyFields(const ktWideBuffer& text, ktReplyFields& fields)
{
    fields.clear();
    std::size_t lineStart = 0;
    const std::size_t size = text.size();
    while (lineStart < size) {
        std::size_t lineEnd = lineStart;
        while (lineEnd < size && text[lineEnd] != L'\n')
            ++lineEnd;
        std::size_t equals = lineStart;
        while (equals < lineEnd && text[equals] != L'=')
            ++equals;
        if (equals < lineEnd) {
            ktString key;
            for (std::size_t i = lineStart; i < equals; ++i)
                key += static_cast<char>(text[i] & 0xFF);
            // The value is read as zero-terminated text.
            const ktWString raw(text.data() + equals + 1, text.data() + lineEnd);
            ktWString value = trimWide(raw.c_str());
            unescapeReplyText(value);
            fields[trimKey(key)] = std::move(value);
        }
        lineStart = lineEnd + 1;
    }
    return true;
}
