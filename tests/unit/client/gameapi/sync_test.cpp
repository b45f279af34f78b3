// The synchronous codes as a game calls them: the game's mappings in, the answer and the exchange mapping out.
#include "client/gameapi/commands/commands.h"
#include "client/gameapi/dispatch.h"
#include "client/gameapi/mappings.h"
#include "tests/unit/client/gameapi/fakeclient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace {

// A mapping as a game makes it, open for the length of the test.
class GameMapping {
public:
    GameMapping(const wchar_t* field, const void* data, std::uint32_t size)
        : m_handle(
              CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, mappingName(field).c_str()))
    {
        void* view = MapViewOfFile(m_handle, FILE_MAP_WRITE, 0, 0, size);
        std::memset(view, 0, size);
        if (data)
            std::memcpy(view, data, size);
        UnmapViewOfFile(view);
    }
    GameMapping(const wchar_t* field, const wchar_t* text, std::uint32_t size)
        : GameMapping(field, static_cast<const void*>(nullptr), size)
    {
        void* view = MapViewOfFile(m_handle, FILE_MAP_WRITE, 0, 0, size);
        std::memcpy(view, text, std::min<std::size_t>(std::wcslen(text) * 2, size));
        UnmapViewOfFile(view);
    }
    ~GameMapping() { CloseHandle(m_handle); }
    ktByteBuffer read(std::uint32_t size) const
    {
        const auto* view = static_cast<const std::uint8_t*>(MapViewOfFile(m_handle, FILE_MAP_READ, 0, 0, size));
        ktByteBuffer out(view, view + size);
        UnmapViewOfFile(view);
        return out;
    }

private:
    HANDLE m_handle;
};

ktByteBuffer exchange(LRESULT size)
{
    ktByteBuffer out;
    EXPECT_TRUE(readNamedMappingBytes(kExchangeField, static_cast<std::uint32_t>(size), out));
    return out;
}

std::uint32_t wordAt(const ktByteBuffer& block, std::size_t at)
{
    std::uint32_t value = 0;
    std::memcpy(&value, block.data() + at, 4);
    return value;
}

// Zeroes the stack below the caller's frame, where the frames of the calls that it makes next will lie.
__attribute__((noinline)) void clearStackBelow()
{
    volatile char area[32768];
    SecureZeroMemory(const_cast<char*>(area), sizeof area);
}

// Whether the text's units lie anywhere in the stack below the caller's frame, where the frames of the calls that it
// made were.
__attribute__((noinline)) bool leftOnTheStackBelow(const wchar_t* text)
{
    // The thread's information block, at its fixed place: the inline reader trips the compiler's bounds check.
    const NT_TIB* block = nullptr;
    asm("movl %%fs:0x18, %0" : "=r"(block));
    const char* low = static_cast<const char*>(block->StackLimit);
    const char* high = static_cast<const char*>(__builtin_frame_address(0));
    const std::size_t length = std::wcslen(text) * sizeof(wchar_t);
    for (const char* at = low; at + length <= high; ++at) {
        if (std::memcmp(at, text, length) == 0)
            return true;
    }
    return false;
}

class SyncCodes : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakeClient().reset();
        fakeClient().loggedIn = true;
        closeExchangeMapping();
    }
};

TEST_F(SyncCodes, TextMappingsEndAtTheirLastUnit)
{
    const GameMapping guid(kGuidField, L"0123456789012345678901234567890123456", 74);
    ktWString text;
    ASSERT_TRUE(readNamedMappingString(kGuidField, 74, text));
    EXPECT_EQ(text.size(), 36u);
    EXPECT_FALSE(readNamedMappingString(L"absent", 74, text));
}

TEST_F(SyncCodes, TheNickIsCutAndTheAnswersFollowTheSession)
{
    fakeClient().nick = ktWString(70, L'n');
    const GameMapping nick(kNickField, static_cast<const void*>(nullptr), 130);
    EXPECT_EQ(dispatchCrossProcessRequest(4, 0), 1);
    const ktByteBuffer written = nick.read(130);
    EXPECT_EQ(written[126], 'n');
    EXPECT_EQ(written[128], 0);

    fakeClient().loggedIn = false;
    const GameMapping title(kTitleIdField, L"HRW", 20);
    const GameMapping achievement(kAchievementIdField, L"first", 66);
    // A refused unlock is never the success word.
    EXPECT_EQ(dispatchCrossProcessRequest(0x19, 0), 1);
    EXPECT_EQ(dispatchCrossProcessRequest(3, 0), 0);
    EXPECT_EQ(dispatchCrossProcessRequest(0, 0), 0);
    EXPECT_EQ(dispatchCrossProcessRequest(0x1D, 0), 0);
    EXPECT_EQ(dispatchCrossProcessRequest(9, 0), 1);
    EXPECT_TRUE(fakeClient().posts.empty());
}

TEST_F(SyncCodes, TheSameLoginInOtherLettersAsksNothing)
{
    const GameMapping login(kLoginField, L"ALICE@example.com", 258);
    const GameMapping pass(kPassField, L"secret", 258);
    fakeClient().loginResult = 2;
    EXPECT_EQ(dispatchCrossProcessRequest(0xD, 1), 0);
    const GameMapping other(kPassField, L"other", 258);
    EXPECT_EQ(dispatchCrossProcessRequest(0xD, 1), 2);
}

TEST_F(SyncCodes, AGamesLoginLeavesNoCopyOfAShortPasswordOnTheStack)
{
    // Seven units still fit a string's own short buffer.
    const wchar_t* password = L"k3Zq!w7";
    const GameMapping login(kLoginField, L"alice@example.com", 258);
    const GameMapping pass(kPassField, password, 258);
    const struct {
        const char* what;
        bool loggedIn;
        LRESULT answer;
    } cases[] = {
        {"a login", false, 0},
        {"the running session's own pair", true, 0},
    };
    for (const auto& c : cases) {
        fakeClient().reset();
        fakeClient().loggedIn = c.loggedIn;
        fakeClient().password = password;
        clearStackBelow();
        EXPECT_EQ(dispatchCrossProcessRequest(0xD, 1), c.answer) << c.what;
        EXPECT_FALSE(leftOnTheStackBelow(password)) << c.what;
        EXPECT_EQ(fakeClient().password, password) << c.what;
    }
}

TEST_F(SyncCodes, ItemInformationBlock)
{
    fakeClient().replies["/iteminfo.php"] = {
        "<item><title>T</title><short>S</short><full>FF</full><price>12.5</price></item>", "NOITEM",
        "<item><title>T</title><short/><full>F</full><price>1</price></item>"};
    const GameMapping guid(kGuidField, L"G", 74);
    const LRESULT size = dispatchCrossProcessRequest(0xA, 0);
    ASSERT_EQ(size, 30);
    const ktByteBuffer block = exchange(size);
    EXPECT_EQ(wordAt(block, 0), 16u);
    EXPECT_EQ(wordAt(block, 4), 20u);
    EXPECT_EQ(wordAt(block, 8), 24u);
    float price = 0;
    std::memcpy(&price, block.data() + 12, 4);
    EXPECT_EQ(price, 12.5f);
    EXPECT_EQ(dispatchCrossProcessRequest(0xA, 0), -9);
    EXPECT_EQ(dispatchCrossProcessRequest(0xA, 0), -1); // an empty short text is incomplete
}

TEST_F(SyncCodes, GuidListsAndFriendRows)
{
    const wchar_t* a = L"3F2A9C4E-7B1D-4E8A-9C2F-5D6E7A8B9C01";
    const wchar_t* b = L"5E6F7A8B-9C0D-4E1F-A2B3-C4D5E6F7A803";
    fakeClient().replies["/get_updates_guids.php"] = {
        std::string("3F2A9C4E-7B1D-4E8A-9C2F-5D6E7A8B9C01;5E6F7A8B-9C0D-4E1F-A2B3-C4D5E6F7A803"),
        std::string("3F2A9C4E-7B1D-4E8A-9C2F-5D6E7A8B9C01;"), std::string("EMPTY")};
    const GameMapping guid(kGuidField, a, 74);
    const GameMapping version(kVersionField, L"", 64);
    const LRESULT size = dispatchCrossProcessRequest(8, 0);
    ASSERT_EQ(size, 160);
    const ktByteBuffer block = exchange(size);
    EXPECT_EQ(wordAt(block, 0), 12u);
    EXPECT_EQ(wordAt(block, 4), 86u);
    EXPECT_EQ(wordAt(block, 8), 0u);
    EXPECT_EQ(std::memcmp(block.data() + 86, b, 72), 0);
    EXPECT_EQ(fakeClient().posts.back().body.substr(fakeClient().posts.back().body.find("version")), "version=%2d");
    EXPECT_EQ(dispatchCrossProcessRequest(8, 0), -1);
    EXPECT_EQ(dispatchCrossProcessRequest(8, 0), -1);

    fakeClient().replies["/friends.php"] = {"12;abcd;x\r\n7;ef", "1;no-name-field\n2"};
    const LRESULT rows = dispatchCrossProcessRequest(0x13, 0);
    EXPECT_EQ(rows, 40);
    EXPECT_EQ(dispatchCrossProcessRequest(0x13, 5), -1);
    EXPECT_NE(fakeClient().posts.back().body.find("&ban=1"), std::string::npos);

    // An exchange that another program made first gets no answer written into it.
    closeExchangeMapping();
    const GameMapping taken(kExchangeField, static_cast<const void*>(nullptr), 4096);
    fakeClient().replies["/friends.php"] = {"12;abcd;x\r\n7;ef"};
    EXPECT_EQ(dispatchCrossProcessRequest(0x13, 0), -1);
    EXPECT_EQ(taken.read(4096), ktByteBuffer(4096, 0));
}

TEST_F(SyncCodes, GameStatusAndUninstall)
{
    // A game of its own, held suspended: the client's own process files no status.
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION game{};
    ASSERT_TRUE(
        CreateProcessW(path, nullptr, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &startup, &game));
    ktByteBuffer block;
    appendU32(block, game.dwProcessId);
    appendU32(block, 0);
    appendU32(block, 0);
    {
        const GameMapping status(kExchangeField, block.data(), static_cast<std::uint32_t>(block.size()));
        EXPECT_EQ(dispatchCrossProcessRequest(0x1A, static_cast<LPARAM>(block.size())), 1);
    }
    TerminateProcess(game.hProcess, 0);
    CloseHandle(game.hThread);
    CloseHandle(game.hProcess);
    {
        ktByteBuffer own;
        appendU32(own, GetCurrentProcessId());
        appendU32(own, 0);
        appendU32(own, 0);
        const GameMapping itself(kExchangeField, own.data(), static_cast<std::uint32_t>(own.size()));
        EXPECT_EQ(dispatchCrossProcessRequest(0x1A, static_cast<LPARAM>(own.size())), 0);
    }
    ktByteBuffer gone = block;
    const std::uint32_t noProcess = 0x7FFFFFF0;
    std::memcpy(gone.data(), &noProcess, 4);
    {
        const GameMapping other(kExchangeField, gone.data(), static_cast<std::uint32_t>(gone.size()));
        EXPECT_EQ(dispatchCrossProcessRequest(0x1A, static_cast<LPARAM>(gone.size())), 0);
    }

    const wchar_t other[] = L"D:/Other/Client/";
    const GameMapping elsewhere(L"exchange", other, sizeof other);
    EXPECT_EQ(dispatchCrossProcessRequest(0x17, sizeof other), 0);
    EXPECT_TRUE(fakeClient().loggedIn);
}

TEST_F(SyncCodes, TheClientsOwnFolderInAnyFormClosesIt)
{
    const wchar_t own[] = L"D:/Programs/Client/";
    const GameMapping folder(L"exchange", own, sizeof own);
    EXPECT_EQ(dispatchCrossProcessRequest(0x17, sizeof own), 0);
    EXPECT_FALSE(fakeClient().loggedIn);
}

TEST(FileNames, RefuseWhatCouldLeaveTheFolder)
{
    const struct {
        const wchar_t* text;
        bool safe;
    } cases[] = {{L"3F2A9C4E-7B1D-4E8A-9C2F-5D6E7A8B9C01", true},
                 {L"", false},
                 {L"a\\b", false},
                 {L"a/b", false},
                 {L"C:x", false},
                 {L"a?b", false},
                 {L"a\tb", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isFileNameSafe(ktWString(c.text)), c.safe) << c.text;
}

} // namespace
