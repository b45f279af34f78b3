/*
 * Feeds literal replies to the parsers of the web client and compares what comes out, from the
 * status word at the start of a reply to key=value lines, word lists and friend records. The
 * bytesOf and unitsOf helpers turn a literal into the buffer types the parsers take, without a
 * terminating null. Several tests put an old entry into the output first, which shows whether a
 * parser replaces the earlier content or appends to it.
 */
#include "client/web/readers.h"
#include "client/web/results.h"

#include <gtest/gtest.h>

namespace {

ktByteBuffer bytesOf(const std::string& text)
{
    return ktByteBuffer(text.begin(), text.end());
}

ktWideBuffer unitsOf(const std::wstring& text)
{
    return ktWideBuffer(text.begin(), text.end());
}

} // namespace

TEST(ResultCode, LongerWordsFirstAndTheScanStopsBelow)
{
    // A word also matches when more letters follow, so ERRORS gives RESULT_ERROR and WRONGA gives
    // RESULT_WRONG, yet WRONG_X has no word. Case matters, as "done" shows.
    const struct {
        const char* reply;
        std::uint32_t code;
    } cases[] = {
        {"DONE", RESULT_DONE},
        {"DONE\nnick=a", RESULT_DONE},
        {"ERRORS", RESULT_ERROR},
        {"LOGINERROR\r\n", RESULT_LOGINERROR},
        {"ALREADYTORRENT\n", RESULT_ALREADYTORRENT},
        {"ALREADY\n", RESULT_ALREADY},
        {"NOITEMS", RESULT_NOITEMS},
        {"NOITEM\n", RESULT_NOITEM},
        {"WRONGA", RESULT_WRONG},
        {"WRONG_X", RESULT_NO_WORD},
        {"done", RESULT_NO_WORD},
        {"OK", RESULT_NO_WORD},
        {"", RESULT_NO_WORD},
        {"<?xml version=\"1.0\"?><news/>", RESULT_NO_WORD},
        {"ACCESSERROR", RESULT_ACCESSERROR},
        {"WRONGPROJGUID", RESULT_WRONGPROJGUID},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getResultCode(c.reply), c.code) << c.reply;
    // A null reply is an error, unlike an empty one, which merely has no word.
    EXPECT_EQ(getResultCode(nullptr), RESULT_ERROR);
}

TEST(ResultCode, AReplyOf512BytesIsNoStatus)
{
    // 4 + 507 = 511 characters still count as a status; one more makes 512, and the same leading
    // DONE is ignored.
    std::string reply = "DONE" + std::string(507, 'x');
    EXPECT_EQ(getResultCode(reply.c_str()), RESULT_DONE);
    reply.push_back('x');
    EXPECT_EQ(getResultCode(reply.c_str()), RESULT_NO_WORD);
}

TEST(NarrowFields, KeepTheUtf8BytesAtTheEndsOfKeysAndValues)
{
    ktReplyFieldsNarrow fields;
    fields.emplace("stale", "x");
    parseReplyFieldsNarrow(bytesOf(" \xc3\xa9t\xc3\xa9 = caf\xc3\xa9 \r\nplain=1\nno line\nlast="), fields);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields["\xc3\xa9t\xc3\xa9"], "caf\xc3\xa9");
    EXPECT_EQ(fields["plain"], "1");
    EXPECT_EQ(fields["last"], "");
}

TEST(NarrowFields, UnescapeAfterTrimmingAndTheLastLineWins)
{
    ktReplyFieldsNarrow fields;
    // The first equals sign splits the line, so b keeps x=y. Trimming runs before unescaping, or
    // the tab at the end of d would be lost.
    parseReplyFieldsNarrow(bytesOf("a=1\nb = x=y \nc\na=2\nd=line1\\nline2\\x3Dz\\t\n"), fields);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields["a"], "2");
    EXPECT_EQ(fields["b"], "x=y");
    EXPECT_EQ(fields["d"], "line1\nline2=z\t");
}

TEST(RawFields, AFinalEmptyValueIsKept)
{
    // An empty key is dropped on the first line but kept on a later one. The expected pairs stand
    // in the container's iteration order, not in line order.
    const struct {
        const wchar_t* text;
        std::vector<std::pair<std::wstring, std::wstring>> pairs;
    } cases[] = {
        {L"a=1\nb=2", {{L"a", L"1"}, {L"b", L"2"}}},
        {L"a=1\r\nb=2\r\n", {{L"a", L"1"}, {L"b", L"2"}}},
        {L"a=1\nb=", {{L"a", L"1"}, {L"b", L""}}},
        {L"a=1\nb=\nc=3", {{L"a", L"1"}, {L"b", L""}, {L"c", L"3"}}},
        {L"a=x=y", {{L"a", L"x=y"}}},
        {L"=v\nk=w", {{L"k", L"w"}}},
        {L"k=w\n=v", {{L"", L"v"}, {L"k", L"w"}}},
        {L" key = value \r\n", {{L"key", L"value"}}},
        {L"k=1\nk=2", {{L"k", L"2"}}},
        {L"a", {}},
        {L"", {}},
    };
    for (const auto& c : cases) {
        ktReplyFieldsRaw fields;
        fields[L"old"] = L"gone";
        parseReplyFieldsRaw(unitsOf(c.text), fields);
        std::vector<std::pair<std::wstring, std::wstring>> got;
        for (const auto& [key, value] : fields)
            got.emplace_back(key.c_str(), value.c_str());
        EXPECT_EQ(got, c.pairs) << testing::PrintToString(std::wstring(c.text));
    }
}

TEST(CopyReplyField, AValueThatDoesNotFitClearsThePointer)
{
    ktReplyFields fields;
    parseReplyFields(unitsOf(L"short=abc\nfull=abcd"), fields);
    // Four units hold three characters and the terminator, so abc fits and abcd does not.
    wchar_t storage[4] = {};
    wchar_t* buffer = storage;
    copyReplyField(fields, "short", &buffer, 4);
    ASSERT_EQ(buffer, storage);
    EXPECT_STREQ(storage, L"abc");
    copyReplyField(fields, "full", &buffer, 4);
    EXPECT_EQ(buffer, nullptr);
    // The failed copy cleared the pointer; without this reset the check for the absent key would
    // pass by itself.
    buffer = storage;
    copyReplyField(fields, "absent", &buffer, 4);
    EXPECT_EQ(buffer, nullptr);
}

TEST(WordList, EverySeparatorAndTheEndMakeAnItem)
{
    ktWordList items;
    items.emplace_back(L"kept");
    // Three separators make four items, which go after the one already there: 1 + 4 = 5.
    parseWordList(L"a;;b;", items);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[1], L"a");
    EXPECT_EQ(items[2], L"");
    EXPECT_EQ(items[3], L"b");
    EXPECT_EQ(items[4], L"");
    ktWordList empty;
    parseWordList(L"", empty);
    EXPECT_EQ(empty.size(), 1u);
}

TEST(FriendList, RecordsPerLineWithoutEmptyLines)
{
    ktRecordList records;
    records.emplace_back();
    parseFriendList(unitsOf(L"1;aa;b;0\r\n\r\n2;cc;d;1"), records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records.front().size(), 4u);
    EXPECT_EQ(records.back()[1], L"cc");
    parseFriendList(unitsOf(L"\r\n\n"), records);
    EXPECT_TRUE(records.empty());
}
