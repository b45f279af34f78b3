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
    unescapeReplyEscapes(value);
}

bool parseReplyFieldsNarrow(const ktByteBuffer& text, ktReplyFieldsNarrow& fields)
{
    fields.clear();
    const auto* units = reinterpret_cast<const char*>(text.data());
    forEachReplyLine(units, text.size(), 0,
                     [&](const char* keyBegin, const char* keyEnd, const char* valueBegin, const char* valueEnd) {
                         const ktString key = trimNarrow(ktString(keyBegin, replyTextEnd(keyBegin, keyEnd)).c_str());
                         ktString value = trimNarrow(ktString(valueBegin, replyTextEnd(valueBegin, valueEnd)).c_str());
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
