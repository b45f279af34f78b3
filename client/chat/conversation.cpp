// Typed text out, message lines in, and the user and channel lists.
#include "client/chat/chatdialog.h"

#include "client/base/text/format.h"
#include "client/chat/lines.h"
#include "client/web/friends.h"

void ktChatDialog::sendInput()
{
    const ktWString tab = currentTarget();
    // Only a conversation on show takes text: not the template, and not a tab that was closed meanwhile.
    if (tab.empty() || !isTabVisible(tab))
        return;
    const ktWString text = m_page->inputText();
    if (text.empty())
        return;
    m_page->setInputText({});
    const ktWString ownNick = m_services->settings().nick;
    // Each line is shown under the own nick right after it is handed to the sink, without waiting
    // for any outcome.
    for (const ktWString& line : splitInputLines(text)) {
        m_sink->sendMessage(tab, line);
        appendMessageLine(tab, ownNick, line);
    }
}

ktWString ktChatDialog::timePrefix()
{
    const ktChatSettings settings = m_services->settings();
    if (!settings.showDate && !settings.showTime)
        return {};
    return chatTimePrefix(settings.showDate, settings.showTime, formatCalendarDate(), formatClockTime());
}

void ktChatDialog::appendMessageLine(const ktWString& target, const ktWString& sender, const ktWString& text)
{
    const ktWString body = chatMessageBody(text, m_services->settings().nick, sender);
    appendChatLine(target, chatMessageLine(sender, timePrefix(), body));
}

void ktChatDialog::appendChatLine(const ktWString& target, const ktWString& html)
{
    m_page->appendLine(target, html, m_services->settings().strings);
}

void ktChatDialog::setInputEnabled(bool enabled)
{
    m_page->setEnabled("CHAT_TEXT"_id, enabled);
    m_page->setEnabled("CHAT_SEND"_id, enabled);
    m_page->setEnabled("CHAT_SCROLL"_id, enabled);
}

// Rebuilds the nick lookups from the shared lists, then draws the active list from them. Each
// accessor goes out of scope at its closing brace, before the drawing, which may lock the friends
// itself.
void ktChatDialog::refreshUserLists()
{
    m_friendNicks.clear();
    m_blackNicks.clear();
    {
        const auto friends = m_lists.friends.access();
        for (const auto& [id, record] : *friends)
            m_friendNicks[record.nick] = id;
    }
    {
        const auto blacklist = m_lists.blacklist.access();
        for (const auto& [id, record] : *blacklist)
            m_blackNicks[record.nick] = id;
    }
    // Drops nicks that are no longer friends; this relies on m_friendNicks having been refilled
    // above.
    for (auto it = m_friendsInChat.begin(); it != m_friendsInChat.end();)
        it = m_friendNicks.count(*it) ? std::next(it) : m_friendsInChat.erase(it);
    renderActiveUserList();
}

void ktChatDialog::renderActiveUserList()
{
    renderUserList(m_sink->activeTarget());
}

// Locks the friend map at the first friend met and leaves it locked, handing it back through
// `friends`; the caller must unlock once `friends` is not null.
ktWString ktChatDialog::userRowHtml(const ktWString& target, const ktWString& nick, ktFriendMap*& friends)
{
    ktWStringSet classes;
    classes.insert(m_sink->roleClass(target, nick));
    const auto isFriend = m_friendNicks.find(nick);
    if (isFriend != m_friendNicks.end()) {
        if (!friends)
            friends = &m_lists.friends.lock();
        // The nick lookup is a copy from the last refresh, so the id is checked against the live
        // map before the row is marked as a friend.
        if (friends->count(isFriend->second))
            classes.insert(L"chat_friend");
    } else if (m_blackNicks.count(nick)) {
        // The black mark replaces the role class instead of joining it.
        classes.clear();
        classes.insert(L"chat_black");
    }
    return userOptionHtml(joinClassWords(classes), nick);
}

void ktChatDialog::renderUserList(const ktWString& target)
{
    ktWString html;
    ktFriendMap* friends = nullptr; // locked once the first friend is met, until the list is built
    for (const ktWString& nick : m_sink->collectUsers(target))
        html += userRowHtml(target, nick, friends);
    // Null means that no row took the lock, so there is nothing to release.
    if (friends)
        m_lists.friends.unlock();
    if (html.empty())
        m_page->clearText("PEOPLE_LIST"_id);
    else
        m_page->setHtml("PEOPLE_LIST"_id, html);
}

// A busy channel joins and leaves all the time: the list on show changes by the one row, in the place the whole list
// would give it. When the rows on show are not those the change started from (a list of another moment), the whole
// list is built again.
void ktChatDialog::changeUserRow(const ktWString& channel, const ktWString& nick, const ktWString& listedAs,
                                 bool joined)
{
    const ktChatChannelState* state = m_sink->findChannel(channel);
    const std::size_t now = state ? state->users.size() : 0;
    if (!joined && listedAs.empty())
        return;
    // The channel's users already reflect the event, so the row count before it is worked out
    // backwards. With 5 users now, the page should show 4 rows if a new nick joined, 5 if a listed
    // one joined again, and 6 if one left. Without a state, now - 1 wraps around for a new nick,
    // but the next check returns before the value is used.
    const std::size_t before = joined ? (listedAs.empty() ? now - 1 : now) : now + 1;
    if (!state && joined) {
        renderUserList(channel);
        return;
    }
    if (m_page->rowCount("PEOPLE_LIST"_id) != before) {
        renderUserList(channel);
        return;
    }
    // The spelling the list already held wins, so a nick listed as "Anna" that joins again as
    // "ANNA" keeps its row text.
    const ktWString& listed = listedAs.empty() ? nick : listedAs;
    const std::size_t index = m_sink->userRank(channel, listed);
    if (!joined) {
        m_page->removeRow("PEOPLE_LIST"_id, index);
        return;
    }
    ktFriendMap* friends = nullptr;
    const ktWString row = userRowHtml(channel, listed, friends);
    // userRowHtml may have left the friend map locked; it is released before the page is changed.
    if (friends)
        m_lists.friends.unlock();
    if (listedAs.empty())
        m_page->insertRow("PEOPLE_LIST"_id, index, row);
    else
        m_page->replaceRow("PEOPLE_LIST"_id, index, row);
}

void ktChatDialog::renderChannelList(const ktWStringSet& names)
{
    m_page->clearText("CHANNELS_LIST"_id);
    ktWString html;
    for (const ktWString& name : names)
        html += channelOptionHtml(name, m_sink->channelClasses(name));
    // With no names the list is still written, with empty html, whereas renderUserList only clears
    // its own.
    m_page->setHtml("CHANNELS_LIST"_id, html);
}

void ktChatDialog::renderKnownChannels()
{
    renderChannelList(m_sink->knownChannelNames());
}
