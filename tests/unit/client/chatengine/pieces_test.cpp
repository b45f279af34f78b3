#include "client/chatengine/pieces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using chatengine::splitMessage;

namespace {

std::vector<std::string> pieces(const std::string& text)
{
    std::vector<std::string> out;
    splitMessage(text, [&](std::string_view p) { out.emplace_back(p); });
    return out;
}

std::vector<size_t> sizes(const std::string& text)
{
    std::vector<size_t> out;
    for (const auto& p : pieces(text))
        out.push_back(p.size());
    return out;
}

std::string repeat(const std::string& unit, size_t count)
{
    std::string s;
    for (size_t i = 0; i < count; ++i)
        s += unit;
    return s;
}

} // namespace

TEST(SplitMessage, CutsAtFourHundredBytesOnSequenceBoundaries)
{
    const std::string cyrillic = "\xD0\x96";      // two bytes
    const std::string cjk = "\xE4\xB8\xAD";       // three bytes
    const std::string emoji = "\xF0\x9F\x98\x80"; // four bytes
    const struct {
        std::string text;
        std::vector<size_t> sizes;
    } cases[] = {
        {std::string(400, 'a'), {400}},       {std::string(401, 'a'), {400, 1}},
        {std::string(400, 'a') + " ", {401}}, {repeat(cyrillic, 300), {400, 200}},
        {repeat(cjk, 200), {402, 198}},       {std::string(398, 'a') + emoji + "bc", {402, 2}},
        {"short, text. with! marks", {24}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sizes(c.text), c.sizes) << c.text.size();
}

TEST(SplitMessage, PrefersPunctuationThenTheLatestSpace)
{
    std::string text(1000, 'x');
    for (size_t i = 20; i < 1000; i += 7)
        text[i] = ' ';
    text[10] = ',';
    const auto out = pieces(text);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[0], text.substr(0, 11)) << "the comma ends the first piece although spaces come later";
    // The second piece may only break at a space that lies after the first cut's scan position.
    size_t lastSpace = 0;
    for (size_t i = 401; i <= 411; ++i)
        if (text[i] == ' ')
            lastSpace = i;
    ASSERT_NE(lastSpace, 0u);
    EXPECT_EQ(out[1], text.substr(11, lastSpace + 1 - 11));
    std::string joined;
    for (const auto& p : out)
        joined += p;
    EXPECT_EQ(joined, text) << "no byte is lost or doubled";
}

TEST(SplitMessage, LineBreaksEndPiecesAndNeverTravel)
{
    const struct {
        const char* text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"hello\r\nQUIT :bye", {"hello", "QUIT :bye"}},
        {"a\nb\rc", {"a", "b", "c"}},
        {"\r\n\r\n", {}},
        {"x\n\n\ny\r", {"x", "y"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pieces(c.text), c.pieces) << c.text;
}

TEST(SplitMessage, KeepsASequenceCutShortByTheEnd)
{
    // A lead byte of three whose text ends after two bytes: the bytes travel as they are, in the last piece.
    const std::string text = "ab\xE4\xB8";
    EXPECT_EQ(pieces(text), std::vector<std::string>{text});
    // A lead byte right before a line break does not swallow the break.
    EXPECT_EQ(pieces("a\xE4\nQUIT"), (std::vector<std::string>{"a\xE4", "QUIT"}));
}
