#include "client/chatengine/engine.h"

uint32_t ktChatEngine::join(ktChatHandle handle, const char* channel, const char* key)
{
    m_serverMap.lock();
    const auto& sessions = m_sessionMap.lock();
    const auto found = sessions.find(handle);
    ktChatSession* session = found == sessions.end() ? nullptr : found->second;
    if (session && session->handles.count(handle)) {
        ktChatChannelRecord* record = session->findChannel(channel);
        if (record && !record->handles.empty()) {
            // The session is on the channel already: the handle hears of it from here and now.
            postEvent(handle, new ktChatJoinEvent(channel, session->nick));
            postEvent(handle, new ktChatNamesEvent(channel, record->users));
            record->handles.insert(handle);
        } else if (session->connected && irc_cmd_join(session->irc, channel, key && *key ? key : nullptr) == 0) {
            // Only a JOIN that went out puts the handle on the channel; a refused one may be tried again.
            record = &session->channelRecord(channel);
            // A names reply that never ended must not merge into the one this join brings.
            record->namesArriving = false;
            record->joinOutstanding = true;
            record->namesPending = true;
            record->namesSubscribers.insert(handle);
            record->handles.insert(handle);
        }
    }
    m_sessionMap.unlock();
    unlockApi();
    return 1;
}

uint32_t ktChatEngine::part(ktChatHandle handle, const char* channel)
{
    ktChatSession* session = findSession(handle);
    if (!session)
        return 1;
    if (ktChatChannelRecord* record = session->findChannel(channel)) {
        record->handles.erase(handle);
        record->namesSubscribers.erase(handle);
        if (record->handles.empty())
            irc_cmd_part(session->irc, channel);
        postEvent(handle, new ktChatPartEvent(channel, session->nick));
    }
    unlockApi();
    return 1;
}

uint32_t ktChatEngine::invite(ktChatHandle handle, const char* nick, const char* channel)
{
    ktChatSession* session = findSession(handle);
    if (!session)
        return 1;
    irc_cmd_invite(session->irc, nick, channel);
    unlockApi();
    return 1;
}

uint32_t ktChatEngine::setChannelMode(ktChatHandle handle, const char* channel, const char* key)
{
    ktChatSession* session = findSession(handle);
    if (!session)
        return 0;
    const ktString mode = ktString("+k ") + key;
    irc_cmd_channel_mode(session->irc, channel, mode.c_str());
    unlockApi();
    return 1;
}
