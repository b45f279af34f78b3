// What the user does in the window: buttons, keys, clicks on nicks, the lists' menus and double clicks, the switch
// between tabs, invitations and channel keys, and the commands of the menus.
#include "client/chat/chatdialog.h"

#include "client/base/text/texttable.h"
#include "client/chat/lines.h"

#include <iterator>

namespace {

constexpr std::uint32_t kKeyEnter = 13;
constexpr std::uint32_t kKeyStateCtrl = 1;
constexpr std::size_t kPanelPrefixLength = 5; // "CHAT_"

ktChatMenuItem textItem(std::uint32_t command, ktTextId text)
{
    ktChatMenuItem item;
    item.command = command;
    item.text = lookupText(text);
    return item;
}

ktChatMenuItem separator()
{
    ktChatMenuItem item;
    item.kind = ktChatMenuItem::Separator;
    return item;
}

ktChatMenuItem submenu(ktTextId text)
{
    ktChatMenuItem item;
    item.kind = ktChatMenuItem::Submenu;
    item.text = lookupText(text);
    return item;
}

} // namespace

// Fixed buttons are tried first, then the close buttons of the tabs, then the invitation buttons.
// The last two kinds are created at run time, so their ids are looked up instead of being compared
// with constants. An id that matches none of them does nothing.
void ktChatDialog::onButtonClick(ktTextId id)
{
    if (id == "APP_MINIMIZE"_id) {
        m_page->hideWindow();
        return;
    }
    if (id == "CHAT_SEND"_id) {
        sendInput();
        // The focus goes back to the text field only while a button holds it. If it is elsewhere
        // after the send, it stays there.
        if (m_page->focusIsButton())
            m_page->focus("CHAT_TEXT"_id);
        return;
    }
    if (id == "CHAT_SCROLL_LEFT"_id || id == "CHAT_SCROLL_RIGHT"_id) {
        scrollTabs(id == "CHAT_SCROLL_LEFT"_id);
        return;
    }
    const ktWString closed = closeButtonTarget(id);
    if (!closed.empty()) {
        // A channel's tab closes when the engine reports the part; a private one at once.
        if (closed[0] == L'#')
            m_sink->part(closed);
        else
            hideTab(closed);
        return;
    }
    // An id in neither map takes the decline branch here, and the find below then fails on it.
    const bool accept = m_acceptButtonTargets.count(id) > 0;
    const auto& buttons = accept ? m_acceptButtonTargets : m_declineButtonTargets;
    if (const auto found = buttons.find(id); found != buttons.end()) {
        // The channel name is copied for the call. answerInvitation erases entries of
        // m_invitations while it still compares against the name, so a reference into the map
        // would dangle after the first match.
        if (const auto invitation = m_invitations.find(found->second); invitation != m_invitations.end())
            answerInvitation(ktWString(invitation->second), accept);
    }
}

// The answer holds for the channel: the buttons of every invitation to it go.
void ktChatDialog::answerInvitation(const ktWString& channel, bool accept)
{
    if (accept)
        m_sink->join(channel, {});
    else
        m_declinedInvites.insert(channel);
    // Each matching entry loses its two button ids and its buttons on the page before it is
    // erased, since all three steps need its number. The loop continues from the iterator that
    // erase returns, as the old one is no longer valid.
    for (auto it = m_invitations.begin(); it != m_invitations.end();) {
        if (it->second != channel) {
            ++it;
            continue;
        }
        m_acceptButtonTargets.erase(computeTextId(inviteAcceptId(it->first).c_str()));
        m_declineButtonTargets.erase(computeTextId(inviteDeclineId(it->first).c_str()));
        m_page->removeInvitationButtons(it->first);
        it = m_invitations.erase(it);
    }
}

bool ktChatDialog::onKey(ktTextId id, std::uint32_t key, std::uint32_t state)
{
    // The state has to equal the Ctrl value exactly, so Enter alone, or Enter with a further
    // modifier, returns true and sends nothing.
    if (id == "CHAT_TEXT"_id && key == kKeyEnter && state == kKeyStateCtrl) {
        sendInput();
        return false;
    }
    return true;
}

// Makes the expanded tab's conversation the active one and brings the channel list, user list,
// input field and tab strip in line with it. The two side panels also expand, but they hold no
// conversation and are turned away first.
void ktChatDialog::onPanelExpanded(ktTextId id, const wchar_t* panelText)
{
    if (id == "PEOPLE_DESC"_id || id == "CHANNELS_DESC"_id || !panelText)
        return;
    const ktWString panel(panelText);
    // The target is what follows the prefix: "CHAT_#abc" gives "#abc". A text of five characters
    // or fewer has no target and is ignored.
    if (panel.size() <= kPanelPrefixLength)
        return;
    const ktWString target = panel.substr(kPanelPrefixLength);
    // The template is no conversation.
    if (target == kTemplateTabTarget)
        return;
    if (m_sink->isJoined(target))
        m_page->setValue("CHANNELS_LIST"_id, target);
    m_sink->setActiveTarget(target);
    renderUserList(target);
    setInputEnabled(!m_offlineNicks.count(target));
    updateTabScroll();
    // While the window is hidden the tab stays unread, because nobody has seen it. onShowWindow
    // clears the mark of the current tab once the window appears.
    if (m_page->isWindowVisible()) {
        m_unreadTabs[target] = 0;
        setTabUnread(target, false);
    }
    m_page->focus("CHAT_TEXT"_id);
}

// The selected channel becomes active even when it has no visible tab. In that case no tab is
// switched and only the user list follows the selection.
void ktChatDialog::onSelectChanged(ktTextId id)
{
    if (id != "CHANNELS_LIST"_id)
        return;
    const ktWString channel = m_page->value("CHANNELS_LIST"_id);
    m_sink->setActiveTarget(channel);
    if (isTabVisible(channel))
        activateTab(channel);
    renderActiveUserList();
}

void ktChatDialog::onMouseDown(ktTextId id, HELEMENT element)
{
    if (id == "NICK"_id && m_page->elementHasId(element, L"NICK"))
        clickNick(m_page->elementText(element));
}

// Puts the nick into the text being typed. With nick "abc" an empty field becomes "abc: ", and
// "hello" becomes "abc: hello" with the caret at 0, "heabc llo" at 2 and "helloabc " at 5 or -1. A
// text that already starts with the nick stays as it is, so repeated clicks do not pile up.
void ktChatDialog::clickNick(const ktWString& nick)
{
    if (nick.empty())
        return;
    ktWString text = m_page->inputText();
    if (text.empty()) {
        text = nick + L": ";
    } else if (text.compare(0, nick.size(), nick) == 0) {
        return;
    } else {
        const std::int32_t caret = m_page->inputCaret();
        if (caret == 0)
            text = nick + L": " + text;
        else if (caret > 0 && static_cast<std::size_t>(caret) < text.size())
            text.insert(static_cast<std::size_t>(caret), nick + L" ");
        else
            text += nick + L" "; // at the end, or where the caret is unknown
    }
    m_page->setInputText(text);
}

void ktChatDialog::onContextMenu(ktTextId id, HELEMENT element)
{
    if (id == "CHANNELS_LIST"_id) {
        if (m_sink->connected())
            m_services->showMenu(buildChannelListMenu());
        return;
    }
    if (id == "NICK"_id && m_page->elementHasId(element, L"NICK"))
        contextMenuOnNick(m_page->elementText(element));
}

// A right click on a nick in the conversation also selects it in the people list. The user's own
// nick is selected too, but gets no menu.
void ktChatDialog::contextMenuOnNick(const ktWString& nick)
{
    if (nick.empty())
        return;
    m_page->setValue("PEOPLE_LIST"_id, nick);
    if (!isOwnNick(nick))
        showUserMenu(nick);
}

void ktChatDialog::onOptionContextMenu(ktTextId id, const wchar_t* value)
{
    if (!value || !m_sink->connected())
        return;
    // The channels carry no id of their own, so a right click on one reaches only this handler, not the list's.
    if (id == "CHANNELS_LIST"_id) {
        m_services->showMenu(buildChannelListMenu());
        return;
    }
    if (id != "PEOPLE_LIST"_id)
        return;
    const ktWString nick(value);
    if (!isOwnNick(nick))
        showUserMenu(nick);
}

void ktChatDialog::onOptionDoubleClick(ktTextId id, const wchar_t* value)
{
    if (!value || !*value)
        return;
    if (id == "CHANNELS_LIST"_id)
        joinChannel(ktWString(value));
    else if (id == "PEOPLE_LIST"_id)
        openTab(ktWString(value));
}

// The key is asked for only when the sink says the channel needs one, and a cancelled question
// gives up the join. Otherwise the key is passed on empty.
void ktChatDialog::joinChannel(const ktWString& channel)
{
    ktWString key;
    if (m_sink->needsKey(channel) && !m_services->askChannelKey(key))
        return;
    m_sink->join(channel, key);
}

void ktChatDialog::showUserMenu(const ktWString& nick)
{
    m_services->showMenu(buildUserMenu(nick));
}

// Besides building the menu, this records the nick and the invitable channels in m_menuNick and
// m_inviteMenuChannels. onCommand receives only a number and reads both to know whom and what it
// concerns, so they must stay unchanged until the choice arrives.
ktChatMenu ktChatDialog::buildUserMenu(const ktWString& nick)
{
    m_menuNick = nick;
    m_inviteMenuChannels = m_sink->collectInviteChannels();
    ktChatMenu menu;
    menu.push_back(textItem(CHAT_CMD_PRIVATE_MESSAGE, "MENU_PRIVATE_MESSAGE"_id));
    if (!m_inviteMenuChannels.empty()) {
        ktChatMenuItem invite = submenu("MENU_CHAT_INVITE"_id);
        // Channels get consecutive commands in the order of the list: the third one gets
        // CHAT_CMD_INVITE_FIRST + 2, which onCommand turns back into index 2. The order here and
        // there must stay the same.
        std::uint32_t command = CHAT_CMD_INVITE_FIRST;
        for (const ktWString& channel : m_inviteMenuChannels) {
            ktChatMenuItem item;
            item.command = command++;
            item.text = channel;
            invite.items.push_back(item);
        }
        // Added only after its items are filled in, because push_back stores a copy.
        menu.push_back(invite);
    }
    // The kill entry sits inside the operator submenu, so it takes both operator and admin rights
    // to see it.
    if (m_sink->hasOperatorRights()) {
        menu.push_back(separator());
        ktChatMenuItem op = submenu("MENU_CHAT_OP"_id);
        op.items.push_back(textItem(CHAT_CMD_KICK, "MENU_CHAT_KICK"_id));
        if (m_sink->hasAdminRights())
            op.items.push_back(textItem(CHAT_CMD_KILL, "MENU_CHAT_KILL"_id));
        menu.push_back(op);
    }
    menu.push_back(separator());
    menu.push_back(textItem(CHAT_CMD_PROFILE, "MENU_PROFILE"_id));
    menu.push_back(separator());
    // A nick has one relation at most in this menu: friend is tested before black, and both add
    // entries appear only when it is neither.
    if (m_friendNicks.count(nick)) {
        menu.push_back(textItem(CHAT_CMD_REMOVE_FRIEND, "MENU_REMOVE_FRIEND"_id));
    } else if (m_blackNicks.count(nick)) {
        menu.push_back(textItem(CHAT_CMD_REMOVE_BLACK, "MENU_REMOVE_BLACK"_id));
    } else {
        menu.push_back(textItem(CHAT_CMD_ADD_FRIEND, "MENU_ADD_FRIEND"_id));
        menu.push_back(textItem(CHAT_CMD_ADD_BLACK, "MENU_ADD_BLACK"_id));
    }
    return menu;
}

ktChatMenu ktChatDialog::buildChannelListMenu()
{
    ktChatMenu menu;
    menu.push_back(textItem(CHAT_CMD_CREATE_CHANNEL, "MENU_CREATE_CHANNEL"_id));
    menu.push_back(separator());
    menu.push_back(textItem(CHAT_CMD_REFRESH_CHANNELS, "MENU_UPDATE_CHANNELS"_id));
    return menu;
}

void ktChatDialog::onCommand(std::uint32_t command)
{
    // The user menu's commands act on the nick the menu was built for, not on whatever the list selects now.
    const ktWString nick = m_menuNick;
    switch (command) {
    case CHAT_CMD_NONE:
        return;
    case CHAT_CMD_CREATE_CHANNEL: {
        ktWString name;
        ktWString key;
        if (!m_services->askNewChannel(name, key))
            return;
        // The empty test comes first so that name[0] is read only when there is a character. "abc"
        // becomes "#abc", while "#abc" is left alone.
        if (name.empty() || name[0] != L'#')
            name.insert(0, L"#");
        m_sink->createChannel(name, key);
        return;
    }
    case CHAT_CMD_REFRESH_CHANNELS:
        m_sink->refreshChannelList();
        return;
    case CHAT_CMD_PRIVATE_MESSAGE:
        if (!nick.empty())
            openTab(nick);
        return;
    case CHAT_CMD_KICK:
        m_sink->kick(nick);
        return;
    case CHAT_CMD_KILL:
        m_sink->kill(nick);
        return;
    case CHAT_CMD_REMOVE_FRIEND:
    case CHAT_CMD_REMOVE_BLACK:
        m_services->removeRelation(nick);
        return;
    case CHAT_CMD_ADD_FRIEND:
    case CHAT_CMD_ADD_BLACK:
        if (!nick.empty())
            m_services->manageFriend(nick, command == CHAT_CMD_ADD_BLACK);
        return;
    case CHAT_CMD_PROFILE:
        if (!nick.empty())
            m_services->showProfile(nick);
        return;
    default:
        break;
    }
    // The subtraction is unsigned, so a command below CHAT_CMD_INVITE_FIRST wraps to a huge index
    // and fails the size test like one beyond the list. The commands handled above return earlier
    // and keep the channel list; one that gets here uses it up, and buildUserMenu fills it again.
    const std::uint32_t index = command - CHAT_CMD_INVITE_FIRST;
    if (index < m_inviteMenuChannels.size() && !nick.empty())
        m_sink->invite(nick, *std::next(m_inviteMenuChannels.begin(), static_cast<std::ptrdiff_t>(index)));
    m_inviteMenuChannels.clear();
}
