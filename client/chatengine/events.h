// Chat events: one object per occurrence, shared by reference count among the queues of every handle that gets it,
// and never changed after its first post. Built on any engine thread, delivered on the thread that dispatches.
#pragma once

#include "client/chatengine/state.h"

#include <atomic>

// Carries what happens in the chat engine to a listener by double dispatch: the engine posts an
// event, and on delivery `invoke` makes the one adapter call that fits the event's concrete type.
// The events copy their texts and sets when they are built, so the engine may go on changing its
// records while an event waits in a queue. The adapter is handed pointers and references into the
// event itself, so a queue must hold its reference until `invoke` has returned.
class ktChatListenerAdapter;

class ktChatEvent {
public:
    // Virtual because `release` deletes through the base class. For the same reason an event must
    // come from plain `new`, not from the stack or from inside another object.
    virtual ~ktChatEvent() = default;
    // Const because one event may be delivered to several adapters, possibly on different threads;
    // an override must leave the event as it was.
    virtual void invoke(ktChatListenerAdapter& adapter) const = 0;

    // Relaxed order is enough: the caller can already reach the event, and raising the count
    // publishes no other data.
    void addRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    // Destroys the event when this was the last reference.
    void release()
    {
        // `fetch_sub` returns the count before the step, so 1 means that this was the last
        // reference. A count of 0 also deletes, which lets a single `release` dispose of an event
        // that nobody took. The acquire-release order makes the other threads' use of the event
        // finish before it is destroyed.
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) <= 1)
            delete this;
    }

private:
    // Starts at 0, not 1: creating an event takes no reference. Shared by two queues, the count
    // goes from 0 to 2; the first release finds 2 and keeps the event, the second finds 1 and
    // deletes it.
    std::atomic<int32_t> m_refCount{0};
};

// The view of a handle's listener that events call: 8-bit texts as the engine holds them. Each flavour of adapter
// converts them for its listener.
class ktChatListenerAdapter {
public:
    virtual ~ktChatListenerAdapter() = default;
    // As in the other calls, the text lives in the event and may be gone once the event is
    // released; an adapter that needs it longer copies it.
    virtual void onConnected(const char* server) = 0;
    virtual void onConnectFailed(const char* server, int32_t reason) = 0;
    virtual void onDisconnected(const char* server, const char* login) = 0;
    virtual void onTerminated(const char* server, const char* login) = 0;
    virtual void onJoin(const char* channel, const char* nick) = 0;
    virtual void onPart(const char* channel, const char* nick) = 0;
    virtual void onQuit(const char* nick, const char* message) = 0;
    virtual void onKick(const char* channel, const char* kicker, const char* kicked, const char* reason) = 0;
    virtual void onChannelMessage(const char* channel, const char* sender, const char* message) = 0;
    virtual void onPrivateMessage(const char* sender, const char* target, const char* message) = 0;
    virtual void onNickInUse(const char* nick) = 0;
    virtual void onNames(const char* channel, const ktChatNickSet& nicks) = 0;
    virtual void onChannelList(const char* server, const ktChatChannelListRequest& request) = 0;
    virtual void onAdminMode(const char* channel, const char* nick) = 0;
    virtual void onPresence(const char* nick, uint8_t online) = 0;
    virtual void onInvite(const char* nick, const char* channel) = 0;
    // The listener that this adapter wraps, to find an earlier registration of it.
    virtual const void* listener() const = 0;
};

struct ktChatConnectedEvent final : ktChatEvent {
    // The copy also supplies the terminating zero that `c_str` promises and a `string_view` may
    // lack. In `server(server)` the outer name is the member, the inner one the parameter.
    explicit ktChatConnectedEvent(std::string_view server) : server(server) {}
    void invoke(ktChatListenerAdapter& a) const override { a.onConnected(server.c_str()); }
    ktString server;
};

struct ktChatConnectFailedEvent final : ktChatEvent {
    ktChatConnectFailedEvent(std::string_view server, int32_t reason) : server(server), reason(reason) {}
    void invoke(ktChatListenerAdapter& a) const override { a.onConnectFailed(server.c_str(), reason); }
    ktString server;
    int32_t reason;
};

struct ktChatDisconnectedEvent final : ktChatEvent {
    ktChatDisconnectedEvent(std::string_view server, std::string_view login) : server(server), login(login) {}
    void invoke(ktChatListenerAdapter& a) const override { a.onDisconnected(server.c_str(), login.c_str()); }
    ktString server, login;
};

// Has the same fields as the disconnected event; the type alone decides which callback runs, so
// the two cannot be merged without adding a field that tells them apart.
struct ktChatTerminatedEvent final : ktChatEvent {
    ktChatTerminatedEvent(std::string_view server, std::string_view login) : server(server), login(login) {}
    void invoke(ktChatListenerAdapter& a) const override { a.onTerminated(server.c_str(), login.c_str()); }
    ktString server, login;
};

struct ktChatJoinEvent final : ktChatEvent {
    ktChatJoinEvent(std::string_view channel, std::string_view nick) : channel(channel), nick(nick) {}
    void invoke(ktChatListenerAdapter& a) const override { a.onJoin(channel.c_str(), nick.c_str()); }
    ktString channel, nick;
};

struct ktChatPartEvent final : ktChatEvent {
    ktChatPartEvent(std::string_view channel, std::string_view nick) : channel(channel), nick(nick) {}
    void invoke(ktChatListenerAdapter& a) const override { a.onPart(channel.c_str(), nick.c_str()); }
    ktString channel, nick;
};

// Names no channel, unlike a part: a listener cannot learn from it which channel lists held the
// nick.
struct ktChatQuitEvent final : ktChatEvent {
    ktChatQuitEvent(std::string_view nick, std::string_view text) : nick(nick), text(text) {}
    void invoke(ktChatListenerAdapter& a) const override { a.onQuit(nick.c_str(), text.c_str()); }
    ktString nick, text;
};

struct ktChatKickEvent final : ktChatEvent {
    // Four parameters of one type: the compiler accepts them in any order, so a caller must keep
    // the kicker before the kicked.
    ktChatKickEvent(std::string_view channel, std::string_view kicker, std::string_view kicked, std::string_view reason)
        : channel(channel), kicker(kicker), kicked(kicked), reason(reason)
    {}
    void invoke(ktChatListenerAdapter& a) const override
    {
        a.onKick(channel.c_str(), kicker.c_str(), kicked.c_str(), reason.c_str());
    }
    ktString channel, kicker, kicked, reason;
};

struct ktChatChannelMessageEvent final : ktChatEvent {
    ktChatChannelMessageEvent(std::string_view channel, std::string_view sender, std::string_view text)
        : channel(channel), sender(sender), text(text)
    {}
    void invoke(ktChatListenerAdapter& a) const override
    {
        a.onChannelMessage(channel.c_str(), sender.c_str(), text.c_str());
    }
    ktString channel, sender, text;
};

struct ktChatPrivateMessageEvent final : ktChatEvent {
    // The sender comes first here, while the channel message above starts with the channel.
    ktChatPrivateMessageEvent(std::string_view sender, std::string_view target, std::string_view text)
        : sender(sender), target(target), text(text)
    {}
    void invoke(ktChatListenerAdapter& a) const override
    {
        a.onPrivateMessage(sender.c_str(), target.c_str(), text.c_str());
    }
    ktString sender, target, text;
};

struct ktChatNickInUseEvent final : ktChatEvent {
    explicit ktChatNickInUseEvent(std::string_view nick) : nick(nick) {}
    void invoke(ktChatListenerAdapter& a) const override { a.onNickInUse(nick.c_str()); }
    ktString nick;
};

struct ktChatNamesEvent final : ktChatEvent {
    ktChatNamesEvent(std::string_view channel, const ktChatNickSet& nicks) : channel(channel), nicks(nicks) {}
    void invoke(ktChatListenerAdapter& a) const override { a.onNames(channel.c_str(), nicks); }
    ktString channel;
    // A copy, not a reference: it is the user list as it stood when the event was built, and a
    // later join or part does not show in it.
    ktChatNickSet nicks;
};

struct ktChatChannelListEvent final : ktChatEvent {
    ktChatChannelListEvent(std::string_view server, const ktChatChannelListRequest& request)
        : server(server), request(request)
    {}
    void invoke(ktChatListenerAdapter& a) const override { a.onChannelList(server.c_str(), request); }
    ktString server;
    // Copied whole, because the engine erases its own request right after it posts this event.
    ktChatChannelListRequest request;
};

struct ktChatAdminModeEvent final : ktChatEvent {
    // Takes the nick first, while `onAdminMode` wants the channel first; `invoke` swaps them.
    ktChatAdminModeEvent(std::string_view nick, std::string_view channel) : nick(nick), channel(channel) {}
    void invoke(ktChatListenerAdapter& a) const override { a.onAdminMode(channel.c_str(), nick.c_str()); }
    ktString nick, channel;
};

struct ktChatPresenceEvent final : ktChatEvent {
    ktChatPresenceEvent(std::string_view nick, uint8_t online) : nick(nick), online(online) {}
    void invoke(ktChatListenerAdapter& a) const override { a.onPresence(nick.c_str(), online); }
    ktString nick;
    // 0 is posted when the server answers that it knows no such nick.
    uint8_t online;
};

struct ktChatInviteEvent final : ktChatEvent {
    ktChatInviteEvent(std::string_view nick, std::string_view channel) : nick(nick), channel(channel) {}
    void invoke(ktChatListenerAdapter& a) const override { a.onInvite(nick.c_str(), channel.c_str()); }
    ktString nick, channel;
};
