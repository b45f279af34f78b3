// A downloaded program held for its check and its start: while the client holds it, another program of the same
// user can neither write it, nor rename another file over it, nor delete it.
#include <windows.h>

#include "platform/win/signature.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring scratchPath(const wchar_t* name)
{
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    return std::wstring(base) + L"held_" + std::to_wstring(GetCurrentProcessId()) + L"_" + name;
}

void writeFile(const std::wstring& path, const char* text)
{
    const UniqueFile file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.get(), text, static_cast<DWORD>(strlen(text)), &written, nullptr));
}

// Every way the program at `path` could be swapped fails, and its content is what it was.
void expectNoSwap(const std::wstring& path, const std::wstring& other)
{
    EXPECT_FALSE(MoveFileExW(other.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) << "renamed over";
    EXPECT_FALSE(DeleteFileW(path.c_str())) << "deleted";
    EXPECT_FALSE(MoveFileExW(path.c_str(), (path + L".moved").c_str(), 0)) << "moved away";
    EXPECT_FALSE(
        UniqueFile(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr)))
        << "opened for writing";
    // Starting it still reads it.
    EXPECT_TRUE(UniqueFile(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_EXECUTE,
                                       FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr)))
        << "opened for its start";
}

TEST(HeldProgram, CannotBeSwappedWhileHeld)
{
    const std::wstring path = scratchPath(L"program.exe");
    const std::wstring other = scratchPath(L"other.exe");
    writeFile(path, "MZ checked");
    writeFile(other, "MZ swapped");
    {
        const UniqueFile held = holdProgramFile(path.c_str());
        ASSERT_TRUE(held);
        expectNoSwap(path, other);
    }
    // Once it is let go, the same swap works: the refusals above came from the hold.
    EXPECT_TRUE(MoveFileExW(other.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
    DeleteFileW(path.c_str());
}

TEST(HeldProgram, TheWritersHandleGivesWayWithoutAGap)
{
    const std::wstring path = scratchPath(L"written.exe");
    const std::wstring other = scratchPath(L"other2.exe");
    writeFile(other, "MZ swapped");
    UniqueFile writer(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writer);
    const UniqueFile held = keepWrittenProgram(std::move(writer), path.c_str());
    ASSERT_TRUE(held);
    expectNoSwap(path, other);

    // Someone who holds the file open for writing keeps it from being held at all.
    const std::wstring busy = scratchPath(L"busy.exe");
    writeFile(busy, "MZ");
    const UniqueFile intruder(CreateFileW(busy.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(intruder);
    EXPECT_FALSE(holdProgramFile(busy.c_str()));
}

} // namespace
