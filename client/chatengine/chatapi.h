// The engine interface: two views (UTF-8 and wide) with the same 17 operations, and the listener in the same two
// flavours. Handles come from `addListener`; everything the engine learns reaches the listener in `dispatchEvents`.
#pragma once

#include <cstdint>
#include <string_view>

// A server named with this scheme before its host is reached over TLS, its certificate checked for the host before
// anything of the session goes out; any other name is a plain connection.
inline constexpr std::string_view kSecureChatScheme = "ircs://";

template <typename Char>
struct ktChatNickItemT {
    const Char* nick;
    int32_t role;
};
template <typename Char>
struct ktChatChannelItemT {
    const Char* name;
    uint32_t modeFlags;
    int32_t userCount;
};

// Callbacks run on the thread that calls `dispatchEvents`, with no engine lock held, so a listener
// may call the engine again from inside one. The engine drops its reference to the event right
// after the callback returns, so copy any text that is needed later.
template <typename Char>
class ktChatListenerT {
public:
    virtual void onRegistered(uint32_t handle) = 0;
    virtual void onConnected(const char* server) = 0;
    // `reason` is 1 for a failed name look-up, 2 for a socket error, 3 for a failed connect or TLS
    // check, 4 for a closed link, 5 for a terminated one and 0 for the rest.
    virtual void onConnectFailed(const char* server, int32_t reason) = 0;
    virtual void onDisconnected(const char* server, const Char* login) = 0;
    virtual void onTerminated(const char* server, const Char* login) = 0;
    virtual void onJoin(const Char* channel, const Char* nick) = 0;
    // Also reports the handle's own `part`, under the session's nick and without waiting for the
    // server's answer.
    virtual void onPart(const Char* channel, const Char* nick) = 0;
    virtual void onQuit(const Char* nick, const Char* message) = 0;
    virtual void onKick(const Char* channel, const Char* kicker, const Char* kicked, const Char* reason) = 0;
    virtual void onPresence(const Char* nick, uint32_t online) = 0;
    virtual void onInvite(const Char* nick, const Char* channel) = 0;
    virtual void onChannelMessage(const Char* channel, const Char* sender, const Char* message) = 0;
    virtual void onPrivateMessage(const Char* sender, const Char* target, const Char* message) = 0;
    virtual void onNames(const Char* channel, const ktChatNickItemT<Char>* items, uint32_t count) = 0;
    virtual void onChannelList(const char* server, const ktChatChannelItemT<Char>* items, uint32_t count) = 0;
    virtual void onNickInUse(const Char* nick) = 0;
    virtual void onAdminMode(const Char* channel, const Char* nick) = 0;

protected:
    // Protected and not virtual: nobody can delete a listener through this interface, so its owner
    // keeps it alive while its handle is in use.
    ~ktChatListenerT() = default;
};

template <typename Char>
class ktChatApiT {
public:
    virtual uint32_t addListener(ktChatListenerT<Char>* listener) = 0;
    // The outcome arrives as an event, since even a failed attempt returns 1. Server and nick
    // alone select a running session to share; the port, login and password of the later call are
    // then ignored.
    virtual uint32_t connect(uint32_t handle, const char* server, uint16_t port, const Char* login, const Char* nick,
                             const Char* password) = 0;
    virtual uint32_t oper(uint32_t handle) = 0;
    virtual void disconnect(uint32_t handle) = 0;
    virtual void dispatchEvents(uint32_t handle) = 0;
    // A null or empty key sends a JOIN without one. If another handle of the session is already on
    // the channel, nothing is sent and the join and names events come from the engine's own
    // record.
    virtual uint32_t join(uint32_t handle, const Char* channel, const Char* key) = 0;
    // Returns 0 only if the last handle's PART cannot be sent; without a session or a known
    // channel it returns 1.
    virtual uint32_t part(uint32_t handle, const Char* channel) = 0;
    virtual uint32_t invite(uint32_t handle, const Char* nick, const Char* channel) = 0;
    virtual uint32_t ctcpPing(uint32_t handle, const Char* target) = 0;
    virtual uint32_t kick(uint32_t handle, const Char* channel, const Char* nick, const Char* reason) = 0;
    virtual uint32_t kill(uint32_t handle, const Char* nick, const Char* reason) = 0;
    virtual uint32_t setChannelMode(uint32_t handle, const Char* channel, const Char* key) = 0;
    virtual uint32_t sendMessage(uint32_t handle, const Char* target, const Char* text) = 0;
    virtual uint32_t listChannels(uint32_t handle) = 0;
    virtual uint32_t requestNames(uint32_t handle, const Char* channel) = 0;
    virtual uint32_t queryChannelValue(uint32_t handle, const Char* channel) = 0;
    virtual uint32_t isOwnNick(uint32_t handle, const Char* nick) = 0;

protected:
    ~ktChatApiT() = default;
};

using ktChatListenerA = ktChatListenerT<char>;
using ktChatListenerW = ktChatListenerT<wchar_t>;
using ktChatApiA = ktChatApiT<char>;
using ktChatApiW = ktChatApiT<wchar_t>;
using ktChatNickItemA = ktChatNickItemT<char>;
using ktChatNickItemW = ktChatNickItemT<wchar_t>;
using ktChatChannelItemA = ktChatChannelItemT<char>;
using ktChatChannelItemW = ktChatChannelItemT<wchar_t>;

// The untyped result must be cast to the view that `kind` selects, as the compiler cannot check
// the match.
void* getChatApi(int32_t kind);
