#include "client/chatengine/engine.h"
#include "client/chatengine/tls.h"

#include "client/base/threads/stack.h"

#include <process.h>

namespace {

// How often the session thread looks at a stop request while it waits for the socket.
constexpr long kLoopMicroseconds = 50'000;
// How long the server has to close the link after our QUIT before the session ends it itself: a server that stops
// answering must not keep the session, and its late end event, alive.
constexpr DWORD kQuitGraceMs = 2000;
// How long the connect, the handshake and the certificate check of a secure address may take together.
constexpr DWORD kSecureOpenMs = 20'000;
// How long the library's connect to the relay may take: it is a connect to our own loopback listener.
constexpr DWORD kRelayAcceptMs = 5000;

enum ConnectFailure : int32_t {
    kFailedOther = 0,
    kFailedResolve = 1,
    kFailedSocket = 2,
    kFailedConnect = 3,
    kFailedClosed = 4,
    kFailedTerminated = 5,
};

int32_t connectFailure(int error)
{
    switch (error) {
    case LIBIRC_ERR_RESOLV:
        return kFailedResolve;
    case LIBIRC_ERR_SOCKET:
        return kFailedSocket;
    case LIBIRC_ERR_CONNECT:
        return kFailedConnect;
    case LIBIRC_ERR_CLOSED:
        return kFailedClosed;
    case LIBIRC_ERR_TERMINATED:
        return kFailedTerminated;
    default:
        return kFailedOther;
    }
}

void ircEvent(irc_session_t* irc, const char* event, const char* origin, const char** params, unsigned count)
{
    ktChatEngine::instance().onIrcEvent(irc, event, origin, params, count);
}

void ircNumeric(irc_session_t* irc, unsigned code, const char* origin, const char** params, unsigned count)
{
    ktChatEngine::instance().onIrcNumeric(irc, code, origin, params, count);
}

irc_callbacks_t callbackTable()
{
    irc_callbacks_t table{};
    for (irc_event_callback_t* field :
         {&table.event_connect, &table.event_nick, &table.event_quit, &table.event_join, &table.event_part,
          &table.event_mode, &table.event_umode, &table.event_topic, &table.event_kick, &table.event_channel,
          &table.event_privmsg, &table.event_notice, &table.event_invite, &table.event_ctcp_rep, &table.event_unknown})
        *field = ircEvent;
    table.event_numeric = ircNumeric;
    return table;
}

unsigned __stdcall sessionThreadMain(void* session)
{
    releaseUnusedStack();
    ktChatEngine::instance().runSession(static_cast<ktChatSession*>(session));
    return 0;
}

bool quitGraceOver(const ktChatSession& session)
{
    return session.quitSent && GetTickCount() - session.quitSentAt.load() >= kQuitGraceMs;
}

} // namespace

// libircclient's own loop, with a turn that looks at the stop request, and with the except set watched, where
// Winsock reports a refused connect. While the session's handles hold as many events as they may, the loop reads
// nothing: the lines wait in the socket, and the server's own flood control takes over. Returns 0 when the session
// ended without an error, else 1.
int ktChatEngine::runLoop(ktChatSession& session, int* error)
{
    irc_session_t* irc = session.irc;
    while (irc_is_connected(irc)) {
        if (session.stopRequested || quitGraceOver(session)) {
            irc_disconnect(irc);
            return 0;
        }
        passHeldLines(session);
        fd_set in, out, except;
        FD_ZERO(&in);
        FD_ZERO(&out);
        int maxfd = 0;
        irc_add_select_descriptors(irc, &in, &out, &maxfd);
        if (backlogFull(session))
            FD_ZERO(&in);
        if (session.relay)
            session.relay->addDescriptors(in, out, maxfd);
        except = out;
        timeval wait{0, kLoopMicroseconds};
        // Winsock refuses a select with no descriptor at all, which is what a full backlog with nothing to write
        // leaves: the turn then only waits.
        if (in.fd_count + out.fd_count == 0) {
            Sleep(kLoopMicroseconds / 1000);
            continue;
        }
        if (select(maxfd + 1, &in, &out, &except, &wait) < 0) {
            if (WSAGetLastError() == WSAEINTR)
                continue;
            *error = LIBIRC_ERR_TERMINATED;
            return 1;
        }
        for (u_int i = 0; i < except.fd_count; ++i)
            FD_SET(except.fd_array[i], &out);
        if (session.relay)
            session.relay->pump(in);
        if (irc_process_select_descriptors(irc, &in, &out)) {
            *error = irc_errno(irc);
            return 1;
        }
    }
    *error = irc_errno(irc);
    return 0;
}

uint32_t ktChatEngine::connect(ktChatHandle handle, const char* server, uint16_t port, const char* login,
                               const char* nick, const char* password)
{
    auto& servers = m_serverMap.lock();
    if (const auto s = servers.find(std::string_view(server)); s != servers.end()) {
        if (const auto n = s->second.find(std::string_view(nick)); n != s->second.end()) {
            ktChatSession* session = n->second;
            session->handles.insert(handle);
            m_sessionMap.lock()[handle] = session;
            m_sessionMap.unlock();
            // Before the server accepted the registration, the handle hears of it with the session's other handles.
            if (session->connected)
                postEvent(handle, new ktChatConnectedEvent(server));
            unlockApi();
            return 1;
        }
    }

    auto* session = new ktChatSession;
    session->connectingHandle = handle;
    session->server = server;
    session->port = port;
    session->nick = nick;
    session->password.assign(password);
    session->login = login;
    session->handles.insert(handle);
    m_connecting.insert(session);
    ++m_sessionThreads;
    const HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, sessionThreadMain, session, 0, nullptr));
    if (!thread) {
        m_connecting.erase(session);
        --m_sessionThreads;
        delete session;
        postEvent(handle, new ktChatConnectFailedEvent(server, kFailedOther));
    } else {
        CloseHandle(thread);
    }
    unlockApi();
    return 1;
}

// A secure address ("ircs://host") is reached over TLS: the link is opened and the server's certificate checked
// before the library starts, and the library then connects to the relay on loopback, which carries its lines over
// the link. Whatever fails on the way fails as a refused connect does, and nothing of the session has gone out.
void ktChatEngine::runSession(ktChatSession* session)
{
    const auto failConnect = [&](int32_t reason) {
        if (session->stopRequested)
            postEvent(session->connectingHandle, new ktChatDisconnectedEvent(session->server, session->login));
        else
            postEvent(session->connectingHandle, new ktChatConnectFailedEvent(session->server, reason));
        endSession(session, false);
    };
    irc_callbacks_t callbacks = callbackTable();
    session->irc = irc_create_session(&callbacks);
    if (!session->irc) {
        failConnect(kFailedOther);
        return;
    }
    irc_option_set(session->irc, LIBIRC_OPTION_STRIPNICKS);

    const bool secure = session->server.starts_with(kSecureChatScheme);
    ktString target = session->server;
    uint16_t port = session->port;
    ktTlsLink link;
    ktChatRelay relay(link);
    if (secure) {
        const std::string host(session->server.c_str() + kSecureChatScheme.size());
        const ktTlsOpen opened = link.open(host, port, session->stopRequested, kSecureOpenMs);
        if (opened != ktTlsOpen::Ok) {
            failConnect(opened == ktTlsOpen::Resolve ? kFailedResolve : kFailedConnect);
            return;
        }
        port = relay.listen();
        if (!port) {
            failConnect(kFailedSocket);
            return;
        }
        target = "127.0.0.1";
    }
    if (irc_connect(session->irc, target.c_str(), port, session->password.c_str(), session->nick.c_str(), nullptr,
                    nullptr)) {
        failConnect(connectFailure(irc_errno(session->irc)));
        return;
    }
    if (secure) {
        // The library's socket, still connecting, is the one it asks to be watched for writing.
        fd_set in, out;
        FD_ZERO(&in);
        FD_ZERO(&out);
        int maxfd = 0;
        irc_add_select_descriptors(session->irc, &in, &out, &maxfd);
        if (out.fd_count != 1 || !relay.accept(out.fd_array[0], kRelayAcceptMs)) {
            irc_disconnect(session->irc);
            failConnect(kFailedConnect);
            return;
        }
        session->relay = &relay;
    }
    if (!registerSession(session)) {
        irc_disconnect(session->irc);
        postEvent(session->connectingHandle, new ktChatDisconnectedEvent(session->server, session->login));
        endSession(session, false);
        return;
    }
    int error = 0;
    const int result = runLoop(*session, &error);
    reportEnd(session, result, error);
    session->relay = nullptr;
    endSession(session, true);
}

// Enters the session in the engine's maps, unless a disconnect has already stopped it.
bool ktChatEngine::registerSession(ktChatSession* session)
{
    auto& servers = m_serverMap.lock();
    m_connecting.erase(session);
    const bool stopped = session->stopRequested;
    if (!stopped) {
        servers[session->server][session->nick] = session;
        m_sessionMap.lock()[session->connectingHandle] = session;
        m_sessionMap.unlock();
        m_sessionRegistry.lock()[session->irc] = session;
        m_sessionRegistry.unlock();
        session->registered = true;
    }
    unlockApi();
    return !stopped;
}

void ktChatEngine::reportEnd(ktChatSession* session, int runResult, int error)
{
    const ktChatHandle handle = session->connectingHandle;
    // After our own QUIT, or once the session was told to stop, any end of the link is the expected one.
    const bool expected = session->quitSent || session->stopRequested;
    bool reported = false;
    if (expected || runResult == 0 || error == LIBIRC_ERR_CLOSED) {
        postEvent(handle, new ktChatDisconnectedEvent(session->server, session->login));
        reported = true;
    }
    if (!expected && error == LIBIRC_ERR_TERMINATED) {
        postEvent(handle, new ktChatTerminatedEvent(session->server, session->login));
        reported = true;
    }
    if (!reported)
        postEvent(handle, new ktChatConnectFailedEvent(session->server, connectFailure(error)));
}

void ktChatEngine::endSession(ktChatSession* session, bool wasRegistered)
{
    auto& servers = m_serverMap.lock();
    m_connecting.erase(session);
    if (wasRegistered) {
        std::erase_if(m_sessionMap.lock(), [&](const auto& entry) { return entry.second == session; });
        m_sessionMap.unlock();
        m_sessionRegistry.lock().erase(session->irc);
        m_sessionRegistry.unlock();
        m_channelListRequests.lock().erase(session->irc);
        m_channelListRequests.unlock();
        if (const auto s = servers.find(session->server); s != servers.end()) {
            if (const auto n = s->second.find(session->nick); n != s->second.end() && n->second == session)
                s->second.erase(n);
            if (s->second.empty())
                servers.erase(s);
        }
    }
    if (session->irc)
        irc_destroy_session(session->irc);
    delete session;
    unlockApi();
    --m_sessionThreads;
}

void ktChatEngine::disconnect(ktChatHandle handle)
{
    m_sessionMap.lock().erase(handle);
    m_sessionMap.unlock();

    auto& servers = m_serverMap.lock();
    // A session that is still connecting has nobody else: it is stopped before it registers.
    for (ktChatSession* session : m_connecting) {
        if (session->handles.erase(handle) && session->handles.empty())
            session->stopRequested = true;
    }
    for (auto s = servers.begin(); s != servers.end();) {
        auto& nicks = s->second;
        for (auto n = nicks.begin(); n != nicks.end();) {
            ktChatSession* session = n->second;
            if (!session->handles.erase(handle)) {
                ++n;
                continue;
            }
            for (auto c = session->channels.begin(); c != session->channels.end();) {
                ktChatChannelRecord& record = c->second;
                const bool held = record.handles.erase(handle) > 0;
                if (held)
                    record.namesSubscribers.erase(handle);
                if (held && record.handles.empty()) {
                    sendLine(*session, "PART " + c->first);
                    c = session->channels.erase(c);
                } else {
                    ++c;
                }
            }
            if (!session->handles.empty()) {
                ++n;
                continue;
            }
            // Before the server accepted the registration, or without a QUIT that goes out, the session thread
            // ends the attempt itself instead of waiting for the server to close.
            if (sendLine(*session, "QUIT :quit")) {
                session->quitSentAt = GetTickCount();
                session->quitSent = true;
            }
            if (!session->quitSent || !session->connected)
                session->stopRequested = true;
            n = nicks.erase(n);
        }
        s = nicks.empty() ? servers.erase(s) : std::next(s);
    }
    unlockApi();
}
