#include "chat_fixture.h"

using namespace std::chrono_literals;

using ChatSession = ChatFixture;

TEST_F(ChatSession, RegistersWithPasswordAndNickAndReportsTheWelcome)
{
    connectAndWelcome(me);
    const auto lines = server.lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "PASS secret");
    EXPECT_EQ(lines[1], "NICK " + nick);
    EXPECT_EQ(chatApi().isOwnNick(me.handle, nick.c_str()), 1u);
    EXPECT_EQ(chatApi().isOwnNick(me.handle, ("@" + nick).c_str()), 0u);
}

TEST_F(ChatSession, AHandleThatAttachesEarlyHearsOfTheConnectionOnlyWhenItComes)
{
    ASSERT_EQ(chatApi().connect(me.handle, "127.0.0.1", server.port(), "login", nick.c_str(), "secret"), 1u);
    ASSERT_GE(server.waitLine("USER "), 0);
    // The session registers once its TCP connect is under way; give it a moment before the second handle comes.
    Party early = newParty();
    for (int i = 0; i < 200 && chatApi().isOwnNick(me.handle, nick.c_str()) == 0; ++i)
        Sleep(10);
    chatApi().connect(early.handle, "127.0.0.1", server.port(), "other", nick.c_str(), "secret");
    EXPECT_EQ(early.count("connected"), 0u) << "the server has not accepted the registration yet";
    server.sendLine(":irc.test 001 " + nick + " :Welcome");
    EXPECT_TRUE(early.wait("connected irc.test"));
    EXPECT_EQ(early.count("connected"), 1u);

    Party late = newParty();
    chatApi().connect(late.handle, "127.0.0.1", server.port(), "third", nick.c_str(), "secret");
    EXPECT_TRUE(late.wait("connected 127.0.0.1")) << "after the welcome an attaching handle hears of it at once";
    EXPECT_EQ(server.clientCount(), 1u) << "one connection serves all three";
}

TEST_F(ChatSession, TellsHowTheConnectionEnded)
{
    connectAndWelcome(me);
    server.closeClient();
    EXPECT_TRUE(me.wait("disconnected 127.0.0.1 login"));
    EXPECT_EQ(me.count("terminated"), 0u);

    EXPECT_EQ(chatApi().listChannels(me.handle), 0u) << "the ended session is gone";
}

TEST_F(ChatSession, FailsAtOnceOnARefusedPortOrAnUnknownHost)
{
    server.stopListening();
    const auto start = std::chrono::steady_clock::now();
    chatApi().connect(me.handle, "127.0.0.1", server.port(), "login", nick.c_str(), "secret");
    EXPECT_TRUE(me.wait("failed 127.0.0.1 3"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

    Party other = newParty();
    chatApi().connect(other.handle, "no-such-host.invalid", 6667, "login", freshNick().c_str(), "secret");
    EXPECT_TRUE(other.wait("failed no-such-host.invalid 1"));
}

TEST_F(ChatSession, DisconnectWhileConnectingCancelsTheAttempt)
{
    // The server accepts the TCP connection but never welcomes: the user logs out meanwhile.
    ASSERT_EQ(chatApi().connect(me.handle, "127.0.0.1", server.port(), "login", nick.c_str(), "secret"), 1u);
    chatApi().disconnect(me.handle);
    EXPECT_TRUE(me.wait("disconnected 127.0.0.1 login"));
    EXPECT_EQ(me.count("connected"), 0u);
    if (server.clientCount() > 0) {
        EXPECT_TRUE(server.waitClosed());
        server.sendLine(":irc.test 001 " + nick + " :Welcome");
    }
    EXPECT_EQ(me.count("connected"), 0u) << "a cancelled attempt never comes online";
    EXPECT_EQ(chatApi().isOwnNick(me.handle, nick.c_str()), 0u);
}

TEST_F(ChatSession, DisconnectPartsWhatNobodyElseHoldsAndQuitsWithTheLast)
{
    connectAndWelcome(me);
    Party other = newParty();
    chatApi().connect(other.handle, "127.0.0.1", server.port(), "login", nick.c_str(), "secret");
    ASSERT_TRUE(other.wait("connected"));
    joinChannel(me, "#a");
    joinChannel(me, "#b");
    chatApi().join(other.handle, "#b", nullptr);
    ASSERT_TRUE(other.wait("names #b"));

    chatApi().disconnect(me.handle);
    ASSERT_GE(server.waitLine("PART #a"), 0);
    EXPECT_EQ(server.countLines("PART #b"), 0u);
    EXPECT_EQ(server.countLines("QUIT"), 0u);

    chatApi().disconnect(other.handle);
    EXPECT_GE(server.waitLine("PART #b"), 0);
    EXPECT_GE(server.waitLine("QUIT :quit"), 0);
    server.closeClient();
    EXPECT_TRUE(me.wait("disconnected 127.0.0.1 login")) << "the connecting handle hears of the end";
}
