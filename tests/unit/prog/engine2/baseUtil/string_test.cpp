/*
 * Checks the engine's string classes, case tables and code page conversions. String is a character
 * array whose count includes the terminator, except that an empty text counts 0, and many checks
 * here rest on that rule. SimpleString is tested for owning its copy. The conversion tests depend
 * on the code page of the machine, so they compare with what Windows itself reports or run only
 * where the characters exist.
 */
#include <windows.h>

#include "prog/velkaInclude/util/vel_string.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The engine's own format extensions are outside what the compiler checks.
String formatted(const char* format, ...)
{
    // The 64 is only a size hint for vprintf; longer results are allowed.
    String result;
    va_list args;
    va_start(args, format);
    result.vprintf(64, format, args);
    va_end(args);
    return result;
}

} // namespace

TEST(String, CountsTheTerminatorAndNeverYieldsNull)
{
    const String fromEmpty("");
    const String fromNull(static_cast<const char*>(nullptr));
    for (const String* s : {&fromEmpty, &fromNull}) {
        EXPECT_EQ(s->count(), 0);
        ASSERT_NE(s->str(), nullptr);
        EXPECT_STREQ(s->str(), "");
    }

    String text;
    EXPECT_EQ(text.allocator(), mem_default);
    text = "abc";
    EXPECT_EQ(text.count(), 4);
    EXPECT_EQ(text.ptr()[3], 0);
    // The address is kept to show that assigning an empty text does not release the memory.
    const char* block = text.ptr();
    text = "";
    EXPECT_EQ(text.count(), 0);
    EXPECT_EQ(text.ptr(), block) << "an empty text keeps the block";
    text = "xyz";
    // The source lies inside the block being overwritten, so the assignment has to cope with
    // overlapping text.
    text = text.str() + 1; // assigning a part of itself
    EXPECT_STREQ(text.str(), "yz");
}

TEST(String, InsertsAndAppendsBeforeTheTerminator)
{
    struct Case {
        const char* start;
        int at;
        const char* text;
        int n;
        const char* result;
        int position;
    };
    // Positions are limited to the text: 99 becomes 3 and -5 becomes 0 for "abc", and the position
    // used is returned. A null text inserts that many spaces, and a length of 0 changes nothing.
    const Case cases[] = {
        {"", 0, "xy", 2, "xy", 0},          {"abc", 99, "XY", 2, "abcXY", 3}, {"abc", -5, "XY", 2, "XYabc", 0},
        {"abc", 1, nullptr, 2, "a  bc", 1}, {"abc", 1, "XY", 0, "abc", 1},
    };
    for (const Case& c : cases) {
        String s(c.start);
        EXPECT_EQ(s.insert(c.at, c.text, c.n), c.position) << c.result;
        EXPECT_STREQ(s.str(), c.result);
        // An empty result has no terminator to count, hence 0 and not 1.
        EXPECT_EQ(s.count(), int(std::strlen(c.result)) + (*c.result ? 1 : 0)) << c.result;
    }

    String empty;
    EXPECT_EQ(empty.append("ab", 2), 0);
    EXPECT_STREQ(empty.str(), "ab");
    EXPECT_EQ(empty.count(), 3);
    String letter("q");
    // The return value is where the added text begins, here 1 after the single letter. The three
    // spaces bring the length to 4, which the next append returns.
    EXPECT_EQ(letter.append(nullptr, 3), 1);
    EXPECT_STREQ(letter.str(), "q   ");
    EXPECT_EQ(letter.count(), 5);
    EXPECT_EQ(letter.append("", 0), 4);
    // Appending null without a length adds nothing, so the formatted text below still begins at 4.
    letter.append(static_cast<const char*>(nullptr));
    EXPECT_EQ(letter.appendPrintf(8, "%d-%s", 7, "x"), 4);
    EXPECT_STREQ(letter.str(), "q   7-x");
}

TEST(String, FormatsIntoItsOwnBlockWhateverTheHint)
{
    String small;
    // The result is the length without the terminator, 39, while count gives 40. The hint of 4
    // must not cut the text.
    EXPECT_EQ(small.printf(4, "value=%d and %s", 12345, "more text than the hint"), 39);
    EXPECT_STREQ(small.str(), "value=12345 and more text than the hint");
    EXPECT_EQ(small.count(), 40);

    String big;
    big.printf(1024, "%s", "short");
    EXPECT_STREQ(big.str(), "short");
    EXPECT_LT(big.capacity(), 64) << "a far larger hint is given back";

    // The ~p3 extension takes three numbers from the argument list and writes them as one point in
    // brackets.
    EXPECT_STREQ(formatted("at %~p3 now", 1.0, 2.5, -3.0).str(), "at (1.000000, 2.500000, -3.000000) now");
}

TEST(SimpleString, KeepsOneOwnedCopy)
{
    SimpleString s;
    EXPECT_TRUE(s.empty());
    EXPECT_STREQ(s.str(), "");
    char original[] = "settings";
    s = original;
    // Changing the source afterwards shows that the string does not merely point at it.
    original[0] = 'X';
    EXPECT_STREQ(s.str(), "settings");
    s = s.str() + 3; // a part of its own text
    EXPECT_STREQ(s.str(), "tings");
    SimpleString copy(s);
    s = "";
    EXPECT_TRUE(s.empty());
    EXPECT_STREQ(copy.str(), "tings");
}

TEST(CaseTables, AreReadyOnFirstUse)
{
    EXPECT_EQ(str_compare_nocase("Settings.BLK", "settings.blk"), 0);
    EXPECT_LT(str_compare_nocase("abc", "abd"), 0);
    // Case is ignored but length is not: after three equal letters the longer text is greater.
    EXPECT_GT(str_compare_nocase("abcd", "ABC"), 0);
    char text[] = "MiXeD 123";
    EXPECT_STREQ(str_to_lower(text), "mixed 123");
    EXPECT_EQ(str_to_lower(nullptr), nullptr);
    EXPECT_EQ(upper_case_table()['q'], 'Q');
}

TEST(CodePages, ConvertWholeTextsInBothDirections)
{
    String ansi;
    wide_to_ansi_string(L"caption", ansi);
    EXPECT_STREQ(ansi.str(), "caption");
    wide_to_ansi_string(L"", ansi);
    EXPECT_EQ(ansi.count(), 0);

    Tab<wchar_t> wide(mem_temp);
    ansi_to_wide_tab("Harrow", wide);
    EXPECT_EQ(std::wstring(wide.ptr()), L"Harrow");
    // Six letters and the terminator make 7.
    EXPECT_EQ(wide.count(), 7);

    // In a double-byte code page one character takes two bytes; the text must come through whole.
    if (GetACP() == 932 || GetACP() == 936 || GetACP() == 949 || GetACP() == 950) {
        wchar_t round[64];
        wide_to_ansi_string(L"\x65e5\x672c\x8a9e", ansi);
        // The length of -1 converts the terminator as well, so the buffer ends properly for the
        // comparison.
        MultiByteToWideChar(CP_ACP, 0, ansi.str(), -1, round, 64);
        EXPECT_EQ(std::wstring(round), L"\x65e5\x672c\x8a9e");
    }
    const wchar_t nonAnsi[] = L"\x65e5\x672c";
    wide_to_ansi_string(nonAnsi, ansi);
    // With no output buffer the call returns the number of bytes needed, terminator included,
    // which is also how count measures the text. This holds even where the code page lacks the
    // characters and puts others in their place.
    const int needed = WideCharToMultiByte(CP_ACP, 0, nonAnsi, -1, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(ansi.count(), needed);
}
