/*
 * Exercises path simplification, file access, base-path lookup and mask search on real files. The
 * tests that touch the disk first create a TempFolder and then make the working folder a base
 * path, so names written through TempFolder and names opened through the engine meet in the same
 * place. The base-path list belongs to the whole process, which is why the test that fills it does
 * so in a child process. Two helpers turn the engine's in-place and first/next/close interfaces
 * into plain return values that can be compared.
 */
#include "prog/velkaInclude/ioSys/vel_fileIo.h"
#include "tests/unit/prog/lockedHeap.h"
#include "tests/unit/prog/tempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// simplify_path edits its argument in place, so the path is first copied into a writable buffer.
// Anything beyond 511 characters would be cut by the copy, so cases have to stay shorter.
std::string simplified(const char* path)
{
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), "%s", path);
    simplify_path(buffer);
    return buffer;
}

// Runs a whole search and sorts the names, so that expectations do not depend on the order in
// which the system lists a folder. The search is closed even if nothing was found.
std::vector<std::string> search(const char* mask, unsigned char request)
{
    std::vector<std::string> names;
    FindData find;
    for (int found = base_find_first(mask, request, find); found; found = base_find_next(find))
        names.push_back(find.name);
    base_find_close(find);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

namespace {

// Fills the base-path list and reports what each addition answered.
[[noreturn]] void fillBasePaths()
{
    // "DATA/" differs from "data/" by case alone and is refused as a duplicate. The entries up to
    // "o/" make sixteen accepted ones, so "p/" finds the list full. With the null at the end that
    // gives nineteen answers.
    static const char* const paths[] = {"",   "data/", "DATA/", "b/", "c/", "d/", "e/", "f/", "g/",
                                        "h/", "i/",    "j/",    "k/", "l/", "m/", "n/", "o/", "p/"};
    std::string results;
    for (const char* path : paths)
        results += add_base_path(path) ? '1' : '0';
    results += add_base_path(nullptr) ? '1' : '0';
    // The death test matches its pattern against the child's stderr, so the answers go there as
    // one string.
    std::fprintf(stderr, "added: %s\n", results.c_str());
    std::fflush(stderr);
    std::exit(0);
}

} // namespace

TEST(BasePathsDeathTest, RefuseDuplicatesAndASeventeenth)
{
    // The list is process-wide and never shrinks, so it is filled in a child process.
    EXPECT_EXIT(fillBasePaths(), testing::ExitedWithCode(0), "added: 1101111111111111100");
}

TEST(FileAccess, OpensByTheEngineModeMask)
{
    TempFolder folder;
    useWorkingFolderAsBasePath();
    EXPECT_EQ(file_open("missing.bin", DF_READ | DF_WRITE), nullptr) << "r+b needs the file";
    // With DF_CREATE added, the same read and write access no longer needs an existing file.
    file_ptr_t created = file_open("created.bin", DF_READ | DF_WRITE | DF_CREATE);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(file_write(created, "12345", 5), 5);
    EXPECT_EQ(file_length(created), 5);
    EXPECT_EQ(file_seek_to(created, 1), 0);
    char two[2];
    EXPECT_EQ(file_read(created, two, 2), 2);
    EXPECT_EQ(std::string(two, 2), "23");
    EXPECT_EQ(file_tell(created), 3);
    // The offset counts from the end: with five bytes, -1 leads to position 4. The call itself
    // answers 0 for success, not the position.
    EXPECT_EQ(file_seek_to_end(created, -1), 0);
    EXPECT_EQ(file_tell(created), 4);
    EXPECT_EQ(file_close(created), 0);

    file_ptr_t appended = file_open("created.bin", DF_APPEND);
    file_write(appended, "6", 1);
    file_close(appended);
    EXPECT_EQ(TempFolder::read("created.bin"), "123456");

    // A full name with a drive is simplified and opened as it stands.
    CreateDirectoryA("sub", nullptr);
    const std::string full = folder.path() + "\\sub\\..\\created.bin";
    file_ptr_t byFullName = file_open(full.c_str(), DF_READ);
    ASSERT_NE(byFullName, nullptr);
    file_close(byFullName);

    // A null handle is answered with -1, which cannot be mistaken for a count or a length.
    EXPECT_EQ(file_close(nullptr), -1);
    EXPECT_EQ(file_read(nullptr, two, 1), -1);
    EXPECT_EQ(file_length(nullptr), -1);
}

TEST(FileAccess, TestsCreatesAndRemovesByBasePath)
{
    TempFolder folder;
    useWorkingFolderAsBasePath();
    TempFolder::write("a.txt", "x");
    EXPECT_TRUE(base_file_exists("a.txt"));
    EXPECT_TRUE(base_file_exists("./a.txt"));
    EXPECT_FALSE(base_file_exists("b.txt"));
    // With true the file must exist, or the answer is null. With false the name is resolved even
    // if there is no such file yet, as needed before creating one.
    EXPECT_STREQ(resolve_path("a.txt", true), "a.txt");
    EXPECT_EQ(resolve_path("b.txt", true), nullptr);
    EXPECT_STREQ(resolve_path("b.txt", false), "b.txt");

    // Creates the folders before the last separator, whichever kind it is, and not the file:
    // "one/two" could not be removed further down if three.blk were in it.
    EXPECT_TRUE(create_folder_of_file("one\\two/three.blk"));
    EXPECT_TRUE(base_path_exists("one/two"));
    EXPECT_FALSE(base_file_exists("one/two/")) << "a name ending in a separator is no file";
    EXPECT_FALSE(base_file_exists("one/two"));
    EXPECT_TRUE(base_make_path("one/four"));
    // A name without a folder leaves nothing to create, which counts as success.
    EXPECT_TRUE(create_folder_of_file("plain.txt"));
    EXPECT_FALSE(create_folder_of_file(""));

    // Both spellings mean the same file, so the second removal finds nothing.
    EXPECT_TRUE(base_erase_file("./a.txt"));
    EXPECT_FALSE(base_erase_file("a.txt"));
    EXPECT_FALSE(base_remove_dir("one")) << "not empty";
    // Folders go from the inside out, because one that still holds something is refused.
    EXPECT_TRUE(base_remove_dir("one/four"));
    EXPECT_TRUE(base_remove_dir("one/two"));
    EXPECT_TRUE(base_remove_dir("one"));
}

TEST(SimplifyPath, LeavesABarePathWithForwardSeparators)
{
    // A ".." removes the folder before it, but neither a drive nor another "..". In "C:\a\..\..\x"
    // the first one removes "a", the second meets the drive and stays, which gives "C:/../x". In
    // "x/a/b/../../c" they remove "b" and then "a".
    const struct {
        const char* path;
        const char* simple;
    } cases[] = {
        {"  \"C:\\Games\\Harrow\\data\\..\\settings.blk\" \t", "C:/Games/Harrow/settings.blk"},
        {"./a/./b/", "a/b/"},
        {"././a", "a"},
        {"a//b\\\\c", "a/b/c"},
        {"a/../b", "b"},
        {"x/a/b/../../c", "x/c"},
        {"C:/../x", "C:/../x"},
        {"C:\\a\\..\\..\\x", "C:/../x"},
        {"../../x", "../../x"},
        {"a/..", ""},
        {"dir.d/.hidden", "dir.d/.hidden"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(simplified(c.path), c.simple) << c.path;
}

TEST(FileSearch, SkipsDotsAndFoldersUnlessAsked)
{
    TempFolder folder;
    useWorkingFolderAsBasePath();
    for (const char* name : {"a.blk", "b.blk", "c.txt"})
        TempFolder::write(name, "x");
    // A folder whose name matches the mask, so that only the request flag decides whether it is
    // listed.
    CreateDirectoryA("d.blk", nullptr);
    EXPECT_EQ(search("*.blk", 0), (std::vector<std::string>{"a.blk", "b.blk"}));
    EXPECT_EQ(search("*.blk", FIND_WITH_FOLDERS), (std::vector<std::string>{"a.blk", "b.blk", "d.blk"}));
    // Three files and one folder; "." and ".." are left out even when folders are asked for.
    EXPECT_EQ(search("*", FIND_WITH_FOLDERS).size(), 4u);
    EXPECT_TRUE(search("*.none", 0).empty());

    FindData find;
    ASSERT_EQ(base_find_first("c.txt", 0, find), 1);
    EXPECT_EQ(find.size, 1);
    EXPECT_EQ(find.baseIndex, 0);
    EXPECT_EQ(base_find_close(find), 1);

    // Cutting this mask would lose the star at its end and search for another name.
    const std::string longMask = std::string(240, 'x') + "*";
    EXPECT_EQ(base_find_first(longMask.c_str(), 0, find), 0) << "a mask that does not fit is not cut";
}

TEST(FileSearch, RunsOnSeveralThreadsAtOnce)
{
    // Declared first and therefore destroyed last, after the strings and vectors below have given
    // back their memory.
    LockedHeap locked;
    TempFolder folder;
    useWorkingFolderAsBasePath();
    std::vector<std::string> folders = {"f0", "f1", "f2", "f3"};
    // The folders get 1, 6, 11 and 16 files, so a search that picked up another thread's state
    // would show a wrong count.
    for (size_t i = 0; i < folders.size(); ++i) {
        CreateDirectoryA(folders[i].c_str(), nullptr);
        for (size_t j = 0; j <= i * 5; ++j)
            TempFolder::write(folders[i] + "/n" + std::to_string(j) + ".txt", "x");
    }
    // Each thread writes to its own element, so the counters need no lock; they are compared after
    // all threads are joined.
    std::vector<int> wrong(folders.size(), 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < folders.size(); ++i) {
        threads.emplace_back([&, i] {
            const std::string mask = folders[i] + "/*.txt";
            for (int round = 0; round < 30; ++round) {
                if (search(mask.c_str(), 0).size() != i * 5 + 1)
                    ++wrong[i];
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong, std::vector<int>(folders.size(), 0));
}
