/*
 * Orders nicks and takes apart the texts of server replies without keeping any state between
 * calls. The parsers work on views of the caller's text and report through a callback or a return
 * value, so a token is valid no longer than the text it came from.
 */
#include "client/chatengine/nicks.h"

#include <algorithm>

namespace chatengine {
namespace {

std::string_view withoutRole(std::string_view nick)
{
    if (!nick.empty() && (nick[0] == '@' || nick[0] == '!'))
        nick.remove_prefix(1);
    return nick;
}

// Goes through `unsigned char`, so that bytes above 0x7F sort after ASCII whether or not `char` is
// signed; the locale plays no part.
unsigned char folded(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : static_cast<unsigned char>(c);
}

// Letters whose mode change carries an argument either way, and those that carry one only when set.
constexpr std::string_view kArgumentBothWays = "ovhaqybeIk";
constexpr std::string_view kArgumentWhenSet = "lfjJL";

} // namespace

bool nickLess(std::string_view a, std::string_view b)
{
    // With the role skipped and case folded, "@Ann" and "ann" are neither less than the other, so
    // an ordered set keeps one of them.
    a = withoutRole(a);
    b = withoutRole(b);
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        if (folded(a[i]) != folded(b[i]))
            return folded(a[i]) < folded(b[i]);
    }
    return a.size() < b.size();
}

void forEachName(std::string_view names, const std::function<void(std::string_view)>& token)
{
    while (!names.empty()) {
        const size_t end = names.find(' ');
        // A space at position 0 means an empty token, from a leading or doubled space.
        if (end != 0)
            token(names.substr(0, end));
        if (end == std::string_view::npos)
            return;
        names.remove_prefix(end + 1);
    }
}

uint32_t channelModeFlags(std::string_view topic)
{
    uint32_t flags = 0;
    // Without a space the whole text is read. "+nt" gives 4 | 8 = 12; the '+' matches no case.
    for (const char c : topic.substr(0, topic.find(' '))) {
        switch (c) {
        case 'i':
            flags |= kInviteOnly;
            break;
        case 'k':
            flags |= kKeyRequired;
            break;
        case 'n':
            flags |= kNoOutsideMessages;
            break;
        case 't':
            flags |= kTopicLocked;
            break;
        default:
            break;
        }
    }
    return flags;
}

int32_t parseCount(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    // The cap of 2^32 keeps the next multiplication within 64 bits, yet stays beyond 32 bits for
    // the final clamp: "99999999999" gives INT32_MAX.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{1} << 32);
    value = negative ? -value : value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

void forEachAddedAdmin(std::string_view modes, const char* const* arguments, size_t count,
                       const std::function<void(const char*)>& admin)
{
    char sign = 0;
    size_t next = 0;
    for (const char c : modes) {
        if (c == '+' || c == '-') {
            sign = c;
            continue;
        }
        // Other letters must use up their arguments too, or 'y' would get the wrong one: "+ly"
        // with "10", "ann" gives "10" to 'l' and reports "ann".
        const bool takesArgument = kArgumentBothWays.find(c) != std::string_view::npos ||
                                   (sign == '+' && kArgumentWhenSet.find(c) != std::string_view::npos);
        if (!takesArgument)
            continue;
        if (next >= count)
            return;
        const char* argument = arguments[next++];
        if (c == 'y' && sign == '+' && argument && *argument)
            admin(argument);
    }
}

} // namespace chatengine
