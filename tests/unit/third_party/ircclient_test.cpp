// libircclient over Winsock against a scripted server on the loopback: how sessions start and how they end.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <libircclient.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Winsock counts its startups, so every WSAStartup needs its own WSACleanup.
struct Winsock {
    Winsock()
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~Winsock() { WSACleanup(); }
};

// Reads until the text holds `marker` or nothing comes for a while; returns all that was read.
std::string readUntil(SOCKET peer, const std::string& marker)
{
    std::string text;
    // Searches all the text so far, not just the last chunk, because TCP may split the marker
    // between two reads.
    while (text.find(marker) == std::string::npos) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(peer, &readable);
        timeval wait = {10, 0};
        // Winsock ignores the first argument. A result of 0 means ten seconds without data, which
        // ends the reading with what has come so far.
        if (select(0, &readable, nullptr, nullptr, &wait) != 1)
            break;
        char chunk[512];
        const int got = recv(peer, chunk, sizeof chunk, 0);
        if (got <= 0)
            break;
        text.append(chunk, size_t(got));
    }
    return text;
}

void sendText(SOCKET peer, const std::string& text)
{
    send(peer, text.data(), int(text.size()), 0);
}

// Listens on an ephemeral loopback port and plays one connection's script on its own thread.
class ScriptedServer {
public:
    ScriptedServer()
    {
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        // The port stays 0, so bind picks a free one and getsockname reads it back below.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ADD_FAILURE() << "the scripted server could not bind";
        // Listening starts here rather than in play, so a client can connect before the script's
        // thread reaches accept.
        listen(listener_, 1);
        int length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~ScriptedServer()
    {
        // A server that never played has no thread, and joining it would throw. The join comes
        // before the close because the thread still uses the listener.
        if (thread_.joinable())
            thread_.join();
        closesocket(listener_);
    }
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    // The script gets the accepted connection; the connection is closed after it, with a reset if asked to.
    void play(std::function<void(SOCKET)> script, bool reset = false)
    {
        // The script is captured by value because play returns while the thread still runs. What
        // the script itself refers to must stay alive until it ends.
        thread_ = std::thread([this, script, reset] {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(listener_, &readable);
            timeval wait = {10, 0};
            // The limit keeps the destructor's join from hanging when no client ever connects.
            if (select(0, &readable, nullptr, nullptr, &wait) != 1)
                return;
            const SOCKET peer = accept(listener_, nullptr, nullptr);
            script(peer);
            if (reset) {
                // Lingering switched on with a time of zero makes closesocket abort the
                // connection: the client sees a reset instead of an orderly end.
                const linger abort = {1, 0};
                setsockopt(peer, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
            }
            closesocket(peer);
        });
    }

    unsigned short port() const { return port_; }

private:
    SOCKET listener_;
    unsigned short port_ = 0;
    std::thread thread_;
};

// What the callbacks saw, and what they should do. They are plain functions, so they reach it
// through the session's context pointer.
struct Seen {
    bool connected = false;
    int notices = 0;
    bool quitOnConnect = false;
};

Seen& seen(irc_session_t* session)
{
    return *static_cast<Seen*>(irc_get_ctx(session));
}

void onConnect(irc_session_t* session, const char*, const char*, const char**, unsigned)
{
    seen(session).connected = true;
    // The quit is sent from inside the callback, while irc_run is still working on the server's
    // welcome.
    if (seen(session).quitOnConnect)
        irc_cmd_quit(session, "bye");
}

void onNotice(irc_session_t* session, const char*, const char*, const char**, unsigned)
{
    ++seen(session).notices;
}

class IrcSession : public testing::Test {
protected:
    IrcSession()
    {
        irc_callbacks_t callbacks = {};
        callbacks.event_connect = onConnect;
        callbacks.event_notice = onNotice;
        // Both kinds of notice go to one counter, so the count does not depend on how the library
        // sorts them by target.
        callbacks.event_channel_notice = onNotice;
        session_ = irc_create_session(&callbacks);
        // The session holds a pointer, not a copy, so a test may still set seen_.quitOnConnect
        // before it runs the loop.
        irc_set_ctx(session_, &seen_);
    }
    ~IrcSession() override { irc_destroy_session(session_); }

    // Runs the session's loop; a loop that does not end in time is cut off and reported as -1.
    int runWithDeadline()
    {
        // irc_run blocks until the session ends, so it gets its own thread and this one can watch
        // the time.
        auto run = std::async(std::launch::async, [this] { return irc_run(session_); });
        if (run.wait_for(20s) == std::future_status::ready)
            return run.get();
        // Disconnecting makes the loop end. The wait must follow, because the other thread uses
        // the session until irc_run returns.
        irc_disconnect(session_);
        run.wait();
        return -1;
    }

    // As a member it is ready before the constructor body creates the session, and it is cleaned
    // up after the destructor body has destroyed it.
    Winsock winsock_;
    Seen seen_;
    irc_session_t* session_ = nullptr;
};

} // namespace

TEST_F(IrcSession, RegistersSurvivesOddLinesAndEndsAsClosedWhenTheServerHangsUp)
{
    ScriptedServer server;
    std::string registration;
    std::string afterPing;
    server.play([&](SOCKET peer) {
        registration = readUntil(peer, ":Real %s\r\n");
        // Three notices follow the welcome: one without text, one whose text is a lone \x01, and
        // one without any parameter.
        sendText(peer, ":irc.test 001 n%d :Welcome\r\n"
                       ":irc.test NOTICE n%d\r\n"
                       ":irc.test NOTICE n%d :\x01\r\n"
                       ":irc.test NOTICE\r\n" +
                           std::string(3000, 'x') + "\r\nPING :alive\r\n");
        afterPing = readUntil(peer, "PONG alive\r\n");
    });

    // The names hold '%' sequences that must reach the server unchanged, which would fail if one
    // were ever used as a format string.
    ASSERT_EQ(irc_connect(session_, "127.0.0.1", server.port(), "a b%s%s", "n%d", "user%n", "Real %s"), 0)
        << irc_strerror(irc_errno(session_));
    // The server closes the connection only after its script, so both strings are complete once
    // the run has ended this way.
    EXPECT_EQ(runWithDeadline(), 1);
    EXPECT_EQ(irc_errno(session_), LIBIRC_ERR_CLOSED) << irc_strerror(irc_errno(session_));

    // The password contains a space, so it needs the ':' that marks a last parameter; without it
    // the server would read only "a".
    EXPECT_EQ(registration.substr(0, registration.find("USER")), "PASS :a b%s%s\r\nNICK n%d\r\n");
    EXPECT_NE(registration.find("USER user%n unknown unknown :Real %s\r\n"), std::string::npos) << registration;
    EXPECT_TRUE(seen_.connected);
    EXPECT_EQ(seen_.notices, 3);
    // The line longer than the buffer did not stop the reading: the ping after it was answered.
    EXPECT_NE(afterPing.find("PONG alive\r\n"), std::string::npos) << afterPing;
}

TEST_F(IrcSession, SendsThePasswordAsItIsWhenItNeedsNoMarker)
{
    // A plain word goes out as it is. A leading colon needs a second one, or the server would take
    // it for the marker and read "colon". An empty password needs the marker to count as a
    // parameter at all.
    const struct {
        const char* password;
        const char* line;
    } cases[] = {
        {"secret", "PASS secret\r\n"},
        {":colon", "PASS ::colon\r\n"},
        {"", "PASS :\r\n"},
    };
    for (const auto& c : cases) {
        ScriptedServer server;
        std::string registration;
        server.play([&](SOCKET peer) { registration = readUntil(peer, "USER"); });
        ASSERT_EQ(irc_connect(session_, "127.0.0.1", server.port(), c.password, "nick", nullptr, nullptr), 0);
        EXPECT_EQ(runWithDeadline(), 1);
        EXPECT_EQ(registration.substr(0, registration.find("NICK")), c.line) << c.password;
        // The same session connects again in the next round, so it has to be disconnected first.
        irc_disconnect(session_);
    }
}

TEST_F(IrcSession, AnyEndAfterOurQuitIsADisconnect)
{
    seen_.quitOnConnect = true;
    ScriptedServer server;
    std::string quit;
    // The script waits for the QUIT and then resets the connection, so the client meets a socket
    // error rather than an orderly close. After its own quit this must still be reported as
    // closed.
    server.play(
        [&](SOCKET peer) {
            readUntil(peer, "USER");
            sendText(peer, ":irc.test 001 nick :Welcome\r\n");
            quit = readUntil(peer, "QUIT");
        },
        /*reset=*/true);

    ASSERT_EQ(irc_connect(session_, "127.0.0.1", server.port(), nullptr, "nick", nullptr, nullptr), 0);
    EXPECT_EQ(runWithDeadline(), 1);
    EXPECT_EQ(irc_errno(session_), LIBIRC_ERR_CLOSED) << irc_strerror(irc_errno(session_));
    EXPECT_NE(quit.find("QUIT :bye\r\n"), std::string::npos) << quit;
}

TEST_F(IrcSession, RefusedConnectionEndsTheRun)
{
    unsigned short port = 0;
    {
        // Its listener closes at the end of this block, so nothing listens on the port and the
        // connection is refused.
        ScriptedServer nobody; // takes a free port and gives it back when it goes
        port = nobody.port();
    }
    // Starting the connection succeeds even here; the refusal only shows once the loop runs.
    ASSERT_EQ(irc_connect(session_, "127.0.0.1", port, nullptr, "nick", nullptr, nullptr), 0)
        << irc_strerror(irc_errno(session_));
    EXPECT_EQ(runWithDeadline(), 1);
    EXPECT_EQ(irc_errno(session_), LIBIRC_ERR_CONNECT) << irc_strerror(irc_errno(session_));
    EXPECT_FALSE(seen_.connected);
}
