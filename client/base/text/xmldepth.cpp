#include "xmldepth.h"

namespace {

// Where `marker` ends after `from`, or the end of the text.
size_t pastMarker(std::string_view text, size_t from, std::string_view marker)
{
    const size_t at = text.find(marker, from);
    return at == std::string_view::npos ? text.size() : at + marker.size();
}

// The parser takes a letter, an underscore or any byte from 0x7F up as the start of an element's name, and other
// bytes as markup it does not know. Counting every "<" that is no end tag, comment, declaration or instruction as an
// element over-counts the unknown ones, which only odd input holds, and never misses a level the parser recurses into.
bool opensElement(char c)
{
    return c != '/' && c != '!' && c != '?';
}

} // namespace

bool xmlNestingWithin(std::string_view text, int limit)
{
    int depth = 0;
    size_t at = 0;
    while ((at = text.find('<', at)) != std::string_view::npos) {
        const std::string_view rest = text.substr(at);
        if (rest.starts_with("<!--")) {
            at = pastMarker(text, at + 4, "-->");
            continue;
        }
        if (rest.starts_with("<![CDATA[")) {
            at = pastMarker(text, at + 9, "]]>");
            continue;
        }
        if (rest.size() < 2 || !opensElement(rest[1])) {
            if (rest.size() >= 2 && rest[1] == '/' && depth > 0)
                --depth;
            at = pastMarker(text, at + 1, ">");
            continue;
        }
        // A start tag: find its end past quoted attribute values, and whether it closes itself.
        size_t i = at + 1;
        char quote = 0;
        while (i < text.size() && (quote != 0 || text[i] != '>')) {
            if (quote != 0 && text[i] == quote)
                quote = 0;
            else if (quote == 0 && (text[i] == '"' || text[i] == '\''))
                quote = text[i];
            ++i;
        }
        if (i >= text.size())
            return true;
        if (text[i - 1] != '/' && ++depth > limit)
            return false;
        at = i + 1;
    }
    return true;
}
