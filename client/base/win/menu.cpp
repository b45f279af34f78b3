#include "client/base/win/menu.h"

#include "client/base/text/texttable.h"
#include "client/base/win/clipboard.h"

ktPopupMenu::ktPopupMenu() : m_menu(CreatePopupMenu()) {}

ktPopupMenu& ktPopupMenu::appendTextItemEx(unsigned flags, unsigned command, ktTextId text)
{
    return appendWStringItemEx(flags, command, lookupText(text));
}

ktPopupMenu& ktPopupMenu::appendWStringItemEx(unsigned flags, unsigned command, const ktWString& text)
{
    AppendMenuW(m_menu, flags, command, text.c_str());
    return *this;
}

ktPopupMenu& ktPopupMenu::appendTextSubmenu(const ktPopupMenu& submenu, ktTextId text)
{
    return appendWStringSubmenu(submenu, lookupText(text));
}

ktPopupMenu& ktPopupMenu::appendWStringSubmenu(const ktPopupMenu& submenu, const ktWString& text)
{
    AppendMenuW(m_menu, MF_POPUP, reinterpret_cast<UINT_PTR>(submenu.handle()), text.c_str());
    return *this;
}

ktPopupMenu& ktPopupMenu::appendSeparator()
{
    AppendMenuW(m_menu, MF_SEPARATOR, static_cast<UINT_PTR>(-1), L"-");
    return *this;
}

ktPopupMenu& ktPopupMenu::setDefaultItem(unsigned item, bool byPosition)
{
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE;
    info.fState = MFS_DEFAULT;
    SetMenuItemInfoW(m_menu, item, byPosition, &info);
    return *this;
}

ktPopupMenu& ktPopupMenu::setItemDataOwnerBitmap(unsigned item, std::uint32_t data, bool byCommand)
{
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_DATA | MIIM_BITMAP;
    info.dwItemData = data;
    info.hbmpItem = HBMMENU_CALLBACK;
    SetMenuItemInfoW(m_menu, item, !byCommand, &info);
    return *this;
}

namespace {

void reserveImageColumnOf(HMENU menu)
{
    const int count = GetMenuItemCount(menu);
    bool showsImages = false;
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_BITMAP | MIIM_SUBMENU;
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info))
            continue;
        showsImages = showsImages || info.hbmpItem;
        if (info.hSubMenu)
            reserveImageColumnOf(info.hSubMenu);
    }
    if (!showsImages)
        return;
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_BITMAP | MIIM_FTYPE;
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info) || (info.fType & MFT_SEPARATOR) || info.hbmpItem)
            continue;
        info.fMask = MIIM_BITMAP;
        info.hbmpItem = HBMMENU_CALLBACK;
        SetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
    }
}

} // namespace

ktPopupMenu& ktPopupMenu::reserveImageColumn()
{
    reserveImageColumnOf(m_menu);
    return *this;
}

int ktPopupMenu::trackPopupAtCursor(HWND owner, bool returnCommand)
{
    POINT cursor{};
    GetCursorPos(&cursor);
    const UINT flags = TPM_NONOTIFY | (returnCommand ? TPM_RETURNCMD : 0);
    return TrackPopupMenu(m_menu, flags, cursor.x, cursor.y, 0, owner, nullptr);
}

void showEditContextMenu(HWND window, bool hasSelection, bool isEmpty, bool isReadOnly)
{
    const auto state = [](bool enabled) { return enabled ? 0u : static_cast<unsigned>(MF_GRAYED); };
    ktPopupMenu menu;
    menu.appendTextItemEx(state(hasSelection && !isReadOnly), EDIT_CUT, "MENU_EDIT_CUT"_id)
        .appendTextItemEx(state(hasSelection), EDIT_COPY, "MENU_EDIT_COPY"_id)
        .appendTextItemEx(state(clipboardHasText() && !isReadOnly), EDIT_PASTE, "MENU_EDIT_POST"_id)
        .appendTextItemEx(state(hasSelection && !isReadOnly), EDIT_DELETE, "MENU_EDIT_DEL"_id)
        .appendSeparator()
        .appendTextItemEx(state(!isEmpty), EDIT_SELECT_ALL, "MENU_EDIT_SELECT_ALL"_id);
    menu.trackPopupAtCursor(window, false);
    DestroyMenu(menu.handle());
}
