#include "client/web/results.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

namespace {

struct ResultWord {
    const char* word;
    std::uint32_t code;
};

// In plain byte order, a prefix before the longer word: the scan below runs from the end.
constexpr ResultWord kWords[] = {
    {"ACCESSERROR", RESULT_ACCESSERROR},
    {"ALREADY", RESULT_ALREADY},
    {"ALREADYTORRENT", RESULT_ALREADYTORRENT},
    {"BADDOMAIN", RESULT_BADDOMAIN},
    {"DONE", RESULT_DONE},
    {"DUPLICATED", RESULT_DUPLICATED},
    {"EMPTY", RESULT_EMPTY},
    {"ERROR", RESULT_ERROR},
    {"LOGINERROR", RESULT_LOGINERROR},
    {"NICKERROR", RESULT_NICKERROR},
    {"NOITEM", RESULT_NOITEM},
    {"NOITEMS", RESULT_NOITEMS},
    {"NOMONEY", RESULT_NOMONEY},
    {"NOTLOGIN", RESULT_NOTLOGIN},
    {"OPPOSITE", RESULT_OPPOSITE},
    {"OVERFLOW", RESULT_OVERFLOW},
    {"WRONG", RESULT_WRONG},
    {"WRONGPROJGUID", RESULT_WRONGPROJGUID},
};

constexpr bool wordsAreSorted()
{
    for (size_t i = 1; i < std::size(kWords); ++i) {
        const char* a = kWords[i - 1].word;
        const char* b = kWords[i].word;
        while (*a && *a == *b) {
            ++a;
            ++b;
        }
        if (static_cast<unsigned char>(*a) >= static_cast<unsigned char>(*b))
            return false;
    }
    return true;
}
static_assert(wordsAreSorted(), "the downward scan needs the words in byte order");

constexpr size_t kLongestStatusReply = 511;

bool isGraphicNarrow(unsigned char c)
{
    return c > 0x20 && c != 0x7F;
}

template <typename String, typename Char, typename IsGraphic>
String trimRun(const Char* begin, const Char* end, IsGraphic isGraphic)
{
    while (begin < end && !isGraphic(*begin))
        ++begin;
    while (end > begin && !isGraphic(end[-1]))
        --end;
    return String(begin, end);
}

// Each escape is the backslash, a tail and the character it stands for.
struct Escape {
    const char* tail;
    char replacement;
};
constexpr Escape kEscapes[] = {{"n", '\n'}, {"t", '\t'}, {"0", '\0'}, {"x3D", '='}};

template <typename String>
void unescapeText(String& value)
{
    using Char = typename String::value_type;
    for (const Escape& escape : kEscapes) {
        String sequence(1, Char('\\'));
        for (const char* t = escape.tail; *t; ++t)
            sequence.push_back(Char(*t));
        size_t at = value.find(sequence);
        while (at != String::npos) {
            value.replace(at, sequence.size(), 1, Char(escape.replacement));
            at = value.find(sequence, at);
        }
    }
}

// The key=value grammar over any unit type. `Store` takes the unit ranges of a key and a value.
template <typename Char, typename Store>
void readLines(const Char* units, size_t count, bool examineFirstUnit, Store store)
{
    size_t lineStart = 0;
    size_t equals = SIZE_MAX;
    for (size_t i = examineFirstUnit ? 0 : 1; i < count; ++i) {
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
        const size_t valueEnd = lineFeed ? i : (i == equals ? i : i + 1);
        if (equals != SIZE_MAX)
            store(units + lineStart, units + equals, units + equals + 1, units + std::max(valueEnd, equals + 1));
        lineStart = i + 1;
        equals = SIZE_MAX;
    }
}

// Trims read as zero-terminated text: a zero unit inside the run ends it.
template <typename Char>
const Char* zeroEnd(const Char* begin, const Char* end)
{
    const Char* p = begin;
    while (p < end && *p != Char(0))
        ++p;
    return p;
}

} // namespace

std::uint32_t getResultCode(const char* reply)
{
    if (!reply)
        return RESULT_ERROR;
    const size_t length = strnlen(reply, kLongestStatusReply + 1);
    if (length > kLongestStatusReply)
        return RESULT_NO_WORD;
    for (const ResultWord& entry : kWords) {
        if (strcmp(entry.word, reply) == 0)
            return entry.code;
    }
    for (size_t i = std::size(kWords); i-- > 0;) {
        const int order = strncmp(kWords[i].word, reply, strlen(kWords[i].word));
        if (order == 0)
            return kWords[i].code;
        if (order < 0)
            return RESULT_NO_WORD;
    }
    return RESULT_NO_WORD;
}

ktString trimNarrow(const char* text)
{
    if (!text)
        return {};
    return trimRun<ktString>(text, text + strlen(text),
                             [](char c) { return isGraphicNarrow(static_cast<unsigned char>(c)); });
}

void unescapeReplyText(ktString& value)
{
    unescapeText(value);
}

bool parseReplyFieldsNarrow(const ktByteBuffer& text, ktReplyFieldsNarrow& fields)
{
    fields.clear();
    const auto* units = reinterpret_cast<const char*>(text.data());
    const auto graphic = [](char c) { return isGraphicNarrow(static_cast<unsigned char>(c)); };
    readLines(units, text.size(), true,
              [&](const char* keyBegin, const char* keyEnd, const char* valueBegin, const char* valueEnd) {
                  const ktString key = trimRun<ktString>(keyBegin, zeroEnd(keyBegin, keyEnd), graphic);
                  ktString value = trimRun<ktString>(valueBegin, zeroEnd(valueBegin, valueEnd), graphic);
                  unescapeReplyText(value);
                  fields[key] = std::move(value);
              });
    return true;
}

bool parseReplyFieldsRaw(const ktWideBuffer& text, ktReplyFieldsRaw& fields)
{
    fields.clear();
    readLines(text.data(), text.size(), false,
              [&](const wchar_t* keyBegin, const wchar_t* keyEnd, const wchar_t* valueBegin, const wchar_t* valueEnd) {
                  const ktWString key = trimWide(ktWString(keyBegin, zeroEnd(keyBegin, keyEnd)).c_str());
                  ktWString value = trimWide(ktWString(valueBegin, zeroEnd(valueBegin, valueEnd)).c_str());
                  unescapeReplyText(value);
                  fields[key] = std::move(value);
              });
    return true;
}

void copyReplyField(const ktReplyFields& fields, const char* key, wchar_t** buffer, size_t capacity)
{
    if (!buffer || !*buffer)
        return;
    const auto found = fields.find(key);
    if (found == fields.end() || found->second.size() >= capacity) {
        *buffer = nullptr;
        return;
    }
    wmemcpy(*buffer, found->second.data(), found->second.size());
    (*buffer)[found->second.size()] = L'\0';
}

ktWString replyField(const ktReplyFields& fields, const char* key)
{
    const auto found = fields.find(key);
    return found == fields.end() ? ktWString() : found->second;
}
