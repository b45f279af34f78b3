/*
 * Cuts, joins and rewrites short texts for the rest of the client. The path functions copy nothing
 * and return addresses inside their argument, so a result lives no longer than the path it came
 * from. Splitting and joining each have one template that the list and set variants share, and
 * both case functions go through one mapping call.
 */
#include <windows.h>

#include "client/base/text/textutil.h"

#include "client/base/text/format.h"

#include <rpc.h>

#include <cstring>
#include <cwchar>
#include <utility>

const char* findLastChar(const char* text, char c)
{
    return text ? std::strrchr(text, c) : nullptr;
}

const wchar_t* findLastWideChar(const wchar_t* text, wchar_t c)
{
    return text ? std::wcsrchr(text, c) : nullptr;
}

// Either kind of separator counts, and the later one wins: "C:\a/b.txt" gives "b.txt". A path that
// ends in a separator gives the empty text at its end, and a null path comes back as null.
const wchar_t* fileNameOf(const wchar_t* path)
{
    const wchar_t* slash = findLastWideChar(path, L'/');
    const wchar_t* backslash = findLastWideChar(path, L'\\');
    // Both point into the path or are null; only two addresses inside the path may be ordered.
    const wchar_t* last = !slash ? backslash : !backslash ? slash : slash > backslash ? slash : backslash;
    return last ? last + 1 : path;
}

namespace {

// `dot` is the last dot of the path or null. "a.b\c" gives null because of the backslash behind
// the dot, while "name." gives an empty text, not null.
template <typename Char>
const Char* extensionOf(const Char* path, const Char* dot)
{
    if (!dot)
        return nullptr;
    for (const Char* at = dot + 1; *at; ++at)
        if (*at == '\\' || *at == '/')
            return nullptr;
    return dot + 1;
}

// A list takes every piece at its end; a set only a piece that it does not hold yet.
template <typename Pieces>
void addPiece(Pieces& pieces, typename Pieces::value_type&& piece)
{
    if constexpr (requires { pieces.push_back(std::move(piece)); })
        pieces.push_back(std::move(piece));
    else
        pieces.insert(std::move(piece));
}

// With separator ",", the text "a,,b," has length 5: the pieces are "a", an empty one and "b",
// with `start` moving to 2, 3 and 5, where the loop ends. After the last piece of a text without a
// trailing separator, `start` lies beyond the end; find then returns npos and the loop stops as
// well.
template <typename Pieces>
Pieces splitInto(const typename Pieces::value_type& text, const typename Pieces::value_type& separator)
{
    using Text = typename Pieces::value_type;
    Pieces pieces;
    if (text.empty())
        return pieces;
    // No caller passes an empty separator; the whole text is then one piece.
    if (separator.empty()) {
        addPiece(pieces, Text(text));
        return pieces;
    }
    typename Text::size_type start = 0;
    typename Text::size_type found = text.find(separator, 0);
    while (start < text.size()) {
        const auto end = found == Text::npos ? text.size() : found;
        addPiece(pieces, text.substr(start, end - start));
        start = end + separator.size();
        found = text.find(separator, start);
    }
    return pieces;
}

// The test looks at the result, not at the position of the item: "a", "" and "b" joined with ";"
// give "a;;b", but "", "a" and "b" give "a;b".
template <typename Items>
ktWString joinItems(const Items& items, const ktWString& separator)
{
    ktWString result;
    for (const ktWString& item : items) {
        if (!result.empty())
            result += separator;
        result += item;
    }
    return result;
}

} // namespace

const char* fileExtensionOfA(const char* path)
{
    return extensionOf(path, findLastChar(path, '.'));
}

const wchar_t* fileExtensionOf(const wchar_t* path)
{
    return extensionOf(path, findLastWideChar(path, L'.'));
}

ktWString newGuidText()
{
    UUID id{};
    UuidCreate(&id);
    // Data4 supplies the last two groups, two bytes and then six, so 8 + 4 + 4 + 4 + 12 digits and
    // 4 hyphens make 36 characters.
    return formatWString(L"%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", static_cast<unsigned>(id.Data1), id.Data2,
                         id.Data3, id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5],
                         id.Data4[6], id.Data4[7]);
}

// The search goes on behind each inserted replacement, which keeps the loop finite: "a" to "ab"
// turns "aa" into "aba", resumes at 2 and ends with "abab". The lengths are explicit, so both
// texts may hold zero units. Neither pointer may point into `text`, whose buffer changes during
// the loop.
void replaceAllIn(ktWString& text, const wchar_t* search, std::size_t searchLength, const wchar_t* replacement,
                  std::size_t replacementLength)
{
    if (searchLength == 0 || !search || !replacement)
        return;
    for (std::size_t p = text.find(search, 0, searchLength); p != ktWString::npos;
         p = text.find(search, p + replacementLength, searchLength))
        text.replace(p, searchLength, replacement, replacementLength);
}

void replaceAll(ktWString& text, const wchar_t* search, const wchar_t* replacement)
{
    if (!search || !replacement)
        return;
    replaceAllIn(text, search, std::wcslen(search), replacement, std::wcslen(replacement));
}

ktWStringList splitToList(const ktWString& text, const ktWString& separator)
{
    return splitInto<ktWStringList>(text, separator);
}

ktStringList splitToListCopy(const ktString& text, const ktString& separator)
{
    return splitInto<ktStringList>(text, separator);
}

// The set drops repeated pieces: "a,b,a" split at "," holds "a" and "b" once each.
ktWStringSet splitToVector(const ktWString& text, const ktWString& separator)
{
    return splitInto<ktWStringSet>(text, separator);
}

ktWString joinVector(const ktWStringList& items, const ktWString& separator)
{
    return joinItems(items, separator);
}

ktWString joinList(const ktWStringSet& items, const ktWString& separator)
{
    return joinItems(items, separator);
}

ktWString mapTextCase(const ktWString& text, unsigned long flags)
{
    if (text.empty())
        return {};
    // Length -1 makes the system read up to the first zero unit and count the terminator in its
    // result: "abc" needs n = 4. Anything behind an embedded zero is not mapped.
    const int n = LCMapStringW(LOCALE_USER_DEFAULT, flags, text.c_str(), -1, nullptr, 0);
    if (n <= 0)
        return {};
    ktWideBuffer mapped(static_cast<std::size_t>(n));
    LCMapStringW(LOCALE_USER_DEFAULT, flags, text.c_str(), -1, mapped.data(), n);
    mapped.back() = 0;
    return ktWString(mapped.data());
}

ktWString toUpperText(const ktWString& text)
{
    return mapTextCase(text, LCMAP_UPPERCASE);
}

ktWString toLowerText(const ktWString& text)
{
    return mapTextCase(text, LCMAP_LOWERCASE);
}

bool isGuidText(const ktWString& text)
{
    // The length test comes first, so that the indexes up to 23 below exist.
    if (text.empty() || text[0] == 0 || std::wcslen(text.c_str()) != 36)
        return false;
    return text[8] == L'-' && text[13] == L'-' && text[18] == L'-' && text[23] == L'-';
}
