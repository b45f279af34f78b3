// The client's one application object: it owns the chat window and the downloader updater, holds the session's
// timers and friend lists, the presence registry, the stop event that ends the long-running tasks, and the flags that
// the main window, the tray tick and the game channels consult. Created after the HTML engine is loaded and deleted
// after the main window is gone; used on the UI thread, except where a member says otherwise.
#pragma once

#include <windows.h>

#include "client/base/strings.h"
#include "client/base/threads/event.h"
#include "client/core/neighbours.h"
#include "client/core/presence.h"
#include "client/ui/behaviors/behaviors.h"
#include "client/web/connectivity.h"
#include "client/web/friends.h"

#include <cstdint>
#include <deque>
#include <memory>

struct ktBalloonAction {
    void (*action)(std::uintptr_t context);
    std::uintptr_t context;
};

class ktApplication final : public ktUrlOpener {
public:
    ktApplication();
    ~ktApplication();
    ktApplication(const ktApplication&) = delete;
    ktApplication& operator=(const ktApplication&) = delete;

    void openUrl(const ktWString& url) override;

    // The periodic work of the main loop, about once a second.
    void onSecondTick();
    // Every pass of the main loop, idle or not: only what cannot wait for the next second.
    void onLoopPass();
    void onTrayNotify(WPARAM iconId, LPARAM notification);
    void dropClickRecord();
    void startFriendsRefresh();
    void startStatusRefresh();

    // The element registry with the application's answers to page events, and the client's own behaviours.
    std::unique_ptr<ktInterface> ui;
    bool updateBalloonShown = false;
    bool updateQuestionAsked = false;
    bool acceptingGameRequests = true;
    // A log-out, a login or a change of account is running (their depth), or the exit has begun: requests that would
    // change the session meanwhile are refused, and a close waits for the change to end.
    int sessionChanges = 0;
    bool exitRunning = false;
    bool closeWaiting = false;
    ktWaitableTimer updateCheckTimer;
    std::deque<ktBalloonAction, ktAllocator<ktBalloonAction>> balloonActions;
    ktPresenceRegistry presence;
    ktWaitableTimer statusSendTimer;
    ktWaitableTimer friendsRefreshTimer;
    ktFriendsDlg* friendsDialog = nullptr;
    std::unique_ptr<ktChatDialog> chat;
    ktFriendLists friendLists; // read and written under each list's lock, also by the friends tasks
    ktWaitableTimer friendsStatusTimer;
    bool friendsRefreshWaiting = false; // a refresh found its slot busy and runs once the slot is free
    bool statusRefreshWaiting = false;
    ktEvent stopEvent; // manual reset; set at shut-down, ends the pipe server and the connectivity monitor
    ktConnectivityMonitor connectivity;
    bool internetReachable = true;
    std::uint32_t trayIconId = 0;
    std::unique_ptr<DWORD> clickRecord; // when a left click on the tray icon went down
    ktDownloaderUpdater* downloaderUpdater = nullptr;
};

// Null before the constructor stored the object and after the destructor cleared it.
ktApplication* getApplication();

// The folder of the client's program, without a trailing separator.
const ktString& exeFolderNarrow();
const ktWString& exeFolder();
// The registered id of the synchronous game message; 0 until the application registered it.
UINT crossProcessMessageId();
