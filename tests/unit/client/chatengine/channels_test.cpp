/*
 * Checks how the engine keeps track of channels, name lists and channel lists. Each test makes API
 * calls through a handle, plays the server's replies by hand, and then compares the lines that
 * reached the server with the events the listener recorded. The script usually waits for the
 * engine's line before it answers, because a reply sent too early would meet an engine that has
 * not asked yet. Several handles that use the same server and nick share one session, so many
 * checks count lines to show that nothing was sent twice.
 */
#include "chat_fixture.h"

using ChatChannels = ChatFixture;

// Covers a name list that arrives in pieces, a second handle that joins a channel the session is
// already on, and a later reply that replaces the first.
TEST_F(ChatChannels, NamesOfAReplyAddUpAndASecondHandleHearsAtOnce)
{
    connectAndWelcome(me);
    chatApi().join(me.handle, "#big", nullptr);
    ASSERT_GE(server.waitLine("JOIN #big"), 0);
    server.sendLine(":" + nick + "!u@h JOIN #big");
    server.sendLine(":irc.test 353 " + nick + " = #big :@" + nick + " !boss +carol");
    // Asked for between two 353 lines of the same reply: the request must neither restart the list
    // nor cause a second event when 366 closes it.
    chatApi().requestNames(me.handle, "#big");
    server.sendLine(":irc.test 353 " + nick + " = #big :dave Alice");
    server.sendLine(":irc.test 366 " + nick + " #big :End of /NAMES list.");
    ASSERT_TRUE(me.wait("names #big"));
    // The number after the slash comes from the prefix: "@" gives 1 and "!" gives 2. A "+" is not
    // taken off, so "+carol" keeps it and gets 0, like a name without a prefix.
    EXPECT_EQ(me.count("names #big: +carol/0 Alice/0 boss/2 dave/0 " + nick + "/1"), 1u)
        << "every line of one reply counts, and a subscribed handle gets the list once";

    Party other = newParty();
    // Same server, port and nick as the first handle, so it is attached to the running session. It
    // gets "connected" although the script sends no second 001.
    chatApi().connect(other.handle, "127.0.0.1", server.port(), "login", nick.c_str(), "secret");
    ASSERT_TRUE(other.wait("connected"));
    const size_t joins = server.countLines("JOIN");
    chatApi().join(other.handle, "#big", nullptr);
    ASSERT_TRUE(other.wait("names #big"));
    // The names event is the last one, so the entry before it must be the join. A late handle sees
    // the same order as one that really joined: first the join, then the names.
    EXPECT_EQ(other.listener->events.end()[-2], "join #big " + nick);
    EXPECT_EQ(server.countLines("JOIN"), joins) << "the session is on the channel already";

    // A new reply replaces the list: departed users do not linger.
    server.sendLine(":irc.test 353 " + nick + " = #big :@" + nick + " dave");
    server.sendLine(":irc.test 366 " + nick + " #big :End of /NAMES list.");
    ASSERT_TRUE(me.wait("names #big: dave/0 " + nick + "/1"));
}

// A join that did not succeed must leave nothing behind that would swallow the next attempt,
// whether it came before the welcome or was refused by the server.
TEST_F(ChatChannels, ARefusedJoinCanBeTriedAgain)
{
    chatApi().connect(me.handle, "127.0.0.1", server.port(), "login", nick.c_str(), "secret");
    ASSERT_GE(server.waitLine("USER "), 0);
    // Waits up to two seconds (200 times 10 ms) for the engine to know the nick as its own, then
    // goes on either way. The 001 has not been sent yet, so the join below comes before the
    // welcome.
    for (int i = 0; i < 200 && chatApi().isOwnNick(me.handle, nick.c_str()) == 0; ++i)
        Sleep(10);
    chatApi().join(me.handle, "#early", nullptr);
    server.sendLine(":irc.test 001 " + nick + " :Welcome");
    ASSERT_TRUE(me.wait("connected"));
    chatApi().join(me.handle, "#early", nullptr);
    EXPECT_GE(server.waitLine("JOIN #early"), 0) << "a join before the welcome did not count";
    // Exactly one line: the early join was neither sent at once nor kept and sent after the
    // welcome.
    EXPECT_EQ(server.countLines("JOIN #early"), 1u);

    chatApi().join(me.handle, "#locked", "wrong");
    ASSERT_GE(server.waitLine("JOIN #locked :wrong"), 0);
    server.sendLine(":irc.test 475 " + nick + " #locked :Cannot join channel (incorrect channel key)");
    server.sendLine(":irc.test 366 " + nick + " #sync :End");
    ASSERT_EQ(me.count("join #locked"), 0u);
    // Gives the engine half a second to take in the 475 before the second attempt. If the join
    // were still outstanding, the new key would not go out.
    for (int i = 0; i < 50; ++i)
        Sleep(10);
    chatApi().join(me.handle, "#locked", "right");
    EXPECT_GE(server.waitLine("JOIN #locked :right"), 0);
    EXPECT_EQ(me.count("join #locked"), 0u) << "no join is faked";
}

// Two handles ask while no answer has come, so one LIST serves both, and each gets the finished
// list.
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
    // Has no topic field, and #x is missing from the list expected below.
    server.sendLine(":irc.test 322 " + nick + " #x 1");
    server.sendLine(":irc.test 323 " + nick + " :End of channel list.");
    ASSERT_TRUE(me.wait("list irc.test:"));
    ASSERT_TRUE(other.wait("list irc.test:"));
    // The list comes sorted by channel, although #b was sent first. The last number is the user
    // count. The middle one fits the topic's length: "internet cafe" has 13 characters, while the
    // topic of #b has 17 as sent and is reported as 14.
    EXPECT_EQ(me.listener->events.back(), "list irc.test: #a/13/12 #b/14/5");
    EXPECT_EQ(other.listener->events.back(), me.listener->events.back());
    EXPECT_EQ(server.countLines("LIST"), 1u);
    // The value asked for is the user count from the finished list, 12 for #a.
    EXPECT_EQ(chatApi().queryChannelValue(me.handle, "#a"), 12u);

    server.sendLine(":bob!b@h PRIVMSG #secret :still delivered");
    EXPECT_TRUE(me.wait("channel #secret bob still delivered")) << "an unlisted joined channel is kept";
    chatApi().listChannels(me.handle);
    for (int i = 0; i < 100 && server.countLines("LIST") < 2; ++i)
        Sleep(10);
    EXPECT_EQ(server.countLines("LIST"), 2u) << "a finished list leaves no request open";
}

// The server's side stays silent after the join, so the part event comes from the engine itself
// and not from an echoed PART. Parting a channel the handle is not on gives no event.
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
    // Counts instead of using waitLine, which would find the first JOIN of this test and return at
    // once.
    for (int i = 0; i < 100 && server.countLines("JOIN #a") < 2; ++i)
        Sleep(10);
    EXPECT_EQ(server.countLines("JOIN #a"), 2u) << "after the last handle left, a join sends JOIN again";
}

// Any error that names a channel whose JOIN is still outstanding turns the join down; once on a channel, the same
// errors (a message it would not take) leave us on it.
TEST_F(ChatChannels, AnErrorAboutAnOutstandingJoinRefusesItAndIsIgnoredOtherwise)
{
    connectAndWelcome(me);
    const struct {
        const char* channel;
        // A printf format with exactly one %s, which takes the nick.
        const char* error;
    } refusals[] = {
        {"#tls", "489 %s #tls :Cannot join channel; SSL users only"},
        {"#full", "471 %s #full :Cannot join channel (channel is full)"},
    };
    for (const auto& r : refusals) {
        // Each refusal is tried with two joins: the first is turned down, and the second must
        // reach the server as a new JOIN line.
        chatApi().join(me.handle, r.channel, nullptr);
        ASSERT_GE(server.waitLine(std::string("JOIN ") + r.channel), 0);
        char line[160];
        std::snprintf(line, sizeof line, r.error, nick.c_str());
        server.sendLine(std::string(":irc.test ") + line);
        server.sendLine(":irc.test 366 " + nick + " #sync :End");
        me.count("join");
        chatApi().join(me.handle, r.channel, nullptr);
        for (int i = 0; i < 100 && server.countLines(std::string("JOIN ") + r.channel) < 2; ++i)
            Sleep(10);
        EXPECT_EQ(server.countLines(std::string("JOIN ") + r.channel), 2u) << r.error;
        EXPECT_EQ(me.count(std::string("join ") + r.channel), 0u) << "no join is faked after " << r.error;
    }

    joinChannel(me, "#on");
    server.sendLine(":irc.test 477 " + nick + " #on :You need a registered nick to speak");
    server.sendLine(":irc.test 404 " + nick + " #on :Cannot send to channel");
    // Sent after both errors on the same connection, so once this message arrives the engine has
    // already read them.
    server.sendLine(":bob!b@h PRIVMSG #on :still here");
    EXPECT_TRUE(me.wait("channel #on bob still here")) << "an error about a joined channel leaves it joined";
    const size_t joins = server.countLines("JOIN #on");
    chatApi().join(me.handle, "#on", nullptr);
    EXPECT_TRUE(me.wait("names #on")) << "answered at once: we are on it";
    EXPECT_EQ(server.countLines("JOIN #on"), joins);
}

// A request for a list ends not only with 323 but also when the server turns it down, here once
// with 263 and once with 421. After each, the next listChannels must send LIST again.
TEST_F(ChatChannels, ATurnedDownListClosesAndUnaskedListLinesAreDropped)
{
    connectAndWelcome(me);
    chatApi().listChannels(me.handle);
    ASSERT_GE(server.waitLine("LIST"), 0);
    server.sendLine(":irc.test 263 " + nick + " LIST :Please wait a while and try again.");
    server.sendLine(":irc.test 366 " + nick + " #sync :End");
    me.count("names");
    chatApi().listChannels(me.handle);
    // Polls for up to a second, since the LIST line travels through the socket and the server's
    // reader thread before it is counted.
    for (int i = 0; i < 100 && server.countLines("LIST") < 2; ++i)
        Sleep(10);
    ASSERT_EQ(server.countLines("LIST"), 2u) << "a turned-down LIST leaves no request open";
    server.sendLine(":irc.test 421 " + nick + " LIST :Unknown command");
    server.sendLine(":irc.test 366 " + nick + " #sync :End");
    me.count("names");

    // Lines of a list nobody asked for keep nothing, and open nothing that would stop the next LIST.
    server.sendLine(":irc.test 322 " + nick + " #junk 9 :flood");
    server.sendLine(":irc.test 366 " + nick + " #sync :End");
    me.count("names");
    chatApi().listChannels(me.handle);
    for (int i = 0; i < 100 && server.countLines("LIST") < 3; ++i)
        Sleep(10);
    ASSERT_EQ(server.countLines("LIST"), 3u);
    server.sendLine(":irc.test 322 " + nick + " #a 3 :-");
    server.sendLine(":irc.test 323 " + nick + " :End of channel list.");
    ASSERT_TRUE(me.wait("list irc.test:"));
    // Only #a is listed: #junk came while no request was open and was dropped. A topic of "-" is
    // reported as 0.
    EXPECT_EQ(me.listener->events.back(), "list irc.test: #a/0/3");
    EXPECT_EQ(chatApi().queryChannelValue(me.handle, "#junk"), 0u);

    // Names of a channel nobody joined keep nothing either: a later join starts from the server's own reply.
    server.sendLine(":irc.test 353 " + nick + " = #never :x1 x2 x3");
    server.sendLine(":irc.test 366 " + nick + " #never :End");
    server.sendLine(":irc.test 322 " + nick + " #never 3 :-");
    me.count("names");
    chatApi().requestNames(me.handle, "#never");
    EXPECT_EQ(me.count("names #never"), 0u) << "no record was made for the unasked names";
}

// The first name list is left open on purpose. If parting or joining again did not clear it,
// stale1 and stale2 would turn up in the second list.
TEST_F(ChatChannels, AJoinStartsItsNamesAfreshAfterAReplyThatNeverEnded)
{
    connectAndWelcome(me);
    chatApi().join(me.handle, "#b", nullptr);
    ASSERT_GE(server.waitLine("JOIN #b"), 0);
    server.sendLine(":" + nick + "!u@h JOIN #b");
    server.sendLine(":irc.test 353 " + nick + " = #b :stale1 stale2");
    // Works as a marker: lines are read in order, so when the private message arrives the
    // unfinished 353 has been read as well.
    server.sendLine(":bob!b@h PRIVMSG " + nick + " :sync");
    ASSERT_TRUE(me.wait("private bob"));
    chatApi().part(me.handle, "#b");
    ASSERT_TRUE(me.wait("part #b"));
    // Remembers how many lines there are so far, so that waitLine skips the first JOIN #b and
    // waits for the new one.
    const size_t from = server.lines().size();
    chatApi().join(me.handle, "#b", nullptr);
    ASSERT_GE(server.waitLine("JOIN #b", 0, from), 0);
    server.sendLine(":" + nick + "!u@h JOIN #b");
    server.sendLine(":irc.test 353 " + nick + " = #b :@" + nick + " dave");
    server.sendLine(":irc.test 366 " + nick + " #b :End of /NAMES list.");
    ASSERT_TRUE(me.wait("names #b"));
    EXPECT_EQ(me.listener->events.back(), "names #b: dave/0 " + nick + "/1");
}
