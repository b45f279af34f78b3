/*
 * Checks the helpers that take paths apart, join and compare them, and those that read, copy and
 * remove whole files and folders. The path tests work on strings alone and are mostly tables of
 * input and expected result. The file tests each build their own files in a TempFolder, made the
 * base for relative names, and compare what is on disk before and after a call. Much of their
 * weight lies on failures: a refused call must leave its target as it was.
 */
#include "prog/velkaInclude/util/vel_fileUtils.h"
#include "tests/unit/prog/tempFolder.h"

#include <gtest/gtest.h>

#include <string>

TEST(PathNames, CombineSplitAndNormalize)
{
    const struct {
        const char* folder;
        const char* name;
        const char* combined;
    } combined[] = {
        {"data", "x.blk", "data/x.blk"},
        {"data/", "x.blk", "data/x.blk"},
        {"", "x.blk", "./x.blk"},
        {"data", "C:\\x.blk", "C:/x.blk"},
        {"data", "", "data/"},
        {"data\\", "", "data\\"},
        {"a\\b", "..\\c.zip", "a/c.zip"},
        {nullptr, nullptr, ""},
    };
    for (const auto& c : combined)
        EXPECT_STREQ(combine_path(c.folder, c.name).str(), c.combined) << c.folder << " + " << c.name;

    EXPECT_STREQ(get_file_name_no_ext("a/b/c.txt").str(), "c");
    // A name that begins with its only dot counts as all extension, so nothing is left.
    EXPECT_STREQ(get_file_name_no_ext("a/b/.cfg").str(), "");
    EXPECT_STREQ(get_file_name_no_ext("a\\noext").str(), "noext");
    // A dot in a folder name does not count. Null means that there is no extension, while the
    // empty string in the check of "name." means a dot with nothing after it.
    EXPECT_EQ(get_file_ext("dir.d/file"), nullptr);
    EXPECT_STREQ(get_file_ext("archive.tar.gz"), "gz");
    EXPECT_STREQ(get_file_ext("name."), "");
    EXPECT_STREQ(get_file_name("C:\\dir/file.txt"), "file.txt");
    // The colon is not treated as a separator, so the drive letter stays in the name.
    EXPECT_STREQ(get_file_name("C:file.txt"), "C:file.txt");
    EXPECT_TRUE(is_full_path("c:\\x"));
    EXPECT_TRUE(is_full_path("\\\\server\\share"));
    // One leading backslash is not enough for a full path; it takes a drive or the two backslashes
    // of a network share.
    EXPECT_FALSE(is_full_path("\\x"));
    EXPECT_FALSE(is_full_path(""));

    String location, name;
    extract_location("dir/sub/f.zip", location, name);
    EXPECT_STREQ(location.str(), "dir/sub");
    EXPECT_STREQ(name.str(), "f.zip");
    extract_location("f.zip", location, name);
    EXPECT_STREQ(location.str(), "");
    EXPECT_STREQ(name.str(), "f.zip");

    String path("./a\\b\\..\\c.txt");
    // The path is also normalized: ./a\b\..\c.txt stands for a/c.txt, and without its file name a/
    // remains.
    path.stripFileName();
    EXPECT_STREQ(path.str(), "a/");
    // The count includes the terminating zero: two characters and one more make 3.
    EXPECT_EQ(path.count(), 3);
}

TEST(PathNames, CompareWithoutCaseAndWithOneSeparator)
{
    // Case and a single trailing separator make no difference, but a second one does. Null sorts
    // before the empty string. In character codes '/' is 47, '2' is 50 and the backslash is 92, so
    // comparing raw backslashes would put img\a.png after img2.png.
    const struct {
        const char* a;
        const char* b;
        // Compared for equality below, so the function has to return exactly -1, 0 or 1 and not
        // just a value of the right sign.
        int order;
    } cases[] = {
        {"A\\B", "a/b/", 0},
        {"a/b", "a/b//", -1},
        {nullptr, nullptr, 0},
        {nullptr, "", -1},
        {"", nullptr, 1},
        {"", "", 0},
        {"a", "", 1},
        {"abc", "abd", -1},
        {"b", "a", 1},
        // Both separators sort as '/', below the digits.
        {"img\\a.png", "img2.png", -1},
        {"img/a.png", "img2.png", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compare_paths(c.a, c.b), c.order) << (c.a ? c.a : "null") << " vs " << (c.b ? c.b : "null");
}

TEST(WholeFiles, ReadWholeFilesButNoEmptyOnes)
{
    TempFolder folder;
    useWorkingFolderAsBasePath();
    TempFolder::write("empty.txt", "");
    TempFolder::write("text.txt", "line one\nline two");
    Tab<char> bytes(mem_temp);
    // An empty file gives the same answer as a missing one, so callers cannot tell them apart by
    // the result.
    EXPECT_FALSE(read_whole_file("empty.txt", bytes));
    EXPECT_FALSE(read_whole_file("missing.txt", bytes));
    EXPECT_FALSE(read_whole_file("", bytes));
    ASSERT_TRUE(read_whole_file("text.txt", bytes));
    // Eight characters, a newline and eight more make 17; no terminating zero is added to the
    // bytes.
    EXPECT_EQ(bytes.count(), 17);
    String text("unchanged");
    EXPECT_FALSE(read_text_file("missing.txt", text));
    // A failed read leaves the caller's string untouched, so a default placed there beforehand
    // survives.
    EXPECT_STREQ(text.str(), "unchanged");
    EXPECT_TRUE(read_text_file((folder.path() + "\\text.txt").c_str(), text));
    EXPECT_STREQ(text.str(), "line one\nline two");
}

TEST(WholeFiles, CopyRefusesToDestroyAndChecksEveryWrite)
{
    TempFolder folder;
    useWorkingFolderAsBasePath();
    TempFolder::write("source.bin", std::string(200000, 's'));
    TempFolder::write("target.bin", "keep me");

    // The last argument says whether an existing target may be overwritten.
    EXPECT_FALSE(copy_file("source.bin", "target.bin", false));
    EXPECT_EQ(TempFolder::read("target.bin"), "keep me");
    EXPECT_TRUE(copy_file("source.bin", "target.bin", true));
    EXPECT_EQ(TempFolder::read("target.bin"), std::string(200000, 's'));
    EXPECT_FALSE(copy_file("missing.bin", "new.bin", true));
    EXPECT_FALSE(copy_file("source.bin", nullptr, true));

    // The source under another spelling is the same file, which a copy would empty.
    CreateDirectoryA("sub", nullptr);
    // The spellings differ in case, in a detour through sub, which must exist for that path, and
    // in being a full path. Comparing the plain strings would miss all three.
    for (const std::string& other :
         {std::string("SOURCE.BIN"), std::string("sub/../source.bin"), folder.path() + "\\source.bin"}) {
        EXPECT_FALSE(copy_file("source.bin", other.c_str(), true)) << other;
        EXPECT_EQ(TempFolder::read("source.bin").size(), 200000u) << other;
    }

    // A device that refuses every write: the copy fails instead of reporting success.
    if (GetFileAttributesA("Z:\\dev\\full") != INVALID_FILE_ATTRIBUTES) {
        // Reached only where this path exists; elsewhere the check is skipped without a message.
        EXPECT_FALSE(copy_file("source.bin", "Z:\\dev\\full", true));
    }

    // A copy that cannot be finished leaves the target whole and nothing beside it: here the new bytes cannot be
    // written at all, since a file of the name they go to first is a folder.
    TempFolder::write("kept.bin", "keep me");
    char beside[64];
    // The name has to match the one copy_file writes to first: the target, then .~ and the process
    // id. If that scheme changes, the folder no longer blocks the copy and the test must follow.
    std::snprintf(beside, sizeof beside, "kept.bin.~%lu", GetCurrentProcessId());
    CreateDirectoryA(beside, nullptr);
    EXPECT_FALSE(copy_file("source.bin", "kept.bin", true));
    EXPECT_EQ(TempFolder::read("kept.bin"), "keep me");
    RemoveDirectoryA(beside);
    EXPECT_TRUE(copy_file("source.bin", "kept.bin", true));
    EXPECT_EQ(TempFolder::read("kept.bin").size(), 200000u);
    // After a successful copy the intermediate name must be gone as well.
    EXPECT_EQ(GetFileAttributesA(beside), INVALID_FILE_ATTRIBUTES);
}

TEST(WholeFiles, RemoveAFolderTree)
{
    TempFolder folder;
    useWorkingFolderAsBasePath();
    CreateDirectoryA("addon", nullptr);
    CreateDirectoryA("addon/maps", nullptr);
    CreateDirectoryA("addon/maps/empty", nullptr);
    TempFolder::write("addon/readme.txt", "r");
    TempFolder::write("addon/maps/m1.bin", "m");
    TempFolder::write("addon/maps/a_locked.bin", "l");
    TempFolder::write("addon/z_locked.txt", "l");
    // Read-only files and folders, as archives made elsewhere carry them, go as well.
    for (const char* locked : {"addon/maps/a_locked.bin", "addon/z_locked.txt", "addon/maps/empty"})
        SetFileAttributesA(locked, GetFileAttributesA(locked) | FILE_ATTRIBUTE_READONLY);
    // Windows refuses to delete a file marked read-only, so success here means that the attribute
    // did not stop the removal at either level.
    EXPECT_TRUE(remove_dir_tree("addon"));
    EXPECT_EQ(GetFileAttributesA("addon"), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(remove_dir_tree("addon"));
    // An empty name is refused and not taken to mean the working folder.
    EXPECT_FALSE(remove_dir_tree(""));
}
