// Drives two handles of the engine against a real IRC server through one chat scenario and prints every event, "A: "
// or "B: " before it; the end-to-end test that starts it reads them. The server and port come as the two arguments
// ("ircs://host" for TLS), else plain 127.0.0.1:6667.
#include "recording_listener.h"

#include <winsock2.h>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const char* server = argc > 2 ? argv[1] : "127.0.0.1";
    const auto port = static_cast<uint16_t>(argc > 2 ? std::atoi(argv[2]) : 6667);
    WSADATA w;
    WSAStartup(MAKEWORD(2, 2), &w);
    RecordingListener& l = newListener();
    uint32_t h = chatApi().addListener(&l);
    RecordingListener& l2 = newListener();
    uint32_t h2 = chatApi().addListener(&l2);
    chatApi().connect(h, server, port, "login", "alice", "any pass");
    if (!waitEvent(h, l, "connected")) {
        puts("no connect");
    }
    chatApi().join(h, "#kestra_en", nullptr);
    waitEvent(h, l, "names #kestra_en");
    chatApi().setChannelMode(h, "#kestra_en", "key");
    chatApi().connect(h2, server, port, "login", "bob", "pw");
    waitEvent(h2, l2, "connected");
    chatApi().join(h2, "#kestra_en", "wrong");
    waitEvent(h2, l2, "no event comes", std::chrono::milliseconds(1000));
    chatApi().join(h2, "#kestra_en", "key");
    waitEvent(h2, l2, "names #kestra_en");
    chatApi().sendMessage(h, "#kestra_en",
                          "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xF0\x9F\x98\x80 line\nQUIT :x");
    waitEvent(h2, l2, "channel #kestra_en alice QUIT");
    chatApi().listChannels(h);
    waitEvent(h, l, "list");
    chatApi().oper(h);
    chatApi().kick(h, "#kestra_en", "bob", nullptr);
    waitEvent(h2, l2, "kick");
    chatApi().join(h2, "#kestra_en", "key");
    waitEvent(h2, l2, "join #kestra_en bob");
    chatApi().ctcpPing(h, "bob");
    chatApi().ctcpPing(h, "nobody");
    waitEvent(h, l, "presence nobody");
    waitEvent(h, l, "presence bob");
    chatApi().kill(h, "bob", nullptr);
    waitEvent(h2, l2, "disconnected");
    // The server tells the others of the kill on their own links, which may come after the victim's end.
    waitEvent(h, l, "quit bob");
    chatApi().disconnect(h);
    waitEvent(h, l, "disconnected");
    for (auto& e : l.events)
        printf("A: %s\n", e.c_str());
    for (auto& e : l2.events)
        printf("B: %s\n", e.c_str());
    fflush(stdout);
}
