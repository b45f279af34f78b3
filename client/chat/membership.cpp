// The window's side of the engine's events: who joined, left or was kicked, the end of a session, presence,
// invitations and messages.
#include "client/chat/chatdialog.h"

#include "client/base/text/html.h"
#include "client/base/text/localized.h"
#include "client/base/text/namemaps.h"
#include "client/base/text/texttable.h"
#include "client/chat/lines.h"
#include "client/web/friends.h"

// A join of one's own opens the tab before anything is written to it and is announced whatever the
// settings say. Joins of others are announced only with showJoinMsg.
void ktChatDialog::onUserJoined(const ktWString& channel, const ktWString& nick, bool own, bool shown,
                                const ktWString& listedAs)
{
    if (own) {
        openTab(channel);
        renderKnownChannels();
    }
    // After one's own join the whole list is drawn; for anyone else a single row changes.
    if (shown && own)
        renderUserList(channel);
    else if (shown)
        changeUserRow(channel, nick, listedAs, true);
    const ktChatSettings settings = m_services->settings();
    ktWString text;
    if (own)
        text = formatLocalizedText("CHAT_CHANNEL_CONNECTED"_id, escapeHtmlText(channel));
    else if (settings.showJoinMsg)
        text = formatText2("CHAT_CHANNEL_USER_CONNECTED"_id, escapeHtmlText(nick), escapeHtmlText(channel));
    // The text is still empty when the setting suppressed the notice, so no blank line is added.
    if (!text.empty())
        appendChatLine(channel, chatNoticeLine(L"msg_leave", text));
    noteFriendInChat(nick);
    // Seen in a channel, so present: no more pings.
    m_pingedNicks.erase(nick);
    m_offlineNicks.erase(nick);
    // The input field serves whichever tab is current, so it is enabled only when the private tab
    // of this nick is in front.
    if (currentTarget() == nick)
        setInputEnabled(true);
}

// The opposite of a join: the row goes, a notice is written if wanted, and then either the
// channel's own tab is hidden or the nick is considered for pinging.
void ktChatDialog::onUserParted(const ktWString& channel, const ktWString& nick, bool own, bool shown,
                                const ktWString& listedAs)
{
    if (shown)
        changeUserRow(channel, nick, listedAs, false);
    ktWString text;
    if (own)
        text = formatLocalizedText("CHAT_CHANNEL_LEAVE"_id, escapeHtmlText(channel));
    else if (m_services->settings().showLeaveMsg)
        text = formatText2("CHAT_CHANNEL_USER_LEAVE"_id, escapeHtmlText(nick), escapeHtmlText(channel));
    if (!text.empty())
        appendChatLine(channel, chatNoticeLine(L"msg_connected", text));
    if (own) {
        hideTab(channel);
        // Once the nick shares no channel with us, no channel event will tell of it, so a visible
        // private tab needs pings instead. The sink must already have dropped the nick from this
        // channel, or the answer here would be false.
        renderKnownChannels();
    } else if (m_sink->isInNoChannel(nick) && isTabVisible(nick)) {
        m_pingedNicks.insert(nick);
    }
}

// Runs the same steps as onUserParted, and showLeaveMsg governs these notices too. The own text
// takes kicker and channel; the one about others takes kicker, kicked and channel, in that order,
// which the templates must follow.
void ktChatDialog::onUserKicked(const ktWString& channel, const ktWString& kicked, const ktWString& kicker, bool own,
                                bool shown, const ktWString& listedAs)
{
    if (shown)
        changeUserRow(channel, kicked, listedAs, false);
    ktWString text;
    if (own)
        text = formatText2("CHAT_CHANNEL_KICK"_id, escapeHtmlText(kicker), escapeHtmlText(channel));
    else if (m_services->settings().showLeaveMsg)
        text = formatText3("CHAT_CHANNEL_USER_KICK"_id, escapeHtmlText(kicker), escapeHtmlText(kicked),
                           escapeHtmlText(channel));
    if (!text.empty())
        appendChatLine(channel, chatNoticeLine(L"msg_kick", text));
    if (own) {
        hideTab(channel);
        renderKnownChannels();
    } else if (m_sink->isInNoChannel(kicked) && isTabVisible(kicked)) {
        m_pingedNicks.insert(kicked);
    }
}

// The nick's row takes its new role's look; a nick not listed before comes in as a join does.
void ktChatDialog::onUserRoleChanged(const ktWString& channel, const ktWString& nick, bool shown,
                                     const ktWString& listedAs)
{
    if (shown)
        changeUserRow(channel, nick, listedAs, true);
}

void ktChatDialog::writeDisconnectedLines()
{
    const ktWString line = chatNoticeLine(L"msg_leave", lookupText("CHAT_CHANNEL_DISCONNECTED"_id));
    // Runs before the memberships are forgotten, because the sink's list of joined channels
    // decides which tabs get the line.
    for (const ktWString& name : m_sink->joinedChannelNames())
        appendChatLine(name, line);
    // The session is gone, and with it every membership: a later join must really join.
    m_sink->forgetMemberships();
    // Set before updateStatusLine, which takes no argument and so depends on the window's state.
    m_chatMode = kChatOffline;
    updateStatusLine();
}

// Called on every sign that a nick is in the chat, so it must be cheap to repeat: nicks that are
// not friends, or are already in m_friendsInChat, leave before the lock is taken.
void ktChatDialog::noteFriendInChat(const ktWString& nick)
{
    const auto found = m_friendNicks.find(nick);
    if (found == m_friendNicks.end() || m_friendsInChat.count(nick))
        return;
    const auto friends = m_lists.friends.access();
    ktFriend& record = (*friends)[found->second];
    const ktWString key(kInChatStatus);
    // A record that already has the key stays as it is, so further messages from the same friend
    // do not make the friends window render again.
    if (record.status.find(key) == record.status.end()) {
        clearNamedEntries(record.status, key, L"1");
        // The friends window reads the list under the same lock, which this thread may take again.
        m_services->friendRecordChanged();
    }
}

// The presence is recorded for any nick, but the shared input field follows it only while that
// nick's tab is current.
void ktChatDialog::setPartnerPresence(const ktWString& nick, bool online)
{
    if (online)
        m_offlineNicks.erase(nick);
    else
        m_offlineNicks.insert(nick);
    if (currentTarget() == nick)
        setInputEnabled(online);
}

void ktChatDialog::showInvitation(const ktWString& nick, const ktWString& channel)
{
    // The test is by channel, not by inviter: once a channel is in the set, invitations to it from
    // anyone are dropped without opening a tab.
    if (m_declinedInvites.count(channel))
        return;
    openTab(nick);
    const ktWString text = formatText2("CHAT_CHANNEL_INVITE"_id, escapeHtmlText(nick), escapeHtmlText(channel));
    // Each invitation's buttons carry a number of the window's own, which leads to exactly this channel.
    const std::uint32_t invitation = takeButtonNumber({L"CHAT_ACCEPT_", L"CHAT_DECLINE_"});
    m_invitations[invitation] = channel;
    // A click is resolved in two steps: the id's hash leads to the number, and the number to the
    // channel. All three entries are made before the line is appended, so its buttons never appear
    // without a target.
    m_acceptButtonTargets[computeTextId(inviteAcceptId(invitation).c_str())] = invitation;
    m_declineButtonTargets[computeTextId(inviteDeclineId(invitation).c_str())] = invitation;
    appendChatLine(nick, invitationLine(text, invitation, lookupText("CHAT_ACCEPT"_id), lookupText("CHAT_DECLINE"_id)));
}

void ktChatDialog::countUnread(const ktWString& target)
{
    // A current tab in a hidden window still counts as unread, so both conditions are needed.
    const bool inView = m_page->isWindowVisible() && isTabCurrent(target);
    if (!inView)
        ++m_unreadTabs[target];
    setTabUnread(target, !inView);
}

void ktChatDialog::showChannelMessage(const ktWString& channel, const ktWString& nick, const ktWString& text)
{
    // Leaving first means that a blacklisted sender causes no line, no friend note and no unread
    // mark.
    if (m_blackNicks.count(nick))
        return;
    appendMessageLine(channel, nick, text);
    noteFriendInChat(nick);
    countUnread(channel);
}

void ktChatDialog::showPrivateMessage(const ktWString& nick, const ktWString& text)
{
    if (m_blackNicks.count(nick))
        return;
    // The tab must be open before the line is written; a closed one is opened again by the next
    // message.
    if (!isTabVisible(nick))
        openTab(nick);
    appendMessageLine(nick, nick, text);
    noteFriendInChat(nick);
    // Tested for every message, not just the first, because the sender may have left the last
    // shared channel in between.
    if (m_sink->isInNoChannel(nick))
        m_pingedNicks.insert(nick);
    countUnread(nick);
}
