#include "client/base/threads/crashguard.h"
#include "client/system/crash/crash_handler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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

} // namespace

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
