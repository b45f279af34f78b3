// A program that uses the engine and then simply ends, as the client does at exit: the test that starts it checks
// that the process ends within seconds and that what was queued still went out.
//   exit_probe PORT send|connecting NICK
#include "recording_listener.h"

#include <winsock2.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    // The client starts Winsock in its entry; so does this.
    WSADATA winsock;
    WSAStartup(MAKEWORD(2, 2), &winsock);
    const auto port = static_cast<uint16_t>(std::atoi(argv[1]));
    const std::string mode = argv[2];
    RecordingListener& listener = newListener();
    const uint32_t handle = chatApi().addListener(&listener);
    chatApi().connect(handle, "127.0.0.1", port, "login", argv[3], "secret");
    if (mode == "send") {
        if (!waitEvent(handle, listener, "connected"))
            return 3;
        std::string text;
        for (int i = 0; i < 5; ++i)
            text += std::string(399, static_cast<char>('a' + i)) + " ";
        chatApi().sendMessage(handle, "#room", text.c_str());
    }
    return 0;
}
