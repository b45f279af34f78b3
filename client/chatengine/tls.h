// The chat's secure link: TCP to the server, the system's own TLS over it, and the server's certificate checked as
// the client's HTTPS checks it, all before a byte of the session goes out. Then the relay that lets the IRC library
// speak plain IRC to a loopback socket of ours while the link carries it to the server.
#pragma once

#include <winsock2.h>
#include <windows.h>
#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>

#include "client/chatengine/chatapi.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

enum class ktTlsOpen { Ok, Resolve, Connect, Handshake, Certificate, Stopped };

// 0 when the certificate chains to a trusted root, is fit for a server, names the host and is not revoked; else the
// error that refuses it.
DWORD ktCheckServerCertificate(PCCERT_CONTEXT certificate, const std::string& host);

class ktTlsLink {
public:
    ktTlsLink() = default;
    ~ktTlsLink();
    ktTlsLink(const ktTlsLink&) = delete;
    ktTlsLink& operator=(const ktTlsLink&) = delete;

    // Connects, shakes hands and checks the certificate, giving up when `stop` is set or `timeoutMs` has passed.
    ktTlsOpen open(const std::string& host, uint16_t port, const std::atomic<bool>& stop, DWORD timeoutMs);
    SOCKET socket() const { return m_socket; }
    // The largest plain piece that one record carries.
    size_t maxPiece() const { return m_sizes.cbMaximumMessage; }
    // Appends the records that carry `size` plain bytes to `out`.
    bool encrypt(const char* data, size_t size, std::string& out);
    // Takes bytes from the server and appends what they decrypt to `plain`; false once the server ended the link or
    // sent what does not decrypt.
    bool decrypt(const char* data, size_t size, std::string& plain);

private:
    bool connectSocket(const std::string& host, uint16_t port, const std::atomic<bool>& stop, DWORD deadline,
                       ktTlsOpen& failure);
    bool handshake(const std::string& host, const std::atomic<bool>& stop, DWORD deadline);
    bool sendAll(const char* data, size_t size, const std::atomic<bool>& stop, DWORD deadline);
    bool waitReadable(const std::atomic<bool>& stop, DWORD deadline);

    SOCKET m_socket = INVALID_SOCKET;
    CredHandle m_credentials{};
    bool m_haveCredentials = false;
    CtxtHandle m_context{};
    bool m_haveContext = false;
    SecPkgContext_StreamSizes m_sizes{};
    std::string m_incoming; // bytes from the server not yet decrypted
};

// One session's relay: a loopback listener for exactly one connection, the library's, and the copying both ways
// between that connection and the secure link. It runs on the session's thread, inside the session's select loop.
class ktChatRelay {
public:
    explicit ktChatRelay(ktTlsLink& link) : m_link(link) {}
    ~ktChatRelay();
    ktChatRelay(const ktChatRelay&) = delete;
    ktChatRelay& operator=(const ktChatRelay&) = delete;

    // Listens on 127.0.0.1 at a port the system picks; returns it, or 0.
    uint16_t listen();
    // Takes the one connection, which must come from `librarySocket`; the listener closes either way.
    bool accept(SOCKET librarySocket, DWORD timeoutMs);
    void addDescriptors(fd_set& in, fd_set& out, int& maxfd) const;
    // Reads what the last select found readable and sends what waits. Once either side has ended, the library's
    // side is closed, so that the library sees the end as from a server, and the result is false.
    bool pump(const fd_set& in);

private:
    void closeLocal();

    ktTlsLink& m_link;
    SOCKET m_listener = INVALID_SOCKET;
    SOCKET m_local = INVALID_SOCKET;
    std::string m_toLocal;  // plain bytes from the server for the library
    std::string m_toServer; // records for the server
    // The library's plain lines, PASS among them, on their way to encryption: on the heap, wiped after each read.
    std::vector<char> m_fromLocal;
};
