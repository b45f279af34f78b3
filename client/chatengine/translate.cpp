#include "client/chatengine/engine.h"

#include <cstdint>
#include <cstring>

namespace {

// A line without a prefix has no origin; what needs a nick is dropped then, the rest takes an empty text.
bool hasNick(const char* origin)
{
    return origin && *origin;
}

const char* orEmpty(const char* text)
{
    return text ? text : "";
}

bool is(const char* event, const char* name)
{
    return std::strcmp(event, name) == 0;
}

} // namespace

void ktChatEngine::onIrcEvent(irc_session_t* irc, const char* event, const char* origin, const char** params,
                              unsigned count)
{
    if (!event)
        return;
    // libircclient names a message to a channel "CHANNEL" and one to us "PRIVMSG".
    if (is(event, "PRIVMSG") || is(event, "CHANNEL")) {
        if (count >= 2 && hasNick(origin))
            onIrcMessage(irc, origin, params[0], params[1]);
    } else if (is(event, "CONNECT")) {
        ktChatSession* session = findSessionByIrc(irc);
        if (!session)
            return;
        session->connected = true;
        postToHandles(session->handles, new ktChatConnectedEvent(hasNick(origin) ? origin : session->server.c_str()));
        unlockApi();
    } else if (is(event, "JOIN")) {
        if (count >= 1 && hasNick(origin))
            onIrcJoin(irc, params[0], origin);
    } else if (is(event, "PART")) {
        if (count >= 1 && hasNick(origin))
            onIrcPart(irc, params[0], origin);
    } else if (is(event, "QUIT")) {
        if (hasNick(origin))
            onIrcQuit(irc, origin, count >= 1 ? params[0] : "");
    } else if (is(event, "KICK")) {
        if (count >= 2)
            onIrcKick(irc, params[0], orEmpty(origin), params[1], count >= 3 ? params[2] : "");
    } else if (is(event, "INVITE")) {
        if (count >= 2 && hasNick(origin))
            postInvite(irc, origin, params[1]);
    } else if (is(event, "CTCP")) {
        // The answer to our presence probe, which carries nothing after "PING".
        if (count >= 1 && hasNick(origin) && is(params[0], "PING"))
            postPresence(irc, origin, 1);
    } else if (is(event, "MODE")) {
        if (count >= 3 && params[1]) {
            chatengine::forEachAddedAdmin(params[1], params + 2, count - 2,
                                          [&](const char* nick) { postAdminMode(irc, params[0], nick); });
        }
    }
}

void ktChatEngine::onIrcMessage(irc_session_t* irc, const char* origin, const char* target, const char* text)
{
    ktChatSession* session = findSessionByIrc(irc);
    if (!session)
        return;
    if (session->nick == target) {
        postToHandles(session->handles, new ktChatPrivateMessageEvent(origin, target, text));
    } else if (const ktChatChannelRecord* record = session->findChannel(target)) {
        postToHandles(record->handles, new ktChatChannelMessageEvent(target, origin, text));
    }
    unlockApi();
}

void ktChatEngine::onIrcJoin(irc_session_t* irc, const char* channel, const char* nick)
{
    if (ktChatSession* session = findSessionByIrc(irc)) {
        if (session->nick == nick)
            sendLine(*session, "MODE " + session->nick + " +i");
        if (ktChatChannelRecord* record = session->findChannel(channel)) {
            if (session->nick == nick)
                record->joinOutstanding = false;
            record->addUser(nick);
            // The count may come from the server's list reply, which can say anything: it saturates.
            if (record->userCount < INT32_MAX)
                ++record->userCount;
        }
        unlockApi();
    }
    postToChannel(channel, irc, new ktChatJoinEvent(channel, nick));
}

// A PART of our own nick that we did not ask for (the server's or an operator's) takes every handle off the channel,
// as a kick does, so that a later join sends JOIN again.
void ktChatEngine::onIrcPart(irc_session_t* irc, const char* channel, const char* nick)
{
    ktChatSession* session = findSessionByIrc(irc);
    if (!session)
        return;
    if (ktChatChannelRecord* record = session->findChannel(channel)) {
        record->removeUser(nick);
        if (record->userCount > INT32_MIN)
            --record->userCount;
        postToHandles(record->handles, new ktChatPartEvent(channel, nick));
        if (session->nick == nick) {
            record->handles.clear();
            record->namesSubscribers.clear();
        }
    }
    unlockApi();
}

void ktChatEngine::onIrcQuit(irc_session_t* irc, const char* nick, const char* reason)
{
    if (ktChatSession* session = findSessionByIrc(irc)) {
        for (auto& [name, record] : session->channels) {
            if (record.removeUser(nick))
                postToChannel(name, irc, new ktChatPartEvent(name, nick));
        }
        unlockApi();
    }
    postToSession(irc, new ktChatQuitEvent(nick, reason));
}

// The kicked nick leaves the list; when it is ours, nobody is on the channel any more, so that a later join sends
// JOIN again.
void ktChatEngine::onIrcKick(irc_session_t* irc, const char* channel, const char* kicker, const char* kicked,
                             const char* reason)
{
    ktChatSession* session = findSessionByIrc(irc);
    if (!session)
        return;
    if (ktChatChannelRecord* record = session->findChannel(channel)) {
        postToHandles(record->handles, new ktChatKickEvent(channel, kicker, kicked, reason));
        record->removeUser(kicked);
        if (session->nick == kicked) {
            record->handles.clear();
            record->namesSubscribers.clear();
        }
    }
    unlockApi();
}
