/*
 * Checks what the engine's sending calls put on the wire, by comparing them with the lines the
 * scripted server recorded. Chat text goes through a queue that cuts it into pieces and paces
 * them, while commands such as KICK or PART become single lines. The tests wait for the last
 * expected line before they count others, since a line's absence means something only once later
 * ones have arrived.
 */
#include "chat_fixture.h"

using namespace std::chrono_literals;
using ChatSender = ChatFixture;

namespace {

// Asks only for the converted length; with the strict flag a broken sequence makes the call return
// 0. An empty string gives 0 too and so counts as invalid.
bool validUtf8(const std::string& s)
{
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), nullptr, 0) > 0;
}

} // namespace

TEST_F(ChatSender, SendsALongTextAsOrderedPacedPieces)
{
    connectAndWelcome(me);
    std::string text;
    // One round adds 18 bytes, so the text ends at 167 rounds or 3006 bytes. Pieces of at most 403
    // bytes then make at least 8.
    while (text.size() < 3000)
        text += "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xF0\x9F\x98\x80 ";
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(chatApi().sendMessage(me.handle, "#room", text.c_str()), 1u);
    std::vector<std::string> pieces;
    std::string joined;
    while (joined.size() < text.size()) {
        const int at = server.waitLine("PRIVMSG #room :", 0, 0, 0ms);
        const auto lines = server.lines();
        // The server's record holds the lines from the start, so both results are rebuilt on each
        // poll rather than added to.
        pieces.clear();
        joined.clear();
        for (const auto& line : lines) {
            if (line.rfind("PRIVMSG #room :", 0) == 0) {
                // 15 is the length of "PRIVMSG #room :".
                pieces.push_back(line.substr(15));
                joined += pieces.back();
            }
        }
        // Gives up without failing here; the comparison after the loop then shows how much of the
        // text arrived.
        if (std::chrono::steady_clock::now() - start > 10s)
            break;
        (void)at;
        Sleep(20);
    }
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(joined, text);
    ASSERT_GE(pieces.size(), 8u);
    for (const auto& p : pieces) {
        // A piece is cut at 400 bytes but finishes the sequence it is in: a four-byte one that
        // starts at byte 399 ends at 403.
        EXPECT_LE(p.size(), 403u);
        EXPECT_TRUE(validUtf8(p));
    }
    // The library flushes its buffer on its own beat, so only the total is sure.
    EXPECT_GE(took, (pieces.size() - 1) * 200ms - 250ms);
}

TEST_F(ChatSender, APastedLineBreakNeverStartsACommand)
{
    connectAndWelcome(me);
    // Covers LF, CR LF and a lone CR. Each ends a piece, so the pasted commands travel as message
    // text behind their own PRIVMSG.
    chatApi().sendMessage(me.handle, "bob", "hi\nQUIT :bye\r\nJOIN #x\rend");
    ASSERT_GE(server.waitLine("PRIVMSG bob :end"), 0);
    const auto lines = server.lines();
    EXPECT_EQ(server.countLines("QUIT"), 0u);
    EXPECT_EQ(server.countLines("JOIN #x"), 0u);
    EXPECT_EQ(server.countLines("PRIVMSG bob :QUIT :bye"), 1u);
}

TEST_F(ChatSender, DropsThePiecesOfAHandleWithoutASession)
{
    connectAndWelcome(me);
    Party stranger = newParty();
    // The stranger never connected. Its pieces are queued between those of a live handle, so they
    // must vanish without holding up or reordering the others.
    chatApi().sendMessage(stranger.handle, "#room", "lost one");
    chatApi().sendMessage(me.handle, "#room", "first");
    chatApi().sendMessage(stranger.handle, "#room", "lost two");
    chatApi().sendMessage(me.handle, "#room", "second");
    ASSERT_GE(server.waitLine("PRIVMSG #room :second"), 0);
    EXPECT_LT(server.waitLine("PRIVMSG #room :first", 0, 0, 0ms), server.waitLine("PRIVMSG #room :second", 0, 0, 0ms));
    EXPECT_EQ(server.countLines("PRIVMSG #room :lost"), 0u);
}

TEST_F(ChatSender, OperatorCommandsSendTheirLines)
{
    connectAndWelcome(me);
    chatApi().oper(me.handle);
    // A null reason leaves the parameter out, an empty one sends a bare colon, and kill puts its
    // own text in place of null.
    chatApi().kick(me.handle, "#a", "bob", nullptr);
    chatApi().kick(me.handle, "#a", "carol", "");
    chatApi().kill(me.handle, "dave", nullptr);
    chatApi().ctcpPing(me.handle, "erin");
    EXPECT_GE(server.waitLine("OPER " + nick + " secret"), 0);
    EXPECT_GE(server.waitLine("KICK #a bob"), 0);
    EXPECT_GE(server.waitLine("KICK #a carol :"), 0);
    EXPECT_GE(server.waitLine("KILL dave :go away"), 0);
    EXPECT_GE(server.waitLine("PRIVMSG erin :\x01PING\x01"), 0);
    // The wait above matches by prefix and would also accept a line with a reason after it, so the
    // whole line is compared.
    EXPECT_EQ(server.lines()[server.waitLine("KICK #a bob")], "KICK #a bob");
}

TEST_F(ChatSender, WhatAFullConnectionCannotTakeGoesOutInOrderOnceItDrains)
{
    // Names long enough that no line of the test fits the room a refused short ping leaves.
    const std::string a = "#" + std::string(40, 'a'), b = "#" + std::string(40, 'b');
    connectAndWelcome(me);
    joinChannel(me, a);
    joinChannel(me, b);
    // The server reads nothing, so the connection's output drains only by a trickle; pings fill what it has room for.
    server.holdReading(true);
    // Searches start here, so that the JOIN sent while setting up is not taken for the one queued
    // later.
    const size_t before = server.lines().size();
    // Long pings fill the bulk, short ones the rest. A short ping takes 19 bytes with CR LF, while
    // the shortest command below, PART with a 41-byte channel, takes 48, so it cannot slip in.
    const auto fill = [&] {
        for (const std::string& target : {std::string(400, 'p'), std::string("p")})
            while (chatApi().ctcpPing(me.handle, target.c_str()))
                ;
    };
    fill();
    // The calls report success although the output is full: the lines are kept and go out later.
    EXPECT_EQ(chatApi().part(me.handle, a.c_str()), 1u);
    EXPECT_EQ(chatApi().join(me.handle, a.c_str(), nullptr), 1u);
    EXPECT_EQ(chatApi().invite(me.handle, "bob", b.c_str()), 1u);
    EXPECT_EQ(chatApi().setChannelMode(me.handle, b.c_str(), "key"), 1u);
    EXPECT_EQ(chatApi().kick(me.handle, b.c_str(), "carol", "bye"), 1u);
    chatApi().sendMessage(me.handle, b.c_str(), "typed while full");
    // The sender takes a queued piece up within a second; meanwhile the output stays full.
    for (const auto start = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - start < 1500ms;) {
        fill();
        Sleep(1);
    }
    server.holdReading(false);

    ASSERT_GE(server.waitLine("PRIVMSG " + b + " :typed while full", 0, before, 20s), 0);
    EXPECT_EQ(server.countLines("PRIVMSG " + b + " :typed while full"), 1u);
    // Each search begins after the line found before it, so a swapped pair fails even though both
    // lines arrive.
    size_t from = before;
    for (const std::string& line :
         {"PART " + a, "JOIN " + a, "INVITE bob " + b, "MODE " + b + " +k key", "KICK " + b + " carol :bye"}) {
        const int found = server.waitLine(line, 0, from, 20s);
        ASSERT_GE(found, 0) << line << " after the line before it";
        from = found + 1;
    }
}
