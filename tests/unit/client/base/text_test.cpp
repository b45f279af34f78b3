#include <windows.h>

#include "client/base/strings.h"
#include "client/base/text/convert.h"
#include "client/base/text/format.h"
#include "client/base/text/replyfields.h"
#include "client/base/text/texttable.h"
#include "client/base/text/textutil.h"
#include "client/base/text/xmldepth.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

ktByteBuffer bytesOf(std::initializer_list<std::uint8_t> bytes)
{
    return ktByteBuffer(bytes);
}

ktWideBuffer unitsOf(const wchar_t* text, std::size_t count)
{
    return ktWideBuffer(text, text + count);
}

} // namespace

TEST(Strings, ShortTextsLiveInlineAndClearingKeepsTheBlock)
{
    ktString text;
    EXPECT_EQ(text.capacity(), 15u);
    EXPECT_EQ(ktWString().capacity(), 7u);
    text.assign(100, 'x');
    const std::size_t capacity = text.capacity();
    text.clear();
    EXPECT_EQ(text.capacity(), capacity);
    EXPECT_EQ(text.c_str()[0], '\0');
}

TEST(Strings, CopiesKeepTheAllocatorPair)
{
    const ktWStringList list = {L"a", L"b"};
    const ktWStringList copy = list;
    EXPECT_EQ(copy.get_allocator().fns.release, &releaseBlock);
    EXPECT_EQ(ktAllocator<ktWString>().fns.allocate, &allocateStringSlots);
    EXPECT_EQ(ktByteBuffer().get_allocator().fns.allocate, &allocateBytes);
    EXPECT_EQ(ktWString().get_allocator().fns.allocate, &allocateWideChars);
}

TEST(Strings, MovesHandOverTheBlockWithItsPair)
{
    ktString source(100, 'x');
    const char* block = source.data();
    ktString target = "short";
    target = std::move(source);
    EXPECT_EQ(target.data(), block);
    EXPECT_EQ(target.get_allocator().fns.release, &releaseBlock);

    ktWStringList names = {L"a", L"b"};
    ktWStringList other;
    other = std::move(names);
    EXPECT_EQ(other.size(), 2u);
}

TEST(Strings, TerminatedViewsAddOneZeroOnlyWhenNeeded)
{
    ktByteBuffer empty;
    EXPECT_EQ(terminatedBytes(empty), nullptr);
    EXPECT_EQ(empty.capacity(), 0u);

    ktByteBuffer ab = bytesOf({0x61, 0x62});
    EXPECT_STREQ(terminatedBytes(ab), "ab");
    EXPECT_EQ(ab.size(), 3u);

    ktByteBuffer a0 = bytesOf({0x61, 0x00});
    EXPECT_EQ(terminatedBytes(a0), reinterpret_cast<char*>(a0.data()));
    EXPECT_EQ(a0.size(), 2u);

    ktWideBuffer units = unitsOf(L"xy", 2);
    EXPECT_STREQ(terminatedWideUnits(units), L"xy");
    EXPECT_EQ(units.size(), 3u);
    ktWideBuffer none;
    EXPECT_EQ(terminatedWideUnits(none), nullptr);
}

TEST(Strings, SetsOrderByUnitsWithCase)
{
    ktWStringSet set;
    for (const wchar_t* text : {L"b", L"a", L"b", L"B", L"ab", L""})
        set.insert(text);
    const ktWStringList expected = {L"", L"B", L"a", L"ab", L"b"};
    EXPECT_TRUE(std::equal(set.begin(), set.end(), expected.begin(), expected.end()));
}

TEST(TextConversion, Utf8ToWideHonoursCountsAndStopsAtZero)
{
    const char abc[] = "abc";
    EXPECT_EQ(utf8ToWide(abc, 0), L"");
    EXPECT_EQ(utf8ToWide(abc, -1), L"abc");
    EXPECT_EQ(utf8ToWide(abc, 2), L"ab");
    EXPECT_EQ(utf8ToWide("a\0b", 3), L"a");
    EXPECT_EQ(utf8ToWide(nullptr, -1), L"");
    EXPECT_EQ(utf8ToWide("\xD0\x9F\xC3\xA9", -1), L"\x041F\x00E9");
}

TEST(TextConversion, Utf8BufferToWideKeepsZeroUnitsAndAddsNoTerminator)
{
    const ktWideBuffer units = utf8StringToWide(bytesOf({0x61, 0x00, 0x62}));
    EXPECT_EQ(units, unitsOf(L"a\0b", 3));
    EXPECT_TRUE(utf8StringToWide(ktByteBuffer()).empty());
}

TEST(TextConversion, WideToUtf8BytesRewritesTheBuffer)
{
    ktByteBuffer out;
    wideToUtf8Bytes(L"\x00E9", -1, out);
    EXPECT_EQ(out, bytesOf({0xC3, 0xA9, 0x00}));
    wideToUtf8Bytes(L"\x00E9", 1, out);
    EXPECT_EQ(out, bytesOf({0xC3, 0xA9}));

    ktByteBuffer kept = bytesOf({0x78, 0x79, 0x7A});
    wideToUtf8Bytes(L"", -1, kept);
    EXPECT_EQ(kept, bytesOf({0x78, 0x79, 0x7A}));
    ktByteBuffer ten(10, 0x55);
    wideToUtf8Bytes(L"a", -1, ten);
    EXPECT_EQ(ten, bytesOf({0x61, 0x00}));

    EXPECT_EQ(wideToUtf8(L"\x041F!"), "\xD0\x9F!");
    EXPECT_EQ(wideToUtf8(static_cast<const wchar_t*>(nullptr)), "");
}

TEST(TextConversion, AnsiRoundTripAndEmptyInputs)
{
    EXPECT_EQ(wideToAnsi(nullptr), "");
    EXPECT_EQ(wideToAnsi(L""), "");
    EXPECT_EQ(ansiToWide(""), L"");
    EXPECT_EQ(ansiToWide(nullptr), L"");
    EXPECT_EQ(ansiToWide(wideToAnsi(L"Plain ASCII 123").c_str()), L"Plain ASCII 123");
}

TEST(TextUtilities, PathPieces)
{
    const wchar_t* path = L"dir/sub\\file.txt";
    EXPECT_STREQ(fileNameOf(path), L"file.txt");
    EXPECT_STREQ(fileNameOf(L"plain.txt"), L"plain.txt");
    EXPECT_STREQ(fileNameOf(L"dir\\"), L"");
    EXPECT_STREQ(fileNameOf(L"dir\\sub/file.txt"), L"file.txt") << "the slash lies after the backslash";
    EXPECT_STREQ(fileNameOf(L"dir/file.txt"), L"file.txt");

    const struct {
        const char* path;
        const char* extension; // null: none
    } cases[] = {{"archive.tar.gz", "gz"},
                 {"dir.old\\file", nullptr},
                 {"dir.old/file", nullptr},
                 {"name.", ""},
                 {"name", nullptr}};
    for (const auto& c : cases) {
        const char* found = fileExtensionOfA(c.path);
        if (c.extension)
            EXPECT_STREQ(found, c.extension) << c.path;
        else
            EXPECT_EQ(found, nullptr) << c.path;
        const ktWString wide = ansiToWide(c.path);
        const wchar_t* wideFound = fileExtensionOf(wide.c_str());
        EXPECT_EQ(wideFound == nullptr, c.extension == nullptr) << c.path;
    }
}

TEST(TextUtilities, GuidTextsAreFreshAndShaped)
{
    const ktWString first = newGuidText();
    const ktWString second = newGuidText();
    ASSERT_EQ(first.size(), 36u);
    EXPECT_NE(first, second);
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(first[i], L'-');
        else
            EXPECT_TRUE(iswxdigit(first[i]) && !iswlower(first[i])) << first.c_str();
    }
}

TEST(TextUtilities, ReplaceAllNeverReplacesItsOwnReplacement)
{
    const struct {
        const wchar_t *text, *search, *replacement, *result;
    } cases[] = {{L"xxx", L"x", L"xx", L"xxxxxx"},
                 {L"xxxx", L"xx", L"", L""},
                 {L"a.b.c", L".", L"::", L"a::b::c"},
                 {L"abc", L"", L"z", L"abc"}};
    for (const auto& c : cases) {
        ktWString text = c.text;
        replaceAll(text, c.search, c.replacement);
        EXPECT_EQ(text, c.result) << c.text;
    }
    ktWString untouched = L"abc";
    replaceAll(untouched, L"b", nullptr);
    EXPECT_EQ(untouched, L"abc");
}

TEST(TextUtilities, SplitKeepsInnerEmptyPiecesButNoTrailingOne)
{
    const struct {
        const wchar_t* text;
        const wchar_t* separator;
        ktWStringList pieces;
    } cases[] = {{L"x,,y", L",", {L"x", L"", L"y"}},
                 {L",x", L",", {L"", L"x"}},
                 {L"x,", L",", {L"x"}},
                 {L",", L",", {L""}},
                 {L"", L",", {}},
                 {L"x\r\ny", L"\r\n", {L"x", L"y"}},
                 {L"abc", L",", {L"abc"}},
                 {L"abc", L"", {L"abc"}}};
    for (const auto& c : cases)
        EXPECT_EQ(splitToList(c.text, c.separator), c.pieces) << c.text;

    EXPECT_EQ(splitToListCopy("a/b//c", "/"), (ktStringList{"a", "b", "", "c"}));
    EXPECT_EQ(splitToVector(L"y x y", L" "), (ktWStringSet{L"x", L"y"}));
}

TEST(TextUtilities, JoinSkipsLeadingEmptyItems)
{
    EXPECT_EQ(joinVector({L"x", L"y", L"z"}, L"\\"), L"x\\y\\z");
    EXPECT_EQ(joinVector({L"", L"", L"x"}, L","), L"x");
    EXPECT_EQ(joinVector({L"x", L"", L"y"}, L","), L"x,,y");
    EXPECT_EQ(joinVector({}, L","), L"");
    EXPECT_EQ(joinList({L"b", L"a"}, L" "), L"a b");
}

TEST(TextUtilities, CaseMapping)
{
    EXPECT_EQ(toUpperText(L"Gruß ok"), L"GRUß OK");
    EXPECT_EQ(toLowerText(L"ÀB"), L"àb");
    EXPECT_EQ(toUpperText(L""), L"");
}

TEST(Formatting, KeepsTheMicrosoftConversions)
{
    EXPECT_EQ(formatWString(L"[%u]", 6726987u), L"[6726987]");
    EXPECT_EQ(formatWString(L"%s and %S", L"wide", "narrow"), L"wide and narrow");
    EXPECT_EQ(formatString("%s and %S", "narrow", L"wide"), "narrow and wide");
    EXPECT_EQ(formatString("%I64i", static_cast<long long>(-9000000000LL)), "-9000000000");
    EXPECT_EQ(formatWString(L"%.2f%s", 1.0, L"Kb"), L"1.00Kb");
    EXPECT_EQ(formatWString(L""), L"");
    EXPECT_EQ(formatString(nullptr), "");
}

TEST(Formatting, CutsOverlongResultsAndAlwaysTerminates)
{
    const struct {
        std::size_t length, expected;
    } narrow[] = {{65535, 65535}, {65536, 65535}, {100000, 65535}, {10, 10}};
    for (const auto& c : narrow) {
        const ktString filler(c.length, 'n');
        const ktString result = formatString("%s", filler.c_str());
        EXPECT_EQ(result.size(), c.expected) << c.length;
        EXPECT_EQ(std::strlen(result.c_str()), c.expected);
    }
    const struct {
        std::size_t length, expected;
    } wide[] = {{32767, 32767}, {32768, 32767}, {40000, 32767}};
    for (const auto& c : wide) {
        const ktWString filler(c.length, L'w');
        EXPECT_EQ(formatWString(L"%s", filler.c_str()).size(), c.expected) << c.length;
    }
}

TEST(Formatting, RelativePaths)
{
    EXPECT_EQ(relativePath(L"C:\\data\\items\\a.jpg", L"C:\\data"), L"items\\a.jpg");
    EXPECT_EQ(relativePath(L"D:\\other\\a.jpg", L"C:\\data"), L"");
}

TEST(Formatting, ComparisonsRefuseMissingTexts)
{
    EXPECT_TRUE(equalsNoCase(L"Abc", L"aBC"));
    EXPECT_FALSE(equalsNoCase(nullptr, nullptr));
    EXPECT_FALSE(equalsExact(nullptr, nullptr));
    EXPECT_FALSE(equalsExact(L"Abc", L"abc"));
    EXPECT_TRUE(equalsExact(L"abc", L"abc"));
    EXPECT_TRUE(equalsNoCaseA("Abc", "ABC"));
    EXPECT_FALSE(equalsNoCaseA("Abc", nullptr));
}

TEST(Formatting, ClockAndDateShapes)
{
    SYSTEMTIME before{};
    GetLocalTime(&before);
    const ktWString date = formatCalendarDate();
    const ktWString time = formatClockTime();
    EXPECT_EQ(date, formatWString(L"%02d/%02d/%04d", before.wDay, before.wMonth, before.wYear));
    ASSERT_EQ(time.size(), 8u);
    EXPECT_EQ(time[2], L':');
    EXPECT_EQ(time[5], L':');
}

TEST(Formatting, FindsConversionsButNotDoubledPercents)
{
    const wchar_t* specs[4] = {};
    const wchar_t* text = L"100%% of %d users";
    EXPECT_EQ(findFormatSpecs(text, specs, 1), 1u);
    EXPECT_EQ(*specs[0], L'd');

    const wchar_t* trailing = L"50%";
    EXPECT_EQ(findFormatSpecs(trailing, specs, 4), 1u);
    EXPECT_EQ(specs[0], trailing + 3) << "the lone percent points at the terminator";

    EXPECT_EQ(findFormatSpecs(L"%s %s %d %s %s", specs, 4), 5u) << "the count may exceed the capacity";
    EXPECT_EQ(findFormatSpecs(L"none", specs, 4), 0u);
}

TEST(Formatting, WordDeletionStartsAtTheCaret)
{
    const struct {
        const wchar_t* text;
        std::uint32_t start, end;
        const wchar_t* result;
        std::uint32_t caret;
    } cases[] = {
        {L"hello world", 9, 9, L"hello ld", 6},   // the word's part before the caret
        {L"hello world", 11, 11, L"hello ", 6},   // caret at the end takes the whole last word
        {L"hello world  ", 13, 13, L"hello ", 6}, // blanks before the caret go with the word
        {L"hello", 5, 5, L"", 0},                 // a word at the start goes from position 0
        {L"a, b", 4, 4, L"a, ", 3},
        {L"hello world", 2, 7, L"heorld", 2}, // a selection is removed as it stands
        {L"abc", 0, 0, L"abc", 0},
        {L"abc", 9, 9, L"", 0}, // positions past the end count as the end
    };
    for (const auto& c : cases) {
        std::uint32_t caret = 99;
        EXPECT_EQ(wordAround(c.text, c.start, c.end, caret), c.result) << c.text << " " << c.start;
        EXPECT_EQ(caret, c.caret) << c.text << " " << c.start;
    }
}

TEST(Formatting, TotalFileSizeOfNothingIsZero)
{
    EXPECT_EQ(totalFileSize({}), 0u);
    EXPECT_EQ(totalFileSize({L"Z:\\no\\such\\file"}), 0u);
}

TEST(TextIds, HashIsComputedFromTheKeyBytes)
{
    static_assert(toNumber("MENU_EDIT_CUT"_id) == 6726987);
    static_assert(toNumber(""_id) == 0);
    EXPECT_EQ(computeTextId(L"MENU_EDIT_CUT"), "MENU_EDIT_CUT"_id);
    EXPECT_EQ(computeTextId(L"APP_CAPTION"), "APP_CAPTION"_id);
    EXPECT_EQ(computeTextId(L""), ktTextId{0});
}

TEST(ReplyFields, ReadsKeyValueLines)
{
    const wchar_t text[] = L"a=1\nb = x=y \nc\na=2";
    ktReplyFields fields;
    fields["stale"] = L"gone";
    EXPECT_TRUE(parseReplyFields(unitsOf(text, std::wcslen(text)), fields));
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields["a"], L"2");
    EXPECT_EQ(fields["b"], L"x=y");

    const struct {
        const wchar_t* line;
        const wchar_t* value;
    } values[] = {{L"k=", L""},
                  {L"k=\n", L""},
                  {L"k=line1\\nline2", L"line1\nline2"},
                  {L"k=a\\x3Db", L"a=b"},
                  {L"k=a\\tb", L"a\tb"},
                  {L"k=   ", L""},
                  {L"k= x ", L"x"},
                  {L"k\t= text\r\n", L"text"},
                  {L"k=\\n", L"\n"}};
    for (const auto& v : values) {
        parseReplyFields(unitsOf(v.line, std::wcslen(v.line)), fields);
        ASSERT_EQ(fields.count("k"), 1u) << v.line;
        EXPECT_EQ(fields["k"], v.value) << v.line;
    }

    const wchar_t withZero[] = L"k=a\\0b";
    parseReplyFields(unitsOf(withZero, std::wcslen(withZero)), fields);
    EXPECT_EQ(fields["k"], ktWString(L"a\0b", 3));
}

TEST(TextTable, LoadsLocaleUnitsAndReplacesEverythingAtOnce)
{
    ktTextTable table;
    const wchar_t first[] = L"\xFEFF"
                            L"English\r\n\r\nMENU_EDIT_CUT\t= Cut\r\nMASK\t= XML\\0*.xml\\0\r\nLAST\t= end";
    table.loadUnits(first, std::wcslen(first));
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(table.lookup("MENU_EDIT_CUT"_id), L"Cut");
    EXPECT_EQ(table.lookup("MASK"_id), ktWString(L"XML\0*.xml\0", 10)) << "zero units stay";
    EXPECT_EQ(table.lookup("LAST"_id), L"end");
    EXPECT_EQ(table.lookup(ktTextId{0}), L"[0]");

    const wchar_t second[] = L"\xFEFF"
                             L"Deutsch\r\nMENU_EDIT_CUT\t= Ausschneiden";
    table.loadUnits(second, std::wcslen(second));
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(table.lookup("LAST"_id), formatWString(L"[%u]", toNumber("LAST"_id)));

    table.loadUnits(first, 9);
    EXPECT_EQ(table.size(), 0u) << "a resource with only its first line empties the table";

    table.loadUnits(second, std::wcslen(second));
    EXPECT_FALSE(table.load(L"no_such_locale"));
    EXPECT_EQ(table.lookup("MENU_EDIT_CUT"_id), L"Ausschneiden") << "a missing resource keeps the texts";
}

TEST(TextTable, EveryLanguageResourceLoadsWithTheKeysOfEnglish)
{
    ktTextTable table;
    ASSERT_TRUE(table.load(L"en_locale")) << "a lower-case name finds the resource";
    const std::size_t englishKeys = table.size();
    EXPECT_GT(englishKeys, 10u);
    EXPECT_EQ(table.lookup("MENU_EDIT_CUT"_id), L"Cut");
    EXPECT_EQ(table.lookup("DOWNLOADING_DESC"_id), L"Downloaded %s of %s (%d%%); %s/sec");

    const struct {
        const wchar_t* resource;
        const wchar_t* cut;
    } languages[] = {{L"de_locale", L"Ausschneiden"}, {L"es_locale", L"Cortar"}, {L"fr_locale", L"Couper"},
                     {L"it_locale", L"Taglia"},       {L"pl_locale", L"Wytnij"}, {L"ru_locale", L"Вырезать"}};
    for (const auto& language : languages) {
        ASSERT_TRUE(table.load(language.resource)) << language.resource;
        EXPECT_EQ(table.size(), englishKeys) << language.resource;
        EXPECT_EQ(table.lookup("MENU_EDIT_CUT"_id), language.cut) << language.resource;
    }

    ASSERT_TRUE(loadTextTable(L"pl_locale"));
    EXPECT_EQ(lookupText("MENU_EDIT_DEL"_id), L"Usuń");
}

TEST(XmlDepth, CountsOnlyWhatOpensAnElement)
{
    const struct {
        std::string_view text;
        int limit;
        bool within;
    } cases[] = {
        {"<a><b><c/></b></a>", 2, true},
        {"<a><b><c></c></b></a>", 2, false},
        {"<?xml version=\"1.0\"?><a><!-- <b><b><b> --><![CDATA[<b><b>]]></a>", 1, true},
        {"<a><0/><0><0></a>", 3, true},    // "<" before a byte that starts no name may open a level: counted,
        {"<a><0/><0><0></a>", 2, false},   // so that the count never falls below the parser's
        {"<a><\x7F><\x7F></a>", 2, false}, // the parser takes 0x7F for a name's first letter
        {"<a x=\"/>\"><b y='>'><c/></b></a>", 2, true}, // quoted ">" and "/>" end nothing
        {"<a x=\"/>\"><b y='>'><c>", 2, false},
        {"<a></a><b></b><c></c>", 1, true}, // siblings do not add up
        {"<a><b", 1, true},                 // cut inside a tag: the parser refuses it
        {"", 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xmlNestingWithin(c.text, c.limit), c.within) << c.text;

    for (const char* level : {"<menu>", "<\x7F>", "<0>"}) {
        std::string deep;
        for (int i = 0; i < 20000; ++i)
            deep += level;
        EXPECT_FALSE(xmlNestingWithin(deep)) << level;
    }
    std::string flat;
    for (int i = 0; i < 20000; ++i)
        flat += "<item/>";
    EXPECT_TRUE(xmlNestingWithin("<menu>" + flat + "</menu>"));
}
