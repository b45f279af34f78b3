// What the core needs from the folders that stand beside or below it and are built apart: the HTML interface and its
// dialogs, the chat window, the game channels, the self-updaters, the fatal report and the publishing tools. Each
// folder defines its part; until it exists, `client/core/interim/` holds a plain stand-in with the same contract.
// UI thread unless a line says otherwise.
#pragma once

#include <windows.h>

#include "client/base/strings.h"
#include "client/base/text/namemaps.h"
#include "client/gameapi/dispatch.h"
#include "client/gameapi/overlay/overlay.h"
#include "client/gameapi/pipes.h"
#include "client/gameapi/records.h"
#include "client/system/report/report.h"
#include "client/system/update/client.h"
#include "client/system/update/downloader.h"
#include "client/web/friends.h"
#include "client/web/news.h"

#include <cstdint>

class ktApplication;

// The HTML engine and the dialogs' shared pieces.
bool loadHtmlEngine(); // maps the program's "HTMLAYOUT" resource; false when it is missing or damaged
void unloadHtmlEngine();
void loadDialogCornerBitmaps();
void freeDialogCornerBitmaps();
// The engine's share of the main window's messages; `handled` tells whether the caller must stop.
LRESULT callHtmlLayoutProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
bool bindHtmlNotifications(HWND window);
// Brings an open modal dialog forward and shakes it; false when none is open.
bool shakeTopDialog();

// The login dialog: 1 log in, 2 cancel, 3 register, 4 change the password. The typed values come back in the
// in-out arguments.
struct ktLoginDialogResult {
    ktWString login;
    ktWString password;
    bool remember = false;
};
int runLoginDialog(HWND owner, const ktWString& caption, ktLoginDialogResult& values);
// The change-password dialog: true on OK, with the choice and the new password.
bool runChangePasswordDialog(HWND owner, const ktWString& caption, bool ownAccount, bool& generate,
                             ktWString& newPassword);
int runOptionsDialog(HWND owner, const ktWString& caption);
void runAboutDialog(HWND owner, const ktWString& caption);
void runProfileDialog(HWND owner, const ktWString& caption, const ktWString& nick, const ktWString& titleId,
                      ktFriendLists& lists);
// Modeless, self-owned; takes the list over.
void openNewsDialog(ktNewsList* news, const ktWString& caption);
// The friends dialog: one per run, kept by the application and closed with the main window.
class ktFriendsDlg;
ktFriendsDlg* createFriendsDialog(ktFriendLists& lists);
void openFriendsDialog(ktFriendsDlg* dialog, const ktWString& caption);
bool friendsDialogHasWindow(ktFriendsDlg* dialog);
void fillFriendsDialog(ktFriendsDlg* dialog);
void closeFriendsDialog(ktFriendsDlg* dialog); // asks it to close and deletes it
// Notification popups: the object a popup message carries, opened without an owner; from then on it owns itself.
void openPopup(void* popup, const ktWString& caption, const wchar_t* document);
// Any thread: builds the friend's online or offline popup, which asks the main window to open it.
void createUserOnlinePopup(const ktWString& nick, const ktWString& avatar, bool online);
// The connection popup for the reachable flag; it asks the main window to open it in its turn.
void createConnectionPopup(bool reachable);

// The chat window, owned by the application.
class ktChatDialog {
public:
    ktChatDialog(ktApplication* application, ktFriendLists& lists);
    ~ktChatDialog();
    ktChatDialog(const ktChatDialog&) = delete;
    ktChatDialog& operator=(const ktChatDialog&) = delete;

    void open(HWND owner, const ktWString& caption, const wchar_t* document);
    void show();
    void requestClose();
    bool hasWindow() const;
    void onTick();
    bool hasUnreadChannels() const;
    void leaveChat();
    void refreshUserLists();
    // 0 offline, 1 online, 2 busy.
    void setChatMode(std::uint32_t status);
    std::uint32_t chatStatus() const;
    void joinLanguageChannel();
    void openTab(const ktWString& nick);
    void autoConnect();

private:
    struct State;
    State* m_state;
};

// The game-item dialog of the publishing tools: 1 when the user finished it with OK.
int runGameItemsDialog(HWND owner, const ktWString& titleId, const ktWString& file);

// The publisher's tools (tray commands 10 and 11).
void publishItemsCommand(ktApplication* application);
void publishAchievementsCommand(ktApplication* application);
