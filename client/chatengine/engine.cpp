#include "client/chatengine/engine.h"

#include <chrono>
#include <process.h>

namespace {

// How long the end of the process waits for session threads to notice their stop, and for the sender.
constexpr DWORD kSessionStopWait = 3000;
constexpr DWORD kSenderStopWait = 3000;
// The longest one dispatch goes on delivering events before it leaves the rest for the next: about one frame.
constexpr std::chrono::milliseconds kDispatchBudget{16};
// The undelivered events one handle may hold before its sessions stop reading from their servers.
constexpr std::size_t kHeldEventsLimit = 2000;

unsigned __stdcall senderThreadMain(void*)
{
    return ktChatEngine::instance().runSender();
}

// Builds the engine while statics are initialised, so that its sender runs before the program's entry.
[[maybe_unused]] const bool kEngineBuiltAtStart = (ktChatEngine::instance(), true);

} // namespace

ktChatEngine& ktChatEngine::instance()
{
    static ktChatEngine* const engine = new ktChatEngine;
    return *engine;
}

ktChatEngine::ktChatEngine()
    : m_senderStopEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_senderDoneEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
    unsigned id = 0;
    m_senderThread.reset(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, senderThreadMain, nullptr, 0, &id)));
    m_senderThreadId = id;
    atexit(shutdown);
}

ktChatEngine::~ktChatEngine()
{
    for (auto& [handle, queue] : m_eventQueues.unguarded()) {
        for (ktChatEvent* event : queue)
            event->release();
    }
}

// At exit: the sender works off its queue, every session is told to stop and given a moment to end. Session threads
// that are still busy (a name look-up cannot be cut short) keep the state alive until the process ends them.
void ktChatEngine::shutdown()
{
    ktChatEngine& engine = instance();
    const bool senderStopped = engine.stopSender();
    if (engine.stopSessions() && senderStopped)
        delete &engine;
}

// The sender works off what is queued, a piece every 200 ms; a long queue is not waited for beyond a few seconds.
bool ktChatEngine::stopSender()
{
    if (!m_senderThread || !m_senderStopEvent || GetCurrentThreadId() == m_senderThreadId)
        return !m_senderThread;
    SetEvent(m_senderStopEvent.get());
    // The thread's end stands for the done signal that a failed sender never gives.
    const HANDLE waits[] = {m_senderDoneEvent.get(), m_senderThread.get()};
    return WaitForMultipleObjects(m_senderDoneEvent ? 2 : 1, m_senderDoneEvent ? waits : waits + 1, FALSE,
                                  kSenderStopWait) != WAIT_TIMEOUT;
}

bool ktChatEngine::stopSessions()
{
    m_serverMap.lock();
    for (ktChatSession* session : m_connecting)
        session->stopRequested = true;
    for (auto& [irc, session] : m_sessionRegistry.lock())
        session->stopRequested = true;
    m_sessionRegistry.unlock();
    unlockApi();
    const DWORD start = GetTickCount();
    while (m_sessionThreads.load() > 0 && GetTickCount() - start < kSessionStopWait)
        Sleep(10);
    return m_sessionThreads.load() == 0;
}

ktChatHandle ktChatEngine::addAdapter(std::unique_ptr<ktChatListenerAdapter> adapter, bool* isNew)
{
    *isNew = false;
    for (const auto& known : m_adapters) {
        if (known->listener() == adapter->listener())
            return static_cast<ktChatHandle>(reinterpret_cast<uintptr_t>(known.get()));
    }
    m_adapters.push_back(std::move(adapter));
    *isNew = true;
    return static_cast<ktChatHandle>(reinterpret_cast<uintptr_t>(m_adapters.back().get()));
}

ktChatSession* ktChatEngine::findSession(ktChatHandle handle)
{
    m_serverMap.lock();
    const auto& map = m_sessionMap.lock();
    const auto it = map.find(handle);
    ktChatSession* session = it == map.end() ? nullptr : it->second;
    m_sessionMap.unlock();
    if (!session)
        unlockApi();
    return session;
}

ktChatSession* ktChatEngine::findSessionByIrc(irc_session_t* irc)
{
    m_serverMap.lock();
    const auto& map = m_sessionRegistry.lock();
    const auto it = map.find(irc);
    ktChatSession* session = it == map.end() ? nullptr : it->second;
    m_sessionRegistry.unlock();
    if (!session)
        unlockApi();
    return session;
}

uint32_t ktChatEngine::isOwnNick(ktChatHandle handle, const char* nick)
{
    ktChatSession* session = findSession(handle);
    if (!session)
        return 0;
    const bool own = session->nick == nick;
    unlockApi();
    return own ? 1 : 0;
}

bool ktChatEngine::backlogFull(const ktChatSession& session)
{
    m_serverMap.lock();
    const auto& queues = m_eventQueues.lock();
    bool full = false;
    for (const ktChatHandle handle : session.handles) {
        const auto it = queues.find(handle);
        if (it != queues.end() && it->second.size() >= kHeldEventsLimit) {
            full = true;
            break;
        }
    }
    m_eventQueues.unlock();
    unlockApi();
    return full;
}

void ktChatEngine::enqueueEvent(ktChatHandle handle, ktChatEvent* event)
{
    if (handle == 0)
        return;
    m_eventQueues.lock()[handle].push_back(event);
    event->addRef();
    m_eventQueues.unlock();
}

void ktChatEngine::postEvent(ktChatHandle handle, ktChatEvent* event)
{
    if (!event)
        return;
    // A fresh event that no queue takes is destroyed here.
    event->addRef();
    enqueueEvent(handle, event);
    event->release();
}

void ktChatEngine::postToHandles(const ktChatHandleSet& handles, ktChatEvent* event)
{
    if (!event)
        return;
    // The poster's own hold: a delivery on another thread must not destroy the event while the loop runs.
    event->addRef();
    for (const ktChatHandle handle : handles)
        enqueueEvent(handle, event);
    event->release();
}

void ktChatEngine::postToSession(irc_session_t* irc, ktChatEvent* event)
{
    ktChatSession* session = findSessionByIrc(irc);
    if (!session) {
        event->addRef();
        event->release();
        return;
    }
    postToHandles(session->handles, event);
    unlockApi();
}

void ktChatEngine::postToChannel(std::string_view channel, irc_session_t* irc, ktChatEvent* event)
{
    ktChatSession* session = findSessionByIrc(irc);
    const ktChatChannelRecord* record = session ? session->findChannel(channel) : nullptr;
    if (record)
        postToHandles(record->handles, event);
    else {
        event->addRef();
        event->release();
    }
    if (session)
        unlockApi();
}

void ktChatEngine::postAdminMode(irc_session_t* irc, std::string_view channel, std::string_view nick)
{
    postToSession(irc, new ktChatAdminModeEvent(nick, channel));
}

void ktChatEngine::postPresence(irc_session_t* irc, std::string_view nick, uint8_t online)
{
    postToSession(irc, new ktChatPresenceEvent(nick, online));
}

void ktChatEngine::postInvite(irc_session_t* irc, std::string_view nick, std::string_view channel)
{
    postToSession(irc, new ktChatInviteEvent(nick, channel));
}

void ktChatEngine::dispatchEvents(ktChatHandle handle)
{
    const auto started = std::chrono::steady_clock::now();
    for (bool first = true;; first = false) {
        // A flood of lines, each slow to show, must not hold the caller's thread (the UI thread) here while the
        // session thread queues more: what is left after the budget waits for the next call. At least one event is
        // delivered each time, so that every call makes headway.
        if (!first && std::chrono::steady_clock::now() - started >= kDispatchBudget)
            return;
        auto& queues = m_eventQueues.lock();
        const auto it = queues.find(handle);
        if (it == queues.end() || it->second.empty()) {
            m_eventQueues.unlock();
            return;
        }
        ktChatEvent* event = it->second.front();
        it->second.pop_front();
        m_eventQueues.unlock();
        // No lock is held here: the listener may call back into the engine, even dispatch again.
        event->invoke(*reinterpret_cast<ktChatListenerAdapter*>(static_cast<uintptr_t>(handle)));
        event->release();
    }
}
