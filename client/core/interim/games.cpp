// The publishing tools' game-item dialog and commands until their folder is wired in here: the dialog ends at once
// without OK, and the publisher's commands do nothing.
#include "client/core/neighbours.h"

int runGameItemsDialog(HWND, const ktWString&, const ktWString&)
{
    return 2;
}

void publishItemsCommand(ktApplication*) {}
void publishAchievementsCommand(ktApplication*) {}
