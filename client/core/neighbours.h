// What the core uses of the folders that are built apart: the HTML interface and its dialogs, the game channels, the
// self-updaters, the fatal report and the publishing tools; and the chat window, which `client/core/interim/` stands
// in for until its folder exists. UI thread unless a line says otherwise.
#pragma once

#include <windows.h>

#include "client/base/strings.h"
#include "client/base/text/namemaps.h"
#include "client/gameapi/dispatch.h"
#include "client/gameapi/overlay/overlay.h"
#include "client/gameapi/pipes.h"
#include "client/gameapi/records.h"
#include "client/publishing/publisher.h"
#include "client/publishing/wizard/gameitems.h"
#include "client/system/report/report.h"
#include "client/system/update/client.h"
#include "client/system/update/downloader.h"
#include "client/ui/entry.h"
#include "client/web/friends.h"
#include "client/web/news.h"

#include <cstdint>

class ktApplication;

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
