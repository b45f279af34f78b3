// The game's end of the outcome channel inside a test: the event and the pipe, and the messages that arrive.
#pragma once

#include <windows.h>

#include "client/base/strings.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

class ktGamePeer {
public:
    // How the game listens: on the shared names, on names of its own (its process id appended), or on its own but
    // never reading what it takes, as a game that hangs.
    enum class Names { Shared, Own, OwnDeaf };
    explicit ktGamePeer(Names names = Names::Shared);
    ~ktGamePeer();

    // The next message within the time; false when none came.
    bool next(ktByteBuffer& message, DWORD timeoutMs = 5000);
    // No message within the time.
    bool quiet(DWORD timeoutMs = 300);

private:
    void serve();

    ktWString m_pipeName;
    bool m_deaf = false;
    HANDLE m_event = nullptr;
    HANDLE m_pipe = INVALID_HANDLE_VALUE;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::deque<ktByteBuffer> m_messages;
    std::thread m_thread;
};

// A request: command, the word 1, request id, then the arguments.
ktByteBuffer gameRequest(std::uint32_t code, std::uint32_t requestId, const ktByteBuffer& arguments = {});
ktByteBuffer& operator<<(ktByteBuffer& out, std::uint32_t value);
ktByteBuffer& operator<<(ktByteBuffer& out, const wchar_t* text);
