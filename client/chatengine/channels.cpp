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
        } else if (session->connected && sendLine(*session, key && *key ? ktString("JOIN ") + channel + " :" + key
                                                                        : ktString("JOIN ") + channel)) {
            // Only a JOIN that goes out puts the handle on the channel; a refused one may be tried again.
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
    uint32_t result = 1;
    if (ktChatChannelRecord* record = session->findChannel(channel)) {
        // The last handle on the channel leaves it only with a PART that goes out.
        const bool othersStay = record->handles.size() > record->handles.count(handle);
        if (othersStay || sendLine(*session, ktString("PART ") + channel)) {
            record->handles.erase(handle);
            record->namesSubscribers.erase(handle);
            postEvent(handle, new ktChatPartEvent(channel, session->nick));
        } else {
            result = 0;
        }
    }
    unlockApi();
    return result;
}

uint32_t ktChatEngine::invite(ktChatHandle handle, const char* nick, const char* channel)
{
    ktChatSession* session = findSession(handle);
    if (!session)
        return 1;
    const bool sent = sendLine(*session, ktString("INVITE ") + nick + " " + channel);
    unlockApi();
    return sent ? 1 : 0;
}

uint32_t ktChatEngine::setChannelMode(ktChatHandle handle, const char* channel, const char* key)
{
    ktChatSession* session = findSession(handle);
    if (!session)
        return 0;
    const bool sent = sendLine(*session, ktString("MODE ") + channel + " +k " + key);
    unlockApi();
    return sent ? 1 : 0;
}
