#include "client/base/host.h"
#include "client/base/win/menu.h"

// Apart from the menu, so that only a program with HTML text fields needs the HTML layer's edit operations.
void routeEditCommand(HWND window, unsigned command)
{
    switch (command) {
    case EDIT_CUT:
        cutFocusedText(window);
        break;
    case EDIT_COPY:
        copyFocusedText(window);
        break;
    case EDIT_PASTE:
        pasteIntoFocused(window);
        break;
    case EDIT_DELETE:
        deleteFocusedText(window);
        break;
    case EDIT_SELECT_ALL:
        selectAllFocused(window);
        break;
    default:
        break;
    }
}
