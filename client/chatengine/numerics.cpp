#include "client/chatengine/engine.h"

#include <cstring>

namespace {

enum Numeric : unsigned {
    kTryAgain = 263,
    kListStart = 321,
    kList = 322,
    kListEnd = 323,
    kNamesLine = 353,
    kEndOfNames = 366,
    kNoSuchNick = 401,
    kNickInUse = 433,
    kFirstError = 400,
    kLastError = 599,
};

bool isError(unsigned code)
{
    return code >= kFirstError && code <= kLastError;
}

const char* orEmpty(const char* text)
{
    return text ? text : "";
}

} // namespace

void ktChatEngine::onIrcNumeric(irc_session_t* irc, unsigned code, const char* origin, const char** params,
                                unsigned count)
{
    // An error names what it answers first: a channel whose JOIN is outstanding was refused, whatever the reason;
    // the same errors about a channel we are on (a message it would not take) change nothing. A LIST turned down
    // closes the request, so that the next one is sent.
    if ((isError(code) || code == kTryAgain) && count >= 2 && params[1]) {
        if (std::strcmp(params[1], "LIST") == 0)
            onIrcListRefused(irc);
        else if (isError(code))
            onIrcJoinRefused(irc, params[1]);
    }
    switch (code) {
    case kListStart:
        onIrcListStart(irc);
        break;
    case kList:
        if (count >= 4)
            onIrcListEntry(irc, params[1], params[3], params[2]);
        break;
    case kListEnd:
        onIrcListEnd(irc, orEmpty(origin));
        break;
    case kNamesLine:
        if (count >= 4)
            onIrcNames(irc, params[2], params[3]);
        break;
    case kEndOfNames:
        if (count >= 2)
            onIrcEndOfNames(irc, params[1]);
        break;
    case kNoSuchNick:
        if (count >= 2)
            postPresence(irc, params[1], 0);
        break;
    case kNickInUse:
        if (count >= 2)
            postToSession(irc, new ktChatNickInUseEvent(params[1]));
        break;
    default:
        break;
    }
}

// Names come for the channels we joined, which have their record since the join; names of any other channel are
// nobody's, and a server could fill the memory with them.
void ktChatEngine::onIrcNames(irc_session_t* irc, const char* channel, const char* names)
{
    ktChatSession* session = findSessionByIrc(irc);
    if (!session)
        return;
    if (ktChatChannelRecord* record = session->findChannel(channel)) {
        record->namesPending = true;
        record->assignUsersFromNames(names);
    }
    unlockApi();
}

void ktChatEngine::onIrcEndOfNames(irc_session_t* irc, const char* channel)
{
    ktChatSession* session = findSessionByIrc(irc);
    if (!session)
        return;
    if (ktChatChannelRecord* record = session->findChannel(channel)) {
        record->namesPending = false;
        record->namesArriving = false;
        postToHandles(record->namesSubscribers, new ktChatNamesEvent(channel, record->users));
    }
    unlockApi();
}

// The server turned our JOIN down: nobody is on the channel, so that the next join tries again.
void ktChatEngine::onIrcJoinRefused(irc_session_t* irc, const char* channel)
{
    ktChatSession* session = findSessionByIrc(irc);
    if (!session)
        return;
    if (ktChatChannelRecord* record = session->findChannel(channel); record && record->joinOutstanding) {
        record->handles.clear();
        record->namesSubscribers.clear();
        record->namesPending = false;
        record->namesArriving = false;
        record->joinOutstanding = false;
    }
    unlockApi();
}

void ktChatEngine::onIrcListRefused(irc_session_t* irc)
{
    m_channelListRequests.lock().erase(irc);
    m_channelListRequests.unlock();
}

// List lines come only as the answer to our LIST: without one open, a server could fill the memory with them.
void ktChatEngine::onIrcListStart(irc_session_t* irc)
{
    auto& requests = m_channelListRequests.lock();
    const auto open = requests.find(irc);
    if (open != requests.end())
        open->second.entries.clear();
    m_channelListRequests.unlock();
    if (open == requests.end())
        return;
    if (ktChatSession* session = findSessionByIrc(irc)) {
        for (auto& [name, record] : session->channels)
            record.listed = false;
        unlockApi();
    }
}

void ktChatEngine::onIrcListEntry(irc_session_t* irc, const char* channel, const char* modes, const char* count)
{
    const int32_t users = chatengine::parseCount(count);
    auto& requests = m_channelListRequests.lock();
    const auto open = requests.find(irc);
    if (open != requests.end()) {
        ktChatChannelListEntry& entry = open->second.entries[ktString(channel)];
        entry.userCount = users;
        entry.modeFlags = chatengine::channelModeFlags(modes);
    }
    m_channelListRequests.unlock();
    if (open == requests.end())
        return;
    if (ktChatSession* session = findSessionByIrc(irc)) {
        ktChatChannelRecord& record = session->channelRecord(channel);
        record.userCount = users;
        record.listed = true;
        unlockApi();
    }
}

void ktChatEngine::onIrcListEnd(irc_session_t* irc, const char* server)
{
    auto& requests = m_channelListRequests.lock();
    const auto open = requests.find(irc);
    if (open == requests.end()) {
        m_channelListRequests.unlock();
        return;
    }
    postToHandles(open->second.requesters, new ktChatChannelListEvent(server, open->second));
    requests.erase(open);
    m_channelListRequests.unlock();
    // Channels that the list did not name are forgotten, unless a handle is on them (secret, or made meanwhile).
    if (ktChatSession* session = findSessionByIrc(irc)) {
        std::erase_if(session->channels,
                      [](const auto& entry) { return !entry.second.listed && entry.second.handles.empty(); });
        unlockApi();
    }
}

uint32_t ktChatEngine::listChannels(ktChatHandle handle)
{
    ktChatSession* session = findSession(handle);
    if (!session)
        return 0;
    auto& requests = m_channelListRequests.lock();
    if (const auto open = requests.find(session->irc); open != requests.end()) {
        open->second.requesters.insert(handle);
    } else if (session->connected && sendLine(*session, "LIST")) {
        // Only a LIST that went out opens a request: one that never left would wait for ever.
        requests[session->irc].requesters.insert(handle);
    }
    m_channelListRequests.unlock();
    unlockApi();
    return 1;
}

uint32_t ktChatEngine::requestNames(ktChatHandle handle, const char* channel)
{
    ktChatSession* session = findSession(handle);
    if (!session)
        return 1;
    if (ktChatChannelRecord* record = session->findChannel(channel)) {
        if (record->namesPending)
            record->namesSubscribers.insert(handle);
        else
            postEvent(handle, new ktChatNamesEvent(channel, record->users));
    }
    unlockApi();
    return 1;
}

uint32_t ktChatEngine::queryChannelValue(ktChatHandle handle, const char* channel)
{
    ktChatSession* session = findSession(handle);
    if (!session)
        return 0;
    const ktChatChannelRecord* record = session->findChannel(channel);
    const int32_t count = record ? record->userCount : 0;
    unlockApi();
    return static_cast<uint32_t>(count);
}

uint32_t ktChatEngine::ctcpPing(ktChatHandle handle, const char* target)
{
    ktChatSession* session = findSession(handle);
    if (!session)
        return 0;
    // A ping that the connection could not take (its output buffer is full) is reported, so that it is sent later;
    // while lines wait, a ping is never held: it would only put the user's own lines further back.
    const bool sent = session->heldLines.empty() && irc_cmd_ctcp_request(session->irc, target, "PING") == 0;
    unlockApi();
    return sent ? 1 : 0;
}
