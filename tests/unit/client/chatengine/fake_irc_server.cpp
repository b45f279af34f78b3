/*
 * A small server on the loopback address whose replies are written by the tests. One thread
 * accepts connections, and each client has a reader thread that cuts the incoming bytes into lines
 * and stores them. Test threads wait on one condition variable, and the mutex that goes with it
 * guards the client list, the stored lines and the handler. Clients are added but not removed
 * while the server lives, so an index keeps its meaning even after the connection has closed.
 */
#include "fake_irc_server.h"

#include <ws2tcpip.h>

#include <stdexcept>

namespace {

struct WinsockUser {
    WinsockUser()
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
};

} // namespace

FakeIrcServer::FakeIrcServer()
{
    // A function-local static, so Winsock is started once, by the first server, before any socket
    // is created.
    static WinsockUser winsock;
    m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(m_listener, 8) != 0)
        throw std::runtime_error("the test server cannot listen");
    // The port was left at 0, which lets the system pick a free one; getsockname tells which it
    // was. Servers can thus exist side by side without a fixed port.
    int length = sizeof address;
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

// The order matters: closing the listener ends accept, and joining the acceptor means that
// m_clients can no longer grow. Only then is the list walked without the lock.
FakeIrcServer::~FakeIrcServer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    stopListening();
    m_acceptor.join();
    for (auto& c : m_clients) {
        c->stopReading = true;
        closesocket(c->socket);
        if (c->reader.joinable())
            c->reader.join();
    }
}

void FakeIrcServer::stopListening()
{
    // Closing the socket also wakes an accept that is blocked on it. Setting the member to
    // INVALID_SOCKET makes a second call, such as the destructor's after a test's own, do nothing.
    std::lock_guard lock(m_mutex);
    if (m_listener != INVALID_SOCKET) {
        closesocket(m_listener);
        m_listener = INVALID_SOCKET;
    }
}

void FakeIrcServer::holdReading(bool held, size_t index)
{
    Client* c = client(index);
    if (!c)
        return;
    // A small receive buffer, so that the socket is full after a few kilobytes.
    const int bytes = held ? 4096 : 256 * 1024;
    setsockopt(c->socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
    c->readingHeld = held;
}

void FakeIrcServer::acceptLoop()
{
    for (;;) {
        SOCKET listener;
        {
            std::lock_guard lock(m_mutex);
            listener = m_listener;
        }
        if (listener == INVALID_SOCKET)
            return;
        // Called without the lock, because it can block for as long as no client comes.
        const SOCKET s = accept(listener, nullptr, nullptr);
        if (s == INVALID_SOCKET)
            return;
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            closesocket(s);
            return;
        }
        auto c = std::make_unique<Client>();
        c->socket = s;
        const size_t index = m_clients.size();
        m_clients.push_back(std::move(c));
        // The thread gets the index and starts while the lock is still held, so its first call to
        // client() waits until the entry is complete.
        m_clients.back()->reader = std::thread([this, index] { readLoop(index); });
        m_changed.notify_all();
    }
}

void FakeIrcServer::readLoop(size_t index)
{
    Client* c = client(index);
    std::string pending;
    char buffer[4096];
    for (;;) {
        // Never block inside recv: a reset needs the socket closed while nobody reads it.
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(c->socket, &readable);
        // Waits 20 ms at most, so that stopReading and readingHeld are noticed soon even on a
        // silent connection.
        timeval wait{0, 20'000};
        if (c->stopReading)
            return;
        if (c->readingHeld) {
            Sleep(20);
            continue;
        }
        const int ready = select(0, &readable, nullptr, nullptr, &wait);
        if (ready == 0)
            continue;
        const int n = ready < 0 ? -1 : recv(c->socket, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        pending.append(buffer, n);
        size_t end;
        // One recv can bring several lines or part of one. From "NICK a\r\nUS" the line "NICK a"
        // is stored, and "US" stays in pending until the rest arrives.
        while ((end = pending.find("\r\n")) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 2);
            std::function<void(size_t, const std::string&)> handler;
            {
                std::lock_guard lock(m_mutex);
                c->lines.push_back(line);
                // Copied under the lock but called after it is released, because a handler may
                // call server methods that take the same mutex.
                handler = m_handler;
                m_changed.notify_all();
            }
            if (handler)
                handler(index, line);
        }
    }
    std::lock_guard lock(m_mutex);
    c->closed = true;
    m_changed.notify_all();
}

// The pointer stays usable after the lock is released: each client is held by its own unique_ptr,
// so growth of the vector does not move it.
FakeIrcServer::Client* FakeIrcServer::client(size_t index) const
{
    std::lock_guard lock(m_mutex);
    return index < m_clients.size() ? m_clients[index].get() : nullptr;
}

bool FakeIrcServer::waitClients(size_t count, std::chrono::milliseconds wait)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, wait, [&] { return m_clients.size() >= count; });
}

size_t FakeIrcServer::clientCount() const
{
    std::lock_guard lock(m_mutex);
    return m_clients.size();
}

// Plays the registration: waits for NICK and USER, then answers 001 with the nick the client sent.
// Gives an empty string when one of the waits runs out.
std::string FakeIrcServer::welcome(size_t client)
{
    if (!waitClients(client + 1))
        return {};
    const int nick = waitLine("NICK ", client);
    if (nick < 0 || waitLine("USER ", client) < 0)
        return {};
    const std::string name = lines(client)[nick].substr(5);
    sendLine(":irc.test 001 " + name + " :Welcome", client);
    return name;
}

std::vector<std::string> FakeIrcServer::lines(size_t client) const
{
    std::lock_guard lock(m_mutex);
    return client < m_clients.size() ? m_clients[client]->lines : std::vector<std::string>{};
}

// Gives the line's position in the client's whole list, not counted from `from`, or -1 after the
// timeout. Lines that had already arrived count too, so pass `from` to skip older ones.
int FakeIrcServer::waitLine(const std::string& prefix, size_t client, size_t from, std::chrono::milliseconds wait)
{
    std::unique_lock lock(m_mutex);
    int found = -1;
    m_changed.wait_for(lock, wait, [&] {
        if (client >= m_clients.size())
            return false;
        const auto& lines = m_clients[client]->lines;
        for (size_t i = from; i < lines.size(); ++i) {
            if (lines[i].compare(0, prefix.size(), prefix) == 0) {
                found = static_cast<int>(i);
                return true;
            }
        }
        return false;
    });
    return found;
}

size_t FakeIrcServer::countLines(const std::string& prefix, size_t client) const
{
    size_t count = 0;
    for (const auto& line : lines(client))
        count += line.compare(0, prefix.size(), prefix) == 0;
    return count;
}

// The flag is set by the reader thread when recv reports the end or an error, so while reading is
// held a closed connection goes unnoticed.
bool FakeIrcServer::waitClosed(size_t client, std::chrono::milliseconds wait)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, wait, [&] { return client < m_clients.size() && m_clients[client]->closed; });
}

void FakeIrcServer::sendRaw(const std::string& bytes, size_t index)
{
    Client* c = client(index);
    // A send may take only what the socket's buffer has room for.
    for (size_t sent = 0; c && sent < bytes.size();) {
        const int n = send(c->socket, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

void FakeIrcServer::closeClient(size_t index)
{
    // Uses shutdown and not closesocket: the reader still uses the socket and leaves its loop by
    // itself, and the destructor closes the handle.
    if (Client* c = client(index))
        shutdown(c->socket, SD_BOTH);
}

void FakeIrcServer::onLine(std::function<void(size_t client, const std::string& line)> handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}
