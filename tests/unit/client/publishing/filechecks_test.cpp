/*
 * Runs the checks on program paths, prices, screenshots and MP3 previews against real files in a
 * temporary folder. The fixture creates that folder, records what each test puts in it and empties
 * it afterwards. A refusal may show a message box that blocks the calling thread, so tests that
 * expect or rule out a box start a ktBoxWatcher first, and its own thread records and answers the
 * box. Expected box texts come from the text table loaded in SetUp, so they follow its wording.
 */
#include <windows.h>

#include "boxwatch.h"

#include "client/base/files/files.h"
#include "client/base/text/format.h"
#include "client/base/text/localized.h"
#include "client/base/text/texttable.h"
#include "client/publishing/manifest/filechecks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A PNG header that the image checks read the size from.
std::string pngOf(std::uint32_t width, std::uint32_t height)
{
    // The length is passed explicitly because the literal holds null bytes, at which the
    // one-argument constructor would stop. The 16 bytes are the 8-byte signature, the 4-byte chunk
    // length and the chunk type.
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // PNG stores sizes with the highest byte first: a width of 801 (0x321) is appended as 00 00 03
    // 21.
    for (const std::uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += static_cast<char>((value >> shift) & 0xFF);
    // Zeros stand in for the rest of the header, and no pixel data follows, so these bytes serve
    // code that reads the size but not code that decodes the picture.
    bytes += std::string(13, '\0');
    return bytes;
}

std::wstring wide(const ktWString& text)
{
    return std::wstring(text.c_str());
}

// Tests must create entries through folder() and file(), since TearDown deletes just what those
// two recorded. An unrecorded entry would keep its parent folders from being removed.
class FileChecksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        loadTextTable(L"en_locale");
        // The process id in the name keeps test processes that run at the same time out of each
        // other's folders.
        root = tempFilePath(formatWString(L"kestra_checks_%lu", GetCurrentProcessId()));
        CreateDirectoryW(root.c_str(), nullptr);
    }
    void TearDown() override
    {
        for (const ktWString& path : made)
            DeleteFileW(path.c_str());
        // RemoveDirectoryW removes empty folders only, so the files go first and the folders
        // follow in reverse order of creation: "game\bin" before "game", and the root last.
        for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
            RemoveDirectoryW(folder->c_str());
        RemoveDirectoryW(root.c_str());
    }

    // CreateDirectoryW makes just the last part of a path, so a parent has to be created by an
    // earlier call: "game" before "game\bin".
    ktWString folder(const wchar_t* relative)
    {
        ktWString path = combinePath(root, relative);
        CreateDirectoryW(path.c_str(), nullptr);
        folders.push_back(path);
        return path;
    }
    // The folder part of the path must exist already. The default content of one byte suits tests
    // that look at names and places, not at image sizes.
    ktWString file(const wchar_t* relative, const std::string& bytes = "x")
    {
        ktWString path = combinePath(root, relative);
        writeWholeFile(path, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        made.push_back(path);
        return path;
    }
    // The screenshot folders "small" and "big" with the given files.
    void screenshots(std::initializer_list<std::pair<const wchar_t*, std::string>> previews,
                     std::initializer_list<std::pair<const wchar_t*, std::string>> shots)
    {
        folder(L"small");
        folder(L"big");
        for (const auto& [name, bytes] : previews)
            file((std::wstring(L"small\\") + name).c_str(), bytes);
        for (const auto& [name, bytes] : shots)
            file((std::wstring(L"big\\") + name).c_str(), bytes);
    }
    bool collect(ktWStringList& previews, ktWStringList& shots, const wchar_t* mask = L"*.*")
    {
        // The temporary paths live until the end of the full expression, so their c_str() pointers
        // stay valid throughout the call.
        return collectScreenshots(combinePath(root, L"small").c_str(), mask, combinePath(root, L"big").c_str(), mask,
                                  previews, shots);
    }

    ktWString root;
    std::vector<ktWString> made;
    std::vector<ktWString> folders;
};

} // namespace

TEST_F(FileChecksTest, ProgramMustLieInsideTheContentFolder)
{
    const ktWString content = folder(L"game");
    folder(L"game\\bin");
    // "game2" begins with the content folder's own name, so comparing path prefixes without a
    // separator would wrongly accept "..\game2\other.exe". Both files outside the content folder
    // exist, which means they are refused for their place and not for being absent.
    folder(L"game2");
    file(L"game\\a.exe");
    file(L"game\\bin\\game.exe");
    file(L"game2\\other.exe");
    file(L"outside.exe");
    const struct {
        const wchar_t* path;
        bool inside;
    } cases[] = {
        {L"", true},
        {L"bin\\game.exe", true},
        {L"bin/game.exe", true},
        {L"a.exe", true},
        {L"\\a.exe", true},
        {L".\\bin\\..\\a.exe", true},
        {L"..\\outside.exe", false},
        {L"..\\game2\\other.exe", false},
        {L"bin\\..\\..\\outside.exe", false},
        {L"missing.exe", false},
        {L"bin", false},
    };
    // An empty path counts as inside, and ".." is allowed as long as the resolved path stays
    // within: ".\bin\..\a.exe" passes, "bin\..\..\outside.exe" does not. The folder "bin" fails
    // although it exists, because a file is wanted.
    for (const auto& c : cases)
        EXPECT_EQ(isInsideFolder(content, c.path), c.inside) << std::wstring(c.path);
}

TEST(NumberText, ZeroSpellingsAndPositiveLeadingNumbers)
{
    // Zero passes in just three spellings here, "0", "0.0" and "0,0", while "0.00" is refused.
    // Otherwise the leading number decides, and a comma ends it: "1,5" counts as 1 and passes,
    // "0,5" counts as 0 and fails.
    const struct {
        const wchar_t* text;
        bool positive;
    } cases[] = {
        {L"0", true},    {L"0.0", true},  {L"0,0", true},    {L"0.00", false}, {L"0,00", false},
        {L"0,5", false}, {L"12.5", true}, {L"5 EUR", true},  {L"1,5", true},   {L"-3", false},
        {L"", false},    {L"abc", false}, {L"1e-50", false}, {L" 4.99", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPositiveNumberText(c.text), c.positive) << std::wstring(c.text);
    EXPECT_FALSE(isPositiveNumberText(nullptr));
}

TEST_F(FileChecksTest, ScreenshotsPairUpSortedWithoutRegardToCase)
{
    // Names are written out of order and in mixed case. A plain character comparison would put
    // "B.JPG" before "a.jpg", as capitals have lower codes, so the order expected below shows that
    // case is ignored.
    screenshots({{L"B.JPG", pngOf(120, 90)}, {L"a.jpg", pngOf(120, 60)}},
                {{L"b.jpg", pngOf(800, 600)}, {L"A.jpg", pngOf(800, 450)}});
    ktWStringList previews, shots;
    ktBoxWatcher watcher;
    ASSERT_TRUE(collect(previews, shots));
    // The watcher records a box before it answers it, and collect() could not return while a box
    // was open, so an empty list at this point proves that none was shown.
    EXPECT_TRUE(watcher.boxes().empty());
    ASSERT_EQ(previews.size(), 2u);
    EXPECT_EQ(wide(previews.front()), wide(combinePath(root, L"small\\a.jpg")));
    EXPECT_EQ(wide(previews.back()), wide(combinePath(root, L"small\\B.JPG")));
    EXPECT_EQ(wide(shots.front()), wide(combinePath(root, L"big\\A.jpg")));
}

TEST_F(FileChecksTest, ScreenshotProblemsAreNamedOnce)
{
    const struct {
        const char* name;
        std::initializer_list<std::pair<const wchar_t*, std::string>> previews;
        std::initializer_list<std::pair<const wchar_t*, std::string>> shots;
        ktTextId caption;
        // An empty text means that only the caption is compared for that case.
        std::wstring text;
    } cases[] = {
        {"counts differ",
         {{L"1.png", pngOf(120, 90)}, {L"2.png", pngOf(120, 90)}, {L"3.png", pngOf(120, 90)}},
         {{L"1.png", pngOf(800, 600)}, {L"2.png", pngOf(800, 600)}},
         "WRONG_SCRN_COUNT_CAPTION"_id,
         wide(lookupText("WRONG_SCRN_COUNT_TEXT"_id))},
        {"none found", {}, {}, "NO_SCRN_FOUND_CAPTION"_id, wide(lookupText("NO_SCRN_FOUND_TEXT"_id))},
        {"jpg and jpeg",
         {{L"1.jpg", pngOf(120, 90)}},
         {{L"1.jpeg", pngOf(800, 600)}},
         "NON_COINCIDE_SCRN_EXT_CAPTION"_id,
         L""},
        {"bmp preview",
         {{L"1.bmp", pngOf(120, 90)}},
         {{L"1.bmp", pngOf(800, 600)}},
         "WRONG_SCRN_EXT_TEXT_CAPTION"_id,
         L""},
        {"both bad: the preview is named",
         {{L"1.png", pngOf(121, 90)}},
         {{L"1.png", pngOf(10, 10)}},
         "WRONG_SCRN_CAPTION"_id,
         L""},
        {"screenshot too wide",
         {{L"1.png", pngOf(120, 90)}},
         {{L"1.png", pngOf(801, 600)}},
         "WRONG_SCRN_CAPTION"_id,
         L""},
    };
    for (const auto& c : cases) {
        // Every case needs an empty root, so the fixture's cleanup is run by hand. The two lists
        // are cleared so that the final TearDown does not go over old entries, and the root is
        // made again because TearDown removed it.
        TearDown();
        made.clear();
        folders.clear();
        CreateDirectoryW(root.c_str(), nullptr);
        screenshots(c.previews, c.shots);
        // The list starts with one entry so that the size check at the end of the loop can tell an
        // untouched list from one that was cleared or filled.
        ktWStringList previews{L"kept"}, shots;
        // A new watcher for each case starts with no recorded boxes, and the previous one has been
        // joined by then, so two watchers never compete for the same box.
        ktBoxWatcher watcher;
        EXPECT_FALSE(collect(previews, shots)) << c.name;
        const auto boxes = watcher.boxes();
        // This stops the test unless there is exactly one box, which also guards the boxes[0]
        // accesses below.
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes[0].caption, wide(lookupText(c.caption))) << c.name;
        if (!c.text.empty()) {
            EXPECT_EQ(boxes[0].text, c.text) << c.name;
        }
        EXPECT_EQ(previews.size(), 1u) << "untouched on failure";
    }
}

TEST_F(FileChecksTest, MissingFoldersAndMasks)
{
    folder(L"small");
    ktWStringList previews, shots;
    // Both paths are named variables because the table keeps their c_str() pointers, which would
    // dangle if they came from temporaries.
    const ktWString small = combinePath(root, L"small");
    const ktWString missing = combinePath(root, L"missing");
    const struct {
        const wchar_t* previewFolder;
        const wchar_t* previewMask;
        const wchar_t* shotFolder;
        const wchar_t* shotMask;
        ktTextId text;
    } cases[] = {
        {L"", L"*.png", small.c_str(), L"*.png", "LOST_SMALL_SCREENSHOTS_TEXT"_id},
        {small.c_str(), L"*.png", L"", L"*.png", "LOST_BIG_SCREENSHOTS_TEXT"_id},
        {missing.c_str(), L"*.png", small.c_str(), L"*.png", "DIR_NOT_EXISTS_TEXT"_id},
        {small.c_str(), L"", small.c_str(), L"*.png", "LOST_SMALL_SCRN_MASK_TEXT"_id},
        {small.c_str(), L"*.png", small.c_str(), L"", "LOST_BIG_SCRN_MASK_TEXT"_id},
    };
    for (const auto& c : cases) {
        ktBoxWatcher watcher;
        EXPECT_FALSE(collectScreenshots(c.previewFolder, c.previewMask, c.shotFolder, c.shotMask, previews, shots));
        const auto boxes = watcher.boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, wide(lookupText(c.text)));
    }
    ktBoxWatcher watcher;
    // With all four arguments empty there are simply no screenshots: the call succeeds, shows no
    // box and leaves both lists empty. Filling in just one side is refused, as the cases above
    // show.
    EXPECT_TRUE(collectScreenshots(L"", L"", L"", L"", previews, shots));
    EXPECT_TRUE(watcher.boxes().empty());
    EXPECT_TRUE(previews.empty() && shots.empty());
}

TEST_F(FileChecksTest, Mp3PreviewsOfOneFolderInOrder)
{
    folder(L"mp3");
    folder(L"mp3\\sub");
    file(L"mp3\\b.mp3");
    file(L"mp3\\A.MP3");
    file(L"mp3\\notes.txt");
    file(L"mp3\\sub\\c.mp3");
    ktWStringList files;
    // Two files are expected: the extension matches in any case, "notes.txt" is passed over and
    // "sub" is not searched. "A.MP3" comes first although it was created second.
    ASSERT_TRUE(collectMp3Previews(combinePath(root, L"mp3").c_str(), files));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(wide(files.front()), wide(combinePath(root, L"mp3\\A.MP3")));

    ktWStringList none;
    EXPECT_TRUE(collectMp3Previews(combinePath(root, L"mp3\\sub\\..\\sub").c_str(), none));
    EXPECT_EQ(none.size(), 1u);
    // No watcher runs in this test, so it relies on both refusals being silent; a message box
    // would wait for an answer that nobody gives.
    EXPECT_FALSE(collectMp3Previews(combinePath(root, L"nowhere").c_str(), none));
    EXPECT_FALSE(collectMp3Previews(L"", none));
}
