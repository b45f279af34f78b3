#include "client/base/host.h"
#include "client/base/win/menu.h"

// Apart from the menu, so that only a program with HTML text fields needs the HTML layer's edit operations.
void routeEditCommand(HWND window, unsigned command)
{
    switch (command) {
    case EDIT_CUT:
        cutSelection(window);
        break;
    case EDIT_COPY:
        copySelection(window);
        break;
    case EDIT_PASTE:
        pasteText(window);
        break;
    case EDIT_DELETE:
        deleteSelection(window);
        break;
    case EDIT_SELECT_ALL:
        selectAllText(window);
        break;
    default:
        break;
    }
}
