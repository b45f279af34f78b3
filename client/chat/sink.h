// The chat window's listener on the chat engine's wide interface. It keeps the session's flags, the known channels
// and the target on show, starts and ends sessions, and turns each engine event into a change of that model and a
// call of the window. The engine calls it only inside dispatchEvents, on the UI thread that calls that.
#pragma once

#include "client/chat/channels.h"
#include "client/chat/services.h"
#include "client/chatengine/chatapi.h"

#include <cstdint>
#include <memory>

class ktChatDialog;

class ktChatSink final : public ktChatListenerW {
public:
    // `dialog` and `services` outlive the sink; the handle comes from the engine at once and stays for the run.
    ktChatSink(ktChatDialog& dialog, ktChatApiW* api, ktChatServices& services);
    ktChatSink(const ktChatSink&) = delete;
    ktChatSink& operator=(const ktChatSink&) = delete;

    // The tick's share: the channel-list timer, then every queued event.
    void poll();
    // Between ticks: the events that the last delivery left queued, when its time ran out.
    void deliverBacklog();
    void connect();
    // Parts and quits, waits a few seconds at most for the end of the session, then forgets the channels and
    // withdraws the presence value.
    void disconnect();
    // An empty key joins without one.
    void join(const ktWString& channel, const ktWString& key);
    // Starts the channel-list timer again when its period in minutes differs from the setting.
    void applyChannelListInterval();
    void refreshChannelList();
    void createChannel(const ktWString& name, const ktWString& key);
    void kick(const ktWString& nick);
    void kill(const ktWString& nick);
    void invite(const ktWString& nick, const ktWString& channel);
    // False when the engine could not send it now (its connection's output is full, or there is no session).
    bool ping(const ktWString& nick);
    void part(const ktWString& channel);
    void sendMessage(const ktWString& target, const ktWString& text);

    // The channel's record, inserted fresh when absent.
    ktChatChannelState& channelState(const ktWString& channel);
    const ktChatChannelState* findChannel(const ktWString& channel) const;
    // The nicks to list for a target: a channel's users, or the partner and the own nick.
    ktWStringSet collectUsers(const ktWString& target) const;
    ktWString roleClass(const ktWString& target, const ktWString& nick) const;
    ktWString channelClasses(const ktWString& name) const;
    bool isJoined(const ktWString& channel) const;
    bool needsKey(const ktWString& channel) const;
    bool hasOperatorRights() const;
    bool hasAdminRights() const;
    ktWStringSet collectInviteChannels() const;
    ktWStringSet joinedChannelNames() const;
    // Every known channel and "#kestra".
    ktWStringSet knownChannelNames() const;
    bool isInNoChannel(const ktWString& nick) const;
    // The nick as the channel's users hold it (letter case may differ), or empty.
    ktWString listedNick(const ktWString& channel, const ktWString& nick) const;
    // The place of a listed nick in the channel's user list as it shows: how many nicks come before it.
    std::size_t userRank(const ktWString& channel, const ktWString& listed) const;
    void removeMember(const ktWString& channel, const ktWString& nick, bool own);
    // After the lines of a lost session: no channel counts as joined any more.
    void forgetMemberships();

    void setActiveTarget(const ktWString& target) { m_activeTarget = target; }
    const ktWString& activeTarget() const { return m_activeTarget; }
    bool connected() const { return m_connected; }
    bool connecting() const { return m_connecting; }
    std::uint32_t handle() const { return m_handle; }
    const ktChatChannels& channels() const { return m_channels; }

    // ---- ktChatListenerW
    void onRegistered(std::uint32_t handle) override;
    void onConnected(const char* server) override;
    void onConnectFailed(const char* server, std::int32_t reason) override;
    void onDisconnected(const char* server, const wchar_t* login) override;
    void onTerminated(const char* server, const wchar_t* login) override;
    void onJoin(const wchar_t* channel, const wchar_t* nick) override;
    void onPart(const wchar_t* channel, const wchar_t* nick) override;
    void onQuit(const wchar_t* nick, const wchar_t* message) override;
    void onKick(const wchar_t* channel, const wchar_t* kicker, const wchar_t* kicked, const wchar_t* reason) override;
    void onPresence(const wchar_t* nick, std::uint32_t online) override;
    void onInvite(const wchar_t* nick, const wchar_t* channel) override;
    void onChannelMessage(const wchar_t* channel, const wchar_t* sender, const wchar_t* message) override;
    void onPrivateMessage(const wchar_t* sender, const wchar_t* target, const wchar_t* message) override;
    void onNames(const wchar_t* channel, const ktChatNickItemW* items, std::uint32_t count) override;
    void onChannelList(const char* server, const ktChatChannelItemW* items, std::uint32_t count) override;
    void onNickInUse(const wchar_t*) override {}
    void onAdminMode(const wchar_t* channel, const wchar_t* nick) override;

private:
    bool isOwnNick(const ktWString& nick);
    // A session event for the login the window runs: a late end of a previous account's session is not.
    bool isCurrentLogin(const wchar_t* login);
    void endSession();
    void deliverEvents();

    ktChatDialog& m_dialog;
    ktChatApiW* m_api;
    ktChatServices& m_services;
    std::uint32_t m_handle = 0;
    bool m_connected = false;
    bool m_connecting = false;
    bool m_backlog = false;
    ktChatChannels m_channels;
    ktWString m_activeTarget;
    std::unique_ptr<ktChatTimer> m_channelListTimer;
};

// The name under which the own account shows as being in the chat.
inline constexpr const wchar_t* kInChatStatus = L"_ktclient_in_chat";
// The service's own channel, always offered in the channel list.
inline constexpr const wchar_t* kMainChannel = L"#kestra";
// The chat server's ports: TLS by default, plain only where the host setting names it as "irc://host:port".
inline constexpr std::uint16_t kSecureChatPort = 6697;
inline constexpr std::uint16_t kPlainChatPort = 6667;

// The chat address that the engine connects to: "ircs://host" for the secure link, the bare host for a plain one.
struct ktChatAddress {
    ktString server;
    std::uint16_t port = 0;
};
// The address of a host setting: "host" or "host:port" over TLS, "irc://host[:port]" in the clear. A port that is
// not a number from 1 to 65535 leaves the setting without an address (an empty server).
ktChatAddress chatAddress(const ktString& setting);
