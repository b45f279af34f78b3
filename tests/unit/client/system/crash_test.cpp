#include "client/base/threads/crashguard.h"
#include "client/system/crash/crash_handler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>

namespace {

class CrashFilter : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        loadDbgHelp(GetCurrentProcess());
        setCrashFilter(crashFilter);
    }
    static void TearDownTestSuite()
    {
        setCrashFilter(nullptr);
        unloadDbgHelp();
    }
};

std::wstring dumpPath()
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + L"ktcrush.bin";
}

// The address comes through a volatile, so the compiler cannot see the null write.
volatile std::uintptr_t g_nowhere = 0;

__attribute__((noinline)) void writeToNull()
{
    *reinterpret_cast<volatile int*>(g_nowhere) = 1;
}

// A recursion that never ends; each frame holds a buffer, so the stack runs out within a few thousand calls.
volatile bool g_deeper = true;

__attribute__((noinline)) int recurseWithoutEnd(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    return (g_deeper ? recurseWithoutEnd(depth + 1) : 0) + frame[0];
}

} // namespace

TEST_F(CrashFilter, AStackOverflowIsDescribedAndDumpedWithStackToSpare)
{
    DeleteFileW(dumpPath().c_str());
    bool survived = true;
    std::thread([&survived] { survived = runGuarded([] { recurseWithoutEnd(0); }); }).join();
    EXPECT_FALSE(survived);
    const std::string text = getCrashText();
    EXPECT_EQ(text.rfind("Stack overflow\n\nCall stack:\n", 0), 0u) << text;
    // The walk goes on past the innermost frame.
    EXPECT_NE(text.find(")\n", text.find("   (") + 1), std::string::npos) << text;
    EXPECT_NE(GetFileAttributesW(dumpPath().c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(CrashFilter, AnAccessViolationIsDescribedWithItsStackAndDumped)
{
    DeleteFileW(dumpPath().c_str());
    EXPECT_FALSE(runGuarded([] { writeToNull(); }));
    const std::string text = getCrashText();
    EXPECT_EQ(text.rfind("Access violation: try to write to memory at 00000000\n\nCall stack:\n", 0), 0u) << text;
    EXPECT_NE(text.find("   ("), std::string::npos) << text;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(dumpPath().c_str(), GetFileExInfoStandard, &data));
    EXPECT_GT(data.nFileSizeLow, 0u);
}

TEST_F(CrashFilter, CodesWithoutADescriptionAreUnknown)
{
    EXPECT_FALSE(runGuarded([] { RaiseException(0xE0000001, 0, 0, nullptr); }));
    EXPECT_EQ(std::string(getCrashText()).rfind("Unknown\n\nCall stack:\n", 0), 0u);
    EXPECT_FALSE(runGuarded([] { RaiseException(0xC0000096, 0, 0, nullptr); }));
    EXPECT_EQ(std::string(getCrashText()).rfind("Priv instruction\n\n\n\nCall stack:\n", 0), 0u);
}

TEST_F(CrashFilter, AReadNamesItsAddress)
{
    EXPECT_FALSE(runGuarded([] {
        ULONG_PTR info[2] = {0, 0x1234ABCD};
        RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 2, info);
    }));
    EXPECT_EQ(std::string(getCrashText()).rfind("Access violation: try to read memory at 1234ABCD", 0), 0u);
}
