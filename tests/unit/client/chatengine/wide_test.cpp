/*
 * Checks the wide-character view of the chat engine against a fake IRC server on the loopback
 * address: UTF-16 arguments must leave as UTF-8 lines, and lines from the server must come back as
 * UTF-16 callbacks. A test adds a recorder as listener, connects, and reads the lines that the
 * fake server received for the one direction. For the other it pumps dispatchEvents through
 * waitWide and compares the strings that the recorder has gathered. A further test scans the raw
 * stack right after connect for a copy of the password.
 */
#include "chat_fixture.h"

#include <algorithm>

namespace {

// Records what a wide listener receives, turned back into UTF-8 so that the test can compare bytes.
class WideRecorder : public ktChatListenerW {
public:
    void onRegistered(uint32_t) override {}
    void onConnected(const char* server) override { events.push_back(std::string("connected ") + server); }
    void onConnectFailed(const char*, int32_t) override {}
    void onDisconnected(const char* server, const wchar_t* login) override
    {
        events.push_back(std::string("disconnected ") + server + " " + utf8(login));
    }
    void onTerminated(const char*, const wchar_t*) override {}
    void onJoin(const wchar_t* channel, const wchar_t* nick) override
    {
        events.push_back("join " + utf8(channel) + " " + utf8(nick));
    }
    void onPart(const wchar_t*, const wchar_t*) override {}
    void onQuit(const wchar_t*, const wchar_t*) override {}
    void onKick(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*) override {}
    void onPresence(const wchar_t*, uint32_t) override {}
    void onInvite(const wchar_t*, const wchar_t*) override {}
    void onChannelMessage(const wchar_t* channel, const wchar_t* sender, const wchar_t* message) override
    {
        events.push_back("channel " + utf8(channel) + " " + utf8(sender) + " " + utf8(message));
    }
    void onPrivateMessage(const wchar_t* sender, const wchar_t*, const wchar_t* message) override
    {
        events.push_back("private " + utf8(sender) + " " + utf8(message));
    }
    void onNames(const wchar_t* channel, const ktChatNickItemW* items, uint32_t count) override
    {
        // Nick and role are joined by a slash, so a list of two reads "names #c: ann/1 bob/2" and
        // one comparison covers order, nicks and roles.
        std::string line = "names " + utf8(channel) + ":";
        for (uint32_t i = 0; i < count; ++i)
            line += " " + utf8(items[i].nick) + "/" + std::to_string(items[i].role);
        events.push_back(line);
    }
    void onChannelList(const char*, const ktChatChannelItemW*, uint32_t) override {}
    void onNickInUse(const wchar_t*) override {}
    void onAdminMode(const wchar_t*, const wchar_t*) override {}

    static std::string utf8(const wchar_t* text)
    {
        // With a length of -1 the count takes in the terminating zero, so the string is made one
        // shorter: three Cyrillic letters give n = 7 and a string of 6 bytes. When the conversion
        // fails, n is 0 and the result is empty.
        const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
        std::string out(n > 0 ? n - 1 : 0, '\0');
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
        return out;
    }

    std::vector<std::string> events;
};

ktChatApiW& wideApi()
{
    // The cast is not checked at run time, so the number passed and the type named here have to
    // belong together.
    return *static_cast<ktChatApiW*>(getChatApi(2));
}

bool waitWide(uint32_t handle, const WideRecorder& recorder, const std::string& prefix)
{
    // Gives up after 800 rounds of 10 ms, some eight seconds. The whole list is searched in each
    // round, so an event that was recorded before the call counts as well.
    for (int i = 0; i < 800; ++i) {
        wideApi().dispatchEvents(handle);
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        for (const auto& e : recorder.events)
            if (e.rfind(prefix, 0) == 0)
                return true;
        Sleep(10);
    }
    return false;
}

// Zeroes the stack below the caller's frame, where the frames of the calls that it makes next will lie.
__attribute__((noinline)) void clearStackBelow()
{
    // Nothing reads the array, so ordinary writes to it could be dropped; SecureZeroMemory is
    // bound to write. Were the function inlined, the array would lie in the caller's own frame and
    // not below it.
    volatile char area[32768];
    SecureZeroMemory(const_cast<char*>(area), sizeof area);
}

// Whether the bytes lie anywhere in the stack below the caller's frame, where the frames of its calls were.
__attribute__((noinline)) bool leftOnTheStackBelow(const std::string& bytes)
{
    // The thread's information block, at its fixed place: the inline reader trips the compiler's bounds check.
    const NT_TIB* block = nullptr;
    // On 32-bit Windows the word at fs:0x18 is the linear address of the block itself.
    asm("movl %%fs:0x18, %0" : "=r"(block));
    // StackLimit is the lowest committed address of the stack; reading below it would touch the
    // guard page. The upper end is this function's frame, so the caller's own copy of the sought
    // bytes lies outside the range.
    const char* low = static_cast<const char*>(block->StackLimit);
    const char* high = static_cast<const char*>(__builtin_frame_address(0));
    return std::search(low, high, bytes.begin(), bytes.end()) != high;
}

} // namespace

TEST(ChatWideView, AConnectLeavesNoCopyOfAShortPasswordOnTheStack)
{
    FakeIrcServer server;
    auto* recorder = new WideRecorder;
    const uint32_t handle = wideApi().addListener(recorder);
    const std::wstring nick = L"n" + std::to_wstring(GetTickCount());
    // Seven letters fit a string's own short buffer.
    const wchar_t* password = L"k3Zq!w7";
    // Whatever earlier code left there is wiped, so a match found later comes from the calls made
    // after this line.
    clearStackBelow();
    ASSERT_EQ(wideApi().connect(handle, "127.0.0.1", server.port(), L"login", nick.c_str(), password), 1u);
    // The scan comes straight after connect, because another call in between would reuse the same
    // stack and could overwrite what is being looked for.
    EXPECT_FALSE(leftOnTheStackBelow("k3Zq!w7"));
    ASSERT_FALSE(server.welcome().empty());
    // Shows that connect did use the password, so the scan was not passed by a call that ignored
    // it.
    EXPECT_EQ(server.lines()[0], "PASS k3Zq!w7");
    wideApi().disconnect(handle);
}

TEST(ChatWideView, CarriesCyrillicAndEmojiBothWays)
{
    FakeIrcServer server;
    auto* recorder = new WideRecorder;
    const uint32_t handle = wideApi().addListener(recorder);
    const std::string nick = freshNick();
    // Copying byte by byte gives the right wide text only for an ASCII nick.
    const std::wstring wideNick(nick.begin(), nick.end());
    // The Cyrillic login is not seen again until the disconnected event at the end, which has to
    // carry it back.
    ASSERT_EQ(wideApi().connect(handle, "127.0.0.1", server.port(), L"\u041B\u043E\u0433\u0438\u043D", wideNick.c_str(),
                                L"pass word"),
              1u);
    ASSERT_EQ(server.welcome(), nick);
    // IRC splits a line at spaces, so a last argument that holds one needs the colon in front; the
    // password without a space goes out without it.
    EXPECT_EQ(server.lines()[0], "PASS :pass word") << "a password with a space travels whole";
    ASSERT_TRUE(waitWide(handle, *recorder, "connected irc.test"));

    const std::string channel = "#\xD0\xBA\xD0\xB0\xD0\xBD\xD0\xB0\xD0\xBB"; // #канал
    ASSERT_EQ(wideApi().join(handle, L"#\u043A\u0430\u043D\u0430\u043B", nullptr), 1u);
    ASSERT_GE(server.waitLine("JOIN " + channel), 0);
    server.sendLine(":" + nick + "!u@h JOIN " + channel);
    // The mark before a nick gives its role and is taken off the name: @ is expected as role 1, !
    // as role 2.
    server.sendLine(":irc.test 353 " + nick + " = " + channel + " :@" + nick + " !\xD0\x96\xD0\xB5\xD0\xBD\xD1\x8F");
    server.sendLine(":irc.test 366 " + nick + " " + channel + " :End");
    server.sendLine(":\xD0\x96\xD0\xB5\xD0\xBD\xD1\x8F!z@h PRIVMSG " + channel +
                    " :\xF0\x9F\x98\x80 \xD0\xBF\xD1\x80\xD0\xB8");
    server.sendLine(":bob!b@h PRIVMSG " + nick + " :\xF0\x9F\x98\x80");
    // This message was sent last, so its arrival tells that the lines before it have been handled
    // too.
    ASSERT_TRUE(waitWide(handle, *recorder, "private bob"));
    const auto& e = recorder->events;
    EXPECT_NE(std::find(e.begin(), e.end(), "names " + channel + ": " + nick + "/1 \xD0\x96\xD0\xB5\xD0\xBD\xD1\x8F/2"),
              e.end());
    EXPECT_NE(
        std::find(e.begin(), e.end(),
                  "channel " + channel + " \xD0\x96\xD0\xB5\xD0\xBD\xD1\x8F \xF0\x9F\x98\x80 \xD0\xBF\xD1\x80\xD0\xB8"),
        e.end());
    EXPECT_EQ(e.back(), "private bob \xF0\x9F\x98\x80");

    // The emoji is two UTF-16 units, which must be joined into one four-byte sequence and not
    // encoded half by half.
    wideApi().sendMessage(handle, L"#\u043A\u0430\u043D\u0430\u043B", L"\u043F\u0440\u0438 \U0001F600");
    EXPECT_GE(server.waitLine("PRIVMSG " + channel + " :\xD0\xBF\xD1\x80\xD0\xB8 \xF0\x9F\x98\x80"), 0);

    server.closeClient();
    EXPECT_TRUE(waitWide(handle, *recorder, "disconnected 127.0.0.1 \xD0\x9B\xD0\xBE\xD0\xB3\xD0\xB8\xD0\xBD"));
}
