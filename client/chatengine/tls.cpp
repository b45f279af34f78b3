/*
 * Opens a TLS 1.2 link over a non-blocking TCP socket and turns plain bytes into records and back.
 * `open` runs the steps in a fixed order: connect, handshake, certificate check, then the record
 * sizes that `encrypt` depends on. The waits on the socket run in short turns, so that a stop
 * request or the shared deadline ends them. `handshake` and `decrypt` both work on `m_incoming`,
 * where bytes stay until a whole message or record has come; what the handshake leaves there
 * belongs to `decrypt`.
 */
#include "client/chatengine/tls.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// One turn of a wait: how often a stop request is looked at.
constexpr long kTurnMicroseconds = 50'000;
// The most that one recv of the handshake takes; a longer answer is gathered in `m_incoming` over
// several rounds.
constexpr int kReadPiece = 16 * 1024;

// Whether the bytes can begin a TLS record: a handshake, alert, change of cipher or data record of version 3.x. A
// server that answers in anything else, plain IRC for one, is not waited on for the rest of a record it never sends.
bool startsRecord(const std::string& bytes)
{
    // Nothing has come yet, so nothing speaks against a record.
    if (bytes.empty())
        return true;
    const auto type = static_cast<unsigned char>(bytes[0]);
    // With one byte only the type is judged, the version once the second is there. A plain IRC
    // line starting with ':' (0x3A) fails at its first byte.
    return type >= 0x14 && type <= 0x17 && (bytes.size() < 2 || bytes[1] == 3);
}

// The signed difference survives the wrap of the tick count: a deadline of 0x10 seen at tick
// 0xFFFFFFF0 gives 0x20, so 32 ms are left. It holds for timeouts below 2^31 ms.
bool timeLeft(DWORD deadline)
{
    return static_cast<LONG>(deadline - GetTickCount()) > 0;
}

std::wstring wideHost(const std::string& host)
{
    // UTF-8 never has fewer bytes than UTF-16 has units, so the byte count is room enough; the
    // resize below cuts it to what was written. An empty host or a failed conversion gives an
    // empty name.
    std::wstring wide(host.size(), L'\0');
    const int length = MultiByteToWideChar(CP_UTF8, 0, host.data(), static_cast<int>(host.size()), wide.data(),
                                           static_cast<int>(wide.size()));
    wide.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return wide;
}

// With a blocking socket, connect, send or recv could sit past the deadline and never look at the
// stop flag.
void setNonBlocking(SOCKET socket)
{
    u_long on = 1;
    ioctlsocket(socket, FIONBIO, &on);
}

// Waits until the socket may be written or has failed; true when it may be written.
bool waitConnected(SOCKET socket, const std::atomic<bool>& stop, DWORD deadline)
{
    while (!stop && timeLeft(deadline)) {
        // select overwrites its sets, so they are filled anew each turn.
        fd_set out, except;
        FD_ZERO(&out);
        FD_ZERO(&except);
        FD_SET(socket, &out);
        FD_SET(socket, &except);
        timeval wait{0, kTurnMicroseconds};
        const int ready = select(0, nullptr, &out, &except, &wait);
        // Windows reports a failed connect in the except set, not in the write set; without it a
        // refused connection would be waited on until the deadline.
        if (ready < 0 || FD_ISSET(socket, &except))
            return false;
        if (FD_ISSET(socket, &out))
            return true;
    }
    return false;
}

} // namespace

// Builds the chain first and then puts it to the system's SSL policy together with the host name.
// A missing certificate or an empty host is refused at once, since there would be no name to
// compare.
DWORD ktCheckServerCertificate(PCCERT_CONTEXT certificate, const std::string& host)
{
    if (!certificate || host.empty())
        return static_cast<DWORD>(CERT_E_CN_NO_MATCH);
    LPSTR usages[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
    CERT_CHAIN_PARA chainPara{};
    chainPara.cbSize = sizeof chainPara;
    chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
    chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    // Success here means only that a chain was built, not that it is good; that is for the policy
    // call below. The certificate's own store supplies the intermediates that came with it.
    if (!CertGetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore, &chainPara,
                                 CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT, nullptr, &chain))
        return GetLastError() ? GetLastError() : static_cast<DWORD>(CERT_E_CHAINING);
    std::wstring name = wideHost(host);
    HTTPSPolicyCallbackData https{};
    https.cbStruct = sizeof https;
    https.dwAuthType = AUTHTYPE_SERVER;
    https.pwszServerName = name.data();
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &https;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    const BOOL checked = CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status);
    CertFreeCertificateChain(chain);
    // The call's result tells only whether the check could be made; the verdict is in
    // `status.dwError`.
    if (!checked)
        return GetLastError() ? GetLastError() : static_cast<DWORD>(CERT_E_CHAINING);
    return status.dwError;
}

// The flags tell which handles were obtained, so a link whose `open` stopped halfway is released
// correctly too. The context goes before the credentials it was made from.
ktTlsLink::~ktTlsLink()
{
    if (m_haveContext)
        DeleteSecurityContext(&m_context);
    if (m_haveCredentials)
        FreeCredentialsHandle(&m_credentials);
    if (m_socket != INVALID_SOCKET)
        closesocket(m_socket);
}

ktTlsOpen ktTlsLink::open(const std::string& host, uint16_t port, const std::atomic<bool>& stop, DWORD timeoutMs)
{
    // One deadline covers connecting and the handshake together: with 10000 ms given and 4000
    // spent on connecting, 6000 remain.
    const DWORD deadline = GetTickCount() + timeoutMs;
    ktTlsOpen failure = ktTlsOpen::Connect;
    // A stop makes the steps fail like any other error, so the flag is looked at first to tell the
    // two apart.
    if (!connectSocket(host, port, stop, deadline, failure))
        return stop ? ktTlsOpen::Stopped : failure;
    if (!handshake(host, stop, deadline))
        return stop ? ktTlsOpen::Stopped : ktTlsOpen::Handshake;
    PCCERT_CONTEXT certificate = nullptr;
    if (QueryContextAttributesW(&m_context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate) != SEC_E_OK)
        return ktTlsOpen::Certificate;
    const DWORD refused = ktCheckServerCertificate(certificate, host);
    // The query handed us a reference of our own, which must be freed whatever the verdict.
    CertFreeCertificateContext(certificate);
    if (refused)
        return ktTlsOpen::Certificate;
    // The sizes exist only after the handshake. A maximum of zero must not pass, for `encrypt`
    // would then cut pieces of no bytes and never finish.
    if (QueryContextAttributesW(&m_context, SECPKG_ATTR_STREAM_SIZES, &m_sizes) != SEC_E_OK ||
        m_sizes.cbMaximumMessage == 0)
        return ktTlsOpen::Handshake;
    return ktTlsOpen::Ok;
}

// Tries the IPv4 addresses of the host in turn and keeps the first socket that connects.
// `m_socket` is set only then; the sockets that fail are closed here. `failure` tells a failed
// lookup from a failed connection.
bool ktTlsLink::connectSocket(const std::string& host, uint16_t port, const std::atomic<bool>& stop, DWORD deadline,
                              ktTlsOpen& failure)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) {
        failure = ktTlsOpen::Resolve;
        return false;
    }
    failure = ktTlsOpen::Connect;
    for (const addrinfo* address = found; address && !stop; address = address->ai_next) {
        const SOCKET s = ::socket(address->ai_family, address->ai_socktype, address->ai_protocol);
        if (s == INVALID_SOCKET)
            continue;
        setNonBlocking(s);
        // On a non-blocking socket WSAEWOULDBLOCK means that the connection is under way;
        // `waitConnected` learns how it ends.
        const bool started = ::connect(s, address->ai_addr, static_cast<int>(address->ai_addrlen)) == 0 ||
                             WSAGetLastError() == WSAEWOULDBLOCK;
        if (started && waitConnected(s, stop, deadline)) {
            m_socket = s;
            break;
        }
        closesocket(s);
    }
    freeaddrinfo(found);
    return m_socket != INVALID_SOCKET;
}

// A socket closed by the server counts as readable too; the recv that follows reports the end.
bool ktTlsLink::waitReadable(const std::atomic<bool>& stop, DWORD deadline)
{
    while (!stop && timeLeft(deadline)) {
        fd_set in;
        FD_ZERO(&in);
        FD_SET(m_socket, &in);
        timeval wait{0, kTurnMicroseconds};
        const int ready = select(0, &in, nullptr, nullptr, &wait);
        if (ready < 0)
            return false;
        if (ready > 0)
            return true;
    }
    return false;
}

// Returns true only when all bytes are handed to the socket. One send may take just a part, and a
// full socket buffer is waited out; false may therefore leave some bytes already sent.
bool ktTlsLink::sendAll(const char* data, size_t size, const std::atomic<bool>& stop, DWORD deadline)
{
    while (size > 0) {
        const int sent = send(m_socket, data, static_cast<int>(std::min<size_t>(size, INT_MAX)), 0);
        if (sent > 0) {
            data += sent;
            size -= static_cast<size_t>(sent);
            continue;
        }
        if (WSAGetLastError() != WSAEWOULDBLOCK || !waitConnected(m_socket, stop, deadline))
            return false;
    }
    return true;
}

bool ktTlsLink::handshake(const std::string& host, const std::atomic<bool>& stop, DWORD deadline)
{
    // The certificate is checked by us, once the handshake is through, before anything of the session is sent.
    // TLS 1.2 keeps the stream free of the later handshake messages that newer versions send after it.
    SCHANNEL_CRED credentials{};
    credentials.dwVersion = SCHANNEL_CRED_VERSION;
    credentials.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
    credentials.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    if (AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND, nullptr,
                                  &credentials, nullptr, nullptr, &m_credentials, nullptr) != SEC_E_OK)
        return false;
    m_haveCredentials = true;

    std::wstring target = wideHost(host);
    constexpr ULONG kRequest = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                               ISC_REQ_EXTENDED_ERROR | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                               ISC_REQ_MANUAL_CRED_VALIDATION;
    bool first = true;
    bool needData = false;
    // Each turn reads if more bytes are needed, gives Schannel all that has gathered and sends
    // what it answers. The first turn has no input and produces the client's opening message.
    while (!stop && timeLeft(deadline)) {
        if (needData) {
            if (!waitReadable(stop, deadline))
                return false;
            char piece[kReadPiece];
            const int got = recv(m_socket, piece, sizeof piece, 0);
            if (got <= 0) {
                // select may wake without data to read; that is no failure, and the wait starts
                // again.
                if (got < 0 && WSAGetLastError() == WSAEWOULDBLOCK)
                    continue;
                return false;
            }
            m_incoming.append(piece, static_cast<size_t>(got));
            if (!startsRecord(m_incoming))
                return false;
        }
        SecBuffer input[2] = {
            {static_cast<ULONG>(m_incoming.size()), SECBUFFER_TOKEN, m_incoming.data()},
            {0, SECBUFFER_EMPTY, nullptr},
        };
        SecBufferDesc inputDesc{SECBUFFER_VERSION, 2, input};
        SecBuffer output{0, SECBUFFER_TOKEN, nullptr};
        SecBufferDesc outputDesc{SECBUFFER_VERSION, 1, &output};
        ULONG attributes = 0;
        const SECURITY_STATUS status = InitializeSecurityContextW(
            &m_credentials, first ? nullptr : &m_context, target.data(), kRequest, 0, 0, first ? nullptr : &inputDesc,
            0, first ? &m_context : nullptr, &outputDesc, &attributes, nullptr);
        // The first call creates the context, which the later ones continue; from here the
        // destructor has to delete it.
        if (first && (status == SEC_I_CONTINUE_NEEDED || status == SEC_E_OK))
            m_haveContext = true;
        first = false;
        // `m_incoming` stays as it is: the next call must see the same bytes again with the new
        // ones behind them.
        if (status == SEC_E_INCOMPLETE_MESSAGE) {
            needData = true;
            continue;
        }
        // Sent before the status is judged, because a failed handshake can also produce a token,
        // the alert that tells the server why.
        if (output.pvBuffer) {
            const bool sent = output.cbBuffer == 0 ||
                              sendAll(static_cast<const char*>(output.pvBuffer), output.cbBuffer, stop, deadline);
            FreeContextBuffer(output.pvBuffer);
            if (!sent)
                return false;
        }
        if (status == SEC_I_INCOMPLETE_CREDENTIALS) {
            // The server asks for a certificate of ours: there is none, and the handshake goes on without one.
            needData = false;
            continue;
        }
        if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED)
            return false;
        // The extra bytes are the unused tail: of 1500 bytes with 300 extra, the first 1200 go.
        // This comes before the return on success, so that early records are kept for `decrypt`.
        if (input[1].BufferType == SECBUFFER_EXTRA && input[1].cbBuffer > 0)
            m_incoming.erase(0, m_incoming.size() - input[1].cbBuffer);
        else
            m_incoming.clear();
        if (status == SEC_E_OK)
            return true;
        // Bytes already read are tried first, as select would not report them again.
        needData = m_incoming.empty();
    }
    return false;
}

// Cuts the data into records: with a maximum of 16384, 40000 bytes become 16384, 16384 and 7232.
// No data adds nothing. On failure the records made before it remain in `out`.
bool ktTlsLink::encrypt(const char* data, size_t size, std::string& out)
{
    while (size > 0) {
        const size_t piece = std::min<size_t>(size, m_sizes.cbMaximumMessage);
        // EncryptMessage works in place and needs header, data and trailer side by side in one
        // block.
        std::string record(m_sizes.cbHeader + piece + m_sizes.cbTrailer, '\0');
        std::memcpy(record.data() + m_sizes.cbHeader, data, piece);
        SecBuffer buffers[4] = {
            {m_sizes.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
            {static_cast<ULONG>(piece), SECBUFFER_DATA, record.data() + m_sizes.cbHeader},
            {m_sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + m_sizes.cbHeader + piece},
            {0, SECBUFFER_EMPTY, nullptr},
        };
        SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
        if (EncryptMessage(&m_context, 0, &desc, 0) != SEC_E_OK)
            return false;
        // The trailer can turn out shorter than the room reserved, so the lengths come from the
        // buffers, not from `record`.
        out.append(record.data(), buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
        data += piece;
        size -= piece;
    }
    return true;
}

// Decrypts one record per turn: of two and a half records, two reach `plain` and the half waits in
// `m_incoming` for the next call. When a later record fails, the text of the earlier ones is still
// in `plain`.
bool ktTlsLink::decrypt(const char* data, size_t size, std::string& plain)
{
    m_incoming.append(data, size);
    while (!m_incoming.empty()) {
        // Schannel decrypts in place and needs the three empty buffers to report header, data,
        // trailer and any extra bytes.
        SecBuffer buffers[4] = {
            {static_cast<ULONG>(m_incoming.size()), SECBUFFER_DATA, m_incoming.data()},
            {0, SECBUFFER_EMPTY, nullptr},
            {0, SECBUFFER_EMPTY, nullptr},
            {0, SECBUFFER_EMPTY, nullptr},
        };
        SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
        const SECURITY_STATUS status = DecryptMessage(&m_context, &desc, 0, nullptr);
        if (status == SEC_E_INCOMPLETE_MESSAGE)
            return true;
        // The server's close, a renegotiation (which the link does not take) and garbage all end it.
        if (status != SEC_E_OK)
            return false;
        // Gathered in a string of its own, since the buffers still point into `m_incoming`.
        // Without extra bytes it stays empty, which ends the loop.
        std::string extra;
        for (const SecBuffer& buffer : buffers) {
            if (buffer.BufferType == SECBUFFER_DATA && buffer.pvBuffer)
                plain.append(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
            else if (buffer.BufferType == SECBUFFER_EXTRA && buffer.cbBuffer <= m_incoming.size())
                extra = m_incoming.substr(m_incoming.size() - buffer.cbBuffer);
        }
        m_incoming = std::move(extra);
    }
    return true;
}
