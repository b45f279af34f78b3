// Popup menus built item by item and shown at the mouse cursor, and the edit menu of the HTML text fields. UI thread.
#pragma once

#include <windows.h>

#include "client/base/strings.h"
#include "client/base/text/textid.h"

#include <cstdint>

// Owns nothing: the menu handle lives until the process ends unless its user destroys it after tracking.
class ktPopupMenu {
public:
    ktPopupMenu();

    ktPopupMenu& appendTextItemEx(unsigned flags, unsigned command, ktTextId text);
    ktPopupMenu& appendWStringItemEx(unsigned flags, unsigned command, const ktWString& text);
    ktPopupMenu& appendTextItem(unsigned command, ktTextId text) { return appendTextItemEx(0, command, text); }
    ktPopupMenu& appendWStringItem(unsigned command, const ktWString& text)
    {
        return appendWStringItemEx(0, command, text);
    }
    ktPopupMenu& appendTextSubmenu(const ktPopupMenu& submenu, ktTextId text);
    ktPopupMenu& appendWStringSubmenu(const ktPopupMenu& submenu, const ktWString& text);
    ktPopupMenu& appendSeparator();
    // `byPosition`: the item is a position, else a command id.
    ktPopupMenu& setDefaultItem(unsigned item, bool byPosition);
    // The owner window draws the item's image from `data`. Here `byCommand` true means the item is a command id.
    ktPopupMenu& setItemDataOwnerBitmap(unsigned item, std::uint32_t data, bool byCommand);
    // Gives every item of a menu that shows images, and of its submenus, the image column: an empty image where it
    // has none (data 0). The text of every item starts after the widest image, yet the system may size each item
    // by its own image, which cuts the text of the items without one.
    ktPopupMenu& reserveImageColumn();
    // With `returnCommand` the chosen id comes back (0 when dismissed); otherwise it reaches the owner as WM_COMMAND.
    int trackPopupAtCursor(HWND owner, bool returnCommand);

    HMENU handle() const { return m_menu; }

private:
    HMENU m_menu;
};

// The ids of the edit commands, which the HTML dialog window procedure forwards to routeEditCommand.
enum ktEditCommand : unsigned {
    EDIT_CUT = 121,
    EDIT_COPY = 122,
    EDIT_PASTE = 123,
    EDIT_DELETE = 124,
    EDIT_SELECT_ALL = 125,
};

// Builds and shows the edit menu of a text field; the choice reaches `window` as WM_COMMAND.
void showEditContextMenu(HWND window, bool hasSelection, bool isEmpty, bool isReadOnly);
// Carries out one edit command on the window's focused HTML element; other ids do nothing.
void routeEditCommand(HWND window, unsigned command);
