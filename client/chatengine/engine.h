// The process-wide chat engine behind both interface views. Its workers take UTF-8 text; the views check and
// convert their arguments and call them. Built during static initialisation, ended at process exit.
#pragma once

#include "client/chatengine/events.h"
#include "client/chatengine/state.h"
#include "platform/win/handles.h"

#include <deque>
#include <list>
#include <memory>
#include <vector>

struct ktOutgoingMessage {
    ktChatHandle handle;
    ktString target;
    ktString text;
};

class ktChatEngine {
public:
    // Built on first use, which static initialisation makes sure of before the program's entry runs.
    static ktChatEngine& instance();

    // Takes over the adapter, unless one already wraps the same listener; returns the handle, or 0.
    ktChatHandle addAdapter(std::unique_ptr<ktChatListenerAdapter> adapter, bool* isNew);

    uint32_t connect(ktChatHandle handle, const char* server, uint16_t port, const char* login, const char* nick,
                     const char* password);
    uint32_t oper(ktChatHandle handle);
    void disconnect(ktChatHandle handle);
    // Delivers the handle's queued events, oldest first, until none is left or the time of about one drawn frame has
    // gone by; what is left waits for the next call.
    void dispatchEvents(ktChatHandle handle);
    uint32_t join(ktChatHandle handle, const char* channel, const char* key);
    uint32_t part(ktChatHandle handle, const char* channel);
    uint32_t invite(ktChatHandle handle, const char* nick, const char* channel);
    uint32_t ctcpPing(ktChatHandle handle, const char* target);
    uint32_t kick(ktChatHandle handle, const char* channel, const char* nick, const char* reason);
    uint32_t kill(ktChatHandle handle, const char* nick, const char* reason);
    uint32_t setChannelMode(ktChatHandle handle, const char* channel, const char* key);
    uint32_t sendMessage(ktChatHandle handle, const char* target, const char* text);
    uint32_t listChannels(ktChatHandle handle);
    uint32_t requestNames(ktChatHandle handle, const char* channel);
    uint32_t queryChannelValue(ktChatHandle handle, const char* channel);
    uint32_t isOwnNick(ktChatHandle handle, const char* nick);

    // Session lookups: a session comes back with the API lock held once more for the caller, who releases it
    // with `unlockApi` when done with the session; null comes back with the lock released.
    ktChatSession* findSession(ktChatHandle handle);
    ktChatSession* findSessionByIrc(irc_session_t* irc);
    void unlockApi() { m_serverMap.unlock(); }

    // Posting. Each takes over a fresh event and destroys it when no queue took it.
    void postEvent(ktChatHandle handle, ktChatEvent* event);
    // Appends to the handle's queue with the queue's own reference; handle 0 has none.
    void enqueueEvent(ktChatHandle handle, ktChatEvent* event);
    void postToHandles(const ktChatHandleSet& handles, ktChatEvent* event);
    void postToSession(irc_session_t* irc, ktChatEvent* event);
    void postToChannel(std::string_view channel, irc_session_t* irc, ktChatEvent* event);
    // Events for every handle of the session, built from the texts of one server line.
    void postAdminMode(irc_session_t* irc, std::string_view channel, std::string_view nick);
    void postPresence(irc_session_t* irc, std::string_view nick, uint8_t online);
    void postInvite(irc_session_t* irc, std::string_view nick, std::string_view channel);

    // The translation of what a session's server sends, on that session's thread.
    void onIrcEvent(irc_session_t* irc, const char* event, const char* origin, const char** params, unsigned count);
    void onIrcNumeric(irc_session_t* irc, unsigned code, const char* origin, const char** params, unsigned count);

    // Hands a line to the session's connection, or holds it behind the lines held before until the connection can
    // take it; false only for a line longer than the connection ever takes. The caller holds the API lock.
    bool sendLine(ktChatSession& session, ktString line);
    // On the session thread: hands the held lines over, oldest first, while the connection takes them.
    void passHeldLines(ktChatSession& session);

    // The session thread's body; it owns the session and destroys it before it returns.
    void runSession(ktChatSession* session);
    // The sender thread's body; returns the thread's exit code.
    unsigned runSender();

private:
    ktChatEngine();
    ~ktChatEngine();
    static void shutdown();

    void onIrcJoin(irc_session_t* irc, const char* channel, const char* nick);
    void onIrcPart(irc_session_t* irc, const char* channel, const char* nick);
    void onIrcQuit(irc_session_t* irc, const char* nick, const char* reason);
    void onIrcKick(irc_session_t* irc, const char* channel, const char* kicker, const char* kicked, const char* reason);
    void onIrcMessage(irc_session_t* irc, const char* origin, const char* target, const char* text);
    void onIrcListStart(irc_session_t* irc);
    void onIrcListEntry(irc_session_t* irc, const char* channel, const char* modes, const char* count);
    void onIrcListEnd(irc_session_t* irc, const char* server);
    void onIrcNames(irc_session_t* irc, const char* channel, const char* names);
    void onIrcEndOfNames(irc_session_t* irc, const char* channel);
    void onIrcJoinRefused(irc_session_t* irc, const char* channel);
    void onIrcListRefused(irc_session_t* irc);

    int runLoop(ktChatSession& session, int* error);
    // True while a handle of the session holds as many undelivered events as one may.
    bool backlogFull(const ktChatSession& session);
    bool registerSession(ktChatSession* session);
    void endSession(ktChatSession* session, bool wasRegistered);
    void reportEnd(ktChatSession* session, int runResult, int error);
    bool sendFront();
    bool stopSender();
    bool stopSessions();

    std::vector<std::unique_ptr<ktChatListenerAdapter>> m_adapters;
    ktLockedContainer<ktMap<ktChatHandle, std::deque<ktChatEvent*, ktAllocator<ktChatEvent*>>>> m_eventQueues;
    // Its lock is the API lock, which also guards every session and `m_connecting`.
    ktLockedContainer<ktMap<ktString, ktMap<ktString, ktChatSession*>>> m_serverMap;
    ktLockedContainer<ktMap<ktChatHandle, ktChatSession*>> m_sessionMap;
    ktLockedContainer<ktMap<irc_session_t*, ktChatSession*>> m_sessionRegistry;
    ktLockedContainer<ktMap<irc_session_t*, ktChatChannelListRequest>> m_channelListRequests;
    ktLockedContainer<std::list<ktOutgoingMessage, ktAllocator<ktOutgoingMessage>>> m_outgoingQueue;
    UniqueHandle m_senderThread;
    UniqueHandle m_senderStopEvent;
    UniqueHandle m_senderDoneEvent;
    DWORD m_senderThreadId = 0;
    // Sessions whose thread has not registered them yet, so that disconnect can still stop them.
    std::set<ktChatSession*, std::less<>, ktAllocator<ktChatSession*>> m_connecting;
    std::atomic<int> m_sessionThreads{0};
};
