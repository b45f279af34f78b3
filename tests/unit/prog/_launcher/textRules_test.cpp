/*
 * Checks the text rules of the launcher with tables of input and expected result: which file names
 * and archive paths are accepted, how page text is escaped, how versions compare and how wide text
 * is folded to ASCII. The functions are called directly and share no state, so each row stands
 * alone.
 */
#include "prog/_launcher/ftpClient/fileNames.h"
#include "prog/_launcher/ftpClient/unzip.h"
#include "prog/_launcher/script/htmlEscape.h"
#include "prog/_launcher/script/scriptText.h"

#include <gtest/gtest.h>

using namespace launcher;

TEST(ServerNames, OnlyPlainFileNamesPass)
{
    // Device names count without regard to case and up to the first dot, even with a space before
    // it, so "aux.tar.gz" and "con .txt" fail. The number must be a single digit other than 0, so
    // COM0 and COM10 pass.
    const struct {
        const char* name;
        bool plain;
    } cases[] = {
        {"harrow_update_1.2.exe", true},
        {"Mod.Of.Ages.blk", true},
        {".hidden", true},
        {"", false},
        {".", false},
        {"..", false},
        {"...", false},
        {"..\\launcher.exe", false},
        {"../x", false},
        {"sub/x.zip", false},
        {"C:x", false},
        {"a\"b", false},
        {"line\nbreak", false},
        {"tab\there", false},
        {"del\x7f", false},
        // What the file system would change into another name, or take as a device.
        {"alpha.", false},
        {"alpha..", false},
        {"alpha ", false},
        {"alpha. ", false},
        {"NUL", false},
        {"nul.exe", false},
        {"Com3.txt", false},
        {"lpt9", false},
        {"con .txt", false},
        {"aux.tar.gz", false},
        {"prn", false},
        {"COM0", true},
        {"COM10", true},
        {"console.txt", true},
        {"nul_x.exe", true},
        {"LPT", true},
        {"a.nul", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPlainFileName(c.name), c.plain) << c.name;
}

TEST(ServerNames, ArchiveEntriesStayBelowTheirFolder)
{
    // The file name rules hold for each part between slashes of either kind. A part ".." is
    // refused even where the path would stay inside, as in "a\..\x", while "a..b" is an ordinary
    // name. A slash at the end marks a folder and is allowed.
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"maps/level1.map", true},
        {"readme.txt", true},
        {"a/b\\c", true},
        {"a..b/c", true},
        {"", false},
        {"../x", false},
        {"a/../../x", false},
        {"a\\..\\x", false},
        {"/etc/x", false},
        {"\\windows\\x", false},
        {"C:/Windows/x", false},
        {"a/..", false},
        {"file:stream", false},
        {"maps/", true},
        {"maps/con.txt", false},
        {"NUL/x", false},
        {"alpha./x", false},
        {"dir /x", false},
        {"maps/lpt1", false},
        {"maps/x.", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isSafeEntryName(c.name), c.safe) << c.name;
}

TEST(PageText, MarkupCharactersBecomeText)
{
    EXPECT_EQ(escapeHtml("<b onCreate=\"exit\">Tom & 'Jerry'</b>"),
              "&lt;b onCreate=&quot;exit&quot;&gt;Tom &amp; &#39;Jerry&#39;&lt;/b&gt;");
    // Bytes outside ASCII pass unchanged, so UTF-8 text stays whole.
    EXPECT_EQ(escapeHtml("plain \xc3\xa9"), "plain \xc3\xa9");
}

TEST(Versions, CompareFieldByFieldWithMoreFieldsGreater)
{
    // Fields compare as numbers, so 1.10 is above 1.9. An extra field counts even when it is zero,
    // which puts 1.0 below 1.0.0, but an empty field does not count, so "1..2" equals "1.2".
    const struct {
        const char* a;
        const char* b;
        int result;
    } cases[] = {
        {"1.0", "1.0.0", -1},       {"1.10", "1.9", 1}, {"2", "2", 0},    {"1..2", "1.2", 0},
        {"1.2.0.15", "1.2.0.9", 1}, {"", "", 0},        {"0.9", "1", -1}, {"3.1", "3", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compareStrVersion(c.a, c.b), c.result) << c.a << " vs " << c.b;
}

TEST(FieldText, FullWidthFoldsAndTheRestBecomesSpaces)
{
    // Full-width forms lie 0xFEE0 above their ASCII characters: 0xFF21 becomes 0x41, the letter A.
    EXPECT_EQ(foldToAscii(L"\uff21\uff22\uff23\uff11\uff12\uff13"), L"ABC123");
    // Each character that cannot be folded gives one space, so the length stays at seven.
    EXPECT_EQ(foldToAscii(L"\u00dcn\u00efcode"), L" n code");
    EXPECT_EQ(foldToAscii(L"\uff41z\u3042"), L"az ");
}
