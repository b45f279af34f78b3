#include "client/chatengine/pieces.h"

namespace chatengine {
namespace {

constexpr size_t kUnset = static_cast<size_t>(-1);

bool isPunctuation(char c)
{
    return c == '!' || c == ',' || c == '.' || c == ':' || c == ';' || c == '?';
}

// One line without CR or LF. A piece is cut when a sequence starts 400 or more bytes after the piece's start: after
// the latest punctuation mark if there is one, else after the latest space, else right there.
void splitLine(std::string_view line, const std::function<void(std::string_view)>& piece)
{
    size_t start = 0;
    size_t pos = 0;
    size_t space = kUnset;
    size_t punctuation = kUnset;
    for (;;) {
        const size_t length = pos < line.size() ? utf8SequenceLength(static_cast<unsigned char>(line[pos])) : 0;
        if (length == 0 || pos + length > line.size()) {
            if (start < line.size())
                piece(line.substr(start));
            return;
        }
        if (length == 1) {
            if (line[pos] == ' ')
                space = pos + 1;
            else if (isPunctuation(line[pos]))
                punctuation = pos + 1;
        }
        if (pos - start >= kPieceBytes) {
            const size_t cut = punctuation != kUnset ? punctuation : space != kUnset ? space : pos;
            piece(line.substr(start, cut - start));
            start = cut;
            space = punctuation = kUnset;
        }
        pos += length;
    }
}

} // namespace

size_t utf8SequenceLength(unsigned char first)
{
    if (first < 0xC0 || first >= 0xFE)
        return 1;
    if (first < 0xE0)
        return 2;
    if (first < 0xF0)
        return 3;
    if (first < 0xF8)
        return 4;
    return first < 0xFC ? 5 : 6;
}

void splitMessage(std::string_view text, const std::function<void(std::string_view)>& piece)
{
    for (;;) {
        const size_t end = text.find_first_of("\r\n");
        splitLine(text.substr(0, end), piece);
        if (end == std::string_view::npos)
            return;
        text.remove_prefix(end + 1);
    }
}

} // namespace chatengine
