/*
 * Listens on a named pipe as the game would and keeps what arrives for the test to collect. The
 * constructor creates the event and the pipe and then starts a thread running serve(), which takes
 * one connection after another and queues the bytes of each as one message. next() and quiet()
 * poll that queue from the test's thread, with m_lock guarding it on both sides. The destructor
 * stops and joins the thread before it closes the handles.
 */
#include "tests/unit/client/gameapi/gamepeer.h"

#include "client/gameapi/messages.h"
#include "client/gameapi/pipes.h"

#include <cwchar>

ktGamePeer::ktGamePeer(Names names)
    : m_pipeName(names == Names::Shared ? ktWString(kOutcomePipeName)
                                        : nameForProcess(kOutcomePipeName, GetCurrentProcessId())),
      m_deaf(names == Names::OwnDeaf)
{
    const ktWString event = names == Names::Shared ? ktWString(kOutcomeEventName)
                                                   : nameForProcess(kOutcomeEventName, GetCurrentProcessId());
    // Auto-reset and not signalled at the start.
    m_event = CreateEventW(nullptr, FALSE, FALSE, event.c_str());
    // One instance only, so a second sender cannot connect until serve() has dropped the first.
    m_pipe = CreateNamedPipeW(m_pipeName.c_str(), PIPE_ACCESS_INBOUND,
                              PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 512, 512, 500, nullptr);
    // Started last, because serve() uses m_pipe at once.
    m_thread = std::thread([this] { serve(); });
}

ktGamePeer::~ktGamePeer()
{
    // Set before the wake connection, so that serve() sees it as soon as ConnectNamedPipe returns.
    m_stop = true;
    // A last connection of our own wakes the listener; a deaf one lets go of the connection it took.
    const HANDLE wake = CreateFileW(m_pipeName.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (wake != INVALID_HANDLE_VALUE)
        CloseHandle(wake);
    m_thread.join();
    if (m_deaf)
        DisconnectNamedPipe(m_pipe);
    CloseHandle(m_pipe);
    CloseHandle(m_event);
}

void ktGamePeer::serve()
{
    if (m_deaf) {
        ConnectNamedPipe(m_pipe, nullptr);
        while (!m_stop)
            Sleep(10);
        return;
    }
    while (!m_stop) {
        // ERROR_PIPE_CONNECTED means that the sender connected before this call, which is as good
        // as success.
        if (!ConnectNamedPipe(m_pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED)
            continue;
        ktByteBuffer message;
        std::uint8_t block[512];
        for (;;) {
            DWORD got = 0;
            const BOOL read = ReadFile(m_pipe, block, sizeof block, &got, nullptr);
            message.insert(message.end(), block, block + got);
            // A message longer than the block arrives in parts: 700 bytes come as 512 with
            // ERROR_MORE_DATA, then 188. Reading goes on until the sender closes its end, so
            // several writes on one connection join into one message.
            if (!read && GetLastError() != ERROR_MORE_DATA)
                break;
        }
        DisconnectNamedPipe(m_pipe);
        // Drops connections that brought no bytes, such as the destructor's wake.
        if (!m_stop && !message.empty()) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_messages.push_back(std::move(message));
        }
    }
}

bool ktGamePeer::next(ktByteBuffer& message, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (!m_messages.empty()) {
                message = std::move(m_messages.front());
                m_messages.pop_front();
                return true;
            }
        }
        // The unsigned difference stays right when the tick count wraps. The queue is checked
        // before the time, so a timeout of 0 still takes a waiting message.
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(5);
    }
}

bool ktGamePeer::quiet(DWORD timeoutMs)
{
    ktByteBuffer ignored;
    // A message that breaks the quiet is removed from the queue and lost.
    return !next(ignored, timeoutMs);
}

// A plain literal 0 fits this overload and the pointer one equally well and does not compile;
// write 0u.
ktByteBuffer& operator<<(ktByteBuffer& out, std::uint32_t value)
{
    appendU32(out, value);
    return out;
}

ktByteBuffer& operator<<(ktByteBuffer& out, const wchar_t* text)
{
    appendWString(out, text, std::wcslen(text));
    return out;
}

ktByteBuffer gameRequest(std::uint32_t code, std::uint32_t requestId, const ktByteBuffer& arguments)
{
    ktByteBuffer out;
    out << code << 1u << requestId;
    out.insert(out.end(), arguments.begin(), arguments.end());
    return out;
}
