#include "client/ui/dialogs/friends.h"

#include "client/base/text/format.h"
#include "client/base/text/html.h"
#include "client/base/text/texttable.h"
#include "client/base/threads/mainthread.h"
#include "client/base/win/menu.h"
#include "client/ui/dialogs/profile.h"
#include "client/ui/dom/dom.h"

#include <algorithm>
#include <cwchar>

namespace {

constexpr ktTextId kFriendsTexts[] = {"FRIENDS_DESC"_id, "BLACKLIST_DESC"_id};

bool nickBefore(const ktUserRow& a, const ktUserRow& b)
{
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.nick.c_str(), -1, b.nick.c_str(), -1) ==
           CSTR_LESS_THAN;
}

} // namespace

ktFriendsDlg::ktFriendsDlg(const ktUserMapView* friends, const ktUserMapView* blacklist)
    : ktHTMLBasedDlg(kFriendsTexts, static_cast<std::int32_t>(std::size(kFriendsTexts)),
                     DLG_BRING_TO_FRONT | DLG_REMEMBER_POSITION | DLG_REMEMBER_SIZE | DLG_SNAP),
      m_friends(friends), m_blacklist(blacklist)
{}

ktFriendsDlg::~ktFriendsDlg()
{
    // Closed while the dialog is still whole, so that its place is saved under its name.
    if (window())
        requestClose();
}

std::uint32_t ktFriendsDlg::getStyle()
{
    return 0x16C80000; // the base style and WS_SYSMENU
}

ktWString ktFriendsDlg::getName()
{
    return ktWString(L"dlg_friends");
}

void ktFriendsDlg::sortRows(ktUserRows& rows, std::uint32_t order)
{
    if (order == 1)
        std::stable_sort(rows.begin(), rows.end(), nickBefore);
    else if (order == 2)
        std::stable_sort(rows.begin(), rows.end(), [](const ktUserRow& a, const ktUserRow& b) {
            if (a.inChat != b.inChat)
                return a.inChat;
            return nickBefore(a, b);
        });
}

ktWString ktFriendsDlg::listHtml(const ktUserRows& rows, bool withPresence)
{
    ktWString html;
    for (const ktUserRow& row : rows) {
        const ktWString nick = escapeHtmlText(row.nick);
        if (withPresence)
            html += formatWString(L"<option value='u%I64i' class='%s'>%s</option>", row.id,
                                  row.inChat ? L"chat_online_user" : L"chat_offline_user", nick.c_str());
        else
            html += formatWString(L"<option value='u%I64i'>%s</option>", row.id, nick.c_str());
    }
    return html;
}

std::int64_t ktFriendsDlg::userIdOfValue(const wchar_t* value)
{
    if (!value || !*value)
        return 0;
    return std::wcstoll(value + 1, nullptr, 10);
}

void ktFriendsDlg::fillLists()
{
    HWND w = window();
    if (!w)
        return;
    const std::uint32_t order = uiSettings().read().friendsSort;
    ktUserRows friends = m_friends ? m_friends->copyRows() : ktUserRows{};
    ktUserRows blacklist = m_blacklist ? m_blacklist->copyRows() : ktUserRows{};
    for (ktUserRow& row : blacklist)
        row.inChat = false;
    sortRows(friends, order);
    sortRows(blacklist, order);

    const ktWString friendsHtml = listHtml(friends, true);
    if (friendsHtml.empty())
        clearElementText(w, "FRIENDS_LIST"_id);
    else
        setElementHtml(w, "FRIENDS_LIST"_id, friendsHtml);
    const ktWString blackHtml = listHtml(blacklist, false);
    if (blackHtml.empty())
        clearElementText(w, "BLACK_LIST"_id);
    else
        setElementHtml(w, "BLACK_LIST"_id, blackHtml);
}

void ktFriendsDlg::onInitDialog()
{
    HWND w = window();
    setElementAttribute(w, "APP_MINIMIZE"_id, "accesskey", ktWString(L"!ESCAPE"));
    const std::uint32_t order = uiSettings().read().friendsSort;
    setElementChecked(w, "FRIENDS_BY_NAME"_id, order == 1);
    setElementChecked(w, "FRIENDS_BY_STATUS"_id, order == 2);
    fillLists();
}

std::int64_t ktFriendsDlg::selectedUser(ktTextId list)
{
    // The menu's own row when the command came from a right click on that list.
    if (m_menuUser != 0 && m_menuList == list)
        return m_menuUser;
    ktWString value;
    if (!getElementValue(window(), list, value))
        return 0;
    return userIdOfValue(value.c_str());
}

void ktFriendsDlg::onButtonClick(ktTextId id)
{
    if (id == "APP_MINIMIZE"_id) {
        requestClose();
    } else if (id == "FRIENDS_BY_NAME"_id) {
        uiSettings().setFriendsSort(1);
        fillLists();
    } else if (id == "FRIENDS_BY_STATUS"_id) {
        uiSettings().setFriendsSort(2);
        fillLists();
    } else if (id == "FRIENDS_RELOAD"_id) {
        refreshFriendsNow();
    }
}

void ktFriendsDlg::onOptionDoubleClick(ktTextId list, const wchar_t* value)
{
    if (list != "FRIENDS_LIST"_id)
        return;
    if (const std::int64_t id = userIdOfValue(value))
        openChatWithFriend(id);
}

void ktFriendsDlg::onOptionContextMenu(ktTextId list, const wchar_t* value)
{
    if (list != "FRIENDS_LIST"_id && list != "BLACK_LIST"_id)
        return;
    const std::int64_t id = userIdOfValue(value);
    // The right-clicked row becomes the selection, and the command acts on it.
    setElementValue(window(), list, ktWString(value));
    m_menuList = list;
    m_menuUser = id;

    ktPopupMenu menu;
    if (list == "BLACK_LIST"_id) {
        menu.appendTextItem(FRIENDS_CMD_REMOVE_BLACK, "MENU_REMOVE_BLACK"_id);
        menu.appendSeparator();
        menu.appendTextItem(FRIENDS_CMD_PROFILE_BLACK, "MENU_PROFILE"_id);
    } else {
        ktUserRow row;
        if (id != 0 && m_friends && m_friends->findUser(id, row) && row.inChat) {
            menu.appendTextItem(FRIENDS_CMD_PRIVATE_MESSAGE, "MENU_PRIVATE_MESSAGE"_id);
            menu.appendSeparator();
        }
        menu.appendTextItem(FRIENDS_CMD_REMOVE_FRIEND, "MENU_REMOVE_FRIEND"_id);
        menu.appendSeparator();
        menu.appendTextItem(FRIENDS_CMD_PROFILE_FRIEND, "MENU_PROFILE"_id);
    }
    menu.trackPopupAtCursor(window(), false);
}

void ktFriendsDlg::showProfile(std::int64_t id)
{
    ktUserRow row;
    ktWString nick;
    if (m_friends && m_friends->findUser(id, row))
        nick = row.nick;
    if (nick.empty() && m_blacklist && m_blacklist->findUser(id, row))
        nick = row.nick;
    if (nick.empty())
        return;
    ktProfileDlg profile(nick, ktWString(), m_friends, m_blacklist);
    profile.open(mainWindowHandle(), lookupText("CAPTION_PROFILE"_id), ktWString(L"dlg_profile.htm"));
}

void ktFriendsDlg::onCommand(std::uint32_t command)
{
    std::int64_t id = 0;
    switch (command) {
    case FRIENDS_CMD_REMOVE_BLACK:
        if ((id = selectedUser("BLACK_LIST"_id)) != 0)
            startRemoveFriendById(id);
        break;
    case FRIENDS_CMD_REMOVE_FRIEND:
        if ((id = selectedUser("FRIENDS_LIST"_id)) != 0)
            startRemoveFriendById(id);
        break;
    case FRIENDS_CMD_PROFILE_FRIEND:
        if ((id = selectedUser("FRIENDS_LIST"_id)) != 0)
            showProfile(id);
        break;
    case FRIENDS_CMD_PROFILE_BLACK:
        if ((id = selectedUser("BLACK_LIST"_id)) != 0)
            showProfile(id);
        break;
    case FRIENDS_CMD_PRIVATE_MESSAGE:
        if ((id = selectedUser("FRIENDS_LIST"_id)) != 0)
            openChatWithFriend(id);
        break;
    default:
        return;
    }
    m_menuUser = 0;
}
