/*
 * Follows a connection from registration to its end, against a scripted server that welcomes,
 * stays silent, floods or hangs up on demand. Handles that connect to the same server and port
 * with the same nick share one connection; the tests check who hears of its start and its end, and
 * when it is closed. Most of them act on the engine, wait for a line at the server or an event at
 * the listener, and then check what must not have happened.
 */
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
    // Unlike the ordering of name lists, this comparison does not skip a role mark.
    EXPECT_EQ(chatApi().isOwnNick(me.handle, ("@" + nick).c_str()), 0u);
}

TEST_F(ChatSession, AHandleThatAttachesEarlyHearsOfTheConnectionOnlyWhenItComes)
{
    ASSERT_EQ(chatApi().connect(me.handle, "127.0.0.1", server.port(), "login", nick.c_str(), "secret"), 1u);
    ASSERT_GE(server.waitLine("USER "), 0);
    // The session registers once its TCP connect is under way; give it a moment before the second handle comes.
    Party early = newParty();
    // Waits up to 2 seconds until the engine knows the nick as its own, so that the second handle
    // finds a session to attach to.
    for (int i = 0; i < 200 && chatApi().isOwnNick(me.handle, nick.c_str()) == 0; ++i)
        Sleep(10);
    // The login differs, yet the handle joins the same session, as the client count at the end
    // shows.
    chatApi().connect(early.handle, "127.0.0.1", server.port(), "other", nick.c_str(), "secret");
    EXPECT_EQ(early.count("connected"), 0u) << "the server has not accepted the registration yet";
    server.sendLine(":irc.test 001 " + nick + " :Welcome");
    EXPECT_TRUE(early.wait("connected irc.test"));
    EXPECT_EQ(early.count("connected"), 1u);

    Party late = newParty();
    chatApi().connect(late.handle, "127.0.0.1", server.port(), "third", nick.c_str(), "secret");
    // A handle that was waiting gets the name from the server's welcome; one that comes later gets
    // the address it passed to connect.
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
    // The port number stays known after this, but nothing listens on it, so the connect is
    // refused.
    server.stopListening();
    const auto start = std::chrono::steady_clock::now();
    chatApi().connect(me.handle, "127.0.0.1", server.port(), "login", nick.c_str(), "secret");
    EXPECT_TRUE(me.wait("failed 127.0.0.1 3"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

    Party other = newParty();
    // The .invalid domain is reserved and never resolves. The fresh nick keeps this attempt apart
    // from the first one.
    chatApi().connect(other.handle, "no-such-host.invalid", 6667, "login", freshNick().c_str(), "secret");
    EXPECT_TRUE(other.wait("failed no-such-host.invalid 1"));
}

// A secure address speaks TLS first: a server that answers in plain IRC gets a hello and no byte of the session, and
// the attempt fails as a refused connect does; one that never answers is left when the user logs out.
TEST_F(ChatSession, ASecureAddressSendsNothingOfTheSessionBeforeTheHandshakeAndTheCheck)
{
    const std::string secure = "ircs://127.0.0.1";
    chatApi().connect(me.handle, secure.c_str(), server.port(), "login", nick.c_str(), "secret");
    ASSERT_TRUE(server.waitClients(1));
    // Plain text in place of a TLS answer makes the handshake fail.
    server.sendLine(":irc.test NOTICE * :*** Looking up your hostname");
    EXPECT_TRUE(me.wait("failed " + secure + " 3"));
    EXPECT_TRUE(server.waitClosed());
    EXPECT_EQ(server.countLines("PASS"), 0u);
    EXPECT_EQ(server.countLines("NICK"), 0u);

    Party other = newParty();
    chatApi().connect(other.handle, secure.c_str(), server.port(), "login", freshNick().c_str(), "secret");
    // The count covers clients since the start, so 2 means one new connection; its index is 1, and
    // the server leaves it unanswered.
    ASSERT_TRUE(server.waitClients(2));
    chatApi().disconnect(other.handle);
    EXPECT_TRUE(other.wait("disconnected " + secure + " login"));
    EXPECT_TRUE(server.waitClosed(1));
    EXPECT_EQ(server.countLines("PASS", 1), 0u);
}

TEST_F(ChatSession, DisconnectWhileConnectingCancelsTheAttempt)
{
    // The server accepts the TCP connection but never welcomes: the user logs out meanwhile.
    ASSERT_EQ(chatApi().connect(me.handle, "127.0.0.1", server.port(), "login", nick.c_str(), "secret"), 1u);
    chatApi().disconnect(me.handle);
    EXPECT_TRUE(me.wait("disconnected 127.0.0.1 login"));
    EXPECT_EQ(me.count("connected"), 0u);
    // The cancel may come before the server has accepted anything, so there may be no client to
    // check. If there is one, a late welcome must not bring the session back.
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
    // #b now has two holders and #a one, which decides what the first disconnect may part.
    chatApi().join(other.handle, "#b", nullptr);
    ASSERT_TRUE(other.wait("names #b"));

    chatApi().disconnect(me.handle);
    ASSERT_GE(server.waitLine("PART #a"), 0);
    // The PART of #a is already in, so a PART of #b or a QUIT sent along with it would normally
    // show by now.
    EXPECT_EQ(server.countLines("PART #b"), 0u);
    EXPECT_EQ(server.countLines("QUIT"), 0u);

    chatApi().disconnect(other.handle);
    EXPECT_GE(server.waitLine("PART #b"), 0);
    EXPECT_GE(server.waitLine("QUIT :quit"), 0);
    server.closeClient();
    // This handle left first, but it opened the connection and so is still told when it ends.
    EXPECT_TRUE(me.wait("disconnected 127.0.0.1 login")) << "the connecting handle hears of the end";
}

TEST_F(ChatSession, AServerThatKeepsTheLinkAfterQuitIsLeftWithinSeconds)
{
    connectAndWelcome(me);
    chatApi().disconnect(me.handle);
    ASSERT_GE(server.waitLine("QUIT"), 0);
    // The clock starts once QUIT has arrived. The server never closes its side, so the end has to
    // come from the client.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(me.wait("disconnected 127.0.0.1 login"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    EXPECT_TRUE(server.waitClosed());
}

// While its handle holds a full backlog, the session reads nothing more: the lines wait at the server, which
// throttles the sender, and not in the client's memory. Nothing is lost once the owner delivers again.
TEST_F(ChatSession, AFloodStopsTheReadingWhileTheBacklogIsFullAndLosesNothing)
{
    connectAndWelcome(me);
    joinChannel(me, "#a");
    constexpr int kLines = 3000;
    std::string flood;
    for (int i = 0; i < kLines; ++i)
        flood += ":bob!b@h PRIVMSG #a :" + std::to_string(i) + "\r\n";
    server.sendRaw(flood);
    // The PING stands behind the whole flood, so a PONG would show that the session has read all
    // of it.
    server.sendLine("PING :are-you-there");
    // No events are dispatched during this wait, so the backlog cannot drain; -1 is the wanted
    // result.
    EXPECT_LT(server.waitLine("PONG", 0, 0, std::chrono::milliseconds(1500)), 0)
        << "the session went on reading with a full backlog";

    int delivered = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (delivered < kLines && std::chrono::steady_clock::now() < deadline) {
        chatApi().dispatchEvents(me.handle);
        // A settle time of zero dispatches once more and counts the whole list, so this is the
        // total so far and not an increase.
        delivered = static_cast<int>(countEvents(me.handle, *me.listener, "channel #a bob", 0ms));
    }
    ASSERT_EQ(delivered, kLines);
    EXPECT_GE(server.waitLine("PONG"), 0);
    int expected = 0;
    for (const std::string& event : me.listener->events) {
        if (event.rfind("channel #a bob ", 0) == 0) {
            // The running number catches a lost, doubled or swapped message, which the total alone
            // would not.
            EXPECT_EQ(event, "channel #a bob " + std::to_string(expected++));
        }
    }
}
