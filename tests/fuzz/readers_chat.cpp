// IRC lines from a server: a scripted server on loopback sends each input to a connected, joined session, then a
// PING; the PONG tells that the library and the engine have taken every line before it. The session's events are
// dispatched to a recording listener, as the chat window would take them.
#include <winsock2.h>

#include <windows.h>

#include "tests/fuzz/client_readers.h"
#include "tests/unit/client/chatengine/fake_irc_server.h"
#include "tests/unit/client/chatengine/recording_listener.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

using namespace std::chrono_literals;

struct IrcStage {
    FakeIrcServer server;
    RecordingListener* listener = nullptr;
    std::uint32_t handle = 0;
    std::size_t client = 0;
    std::uint64_t sent = 0;
    std::uint64_t reconnects = 0;
    std::mutex mutex;
    std::string token; // the PING of the input on its way
    HANDLE answered = CreateEventW(nullptr, FALSE, FALSE, nullptr);
};
IrcStage* g_stage = nullptr;

void connectStage()
{
    IrcStage& s = *g_stage;
    s.listener = &newListener();
    s.handle = chatApi().addListener(s.listener);
    const std::string nick = freshNick();
    s.client = s.server.clientCount();
    if (chatApi().connect(s.handle, "127.0.0.1", s.server.port(), "login", nick.c_str(), "secret") != 1 ||
        s.server.welcome(s.client) != nick || !waitEvent(s.handle, *s.listener, "connected")) {
        std::fprintf(stdout, "\nthe chat session could not connect to the scripted server\n");
        std::abort();
    }
    // The session asks to join, as the chat window does, so that the channel's lines and its names reach the handle.
    chatApi().join(s.handle, "#room", nullptr);
    if (s.server.waitLine("JOIN #room", s.client) < 0) {
        std::fprintf(stdout, "\nthe chat session did not ask to join its channel\n");
        std::abort();
    }
    s.server.sendLine(":" + nick + "!u@h JOIN #room", s.client);
    s.server.sendLine(":irc.test 353 " + nick + " = #room :@" + nick + " bob carol", s.client);
    s.server.sendLine(":irc.test 366 " + nick + " #room :End of /NAMES list.", s.client);
    if (!waitEvent(s.handle, *s.listener, "names #room")) {
        std::fprintf(stdout, "\nthe chat session's channel gave no names\n");
        std::abort();
    }
}

} // namespace

void prepareIrc()
{
    if (g_stage)
        return;
    g_stage = new IrcStage();
    g_stage->server.onLine([](std::size_t, const std::string& line) {
        const std::lock_guard lock(g_stage->mutex);
        if (line.rfind("PONG", 0) == 0 && !g_stage->token.empty() && line.find(g_stage->token) != std::string::npos)
            SetEvent(g_stage->answered);
    });
    connectStage();
}

void readIrcLines(std::span<const std::uint8_t> input)
{
    IrcStage& s = *g_stage;
    std::string bytes(reinterpret_cast<const char*>(input.data()), input.size());
    const std::string token = "sync" + std::to_string(++s.sent) + "x";
    {
        const std::lock_guard lock(s.mutex);
        s.token = token;
    }
    s.server.sendRaw(bytes + "\r\nPING :" + token + "\r\n", s.client);
    if (WaitForSingleObject(s.answered, 3000) != WAIT_OBJECT_0) {
        // The input ended the session (ERROR, a kill, a close): a new one takes over for the next input.
        chatApi().disconnect(s.handle);
        ++s.reconnects;
        connectStage();
        return;
    }
    chatApi().dispatchEvents(s.handle);
    if (s.listener->events.size() > 1000)
        s.listener->events.clear();
}
