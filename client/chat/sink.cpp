/*
 * Sends the window's chat commands to the engine under one listener handle and keeps a model of
 * channels, users and roles from the events that come back. A command such as a join or a kick
 * leaves the model alone; it changes when the matching event arrives through dispatchEvents, which
 * the tick, the backlog pass and the wait in disconnect call. Membership handlers keep one order:
 * read how the nick is listed, change the record, then call the window, which so finds the new
 * state. The active target decides which channel kicks and rights checks refer to.
 */
#include "client/chat/sink.h"

#include "client/base/text/format.h"
#include "client/base/text/localized.h"
#include "client/chat/chatdialog.h"
#include "client/chat/lines.h"

#include <chrono>

namespace {

// Engine strings are valid for the call only; null stays apart from empty.
ktWString copyOf(const wchar_t* text)
{
    return text ? ktWString(text) : ktWString();
}

// The end of a session is waited for a few seconds at most: the engine itself leaves a server that does not close the
// link within two seconds of the QUIT.
constexpr std::uint32_t kDisconnectWaitMs = 3000;
// With a wait of 3000 ms this makes about 60 passes at most before disconnect gives up.
constexpr std::uint32_t kDisconnectPollMs = 50;
constexpr std::uint32_t kMinuteMs = 60000;
// Shorter than the engine's budget for one delivery: a delivery that took this long was most likely cut short.
constexpr std::chrono::milliseconds kBacklogDispatchTime{12};

} // namespace

ktChatSink::ktChatSink(ktChatDialog& dialog, ktChatApiW* api, ktChatServices& services)
    : m_dialog(dialog), m_api(api), m_services(services), m_channelListTimer(services.makeTimer())
{
    // The engine names the handle in onRegistered, inside this call.
    const std::uint32_t handle = m_api->addListener(this);
    // A handle already set by onRegistered stays; the return value only fills in when none was
    // named, which zero stands for.
    if (!m_handle)
        m_handle = handle;
}

void ktChatSink::onRegistered(std::uint32_t handle)
{
    m_handle = handle;
}

void ktChatSink::poll()
{
    if (m_channelListTimer->isSignalled())
        m_api->listChannels(m_handle);
    deliverEvents();
}

void ktChatSink::deliverBacklog()
{
    // Costs nothing while the last delivery was short; deliverEvents sets or clears the flag anew
    // on each run.
    if (m_backlog)
        deliverEvents();
}

// The engine hands the thread back once a delivery has taken about a frame's time, with the rest still queued. Left
// for the next tick, a busy channel would fall behind for good, and the end of a session with it: what is left is
// taken on the next passes of the main loop, each after the window messages that came meanwhile.
void ktChatSink::deliverEvents()
{
    const auto started = std::chrono::steady_clock::now();
    m_api->dispatchEvents(m_handle);
    // The time taken is the only sign of a rest in the queue. A delivery of 15 ms that did empty
    // it costs one more, short dispatch, which clears the flag again; one of 5 ms clears it at
    // once.
    m_backlog = std::chrono::steady_clock::now() - started >= kBacklogDispatchTime;
}

ktChatAddress chatAddress(const ktString& setting)
{
    constexpr std::string_view kPlainScheme = "irc://";
    const bool plain = setting.starts_with(kPlainScheme);
    ktString host = plain ? setting.substr(kPlainScheme.size()) : setting;
    std::uint32_t port = plain ? kPlainChatPort : kSecureChatPort;
    if (const std::size_t colon = host.rfind(':'); colon != ktString::npos) {
        const ktString digits = host.substr(colon + 1);
        // A colon drops the default port, so "host:" with nothing after it ends as 0 and is
        // refused below.
        port = 0;
        for (const char c : digits) {
            // Testing the port before the next digit keeps a long number from overflowing:
            // "99999999" stands at 99999 after five digits and is refused at the sixth, so the
            // product stays far below 32 bits.
            if (c < '0' || c > '9' || port > 65535)
                return {};
            port = port * 10 + static_cast<std::uint32_t>(c - '0');
        }
        // Catches what the loop lets through on its last digit: "70000" becomes too large only
        // when no further digit follows to test it.
        if (port == 0 || port > 65535)
            return {};
        host.resize(colon);
    }
    if (host.empty() || host.find_first_of("/ ") != ktString::npos)
        return {};
    return {plain ? host : ktString(kSecureChatScheme) + host, static_cast<std::uint16_t>(port)};
}

void ktChatSink::connect()
{
    // The old session is ended, and its channels forgotten, before the new one starts; this can
    // block for the whole wait in disconnect.
    if (m_connected)
        disconnect();
    // Local copies: the pointers handed to the engine below stay valid for the whole call.
    const ktChatSettings settings = m_services.settings();
    const ktChatAddress address = chatAddress(m_services.serverHost());
    // Stays set until onConnected, onConnectFailed or the end of a session clears it, or the
    // refusal below does.
    m_connecting = true;
    // A refused start (an empty login, nick or password, or a host setting that names no address) ends the attempt
    // here; no event will.
    if (address.server.empty() || !m_api->connect(m_handle, address.server.c_str(), address.port, settings.user.c_str(),
                                                  settings.nick.c_str(), settings.pass.c_str()))
        m_connecting = false;
}

// Blocks the caller while it delivers events itself, so handlers and their calls of the window run
// inside this method. The loop ends early when onDisconnected or onTerminated clears m_connected.
void ktChatSink::disconnect()
{
    m_api->disconnect(m_handle);
    const std::unique_ptr<ktChatTimer> deadline = m_services.makeTimer();
    deadline->start(kDisconnectWaitMs, 0);
    while (!deadline->isSignalled()) {
        m_api->dispatchEvents(m_handle);
        // Tested between the delivery and the pause, so an end that has already arrived costs no
        // pause, and a call without a session leaves on the first pass.
        if (!m_connected)
            break;
        m_services.pause(kDisconnectPollMs);
    }
    // Must follow the loop: a join or names event delivered during the wait can still insert a
    // channel.
    m_channels.clear();
    m_services.removeStatusValue(kInChatStatus);
    // Needed when the deadline ran out, or when the end event named another login and was ignored:
    // the flags would otherwise still claim a session.
    m_connected = false;
    m_connecting = false;
    deadline->close();
}

void ktChatSink::join(const ktWString& channel, const ktWString& key)
{
    m_api->join(m_handle, channel.c_str(), key.empty() ? nullptr : key.c_str());
}

void ktChatSink::applyChannelListInterval()
{
    const std::uint32_t minutes = m_services.settings().channelsUpdTime;
    // Compared in whole minutes, so a running timer is not started over for an unchanged setting:
    // a period of 300000 ms counts as 5.
    if (minutes != m_channelListTimer->period() / kMinuteMs)
        m_channelListTimer->startPeriodic(minutes * kMinuteMs);
}

void ktChatSink::refreshChannelList()
{
    m_channelListTimer->rearm();
    m_api->listChannels(m_handle);
}

void ktChatSink::createChannel(const ktWString& name, const ktWString& key)
{
    // Every channel with a record counts as existing, whether joined or merely seen in a channel
    // list; one without a record passes and is simply joined.
    if (m_channels.find(name) != m_channels.end()) {
        m_services.showWarning(formatLocalizedText("CHANNEL_EXISTS_TEXT"_id, name), "CHANNEL_EXISTS_CAPTION"_id);
        return;
    }
    // The join creates the channel at the server; the key follows as its mode.
    join(name, {});
    if (!key.empty())
        m_api->setChannelMode(m_handle, name.c_str(), key.c_str());
    // Asked for after the join and the mode, so that the reply can show the new channel; it
    // arrives later as onChannelList.
    m_api->listChannels(m_handle);
}

void ktChatSink::kick(const ktWString& nick)
{
    // The kick goes to the channel on show, so the active target must be the one whose user list
    // the nick was picked from.
    m_api->kick(m_handle, m_activeTarget.c_str(), nick.c_str(), nullptr);
}

void ktChatSink::kill(const ktWString& nick)
{
    m_api->kill(m_handle, nick.c_str(), nullptr);
}

void ktChatSink::invite(const ktWString& nick, const ktWString& channel)
{
    m_api->invite(m_handle, nick.c_str(), channel.c_str());
}

bool ktChatSink::ping(const ktWString& nick)
{
    return m_api->ctcpPing(m_handle, nick.c_str()) != 0;
}

void ktChatSink::part(const ktWString& channel)
{
    m_api->part(m_handle, channel.c_str());
}

void ktChatSink::sendMessage(const ktWString& target, const ktWString& text)
{
    m_api->sendMessage(m_handle, target.c_str(), text.c_str());
}

// Meant for event handlers that are about to fill the record. Queries go through findChannel
// instead, since a lookup here would add an unknown name to the known channels.
ktChatChannelState& ktChatSink::channelState(const ktWString& channel)
{
    return m_channels[channel];
}

const ktChatChannelState* ktChatSink::findChannel(const ktWString& channel) const
{
    const auto found = m_channels.find(channel);
    return found == m_channels.end() ? nullptr : &found->second;
}

ktWStringSet ktChatSink::collectUsers(const ktWString& target) const
{
    ktWStringSet nicks;
    // A target with a record is treated as a channel, even when its user list is empty; only a
    // target without one can be taken for a private partner.
    if (const ktChatChannelState* channel = findChannel(target)) {
        for (const auto& [nick, role] : channel->users)
            nicks.insert(nick);
        return nicks;
    }
    // A channel the window no longer knows (the session ended) has nobody in it, least of all a user of its name.
    if (!target.empty() && target[0] == L'#')
        return nicks;
    nicks.insert(target);
    nicks.insert(m_services.settings().nick);
    return nicks;
}

ktWString ktChatSink::roleClass(const ktWString& target, const ktWString& nick) const
{
    const ktChatChannelState* channel = findChannel(target);
    if (!channel)
        return {};
    const auto found = channel->users.find(nick);
    if (found == channel->users.end())
        return {};
    if (found->second == kRoleOperator)
        return L"chat_operator";
    if (found->second == kRoleAdmin)
        return L"chat_admin";
    return {};
}

ktWString ktChatSink::channelClasses(const ktWString& name) const
{
    const ktChatChannelState* channel = findChannel(name);
    if (!channel)
        return {};
    ktWStringSet words;
    if (channel->joined)
        words.insert(L"chat_chan_joined");
    // The mode bits come from onChannelList, so the key mark follows the latest channel list
    // rather than the join.
    if (channel->modes & kModeKey)
        words.insert(L"chat_chan_pass");
    return joinClassWords(words);
}

bool ktChatSink::isJoined(const ktWString& channel) const
{
    const ktChatChannelState* state = findChannel(channel);
    return state && state->joined;
}

bool ktChatSink::needsKey(const ktWString& channel) const
{
    const ktChatChannelState* state = findChannel(channel);
    return state && (state->modes & kModeKey);
}

bool ktChatSink::hasOperatorRights() const
{
    const ktChatChannelState* state = findChannel(m_activeTarget);
    // Any role above plain will do, so an admin passes as well; a target without a channel record
    // has no rights.
    return state && state->ownRole != kRolePlain;
}

bool ktChatSink::hasAdminRights() const
{
    const ktChatChannelState* state = findChannel(m_activeTarget);
    return state && state->ownRole == kRoleAdmin;
}

ktWStringSet ktChatSink::collectInviteChannels() const
{
    ktWStringSet names;
    // Roles are stored unsigned but come from the engine as signed numbers. Cast back, a role of
    // -1, held as 4294967295, is negative again and gives no right to invite.
    for (const auto& [name, state] : m_channels)
        if (state.joined && static_cast<std::int32_t>(state.ownRole) > 0)
            names.insert(name);
    return names;
}

ktWStringSet ktChatSink::joinedChannelNames() const
{
    ktWStringSet names;
    for (const auto& [name, state] : m_channels)
        if (state.joined)
            names.insert(name);
    return names;
}

ktWStringSet ktChatSink::knownChannelNames() const
{
    ktWStringSet names;
    for (const auto& [name, state] : m_channels)
        names.insert(name);
    names.insert(kMainChannel);
    return names;
}

bool ktChatSink::isInNoChannel(const ktWString& nick) const
{
    // Looks at known channels only, so a nick the model has never seen also gives true.
    for (const auto& [name, state] : m_channels)
        if (state.hasUser(nick))
            return false;
    return true;
}

ktWString ktChatSink::listedNick(const ktWString& channel, const ktWString& nick) const
{
    const ktChatChannelState* state = findChannel(channel);
    // The empty iterator for an unknown channel is never compared: the test of state comes first
    // in the return below.
    const auto found = state ? state->users.find(nick) : ktChatUsers::const_iterator();
    return state && found != state->users.end() ? found->first : ktWString();
}

std::size_t ktChatSink::userRank(const ktWString& channel, const ktWString& listed) const
{
    const ktChatChannelState* state = findChannel(channel);
    std::size_t rank = 0;
    // Each comparison adds 0 or 1: among "anna", "bert" and "carl", the nick "carl" has rank 2. An
    // unknown channel gives 0.
    if (state)
        for (const auto& [nick, role] : state->users)
            rank += nick < listed;
    return rank;
}

// Leaves the record in place while others are listed, so a channel the own user left stays known,
// only no longer joined. Once the last nick goes, the record goes too, with its modes.
void ktChatSink::removeMember(const ktWString& channel, const ktWString& nick, bool own)
{
    ktChatChannelState& state = channelState(channel);
    if (own) {
        state.joined = false;
        state.ownRole = kRolePlain;
    }
    state.users.erase(nick);
    // This destroys the record that state refers to, so nothing may use the reference afterwards.
    if (state.users.empty())
        m_channels.erase(channel);
}

// Keeps the records and their users, unlike disconnect, which clears them all.
void ktChatSink::forgetMemberships()
{
    for (auto& [name, state] : m_channels) {
        state.joined = false;
        state.ownRole = kRolePlain;
    }
}

bool ktChatSink::isOwnNick(const ktWString& nick)
{
    return nick == m_services.settings().nick;
}

bool ktChatSink::isCurrentLogin(const wchar_t* login)
{
    return equalsNoCase(login, m_services.settings().user.c_str());
}

// ---- Session events

void ktChatSink::onConnected(const char*)
{
    // The flags change before the window is called, so connected() already gives the new answer if
    // it is asked meanwhile.
    m_connected = true;
    m_connecting = false;
    m_services.addStatusValue(kInChatStatus, L"1");
    m_dialog.setMode(kChatOnline);
    m_dialog.updateStatusLine();
    m_dialog.stopReconnectTimer();
    const ktChatSettings settings = m_services.settings();
    m_channelListTimer->startPeriodic(settings.channelsUpdTime * kMinuteMs);
    // A language of "en" joins "#kestra_en". The joined string is a temporary that lives until the
    // call returns, long enough for its pointer.
    if (settings.autojoinKestra)
        m_api->join(m_handle, (L"#kestra_" + settings.language).c_str(), nullptr);
    m_api->listChannels(m_handle);
}

void ktChatSink::onConnectFailed(const char*, std::int32_t)
{
    m_connected = false;
    m_connecting = false;
    m_dialog.setMode(kChatOffline);
    m_dialog.updateStatusLine();
}

void ktChatSink::endSession()
{
    // Clearing this flag is also what ends the wait in disconnect. The channels are kept here,
    // because the handlers go on to have the window write its closing lines.
    m_connected = false;
    m_connecting = false;
    // The server ended the session: the account no longer shows as being in the chat.
    m_services.removeStatusValue(kInChatStatus);
}

void ktChatSink::onDisconnected(const char*, const wchar_t* login)
{
    if (!isCurrentLogin(login))
        return;
    endSession();
    m_dialog.setMode(kChatOffline);
    m_dialog.updateStatusLine();
    m_dialog.writeDisconnectedLines();
}

void ktChatSink::onTerminated(const char*, const wchar_t* login)
{
    if (!isCurrentLogin(login))
        return;
    // Unlike onDisconnected, this leaves the window's mode as it is and starts the reconnect
    // timer, which the next onConnected stops.
    endSession();
    m_dialog.startReconnectTimer();
    m_dialog.writeDisconnectedLines();
}

// ---- Membership events

void ktChatSink::onJoin(const wchar_t* channelText, const wchar_t* nickText)
{
    if (!channelText || !nickText)
        return;
    const ktWString channel(channelText);
    const ktWString nick(nickText);
    // With no target on show, the first channel to report a join becomes the active one, before
    // the window is told whether the join concerns it.
    if (m_activeTarget.empty())
        m_activeTarget = channel;
    const bool own = isOwnNick(nick);
    // Read before the list changes: the own join empties it below, and the window needs the
    // spelling under which the nick stood, or empty for a newcomer.
    const ktWString listedAs = listedNick(channel, nick);
    ktChatChannelState& state = channelState(channel);
    // Whoever was listed before the own join may have left unseen; the names reply lists them again.
    if (own)
        state.users.clear();
    // Each join starts as plain, also for a nick already listed; onNames or onAdminMode raises the
    // role afterwards.
    state.userRole(nick) = kRolePlain;
    if (own) {
        state.joined = true;
        state.ownRole = kRolePlain;
    }
    m_dialog.onUserJoined(channel, nick, own, channel == m_activeTarget, listedAs);
}

void ktChatSink::onPart(const wchar_t* channelText, const wchar_t* nickText)
{
    if (!channelText || !nickText)
        return;
    const ktWString channel(channelText);
    const ktWString nick(nickText);
    const bool own = isOwnNick(nick);
    // Has to come before the removal, after which the listed spelling, and perhaps the whole
    // record, is gone.
    const ktWString listedAs = listedNick(channel, nick);
    removeMember(channel, nick, own);
    m_dialog.onUserParted(channel, nick, own, channel == m_activeTarget, listedAs);
}

void ktChatSink::onKick(const wchar_t* channelText, const wchar_t* kickerText, const wchar_t* kickedText,
                        const wchar_t*)
{
    if (!channelText || !kickerText || !kickedText)
        return;
    const ktWString channel(channelText);
    const ktWString kicked(kickedText);
    // "Own" refers to the one kicked; the kicker's record is not touched.
    const bool own = isOwnNick(kicked);
    const ktWString listedAs = listedNick(channel, kicked);
    removeMember(channel, kicked, own);
    m_dialog.onUserKicked(channel, kicked, ktWString(kickerText), own, channel == m_activeTarget, listedAs);
}

void ktChatSink::onQuit(const wchar_t* nickText, const wchar_t*)
{
    if (!nickText)
        return;
    const ktWString nick(nickText);
    const bool own = isOwnNick(nick);
    // The names are collected first because removeMember can erase a channel from the map, which
    // must not happen while the loop above walks it. A quit names no channel, so the window gets
    // one parting per channel.
    ktWStringSet names;
    for (const auto& [name, state] : m_channels)
        if (state.hasUser(nick))
            names.insert(name);
    for (const ktWString& name : names) {
        const ktWString listedAs = listedNick(name, nick);
        removeMember(name, nick, own);
        m_dialog.onUserParted(name, nick, own, name == m_activeTarget, listedAs);
    }
}

void ktChatSink::onAdminMode(const wchar_t* channelText, const wchar_t* nickText)
{
    if (!channelText || !nickText)
        return;
    const ktWString channel(channelText);
    const ktWString nick(nickText);
    const bool own = isOwnNick(nick);
    const ktWString listedAs = listedNick(channel, nick);
    ktChatChannelState& state = channelState(channel);
    // Adds the nick when it was not listed yet; listedAs is then empty, which tells the window so.
    state.userRole(nick) = kRoleAdmin;
    if (own)
        state.ownRole = kRoleAdmin;
    m_dialog.onUserRoleChanged(channel, nick, channel == m_activeTarget, listedAs);
}

// ---- Messages, presence, names and lists

void ktChatSink::onPresence(const wchar_t* nick, std::uint32_t online)
{
    if (!nick)
        return;
    m_dialog.setPartnerPresence(ktWString(nick), online != 0);
}

void ktChatSink::onInvite(const wchar_t* nick, const wchar_t* channel)
{
    if (!nick || !channel)
        return;
    m_dialog.showInvitation(ktWString(nick), ktWString(channel));
}

void ktChatSink::onChannelMessage(const wchar_t* channel, const wchar_t* sender, const wchar_t* message)
{
    if (!channel || !sender || !message)
        return;
    m_dialog.showChannelMessage(ktWString(channel), ktWString(sender), ktWString(message));
}

void ktChatSink::onPrivateMessage(const wchar_t* sender, const wchar_t* target, const wchar_t* message)
{
    if (!sender || !target || !message)
        return;
    // A message addressed to another nick is dropped; the window gets only the sender, as the
    // target is known to be the own nick.
    if (!equalsNoCase(target, m_services.settings().nick.c_str()))
        return;
    m_dialog.showPrivateMessage(ktWString(sender), ktWString(message));
}

void ktChatSink::onNames(const wchar_t* channelText, const ktChatNickItemW* items, std::uint32_t count)
{
    const ktWString channel = copyOf(channelText);
    ktChatChannelState& state = channelState(channel);
    const ktWString ownNick = m_services.settings().nick;
    for (std::uint32_t i = 0; items && i < count; ++i) {
        if (!items[i].nick)
            continue;
        const auto role = static_cast<std::uint32_t>(items[i].role);
        const ktWString nick(items[i].nick);
        // Names are added or updated, never removed, so a reply in several parts builds up one
        // list; stale nicks go when the own join clears it.
        state.userRole(nick) = role;
        if (nick == ownNick)
            state.ownRole = role;
    }
    // The names of a channel just joined arrive after the join: the list on show must follow them.
    if (channel == m_activeTarget)
        m_dialog.renderUserList(channel);
}

void ktChatSink::onChannelList(const char*, const ktChatChannelItemW* items, std::uint32_t count)
{
    ktWStringSet names;
    for (std::uint32_t i = 0; items && i < count; ++i) {
        if (!items[i].name)
            continue;
        const ktWString name(items[i].name);
        // Listing a channel creates its record. A known channel absent from this list keeps its
        // record but is not rendered, since only the names gathered here are.
        channelState(name).modes = items[i].modeFlags;
        names.insert(name);
    }
    names.insert(kMainChannel);
    m_dialog.renderChannelList(names);
}
