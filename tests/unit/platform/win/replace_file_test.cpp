#include <windows.h>

#include "platform/win/replace_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring scratchFolder()
{
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    std::wstring folder = std::wstring(base) + L"replace_file_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

std::string readAll(const std::wstring& path)
{
    std::string text;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<missing>";
    char buffer[256];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        text.append(buffer, read);
    CloseHandle(file);
    return text;
}

std::span<const std::byte> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::byte*>(text.data()), text.size()};
}

int filesIn(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    int count = 0;
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            ++count;
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return count;
}

} // namespace

TEST(ReplaceFile, NewContentReplacesOldAndLeavesNothingBeside)
{
    const std::wstring folder = scratchFolder();
    const std::wstring path = folder + L"\\settings.blk";
    ASSERT_TRUE(replaceFileContents(path.c_str(), bytesOf("first")));
    ASSERT_TRUE(replaceFileContents(path.c_str(), bytesOf("second, longer")));
    EXPECT_EQ(readAll(path), "second, longer");
    EXPECT_EQ(filesIn(folder), 1);

    // A read-only file, as archives made on Windows carry them, is still replaced.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(replaceFileContents(path.c_str(), bytesOf("third")));
    EXPECT_EQ(readAll(path), "third");
    DeleteFileW(path.c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST(ReplaceFile, AWriterLeftUncommittedKeepsTheOldFile)
{
    const std::wstring folder = scratchFolder();
    const std::wstring path = folder + L"\\list.blk";
    ASSERT_TRUE(replaceFileContents(path.c_str(), bytesOf("good")));
    {
        ReplacingFile file;
        ASSERT_TRUE(file.begin(path.c_str()));
        ASSERT_TRUE(file.write(bytesOf("half of the ne")));
        EXPECT_EQ(readAll(path), "good");
    }
    EXPECT_EQ(readAll(path), "good");
    EXPECT_EQ(filesIn(folder), 1) << "the abandoned file stayed beside the old one";

    // A copy from a source that is missing changes nothing either.
    EXPECT_FALSE(replaceFileWithCopy((folder + L"\\missing").c_str(), path.c_str()));
    EXPECT_EQ(readAll(path), "good");
    const std::wstring source = folder + L"\\source";
    ASSERT_TRUE(replaceFileContents(source.c_str(), bytesOf("copied")));
    EXPECT_TRUE(replaceFileWithCopy(source.c_str(), path.c_str()));
    EXPECT_EQ(readAll(path), "copied");
    DeleteFileW(source.c_str());
    DeleteFileW(path.c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST(ReplaceFile, RefusesATargetInAFolderThatIsNotThere)
{
    EXPECT_FALSE(replaceFileContents(L"Z:\\no\\such\\folder\\file", bytesOf("x")));
    EXPECT_FALSE(replaceFileContents(L"", bytesOf("x")));
}
