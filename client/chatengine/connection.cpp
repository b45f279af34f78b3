#include "client/chatengine/engine.h"

#include "client/base/threads/stack.h"

#include <process.h>

namespace {

// How often the session thread looks at a stop request while it waits for the socket.
constexpr long kLoopMicroseconds = 50'000;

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

// libircclient's own loop, with a turn that looks at the stop request, and with the except set watched, where
// Winsock reports a refused connect. Returns 0 when the session ended without an error, else 1.
int runLoop(ktChatSession& session, int* error)
{
    irc_session_t* irc = session.irc;
    while (irc_is_connected(irc)) {
        if (session.stopRequested) {
            irc_disconnect(irc);
            return 0;
        }
        fd_set in, out, except;
        FD_ZERO(&in);
        FD_ZERO(&out);
        int maxfd = 0;
        irc_add_select_descriptors(irc, &in, &out, &maxfd);
        except = out;
        timeval wait{0, kLoopMicroseconds};
        if (select(maxfd + 1, &in, &out, &except, &wait) < 0) {
            if (WSAGetLastError() == WSAEINTR)
                continue;
            *error = LIBIRC_ERR_TERMINATED;
            return 1;
        }
        for (u_int i = 0; i < except.fd_count; ++i)
            FD_SET(except.fd_array[i], &out);
        if (irc_process_select_descriptors(irc, &in, &out)) {
            *error = irc_errno(irc);
            return 1;
        }
    }
    *error = irc_errno(irc);
    return 0;
}

} // namespace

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
    session->password = password;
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

void ktChatEngine::runSession(ktChatSession* session)
{
    irc_callbacks_t callbacks = callbackTable();
    session->irc = irc_create_session(&callbacks);
    if (!session->irc) {
        postEvent(session->connectingHandle, new ktChatConnectFailedEvent(session->server, kFailedOther));
        endSession(session, false);
        return;
    }
    irc_option_set(session->irc, LIBIRC_OPTION_STRIPNICKS);
    if (irc_connect(session->irc, session->server.c_str(), session->port, session->password.c_str(),
                    session->nick.c_str(), nullptr, nullptr)) {
        const int error = irc_errno(session->irc);
        if (session->stopRequested)
            postEvent(session->connectingHandle, new ktChatDisconnectedEvent(session->server, session->login));
        else
            postEvent(session->connectingHandle, new ktChatConnectFailedEvent(session->server, connectFailure(error)));
        endSession(session, false);
        return;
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
                    irc_cmd_part(session->irc, c->first.c_str());
                    c = session->channels.erase(c);
                } else {
                    ++c;
                }
            }
            if (!session->handles.empty()) {
                ++n;
                continue;
            }
            // Before the server accepted the registration, or without a QUIT that went out, the session thread
            // ends the attempt itself instead of waiting for the server to close.
            if (irc_cmd_quit(session->irc, nullptr) == 0)
                session->quitSent = true;
            if (!session->quitSent || !session->connected)
                session->stopRequested = true;
            n = nicks.erase(n);
        }
        s = nicks.empty() ? servers.erase(s) : std::next(s);
    }
    unlockApi();
}
