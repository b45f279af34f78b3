/*
 * Passes a chat connection between the IRC library's plain socket and the encrypted server link,
 * by way of a loopback connection. `listen` comes first and gives the port for the library to
 * connect to, then `accept` picks out that connection; after that `addDescriptors` and `pump`
 * belong to one select loop, before and after the wait. Each direction has a buffer for converted
 * bytes that are not yet delivered. An invalid `m_local` marks a relay that is not running, and
 * both loop methods check it first.
 */
#include "client/chatengine/tls.h"

#include <algorithm>
#include <climits>

namespace {

constexpr long kTurnMicroseconds = 50'000;
constexpr int kReadPiece = 16 * 1024;

bool wouldBlock()
{
    // Must be asked right after the failed call, before another Winsock call can replace the
    // error.
    return WSAGetLastError() == WSAEWOULDBLOCK;
}

void closeSocket(SOCKET& socket)
{
    if (socket != INVALID_SOCKET)
        closesocket(socket);
    socket = INVALID_SOCKET;
}

} // namespace

ktChatRelay::~ktChatRelay()
{
    // The server's socket is not closed here; the relay only borrows it from `m_link`.
    closeSocket(m_listener);
    closeSocket(m_local);
}

uint16_t ktChatRelay::listen()
{
    m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (m_listener == INVALID_SOCKET)
        return 0;
    BOOL exclusive = TRUE;
    // Has to be set before `bind`; it keeps other sockets from binding the same port.
    setsockopt(m_listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
               sizeof exclusive);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which `getsockname` reads back below.
    address.sin_port = 0;
    int length = sizeof address;
    if (bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 1) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        closeSocket(m_listener);
        return 0;
    }
    return ntohs(address.sin_port);
}

// Another program may connect to the port first: only the connection that comes from the library's own socket is
// taken, any other is closed and the wait goes on.
bool ktChatRelay::accept(SOCKET librarySocket, DWORD timeoutMs)
{
    sockaddr_in own{};
    int ownLength = sizeof own;
    if (m_listener == INVALID_SOCKET ||
        getsockname(librarySocket, reinterpret_cast<sockaddr*>(&own), &ownLength) != 0) {
        closeSocket(m_listener);
        return false;
    }
    const DWORD deadline = GetTickCount() + timeoutMs;
    // The signed difference survives the wrap of the tick counter: a deadline of 0x10 seen at
    // 0xFFFFFFF0 still leaves 32 ms.
    while (m_local == INVALID_SOCKET && static_cast<LONG>(deadline - GetTickCount()) > 0) {
        fd_set in;
        FD_ZERO(&in);
        FD_SET(m_listener, &in);
        timeval wait{0, kTurnMicroseconds};
        const int ready = select(0, &in, nullptr, nullptr, &wait);
        if (ready < 0)
            break;
        if (ready == 0)
            continue;
        sockaddr_in peer{};
        int peerLength = sizeof peer;
        SOCKET taken = ::accept(m_listener, reinterpret_cast<sockaddr*>(&peer), &peerLength);
        if (taken == INVALID_SOCKET)
            continue;
        // Both ports are in network byte order, so they compare without conversion.
        if (peer.sin_addr.s_addr == htonl(INADDR_LOOPBACK) && peer.sin_port == own.sin_port)
            m_local = taken;
        else
            closesocket(taken);
    }
    // The listener serves for one connection and is closed whether or not it came; another try
    // needs a new `listen`.
    closeSocket(m_listener);
    if (m_local == INVALID_SOCKET)
        return false;
    u_long on = 1;
    // Non-blocking, so that a full or empty local socket cannot stall `pump`.
    ioctlsocket(m_local, FIONBIO, &on);
    return true;
}

void ktChatRelay::addDescriptors(fd_set& in, fd_set& out, int& maxfd) const
{
    if (m_local == INVALID_SOCKET)
        return;
    // If only `m_toLocal` holds bytes, the local socket is watched both ways and the server not at
    // all.
    const SOCKET server = m_link.socket();
    // What is not yet delivered holds back further reading on that side: a library that stops reading stops the
    // reading from the server, as without the relay.
    if (m_toLocal.empty())
        FD_SET(server, &in);
    else
        FD_SET(m_local, &out);
    if (m_toServer.empty())
        FD_SET(m_local, &in);
    else
        FD_SET(server, &out);
    maxfd = std::max({maxfd, static_cast<int>(server), static_cast<int>(m_local)});
}

void ktChatRelay::closeLocal()
{
    if (m_local != INVALID_SOCKET)
        shutdown(m_local, SD_BOTH);
    closeSocket(m_local);
}

// Returns false once the relay has ended. Reads depend on `in`, but sends are tried whenever a
// buffer holds bytes, so no write set is needed and a send that would block just waits for the
// next turn.
bool ktChatRelay::pump(const fd_set& in)
{
    if (m_local == INVALID_SOCKET)
        return false;
    const SOCKET server = m_link.socket();
    char piece[kReadPiece];
    bool ended = false;
    if (FD_ISSET(server, &in)) {
        const int got = recv(server, piece, sizeof piece, 0);
        if (got == 0 || (got < 0 && !wouldBlock()) ||
            (got > 0 && !m_link.decrypt(piece, static_cast<size_t>(got), m_toLocal)))
            ended = true;
    }
    // Comes after the read, so that bytes decrypted in this turn go out at once, even when the
    // server has just closed.
    if (!m_toLocal.empty()) {
        const int sent =
            send(m_local, m_toLocal.data(), static_cast<int>(std::min<size_t>(m_toLocal.size(), INT_MAX)), 0);
        if (sent > 0)
            m_toLocal.erase(0, static_cast<size_t>(sent));
        else if (!wouldBlock())
            ended = true;
    }
    if (FD_ISSET(m_local, &in)) {
        m_fromLocal.resize(kReadPiece);
        const int got = recv(m_local, m_fromLocal.data(), kReadPiece, 0);
        const bool encrypted = got > 0 && m_link.encrypt(m_fromLocal.data(), static_cast<size_t>(got), m_toServer);
        // The buffer held the library's plain text; it is wiped whether or not encryption
        // succeeded, which is why the result is kept first.
        if (got > 0)
            SecureZeroMemory(m_fromLocal.data(), static_cast<size_t>(got));
        if (got == 0 || (got < 0 && !wouldBlock()) || (got > 0 && !encrypted))
            ended = true;
    }
    if (!m_toServer.empty()) {
        const int sent =
            send(server, m_toServer.data(), static_cast<int>(std::min<size_t>(m_toServer.size(), INT_MAX)), 0);
        // A partial send leaves the rest at the front of the buffer, so the order of the bytes is
        // kept.
        if (sent > 0)
            m_toServer.erase(0, static_cast<size_t>(sent));
        else if (!wouldBlock())
            ended = true;
    }
    // Closing waits until here because the steps above still use `m_local`.
    if (ended)
        closeLocal();
    return !ended;
}
