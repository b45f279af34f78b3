#include "client/core/tray_menu.h"

#include "client/base/text/format.h"
#include "client/base/text/texttable.h"
#include "client/base/threads/mainthread.h"
#include "client/base/win/menu.h"
#include "client/core/application.h"
#include "client/core/dialogs.h"
#include "client/core/language.h"
#include "client/core/main_window.h"
#include "client/core/session.h"
#include "client/core/tray.h"
#include "client/web/links.h"

#include <iterator>

namespace {

struct LanguageEntry {
    const wchar_t* code;
    std::uint32_t command;
    std::int32_t icon;
};

constexpr LanguageEntry kLanguages[] = {
    {L"ru", 19, RU_ICON}, {L"en", 20, EN_ICON}, {L"de", 21, DE_ICON}, {L"es", 22, ES_ICON},
    {L"fr", 23, FR_ICON}, {L"it", 24, IT_ICON}, {L"pl", 25, PL_ICON},
};

std::uint32_t iconData(std::int32_t icon)
{
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(iconById(icon)));
}

// An icon the program does not carry gives the item no image at all, rather than an empty one to draw.
void setCommandIcon(ktPopupMenu& menu, std::uint32_t command, std::int32_t icon)
{
    if (const std::uint32_t data = iconData(icon))
        menu.setItemDataOwnerBitmap(command, data, true);
}

void setPositionIcon(ktPopupMenu& menu, std::uint32_t position, std::int32_t icon)
{
    if (const std::uint32_t data = iconData(icon))
        menu.setItemDataOwnerBitmap(position, data, false);
}

std::int32_t chatStatusIcon(std::uint32_t status)
{
    switch (status) {
    case 0:
        return STATUS_OFFLINE_ICON;
    case 1:
        return STATUS_ONLINE_ICON;
    case 2:
        return STATUS_BUSY_ICON;
    default:
        return -1;
    }
}

std::int32_t friendsInChat(ktApplication& application)
{
    const std::int64_t ownId = getSettings().userId;
    std::int32_t count = 0;
    const ktFriendMap& friends = application.friendLists.friends.lock();
    for (const auto& [id, record] : friends) {
        if (id != ownId && record.statusSeen && isFriendInChat(record))
            ++count;
    }
    application.friendLists.friends.unlock();
    return count;
}

// Items of the main menu count positions: a submenu's icon is set by its position.
class MenuBuilder {
public:
    explicit MenuBuilder(ktPopupMenu& menu) : m_menu(menu) {}
    std::uint32_t next() const { return m_position; }
    void item(std::uint32_t command, ktTextId text, std::int32_t icon = -1)
    {
        m_menu.appendTextItem(command, text);
        if (icon >= 0)
            setCommandIcon(m_menu, command, icon);
        ++m_position;
    }
    void item(std::uint32_t command, const ktWString& text, std::int32_t icon)
    {
        m_menu.appendWStringItem(command, text);
        if (icon >= 0)
            setCommandIcon(m_menu, command, icon);
        ++m_position;
    }
    void separator()
    {
        m_menu.appendSeparator();
        ++m_position;
    }
    std::uint32_t submenu(ktPopupMenu& submenu, const ktWString& text)
    {
        m_menu.appendWStringSubmenu(submenu, text);
        return m_position++;
    }

private:
    ktPopupMenu& m_menu;
    std::uint32_t m_position = 0;
};

} // namespace

bool holdsNumberConversions(const ktWString& text, std::uint32_t count)
{
    const wchar_t* specs[4] = {};
    const std::uint32_t found = findFormatSpecs(text.c_str(), specs, 4);
    if (found != count)
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const wchar_t c = *specs[i];
        if (c != L'i' && c != L'd' && c != L'u')
            return false;
    }
    return true;
}

ktWString formatTextWithNumber(ktTextId id, std::int32_t number)
{
    const ktWString text = lookupText(id);
    if (!holdsNumberConversions(text, 1))
        return text;
    return formatWString(text.c_str(), number);
}

void showTrayMenu()
{
    ktApplication* application = getApplication();
    if (!application)
        return;
    if (shakeTopDialog())
        return;
    ktSettings& settings = getSettings();
    const ktUpdateState update = clientUpdateState();

    ktPopupMenu menu;
    MenuBuilder main(menu);
    main.item(CMD_SHOP, "MENU_SHOP"_id, SHOP_ICON);
    main.separator();
    if (settings.loggedIn) {
        ktPopupMenu account;
        account.appendTextItem(CMD_PURCHASES, "GOODS_DESC"_id);
        setCommandIcon(account, CMD_PURCHASES, PURCHASES_ICON);
        account.appendTextItem(CMD_PROFILE, "BROWSE_PROFILE"_id);
        setCommandIcon(account, CMD_PROFILE, PROFILE_ICON);
        account.appendTextItem(CMD_RELATED, "BROWSE_RELATED"_id);
        account.appendSeparator();
        account.appendTextItem(CMD_CHANGE_USER, "MENU_CHANGE_USER"_id);
        setCommandIcon(account, CMD_CHANGE_USER, USER_CHANGE_ICON);
        account.appendTextItem(CMD_LOGOUT, "MENU_LOGOUT_USER"_id);
        const std::uint32_t accountPosition = main.submenu(account, settings.user);
        menu.setDefaultItem(accountPosition, true);
        if (settings.ableToPublish) {
            main.item(CMD_UPLOAD_ITEMS, "MENU_UPLOAD_CONTENT_BATCH"_id);
            main.item(CMD_UPLOAD_ACHIEVEMENTS, "MENU_UPLOAD_ACHIEVEMENTS_BATCH"_id);
        }
        main.separator();

        const std::uint32_t status = application->chat ? application->chat->chatStatus() : 0;
        const auto checked = [status](std::uint32_t mode) { return status == mode ? MF_CHECKED : 0u; };
        ktPopupMenu chat;
        chat.appendTextItem(CMD_CHAT_SHOW, "MENU_CHAT_SHOW"_id);
        chat.appendSeparator();
        chat.appendTextItemEx(checked(1), CMD_STATUS_ONLINE, "MENU_STATUS_ONLINE"_id);
        setCommandIcon(chat, CMD_STATUS_ONLINE, STATUS_ONLINE_ICON);
        chat.appendTextItemEx(checked(2), CMD_STATUS_BUSY, "MENU_STATUS_BUSY"_id);
        setCommandIcon(chat, CMD_STATUS_BUSY, STATUS_BUSY_ICON);
        chat.appendSeparator();
        chat.appendTextItemEx(checked(0), CMD_STATUS_OFFLINE, "MENU_STATUS_OFFLINE"_id);
        setCommandIcon(chat, CMD_STATUS_OFFLINE, STATUS_OFFLINE_ICON);
        const std::uint32_t chatPosition = main.submenu(chat, lookupText("MENU_CHAT"_id));
        if (const std::int32_t icon = chatStatusIcon(status); icon >= 0)
            setPositionIcon(menu, chatPosition, icon);

        const std::int32_t inChat = friendsInChat(*application);
        const ktWString friendsText =
            inChat > 0 ? formatTextWithNumber("MENU_FRIENDS"_id, inChat) : lookupText("MENU_FRIENDS_OFFLINE"_id);
        main.item(CMD_FRIENDS, friendsText, FRIENDS_ICON);
        main.separator();
    } else {
        main.item(CMD_LOGIN, "MENU_LOGIN_USER"_id);
        main.separator();
    }
    if (update.available) {
        main.item(CMD_DOWNLOAD_UPDATES, "MENU_DOWNLOAD_UPDATES"_id);
        menu.setDefaultItem(CMD_DOWNLOAD_UPDATES, false);
        main.separator();
    }

    ktPopupMenu languages;
    for (const LanguageEntry& language : kLanguages)
        appendLanguageItem(languages, language.code, language.command);
    for (const LanguageEntry& language : kLanguages)
        setCommandIcon(languages, language.command, language.icon);
    const std::uint32_t languagePosition = main.submenu(languages, lookupText("MENU_CHANGE_LANGUAGE"_id));
    if (equalsNoCase(settings.language.c_str(), L"ru"))
        setPositionIcon(menu, languagePosition, RU_ICON);
    else if (equalsNoCase(settings.language.c_str(), L"en"))
        setPositionIcon(menu, languagePosition, EN_ICON);

    main.item(CMD_OPTIONS, "MENU_OPTIONS"_id, OPTIONS_ICON);
    main.item(CMD_ABOUT, "MENU_ABOUT"_id);
    main.separator();
    main.item(CMD_EXIT, "MENU_EXIT"_id);

    menu.reserveImageColumn();
    const HWND window = mainWindowHandle();
    SetForegroundWindow(window);
    const auto command = static_cast<std::uint32_t>(menu.trackPopupAtCursor(window, true));
    // A benign message lets the system finish the switch away from the menu, so that the next click on the icon
    // opens it again.
    PostMessageW(window, WM_NULL, 0, 0);
    // The submenus go with the menu that holds them.
    DestroyMenu(menu.handle());
    runTrayCommand(command);
}

void runTrayCommand(std::uint32_t command)
{
    ktApplication* application = getApplication();
    if (!application)
        return;
    ktSettings& settings = getSettings();
    switch (command) {
    case CMD_EXIT:
        logOutAndClose();
        break;
    case CMD_LOGIN:
        requestLogin();
        break;
    case CMD_LOGOUT:
        logOut(!settings.rememberPassword);
        break;
    case CMD_OPTIONS:
        showOptionsDialog();
        break;
    case CMD_ABOUT:
        showAboutDialog();
        break;
    case CMD_PURCHASES:
        openPurchasesPage();
        break;
    case CMD_PROFILE:
        openUserPage();
        break;
    case CMD_RELATED:
        openRelatedPage();
        break;
    case CMD_CHANGE_USER:
        requestUserChange();
        break;
    case CMD_UPLOAD_ITEMS:
        publishItemsCommand(application);
        break;
    case CMD_UPLOAD_ACHIEVEMENTS:
        publishAchievementsCommand(application);
        break;
    case CMD_FRIENDS:
        showFriendsDialog();
        break;
    case CMD_DOWNLOAD_UPDATES:
        if (clientUpdateState().available)
            startClientUpdate();
        else if (downloaderUpdateAvailable(application->downloaderUpdater))
            startDownloaderInstall(application->downloaderUpdater, true);
        break;
    case CMD_CHAT_SHOW:
        showChatWindow();
        break;
    case CMD_SHOP:
        openSiteHome();
        break;
    case CMD_STATUS_ONLINE:
    case CMD_STATUS_OFFLINE:
    case CMD_STATUS_BUSY:
        if (application->chat)
            application->chat->setChatMode(command == CMD_STATUS_ONLINE ? 1 : (command == CMD_STATUS_BUSY ? 2 : 0));
        break;
    default:
        if (command >= CMD_LANGUAGE_FIRST && command <= CMD_LANGUAGE_LAST) {
            applyLanguage(kLanguages[command - CMD_LANGUAGE_FIRST].code);
            if (application->chat)
                application->chat->joinLanguageChannel();
        }
        break;
    }
}
