/*
 * Runs a small scripted HTTP server on the loopback address. One thread accepts connections and
 * gives each its own worker, which reads a request, records it, asks the handler for an answer and
 * sends it with the delays, cuts or holds the answer asks for. The destructor stops all of this in
 * a fixed order, because workers may be waiting on the release event or on a kept connection.
 */
#include "local_server.h"

#include <cstring>
#include <stdexcept>

namespace {

// Reads the head and as much body as Content-Length announces.
std::string readRequest(SOCKET client)
{
    std::string data;
    char buffer[4096];
    size_t bodyStart = std::string::npos;
    size_t wanted = 0;
    for (;;) {
        const int got = recv(client, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        data.append(buffer, static_cast<size_t>(got));
        if (bodyStart == std::string::npos) {
            const size_t end = data.find("\r\n\r\n");
            if (end == std::string::npos)
                continue;
            bodyStart = end + 4;
            const size_t length = data.find("Content-Length:");
            const size_t lower = data.find("content-length:");
            const size_t at = length != std::string::npos ? length : lower;
            // The 15 is the length of "Content-Length:". A match beyond the head belongs to the
            // body and is ignored, which leaves 0 wanted.
            if (at != std::string::npos && at < end)
                wanted = strtoul(data.c_str() + at + 15, nullptr, 10);
        }
        if (data.size() >= bodyStart + wanted)
            break;
    }
    return data;
}

// False once the server ends before the peer sends more: a kept connection holds no worker past the server's end.
bool waitForMore(SOCKET client, const std::atomic<bool>& stopping)
{
    while (!stopping) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(client, &readable);
        // Waits in slices of 100 ms so that a stop is noticed soon. The set and the time are
        // rebuilt each round because select() may change them.
        timeval slice{0, 100 * 1000};
        const int ready = select(0, &readable, nullptr, nullptr, &slice);
        // A closed connection also counts as readable; readRequest() then returns an empty string,
        // which ends the worker's loop.
        if (ready != 0)
            return ready > 0;
    }
    return false;
}

} // namespace

LocalServer::LocalServer(Handler handler) : m_handler(std::move(handler))
{
    WSADATA winsock{};
    WSAStartup(MAKEWORD(2, 2), &winsock);
    m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one, which getsockname() then reports.
    address.sin_port = 0;
    int size = sizeof address;
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0 || listen(m_listener, 16) != 0) {
        closesocket(m_listener);
        WSACleanup();
        throw std::runtime_error("the test server found no port to listen on");
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { acceptLoop(); });
}

LocalServer::~LocalServer()
{
    m_stopping = true;
    // Held workers wait without a limit, so they must be released before the joins below.
    release();
    closesocket(m_listener);
    // Closing the listener makes accept() fail and ends this thread. It must be joined before the
    // loop over the workers, since it is the one that adds to them.
    m_thread.join();
    for (std::thread& worker : m_workers)
        worker.join();
    WSACleanup();
    CloseHandle(m_released);
}

std::string LocalServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<std::string> LocalServer::requests() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

std::string LocalServer::reply(int status, const std::string& body, bool withLength)
{
    std::string head = "HTTP/1.1 " + std::to_string(status) + " Status\r\nConnection: close\r\n";
    if (withLength)
        head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return head + "\r\n" + body;
}

void LocalServer::acceptLoop()
{
    while (!m_stopping) {
        const SOCKET client = accept(m_listener, nullptr, nullptr);
        if (client == INVALID_SOCKET)
            break;
        ++m_accepted;
        m_workers.emplace_back([this, client] { serve(client); });
    }
}

void LocalServer::serve(SOCKET client)
{
    const int now = ++m_active;
    int most = m_most.load();
    // Raises the peak without a lock. A failed exchange reloads `most`, so the loop stops if
    // another worker has meanwhile stored a value as high.
    while (now > most && !m_most.compare_exchange_weak(most, now)) {
    }
    for (bool first = true;; first = false) {
        if (!first && !waitForMore(client, m_stopping))
            break;
        const std::string request = readRequest(client);
        if (request.empty() && !first)
            break;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_requests.push_back(request);
        }
        // Called outside the lock and from several workers at once, so a handler must not change
        // shared data unguarded.
        const LocalReply answer = m_handler(request);
        if (answer.held)
            WaitForSingleObject(m_released, INFINITE);
        if (answer.delayMs)
            Sleep(answer.delayMs);
        const size_t count = std::min(answer.bytes.size(), answer.cutAfter);
        send(client, answer.bytes.data(), static_cast<int>(count), 0);
        if (answer.endless) {
            const std::string more(65536, 'x');
            while (!m_stopping && send(client, more.data(), static_cast<int>(more.size()), 0) > 0) {
            }
        }
        // A cut or endless answer leaves the connection unfit for another request, even if it
        // asked to be kept.
        if (!answer.keepOpen || answer.endless || count < answer.bytes.size() || m_stopping)
            break;
    }
    shutdown(client, SD_BOTH);
    closesocket(client);
    --m_active;
}
