// What the client core opens and calls of the interface: the engine's start and end, the dialogs with their owner,
// caption and page, the friends window it keeps, the news windows and the popups. UI thread unless a line says
// otherwise.
#pragma once

#include <windows.h>

#include "client/base/strings.h"

class ktUrlOpener;
struct ktFriendLists;
struct ktNewsList;
class ktFriendsDlg;

// The interface's process-wide parts that the application object owns: the element registry, with the
// application's answers to page events (the edit menu on text fields, nothing else), and the client's behaviours,
// whose links open through `urlOpener`. Built after the engine is loaded and before the first window; deleted after
// the last window and before the engine is unloaded.
class ktInterface {
public:
    explicit ktInterface(ktUrlOpener* urlOpener);
    ~ktInterface();
    ktInterface(const ktInterface&) = delete;
    ktInterface& operator=(const ktInterface&) = delete;

private:
    struct Parts;
    Parts* m_parts;
};

// The engine: mapped from the program's "HTMLAYOUT" resource; false when it is missing or damaged.
bool loadHtmlEngine();
void unloadHtmlEngine();
// The dialogs' shared corner shape, built once at start-up and freed at exit.
void loadDialogCornerBitmaps();
void freeDialogCornerBitmaps();
// The engine's share of the main window's messages; `handled` tells whether the caller must stop.
LRESULT callHtmlLayoutProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
// The main window's notification callback, before anything is loaded into it.
bool bindHtmlNotifications(HWND window);
// Brings an open modal dialog forward and shakes it; false when none is open.
bool shakeTopDialog();

// The login dialog: 1 log in, 2 cancel, 3 register, 4 change the password. The stored values go in and the typed
// ones come back.
struct ktLoginDialogResult {
    ktWString login;
    ktWString password;
    bool remember = false;
};
int runLoginDialog(HWND owner, const ktWString& caption, ktLoginDialogResult& values);
// The change-password dialog: true on OK, with the choice and the new password (empty when generated).
bool runChangePasswordDialog(HWND owner, const ktWString& caption, bool ownAccount, bool& generate,
                             ktWString& newPassword);
int runOptionsDialog(HWND owner, const ktWString& caption);
void runAboutDialog(HWND owner, const ktWString& caption);
void runProfileDialog(HWND owner, const ktWString& caption, const ktWString& nick, const ktWString& titleId,
                      ktFriendLists& lists);
// Modeless and self-owned; takes the list over.
void openNewsDialog(ktNewsList* news, const ktWString& caption);

// The friends window: one per run, kept by the application and closed with the main window.
ktFriendsDlg* createFriendsDialog(ktFriendLists& lists);
void openFriendsDialog(ktFriendsDlg* dialog, const ktWString& caption);
bool friendsDialogHasWindow(ktFriendsDlg* dialog);
void fillFriendsDialog(ktFriendsDlg* dialog);
// Asks it to close and deletes it.
void closeFriendsDialog(ktFriendsDlg* dialog);

// The object a popup message carries, opened without an owner; from then on it owns itself. One that cannot be
// opened is deleted, so the next one shows.
void openPopup(void* popup, const ktWString& caption, const wchar_t* document);
// The main window's handling of the three popup messages: opens the popup with its caption and page, or deletes it
// when its window cannot be made. True when the message was one of them.
bool handlePopupMessage(UINT message, WPARAM wParam, LPARAM lParam);
// Any thread: the friend's online or offline popup, built on the UI thread; it asks the main window to open it.
void createUserOnlinePopup(const ktWString& nick, const ktWString& avatar, bool online);
// The connection popup for the reachable flag.
void createConnectionPopup(bool reachable);
