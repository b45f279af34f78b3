#include "client/chatengine/engine.h"

#include "client/base/threads/crashguard.h"
#include "client/base/threads/mainthread.h"
#include "client/base/threads/stack.h"
#include "client/chatengine/pieces.h"

namespace {

constexpr DWORD kPieceGap = 200;
constexpr DWORD kIdleWait = 1000;

} // namespace

uint32_t ktChatEngine::sendMessage(ktChatHandle handle, const char* target, const char* text)
{
    const ktString to = target ? target : "";
    chatengine::splitMessage(text, [&](std::string_view piece) {
        ktOutgoingMessage message{handle, to, ktString(piece)};
        m_outgoingQueue.lock().push_back(std::move(message));
        m_outgoingQueue.unlock();
    });
    return 1;
}

// One piece per 200 ms while pieces wait; the pieces of a handle without a session are dropped all at once. A stop
// request ends the thread only once the queue is empty, so that what was queued before the end still goes out.
unsigned ktChatEngine::runSender()
{
    if (!m_senderStopEvent)
        return 1;
    releaseUnusedStack();
    const bool finished = runGuarded([this] {
        for (bool stopping = false;;
             stopping = stopping || WaitForSingleObject(m_senderStopEvent.get(), kIdleWait) == WAIT_OBJECT_0) {
            while (sendFront())
                Sleep(kPieceGap);
            if (stopping) {
                SetEvent(m_senderDoneEvent.get());
                return;
            }
        }
    });
    if (finished)
        return 0;
    // The crash filter has written the report, and the guard gave back the locks this thread held.
    if (!postFatalReport())
        exit(1);
    return 1;
}

// Hands the front piece to its session, or drops every piece of a handle that has none; false when nothing waits.
bool ktChatEngine::sendFront()
{
    const auto queue = m_outgoingQueue.access();
    if (queue->empty())
        return false;
    const ktOutgoingMessage& front = queue->front();
    if (ktChatSession* session = findSession(front.handle)) {
        // A piece the connection cannot take yet waits in the session; only one no connection ever takes is lost.
        sendLine(*session, "PRIVMSG " + front.target + " :" + front.text);
        unlockApi();
        queue->pop_front();
    } else {
        const ktChatHandle gone = front.handle;
        std::erase_if(*queue, [gone](const ktOutgoingMessage& m) { return m.handle == gone; });
    }
    return true;
}

bool ktChatEngine::sendLine(ktChatSession& session, ktString line)
{
    // The library's output buffer, which must hold a line with its CR LF and one unit more.
    constexpr size_t kConnectionOutput = 1024;
    if (line.size() + 3 > kConnectionOutput)
        return false;
    // Behind held lines a line waits its turn: a PART must never be overtaken by the JOIN typed after it.
    if (session.heldLines.empty() && irc_send_raw(session.irc, "%s", line.c_str()) == 0) {
        // OPER carries the password.
        SecureZeroMemory(line.data(), line.capacity());
        return true;
    }
    session.heldLines.push_back(std::move(line));
    session.linesHeld = true;
    return true;
}

void ktChatEngine::passHeldLines(ktChatSession& session)
{
    if (!session.linesHeld)
        return;
    m_serverMap.lock();
    auto& held = session.heldLines;
    while (!held.empty() && irc_send_raw(session.irc, "%s", held.front().c_str()) == 0) {
        SecureZeroMemory(held.front().data(), held.front().capacity());
        held.pop_front();
    }
    session.linesHeld = !held.empty();
    unlockApi();
}
