// A plain HTTP server on the loopback address for the tests of the request machinery: each request gets the reply
// that the test's handler builds from it, optionally after a pause or cut off after some bytes; the connection then
// closes, unless the reply keeps it open for the next request.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct LocalReply {
    std::string bytes;          // the whole response, status line included
    DWORD delayMs = 0;          // before anything is sent
    size_t cutAfter = SIZE_MAX; // close the connection after this many bytes
    bool held = false;          // nothing is sent until release() or the server's end
    bool endless = false;       // after the bytes, more without end, until the peer goes or the server ends
    bool keepOpen = false;      // the connection waits for the peer's next request, as a kept-alive one does
};

class LocalServer {
public:
    using Handler = std::function<LocalReply(const std::string& request)>;

    explicit LocalServer(Handler handler);
    ~LocalServer();

    unsigned short port() const { return m_port; }
    std::string url(const std::string& path) const;
    // The requests seen so far, each with its head and body.
    std::vector<std::string> requests() const;
    int connectionsNow() const { return m_active.load(); }
    int connectionsAccepted() const { return m_accepted.load(); }
    int mostConnectionsAtOnce() const { return m_most.load(); }

    // Lets every held reply go, and those that come later.
    void release() { SetEvent(m_released); }
    // Holds the held replies that come after this.
    void hold() { ResetEvent(m_released); }

    static std::string reply(int status, const std::string& body, bool withLength = true);

private:
    void acceptLoop();
    void serve(SOCKET client);

    Handler m_handler;
    SOCKET m_listener = INVALID_SOCKET;
    unsigned short m_port = 0;
    std::thread m_thread;
    std::vector<std::thread> m_workers;
    std::atomic<bool> m_stopping{false};
    HANDLE m_released = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> m_active{0};
    std::atomic<int> m_most{0};
    std::atomic<int> m_accepted{0};
    mutable std::mutex m_lock;
    std::vector<std::string> m_requests;
};
