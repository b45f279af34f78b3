#include <windows.h>

#include "client/base/media/mp3.h"
#include "client/base/text/format.h"
#include "client/base/text/html.h"
#include "client/base/text/localized.h"
#include "client/base/text/metainfo.h"
#include "client/base/text/namemaps.h"
#include "client/base/text/texttable.h"
#include "client/base/web/download.h"
#include "client/base/web/multipart.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

void loadTexts(const wchar_t* lines)
{
    const ktWString units = ktWString(L"\xFEFFTest\r\n") + lines;
    textTable().loadUnits(units.data(), units.size());
}

ktString textOf(const ktByteBuffer& body)
{
    return ktString(body.begin(), body.end());
}

} // namespace

TEST(NameMaps, ClearAddAndReplace)
{
    ktNameSetMap map;
    map[L"K"] = {L"a", L"b"};
    clearNamedEntries(map, L"K", L"1");
    EXPECT_EQ(map[L"K"], ktWStringSet{L"1"});
    addNamedEntries(map, L"", L"x");
    EXPECT_EQ(map.count(L""), 0u);
    addNamedEntries(map, L"N", L"x");
    addNamedEntries(map, L"N", L"x");
    EXPECT_EQ(map[L"N"], ktWStringSet{L"x"});
    replaceNamedEntries(map, L"N", map[L"N"]);
    replaceNamedEntries(map, L"M", ktWStringSet{L"p", L"q"});
    EXPECT_EQ(map[L"M"].size(), 2u);
    EXPECT_NE(findNamedEntry(map[L"M"], L"q"), map[L"M"].end());
    EXPECT_EQ(findNamedEntry(map[L"M"], L"Q"), map[L"M"].end());
}

TEST(NameMaps, SyncReportsWhatChanged)
{
    const struct {
        const char* what;
        ktNameSetMap previous, current, changes;
    } cases[] = {
        {"equal", {{L"K", {L"a"}}}, {{L"K", {L"a"}}}, {}},
        {"a new key", {}, {{L"K", {L"x"}}}, {{L"K", {L"x"}}}},
        {"a key gone", {{L"K", {L"x"}}}, {}, {{L"K", {L"x"}}}},
        {"names on one side", {{L"K", {L"a", L"b"}}}, {{L"K", {L"b", L"c"}}}, {{L"K", {L"a", L"c"}}}},
        {"two keys", {{L"K", {L"a"}}}, {{L"L", {L"a"}}}, {{L"K", {L"a"}}, {L"L", {L"a"}}}},
        {"keys differ in case", {{L"k", {L"a"}}}, {{L"K", {L"a"}}}, {{L"K", {L"a"}}, {L"k", {L"a"}}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(syncNamedEntries(c.previous, c.current), c.changes) << c.what;
}

TEST(MetainfoKeys, SpelledByteForByte)
{
    EXPECT_EQ(kMetainfoCreatedBy, "created by");
    EXPECT_EQ(kMetainfoCreationDate, "creation date");
    EXPECT_EQ(kMetainfoPieceLength, "piece length");
    EXPECT_EQ(kMetainfoInfo.size(), 4u);
}

TEST(HtmlEscape, EscapesEveryMarkupCharacterOnce)
{
    EXPECT_EQ(escapeHtmlText(L"<b>Tom & \"Jerry\"</b> it's"),
              L"&lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt; it&#39;s");
    EXPECT_EQ(escapeHtmlText(L"&amp;"), L"&amp;amp;");
    EXPECT_EQ(escapeHtmlText(L""), L"");
}

TEST(LocalizedText, FillsOnlyASingleTextConversion)
{
    loadTexts(L"ONE\t= Tag <%s> not found.\r\nTWO\t= %s and %s\r\nNUMBER\t= %d items\r\n"
              L"PERCENT\t= 100%% of %s\r\n");
    EXPECT_EQ(formatLocalizedText("ONE"_id, L"item"), L"Tag <item> not found.");
    EXPECT_EQ(formatLocalizedText("TWO"_id, L"x"), L"%s and %s");
    EXPECT_EQ(formatLocalizedText("NUMBER"_id, L"x"), L"%d items");
    EXPECT_EQ(formatLocalizedText("PERCENT"_id, L"all"), L"100% of all");
    EXPECT_EQ(formatLocalizedText("MISSING"_id, L"x"), formatWString(L"[%u]", toNumber("MISSING"_id)));
}

TEST(Multipart, PartsAndTheClosingLine)
{
    ktByteBuffer body;
    appendFormString(body, "name", "value", "B");
    appendFormInt(body, "zero", 0, "B");
    appendFormInt(body, "minus", -5, "B");
    appendFormInt(body, "big", INT64_MAX, "B");
    appendFormWString(body, "wide", L"\x00E9", "B");
    closeFormBody(body, "B");
    EXPECT_EQ(textOf(body), "--B\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\nvalue\r\n"
                            "--B\r\nContent-Disposition: form-data; name=\"zero\"\r\n\r\n0\r\n"
                            "--B\r\nContent-Disposition: form-data; name=\"minus\"\r\n\r\n-5\r\n"
                            "--B\r\nContent-Disposition: form-data; name=\"big\"\r\n\r\n9223372036854775807\r\n"
                            "--B\r\nContent-Disposition: form-data; name=\"wide\"\r\n\r\n\xC3\xA9\r\n"
                            "--B--\r\n");

    ktByteBuffer empty;
    appendFormString(empty, "a", "", "B");
    appendFormWString(empty, "b", L"", "B");
    appendFormBytes(empty, "c", ktByteBuffer(), "B");
    EXPECT_TRUE(empty.empty()) << "empty fields add nothing";
    closeFormBody(empty, "B");
    EXPECT_EQ(textOf(empty), "--B--\r\n");
}

TEST(Multipart, FilePartsTakeTheirTypeFromTheExtension)
{
    const struct {
        const char* fileName;
        const char* type;
    } cases[] = {{"photo.JPG", "image/jpeg"},
                 {"a.jpeg", "image/jpeg"},
                 {"a.Png", "image/png"},
                 {"x.gif", "image/gif"},
                 {"archive.tar.gz", "application/octet-stream"},
                 {"readme", "application/octet-stream"},
                 {"old.dir\\file", "application/octet-stream"}};
    for (const auto& c : cases) {
        ktByteBuffer body;
        appendFormFile(body, "file", ktByteBuffer(), c.fileName, "B");
        EXPECT_EQ(textOf(body), formatString("--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"%s\"\r\n"
                                             "Content-Type: %s\r\nContent-Transfer-Encoding: binary\r\n\r\n\r\n",
                                             c.fileName, c.type))
            << c.fileName;
    }
    ktByteBuffer body;
    const ktByteBuffer zeros(3, 0);
    appendFormFile(body, "f", zeros, "z.bin", "B");
    EXPECT_EQ(std::memcmp(body.data() + body.size() - 5, "\0\0\0\r\n", 5), 0) << "bytes go in as they are";
}

TEST(Mp3Title, TagsComeBeforeTheFileName)
{
    const auto withV1 = [](const char* title, ktByteBuffer bytes = ktByteBuffer(200, 0x11)) {
        ktByteBuffer tag(128, 0);
        std::memcpy(tag.data(), "TAG", 3);
        std::memcpy(tag.data() + 3, title, std::strlen(title));
        bytes.insert(bytes.end(), tag.begin(), tag.end());
        return bytes;
    };
    const auto v2 = [](std::initializer_list<std::uint8_t> frame, std::uint32_t size) {
        ktByteBuffer bytes = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0, 'T', 'I', 'T', '2'};
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<std::uint8_t>(size >> shift));
        bytes.push_back(0);
        bytes.push_back(0);
        bytes.insert(bytes.end(), frame);
        return bytes;
    };
    EXPECT_EQ(mp3TitleOf(withV1("One")), L"One");
    EXPECT_EQ(mp3TitleOf(withV1("One", v2({0, 'T', 'w', 'o'}, 4))), L"Two");
    EXPECT_EQ(mp3TitleOf(v2({1, 0xFF, 0xFE, 0x1F, 0x04, 'i', 0, 0, 0}, 9)), L"\x041Fi") << "UTF-16 with its mark";
    EXPECT_EQ(mp3TitleOf(v2({2, 0x04, 0x1F, 0, 'i'}, 5)), L"\x041Fi") << "UTF-16 big-endian";
    EXPECT_EQ(mp3TitleOf(v2({3, 0xD0, 0x9F, 'i', 0}, 5)), L"\x041Fi") << "UTF-8";
    EXPECT_EQ(mp3TitleOf(v2({}, 0)), L"") << "a frame of size 0 has no title";
    EXPECT_EQ(mp3TitleOf(withV1("One", v2({}, 0))), L"") << "an empty title frame still replaces the old tag's";
    EXPECT_EQ(mp3TitleOf(withV1("One", v2({0}, 1))), L"");
    EXPECT_EQ(mp3TitleOf(v2({0, 'L', 'o', 'n', 'g'}, 0x7FFFFFFF)), L"Long") << "a size past the end is cut";

    // A frame that is not the title, whose size runs past the end, ends the walk.
    ktByteBuffer other = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0, 'T', 'A', 'L', 'B', 0xFF, 0xFF, 0xFF, 0xF0, 0, 0, 'x'};
    EXPECT_EQ(mp3TitleOf(other), L"");
    // Every cut of a tagged file is read inside its bytes.
    const ktByteBuffer full = withV1("One", v2({1, 0xFF, 0xFE, 'a', 0, 'b', 0}, 7));
    for (std::size_t n = 0; n <= full.size(); ++n)
        mp3TitleOf(ktByteBuffer(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)));
}

TEST(Mp3Title, FileNamesLoseLeadingNumbersAndTheExtension)
{
    const struct {
        const wchar_t *path, *title;
    } cases[] = {{L"Z:\\none\\01 - My Song.mp3", L"My Song"},
                 {L"Z:\\none\\_track.mp3", L"track"},
                 {L"Z:\\none\\1999.mp3", L""},
                 {L"Z:\\none\\noext", L"noext"},
                 {L"Z:\\no.ne/a.b.mp3", L"a.b"}};
    for (const auto& c : cases) {
        ktWString title = L"stale";
        readMp3Title(c.path, title);
        EXPECT_EQ(title, c.title) << c.path;
    }
}

TEST(EncoderProgress, OnlyWholeLinesWithAPercentageCount)
{
    const auto line = [](const char* text, std::size_t length = 77) {
        ktString chunk(text);
        chunk.resize(length, ' ');
        return chunk;
    };
    const struct {
        ktString chunk;
        std::int32_t percent;
    } cases[] = {
        {line("  1234/5678  (  45%)|    0:01/    0:03|"), 45},
        {line("(0%)"), 0},
        {line("(100%)"), 100},
        {line("(101%)"), -1},
        {line("  1234/5678  (  45%)", 76), -1},
        {line("  1234/5678  (  45%)", 78), -1},
        {line("  1234/5678  (  45%)", 154), 45},
        {line("no parenthesis 45%"), -1},
        {line("(", 76) + "7", -1}, // the digits run to the very end
        {line("(  ", 77), -1},
        {ktString("x") + '\0' + line("(45%)", 76), -1}, // nothing after the first zero byte is read
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseEncoderProgress(c.chunk.data(), static_cast<std::uint32_t>(c.chunk.size())), c.percent)
            << c.chunk.c_str();
}

TEST(Mp3Encoding, RefusesEmptyPaths)
{
    EXPECT_FALSE(encodeMp3(nullptr, L"out.mp3", nullptr));
    EXPECT_FALSE(encodeMp3(L"in.wav", L"", nullptr));
}

TEST(DownloadTexts, SizesScaleAtTheirThresholds)
{
    ASSERT_TRUE(loadTextTable(L"en_locale"));
    const struct {
        std::uint64_t count;
        const wchar_t* text;
    } cases[] = {{0, L"0.01Kb"},           {1023, L"1.00Kb"},      {1048576, L"1024.00Kb"},   {1048577, L"1.00Mb"},
                 {536870912, L"512.00Mb"}, {536870913, L"0.50Gb"}, {5368709120ULL, L"5.00Gb"}};
    for (const auto& c : cases)
        EXPECT_EQ(formatByteSize(c.count), c.text) << c.count;
}

TEST(DownloadTexts, ProgressTemplatesOfAnotherShapeStayRaw)
{
    loadTexts(L"GOOD\t= %s of %s (%d%%); %s/sec\r\nUNSIGNED\t= %s %s %u %s\r\nPERCENT\t= %s %s %i%% %s\r\n"
              L"WRONG\t= %s %s %s %s\r\nSHORT\t= %s %s %d\r\n");
    EXPECT_EQ(formatProgressText("GOOD"_id, L"1.00Mb", L"2.00Mb", 50, L"0.01Kb"),
              L"1.00Mb of 2.00Mb (50%); 0.01Kb/sec");
    EXPECT_EQ(formatProgressText("UNSIGNED"_id, L"a", L"b", 7, L"c"), L"a b 7 c");
    EXPECT_EQ(formatProgressText("PERCENT"_id, L"a", L"b", 7, L"c"), L"a b 7% c");
    EXPECT_EQ(formatProgressText("WRONG"_id, L"a", L"b", 7, L"c"), L"%s %s %s %s");
    EXPECT_EQ(formatProgressText("SHORT"_id, L"a", L"b", 7, L"c"), L"%s %s %d");
}
