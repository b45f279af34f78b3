// The friends window: friends and blacklist with their chat presence, sorted, reloaded, and the doorway to private
// chats, profiles and removals. Modeless; the application keeps one and opens it again on every request.
#pragma once

#include "client/ui/dlg/htmldlg.h"
#include "client/ui/host.h"

// Commands of the lists' context menus.
inline constexpr std::uint32_t FRIENDS_CMD_REMOVE_BLACK = 1;
inline constexpr std::uint32_t FRIENDS_CMD_REMOVE_FRIEND = 2;
inline constexpr std::uint32_t FRIENDS_CMD_PROFILE_FRIEND = 3;
inline constexpr std::uint32_t FRIENDS_CMD_PROFILE_BLACK = 4;
inline constexpr std::uint32_t FRIENDS_CMD_PRIVATE_MESSAGE = 5;

class ktFriendsDlg : public ktHTMLBasedDlg {
public:
    ktFriendsDlg(const ktUserMapView* friends, const ktUserMapView* blacklist);
    ~ktFriendsDlg() override;

    void fillLists();

    void onInitDialog() override;
    void onCommand(std::uint32_t command) override;
    void onButtonClick(ktTextId id) override;
    void onOptionContextMenu(ktTextId list, const wchar_t* value) override;
    void onOptionDoubleClick(ktTextId list, const wchar_t* value) override;
    std::uint32_t getStyle() override;
    ktWString getName() override;

    // The rows in the order the setting asks for: 1 by nick, 2 users in the chat first; stable.
    static void sortRows(ktUserRows& rows, std::uint32_t order);
    // The options of a list; nicks are escaped.
    static ktWString listHtml(const ktUserRows& rows, bool withPresence);
    // The user id of an option value such as "u1234"; 0 when there is none.
    static std::int64_t userIdOfValue(const wchar_t* value);

private:
    std::int64_t selectedUser(ktTextId list);
    void showProfile(std::int64_t id);

    const ktUserMapView* m_friends;
    const ktUserMapView* m_blacklist;
    // The user whose row was right-clicked, with its list: the menu's command acts on that row.
    ktTextId m_menuList{};
    std::int64_t m_menuUser = 0;
};
