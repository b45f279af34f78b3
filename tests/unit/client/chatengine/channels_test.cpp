#include "chat_fixture.h"

using ChatChannels = ChatFixture;

TEST_F(ChatChannels, NamesOfAReplyAddUpAndASecondHandleHearsAtOnce)
{
    connectAndWelcome(me);
    chatApi().join(me.handle, "#big", nullptr);
    ASSERT_GE(server.waitLine("JOIN #big"), 0);
    server.sendLine(":" + nick + "!u@h JOIN #big");
    server.sendLine(":irc.test 353 " + nick + " = #big :@" + nick + " !boss +carol");
    chatApi().requestNames(me.handle, "#big");
    server.sendLine(":irc.test 353 " + nick + " = #big :dave Alice");
    server.sendLine(":irc.test 366 " + nick + " #big :End of /NAMES list.");
    ASSERT_TRUE(me.wait("names #big"));
    EXPECT_EQ(me.count("names #big: +carol/0 Alice/0 boss/2 dave/0 " + nick + "/1"), 1u)
        << "every line of one reply counts, and a subscribed handle gets the list once";

    Party other = newParty();
    chatApi().connect(other.handle, "127.0.0.1", server.port(), "login", nick.c_str(), "secret");
    ASSERT_TRUE(other.wait("connected"));
    const size_t joins = server.countLines("JOIN");
    chatApi().join(other.handle, "#big", nullptr);
    ASSERT_TRUE(other.wait("names #big"));
    EXPECT_EQ(other.listener->events.end()[-2], "join #big " + nick);
    EXPECT_EQ(server.countLines("JOIN"), joins) << "the session is on the channel already";

    // A new reply replaces the list: departed users do not linger.
    server.sendLine(":irc.test 353 " + nick + " = #big :@" + nick + " dave");
    server.sendLine(":irc.test 366 " + nick + " #big :End of /NAMES list.");
    ASSERT_TRUE(me.wait("names #big: dave/0 " + nick + "/1"));
}

TEST_F(ChatChannels, ARefusedJoinCanBeTriedAgain)
{
    chatApi().connect(me.handle, "127.0.0.1", server.port(), "login", nick.c_str(), "secret");
    ASSERT_GE(server.waitLine("USER "), 0);
    for (int i = 0; i < 200 && chatApi().isOwnNick(me.handle, nick.c_str()) == 0; ++i)
        Sleep(10);
    chatApi().join(me.handle, "#early", nullptr);
    server.sendLine(":irc.test 001 " + nick + " :Welcome");
    ASSERT_TRUE(me.wait("connected"));
    chatApi().join(me.handle, "#early", nullptr);
    EXPECT_GE(server.waitLine("JOIN #early"), 0) << "a join before the welcome did not count";
    EXPECT_EQ(server.countLines("JOIN #early"), 1u);

    chatApi().join(me.handle, "#locked", "wrong");
    ASSERT_GE(server.waitLine("JOIN #locked :wrong"), 0);
    server.sendLine(":irc.test 475 " + nick + " #locked :Cannot join channel (incorrect channel key)");
    server.sendLine(":irc.test 366 " + nick + " #sync :End");
    ASSERT_EQ(me.count("join #locked"), 0u);
    for (int i = 0; i < 50; ++i)
        Sleep(10);
    chatApi().join(me.handle, "#locked", "right");
    EXPECT_GE(server.waitLine("JOIN #locked :right"), 0);
    EXPECT_EQ(me.count("join #locked"), 0u) << "no join is faked";
}

TEST_F(ChatChannels, OneListServesEveryAskerAndJoinedChannelsSurviveIt)
{
    connectAndWelcome(me);
    joinChannel(me, "#secret");
    Party other = newParty();
    chatApi().connect(other.handle, "127.0.0.1", server.port(), "login", nick.c_str(), "secret");
    ASSERT_TRUE(other.wait("connected"));

    chatApi().listChannels(me.handle);
    chatApi().listChannels(other.handle);
    ASSERT_GE(server.waitLine("LIST"), 0);
    server.sendLine(":irc.test 321 " + nick + " Channel :Users Name");
    server.sendLine(":irc.test 322 " + nick + " #b 5 :[+knt key] closed");
    server.sendLine(":irc.test 322 " + nick + " #a 12 :internet cafe");
    server.sendLine(":irc.test 322 " + nick + " #x 1");
    server.sendLine(":irc.test 323 " + nick + " :End of channel list.");
    ASSERT_TRUE(me.wait("list irc.test:"));
    ASSERT_TRUE(other.wait("list irc.test:"));
    EXPECT_EQ(me.listener->events.back(), "list irc.test: #a/13/12 #b/14/5");
    EXPECT_EQ(other.listener->events.back(), me.listener->events.back());
    EXPECT_EQ(server.countLines("LIST"), 1u);
    EXPECT_EQ(chatApi().queryChannelValue(me.handle, "#a"), 12u);

    server.sendLine(":bob!b@h PRIVMSG #secret :still delivered");
    EXPECT_TRUE(me.wait("channel #secret bob still delivered")) << "an unlisted joined channel is kept";
    chatApi().listChannels(me.handle);
    for (int i = 0; i < 100 && server.countLines("LIST") < 2; ++i)
        Sleep(10);
    EXPECT_EQ(server.countLines("LIST"), 2u) << "a finished list leaves no request open";
}

TEST_F(ChatChannels, PartsInvitesAndKeysGoOutAsSingleLines)
{
    connectAndWelcome(me);
    joinChannel(me, "#a");
    chatApi().setChannelMode(me.handle, "#a", "pass");
    chatApi().invite(me.handle, "bob", "#a");
    chatApi().part(me.handle, "#a");
    chatApi().part(me.handle, "#never");
    EXPECT_GE(server.waitLine("MODE #a +k pass"), 0);
    EXPECT_GE(server.waitLine("INVITE bob #a"), 0);
    EXPECT_GE(server.waitLine("PART #a"), 0);
    EXPECT_TRUE(me.wait("part #a " + nick));
    EXPECT_EQ(me.count("part #never"), 0u);
    chatApi().join(me.handle, "#a", nullptr);
    for (int i = 0; i < 100 && server.countLines("JOIN #a") < 2; ++i)
        Sleep(10);
    EXPECT_EQ(server.countLines("JOIN #a"), 2u) << "after the last handle left, a join sends JOIN again";
}
