/*
 * Feeds raw IRC lines to a connected session and checks which events and state the engine makes of
 * them. The server sends a batch, the test waits for the event of the last line, and since lines
 * are handled in order, the earlier ones have then been dealt with and missing events were really
 * dropped. Several tests also look at the engine's own record of channels and users, which decides
 * whether a later join goes to the server.
 */
#include "chat_fixture.h"

using ChatTranslation = ChatFixture;

TEST_F(ChatTranslation, DeliversMessagesByTargetWhateverNameTheLibraryGivesThem)
{
    connectAndWelcome(me);
    joinChannel(me, "#room");
    server.sendLine(":bob!b@h PRIVMSG " + nick + " :hello there");
    server.sendLine(":bob!b@h PRIVMSG #room :to all");
    // Three lines that must not reach the listener as messages: a channel the session has not
    // joined, a nick that merely begins with the own one, and a line without a sender.
    server.sendLine(":bob!b@h PRIVMSG #unknown :lost");
    server.sendLine(":bob!b@h PRIVMSG " + nick + "X :not for us");
    server.sendLine("PRIVMSG #room :no origin");
    // The last line doubles as the marker to wait for; its markup and its two- and four-byte
    // characters must arrive unchanged.
    server.sendLine(":bob!b@h PRIVMSG #room :<b>x</b> \xD0\x96 \xF0\x9F\x98\x80");
    ASSERT_TRUE(me.wait("channel #room bob <b>"));
    EXPECT_EQ(me.count("private bob " + nick + " hello there"), 1u);
    EXPECT_EQ(me.count("channel #room bob to all"), 1u);
    EXPECT_EQ(me.count("channel #unknown"), 0u);
    EXPECT_EQ(me.count("private bob " + nick + "X"), 0u);
    EXPECT_EQ(me.count("channel #room bob <b>x</b> \xD0\x96 \xF0\x9F\x98\x80"), 1u);
}

TEST_F(ChatTranslation, KeepsUserListsAndCountsThroughJoinsPartsAndQuits)
{
    connectAndWelcome(me);
    joinChannel(me, "#a");
    joinChannel(me, "#b");
    server.sendLine(":Bob!b@h JOIN #a");
    // Bob joins under two spellings and quits under one. Both channels must still let him go, so
    // nicks match whatever their case, and the parts carry the spelling of the QUIT.
    server.sendLine(":bob!b@h JOIN #b");
    server.sendLine(":carol!c@h JOIN #a");
    server.sendLine(":carol!c@h PART #a");
    server.sendLine(":bob!b@h QUIT");
    ASSERT_TRUE(me.wait("quit bob"));
    // QUIT was the last line sent, so its events are the last three in the list.
    const std::vector<std::string> tail(me.listener->events.end() - 3, me.listener->events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"part #a bob", "part #b bob", "quit bob "}))
        << "a quit without a reason still counts, and the channels' parts come first";
    // The sum is 1 + 1 + 1 - 1 = 2: bob's quit takes him off the name list below but does not
    // lower this value.
    EXPECT_EQ(chatApi().queryChannelValue(me.handle, "#a"), 2u) << "own join, Bob's and carol's, carol's part";
    chatApi().requestNames(me.handle, "#a");
    ASSERT_TRUE(me.wait("names #a: " + nick));
    EXPECT_EQ(me.listener->events.back(), "names #a: " + nick + "/1");
    EXPECT_GE(server.waitLine("MODE " + nick + " +i"), 0) << "every own join makes us invisible";
}

TEST_F(ChatTranslation, AKickTakesTheNickOffAndAKickedSelfCanJoinAgain)
{
    connectAndWelcome(me);
    joinChannel(me, "#a");
    server.sendLine(":bob!b@h JOIN #a");
    server.sendLine(":op!o@h KICK #a bob");
    // The trailing space is the empty reason of a KICK that gave none.
    ASSERT_TRUE(me.wait("kick #a op bob "));
    chatApi().requestNames(me.handle, "#a");
    ASSERT_TRUE(me.wait("names #a: " + nick));
    EXPECT_EQ(me.listener->events.back(), "names #a: " + nick + "/1") << "bob is gone from the list";

    server.sendLine(":op!o@h KICK #a " + nick + " :behave");
    ASSERT_TRUE(me.wait("kick #a op " + nick + " behave"));
    // The JOIN from the setup is already counted, so the test looks for growth. A channel still
    // held as joined would be answered without a new line to the server.
    const size_t joins = server.countLines("JOIN #a");
    chatApi().join(me.handle, "#a", nullptr);
    for (int i = 0; i < 100 && server.countLines("JOIN #a") == joins; ++i)
        Sleep(10);
    EXPECT_EQ(server.countLines("JOIN #a"), joins + 1) << "joining after a kick really joins";
}

TEST_F(ChatTranslation, ReportsInvitesPresenceAdminsAndNickCollisions)
{
    connectAndWelcome(me);
    joinChannel(me, "#a");
    server.sendLine(":bob!b@h INVITE " + nick + " #secret");
    // An INVITE without a channel yields no event, so the total stays at one.
    server.sendLine(":bob!b@h INVITE " + nick);
    // A bare PING reply means the nick is online; the one with a number after it is not taken as
    // an answer to our ping.
    server.sendLine(":bob!b@h NOTICE " + nick + " :\x01PING\x01");
    server.sendLine(":carol!c@h NOTICE " + nick + " :\x01PING 12345\x01");
    server.sendLine(":irc.test 401 " + nick + " dave :No such nick");
    server.sendLine(":irc.test 433 * " + nick + " :Nickname is already in use");
    // The o takes a and the y takes b, so b is the admin. The next three changes add none: one
    // removes y from x, one removes it from c, and one has no argument.
    server.sendLine(":op!o@h MODE #a +oy a b");
    server.sendLine(":op!o@h MODE #a +o-y x x");
    server.sendLine(":op!o@h MODE #a -y c");
    server.sendLine(":op!o@h MODE #a +y");
    server.sendLine(":irc.test NOTICE");
    server.sendLine(":op!o@h MODE #a +y last");
    ASSERT_TRUE(me.wait("admin #a last"));
    EXPECT_EQ(me.count("invite bob #secret"), 1u);
    EXPECT_EQ(me.count("invite"), 1u);
    EXPECT_EQ(me.count("presence bob 1"), 1u);
    EXPECT_EQ(me.count("presence carol"), 0u);
    EXPECT_EQ(me.count("presence dave 0"), 1u);
    EXPECT_EQ(me.count("nickinuse " + nick), 1u);
    EXPECT_EQ(me.count("admin"), 2u);
    EXPECT_EQ(me.count("admin #a b"), 1u);
}

TEST_F(ChatTranslation, SurvivesGarbage)
{
    connectAndWelcome(me);
    joinChannel(me, "#a");
    // Commands and numerics cut off before their parameters, empty prefixes, unclosed control
    // marks, more mode letters than arguments, and a line far beyond the usual IRC length.
    const std::string garbage[] = {
        ":",
        "::",
        ": ",
        "JOIN",
        ":x JOIN",
        "PRIVMSG",
        ":a PRIVMSG #a",
        "KICK #a",
        ":a KICK",
        "353",
        "366",
        ":s 353",
        ":s 353 me = #a",
        ":s 322 me",
        ":s 323",
        ":s 321",
        "001",
        "\x01\x01",
        ":a NOTICE x :\x01",
        ":a PRIVMSG #a :\x01",
        ":a MODE #a +yyyyyyyyyyyyyyyy a",
        ":a INVITE",
        std::string(3000, 'x'),
    };
    for (const std::string& line : garbage)
        server.sendLine(line);
    server.sendRaw(std::string(2000, 'y') + "\r\n\r\n\n");
    // A normal message must still get through, which shows that the session is connected, on the
    // channel and in step with the line ends.
    server.sendLine(":bob!b@h PRIVMSG #a :still here");
    EXPECT_TRUE(me.wait("channel #a bob still here"));
}

TEST_F(ChatTranslation, AForcedPartOfTheOwnNickLetsTheNextJoinJoin)
{
    connectAndWelcome(me);
    joinChannel(me, "#a");
    // The origin is the own nick, so it looks like a part we sent, though the client never asked
    // for it.
    server.sendLine(":" + nick + "!u@h PART #a :removed by an operator");
    ASSERT_TRUE(me.wait("part #a " + nick));
    const size_t joins = server.countLines("JOIN #a");
    chatApi().join(me.handle, "#a", nullptr);
    // Starts at the last line recorded so far, because the new JOIN may have arrived before this
    // call.
    EXPECT_GE(server.waitLine("JOIN #a", 0, server.lines().size() - 1), 0);
    EXPECT_EQ(server.countLines("JOIN #a"), joins + 1) << "not answered from a channel we are no longer on";
    // The server never echoes the second JOIN, and the client must not report it by itself.
    EXPECT_EQ(me.count("join #a"), 1u) << "only the first join; the second waits for the server";
}

// The connection's output buffer is small: a ping it cannot take is reported, and every reported one goes out.
TEST_F(ChatTranslation, APingTheConnectionCannotTakeIsReported)
{
    connectAndWelcome(me);
    size_t sent = 0;
    for (int i = 0; i < 300; ++i)
        sent += chatApi().ctcpPing(me.handle, ("partner" + std::to_string(i)).c_str());
    EXPECT_LT(sent, 300u) << "a burst this size fills the buffer";
    for (int i = 0; i < 200 && server.countLines("PRIVMSG partner") < sent; ++i)
        Sleep(10);
    // Leaves time for a surplus ping to show up: a refused one that was sent after all would break
    // the equality.
    Sleep(200);
    EXPECT_EQ(server.countLines("PRIVMSG partner"), sent);
}
