#include <windows.h>

#include "platform/win/handles.h"

#include <gtest/gtest.h>

TEST(UniqueHandle, ClosesWhatItOwnsAndHandsOverOnMove)
{
    HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(raw, nullptr);
    {
        UniqueHandle first(raw);
        UniqueHandle second(std::move(first));
        EXPECT_FALSE(first); // NOLINT(bugprone-use-after-move): a moved-from owner must hold nothing
        EXPECT_EQ(second.get(), raw);
    }
    DWORD flags = 0;
    EXPECT_FALSE(GetHandleInformation(raw, &flags)) << "the handle outlived its owner";
}

TEST(UniqueFile, TakesInvalidHandleValueAsEmpty)
{
    UniqueFile file(CreateFileW(L"Z:\\no\\such\\folder\\file", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(file);
    EXPECT_EQ(file.get(), nullptr);
}

TEST(UniqueHandle, ReleaseKeepsTheHandleOpen)
{
    UniqueHandle owner(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE raw = owner.release();
    EXPECT_FALSE(owner);
    DWORD flags = 0;
    EXPECT_TRUE(GetHandleInformation(raw, &flags));
    UniqueHandle again(raw);
}
