// The engine's shared state: sessions, their channel records and the open channel-list requests. Every field of a
// session and of what it holds is guarded by the API lock, except where a field says otherwise.
#pragma once

#include "client/chatengine/irc.h"
#include "client/chatengine/nicks.h"
#include "client/chatengine/secret.h"
#include "client/chatengine/text.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string_view>

using ktChatHandle = uint32_t;
using ktChatHandleSet = std::set<ktChatHandle, std::less<>, ktAllocator<ktChatHandle>>;

struct ktChatNickOrder {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return chatengine::nickLess(a, b); }
};
using ktChatNickSet = std::set<ktString, ktChatNickOrder, ktAllocator<ktString>>;

struct ktChatChannelRecord {
    bool namesPending = false;    // a names reply is expected or under way
    bool namesArriving = false;   // a names line of the current reply came: the next ones add to `users`
    bool joinOutstanding = false; // our JOIN went out and the server has not echoed it yet
    bool listed = false;
    ktChatHandleSet handles;          // the handles on the channel; channel events go to them
    ktChatNickSet users;              // nicks as the server sent them, role mark kept
    ktChatHandleSet namesSubscribers; // they get the names event at every end of names
    int32_t userCount = 0;

    void addUser(std::string_view nick);
    bool removeUser(std::string_view nick);
    bool hasUser(std::string_view nick) const;
    // One names line: the first of a reply replaces the list, the later ones add to it.
    void assignUsersFromNames(std::string_view names);
};

using ktChatChannelMap = ktMap<ktString, ktChatChannelRecord>;

class ktChatRelay;

// One chat connection, owned by its session thread from `connect` until the thread ends.
struct ktChatSession {
    irc_session_t* irc = nullptr;
    ktChatHandle connectingHandle = 0; // the handle that receives the connection's start and end events
    ktString server;                   // the host as `connect` named it
    uint16_t port = 0;
    ktString nick;
    ktChatSecret password;
    ktString login;          // never sent; returned in the end events
    ktChatHandleSet handles; // the handles attached to the session
    ktChatChannelMap channels;
    bool registered = false; // entered in the engine's maps
    bool connected = false;  // the server has accepted the registration
    std::atomic<bool> quitSent{false};
    std::atomic<DWORD> quitSentAt{0}; // tick count of the QUIT, for the wait on the server's close
    // Set by disconnect or by the engine's end; the session thread ends the connection at its next turn.
    std::atomic<bool> stopRequested{false};
    ktChatRelay* relay = nullptr; // between the library and the secure link, for a secure address
    // Lines the connection's output could not take yet, oldest first: every later line waits behind them, and the
    // session thread hands them over as the output drains. `linesHeld` lets its loop look without the lock.
    std::deque<ktString, ktAllocator<ktString>> heldLines;
    std::atomic<bool> linesHeld{false};

    ktChatSession() = default;
    // Lines held back may carry the password (OPER).
    ~ktChatSession();
    ktChatSession(const ktChatSession&) = delete;
    ktChatSession& operator=(const ktChatSession&) = delete;

    ktChatChannelRecord* findChannel(std::string_view name);
    ktChatChannelRecord& channelRecord(std::string_view name);
};

struct ktChatChannelListEntry {
    uint32_t modeFlags = 0;
    int32_t userCount = 0;
};

struct ktChatChannelListRequest {
    ktChatHandleSet requesters;
    ktMap<ktString, ktChatChannelListEntry> entries;
};
