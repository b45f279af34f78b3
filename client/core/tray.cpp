#include "client/core/tray.h"

#include <shellapi.h>

#include "client/base/text/texttable.h"
#include "client/base/threads/mainthread.h"
#include "client/base/threads/tasks.h"
#include "client/core/application.h"
#include "client/core/dialogs.h"
#include "client/core/main_window.h"
#include "client/core/messages.h"
#include "client/core/session.h"
#include "client/core/tray_menu.h"
#include "client/web/web_client.h"

#include <cwchar>
#include <iterator>

namespace {

constexpr UINT kTrayIconId = 1;
constexpr UINT kBalloonTimeoutMs = 15000;

struct IconResource {
    std::int32_t id;
    const wchar_t* name;
};

constexpr IconResource kIcons[] = {
    {APPLICATION_ICON, L"APPLICATION_ICON"},
    {UNREAD_MSG_ICON, L"UNREAD_MSG_ICON"},
    {NO_INTERNET_ICON, L"NO_INTERNET_ICON"},
    {PROFILE_ICON, L"PROFILE_ICON"},
    {STATUS_ONLINE_ICON, L"STATUS_ONLINE_ICON"},
    {STATUS_OFFLINE_ICON, L"STATUS_OFFLINE_ICON"},
    {STATUS_BUSY_ICON, L"STATUS_BUSY_ICON"},
    {FRIENDS_ICON, L"FRIENDS_ICON"},
    {OPTIONS_ICON, L"OPTIONS_ICON"},
    {SHOP_ICON, L"SHOP_ICON"},
    {PURCHASES_ICON, L"PURCHASES_ICON"},
    {USER_CHANGE_ICON, L"USER_CHANGE_ICON"},
    {RU_ICON, L"RU_ICON"},
    {EN_ICON, L"EN_ICON"},
    {DE_ICON, L"DE_ICON"},
    {ES_ICON, L"ES_ICON"},
    {FR_ICON, L"FR_ICON"},
    {IT_ICON, L"IT_ICON"},
    {PL_ICON, L"PL_ICON"},
};

// The table: destroyed at exit with whatever it still holds.
struct IconTable {
    HICON icons[std::size(kIcons)] = {};
    ~IconTable() { clear(); }
    void clear()
    {
        for (HICON& icon : icons) {
            if (icon)
                DestroyIcon(icon);
            icon = nullptr;
        }
    }
};

IconTable& iconTable()
{
    static IconTable table;
    return table;
}

NOTIFYICONDATAW notifyData()
{
    NOTIFYICONDATAW data{};
    // The record with the balloon fields, as every version of the shell reads it.
    data.cbSize = NOTIFYICONDATAW_V2_SIZE;
    data.hWnd = mainWindowHandle();
    data.uID = kTrayIconId;
    return data;
}

void copyCut(wchar_t* target, size_t capacity, const ktWString& text)
{
    const size_t length = std::min(text.size(), capacity - 1);
    wmemcpy(target, text.data(), length);
    target[length] = L'\0';
}

} // namespace

void loadIcons(HINSTANCE instance)
{
    IconTable& table = iconTable();
    for (size_t i = 0; i < std::size(kIcons); ++i) {
        HICON icon = LoadIconW(instance, kIcons[i].name);
        // Without its own picture the tray would show an empty, unclickable place.
        if (!icon && kIcons[i].id == APPLICATION_ICON)
            icon = LoadIconW(nullptr, IDI_APPLICATION);
        if (table.icons[i] && table.icons[i] != icon)
            DestroyIcon(table.icons[i]);
        table.icons[i] = icon;
    }
}

HICON iconById(std::int32_t id)
{
    if (id < 0 || static_cast<size_t>(id) >= std::size(kIcons))
        return nullptr;
    return iconTable().icons[id];
}

void destroyIcons()
{
    iconTable().clear();
}

void addTrayIcon(ktApplication& application)
{
    NOTIFYICONDATAW data = notifyData();
    data.uFlags = NIF_MESSAGE | NIF_ICON;
    data.uCallbackMessage = WM_KT_TRAY;
    data.hIcon = iconById(APPLICATION_ICON);
    Shell_NotifyIconW(NIM_ADD, &data);
    application.trayIconId = APPLICATION_ICON;
}

void removeTrayIcon(ktApplication&)
{
    NOTIFYICONDATAW data = notifyData();
    Shell_NotifyIconW(NIM_DELETE, &data);
}

void setTrayFocus(ktApplication&)
{
    NOTIFYICONDATAW data = notifyData();
    Shell_NotifyIconW(NIM_SETFOCUS, &data);
}

void setTrayIconState(ktApplication& application, std::uint32_t iconId)
{
    if (iconId == application.trayIconId)
        return;
    NOTIFYICONDATAW data = notifyData();
    data.uFlags = NIF_ICON;
    data.hIcon = iconById(static_cast<std::int32_t>(iconId));
    Shell_NotifyIconW(NIM_MODIFY, &data);
    application.trayIconId = iconId;
}

void showUpdateBalloon(ktApplication& application)
{
    NOTIFYICONDATAW data = notifyData();
    data.uFlags = NIF_INFO;
    copyCut(data.szInfo, 256, lookupText("UPDATES_POPUP_TEXT"_id));
    copyCut(data.szInfoTitle, 64, lookupText("UPDATES_POPUP_CAPTION"_id));
    data.uTimeout = kBalloonTimeoutMs;
    data.dwInfoFlags = NIIF_NONE;
    Shell_NotifyIconW(NIM_MODIFY, &data);
    application.balloonActions.push_back(ktBalloonAction{&onUpdateBalloonClicked, 0});
}

void onUpdateBalloonClicked(std::uintptr_t)
{
    ktApplication* application = getApplication();
    if (clientUpdateState().available)
        startClientUpdate();
    else if (application && downloaderUpdateAvailable(application->downloaderUpdater))
        startDownloaderInstall(application->downloaderUpdater, true);
}

void ktApplication::dropClickRecord()
{
    clickRecord.reset();
}

void ktApplication::onTrayNotify(WPARAM, LPARAM notification)
{
    switch (static_cast<UINT>(notification)) {
    case WM_LBUTTONDOWN:
        dropClickRecord();
        clickRecord = std::make_unique<DWORD>(GetTickCount());
        break;
    case WM_LBUTTONDBLCLK:
        dropClickRecord();
        showChatWindow();
        break;
    case WM_RBUTTONDOWN:
        showTrayMenu();
        break;
    case NIN_BALLOONHIDE:
    case NIN_BALLOONTIMEOUT:
        if (!balloonActions.empty())
            balloonActions.pop_front();
        break;
    case NIN_BALLOONUSERCLICK:
        if (!balloonActions.empty()) {
            const ktBalloonAction action = balloonActions.front();
            if (action.action)
                action.action(action.context);
            if (!balloonActions.empty())
                balloonActions.pop_front();
        }
        break;
    default:
        break;
    }
}

// A refresh whose slot still holds the task of an earlier session waits for it to end, and then runs: the new
// session's lists would otherwise stay empty until the next period.
void ktApplication::startFriendsRefresh()
{
    friendsRefreshWaiting = getSettings().loggedIn && !startTask(0x20005, fetchFriendsTask, &friendLists);
}

void ktApplication::startStatusRefresh()
{
    statusRefreshWaiting = getSettings().loggedIn && !startTask(0x20011, fetchFriendStatusTask, &friendLists);
}

void ktApplication::onLoopPass()
{
    if (chat)
        chat->deliverBacklog();
}

void ktApplication::onSecondTick()
{
    ktWebClient::instance().tick();
    connectivity.onTick();
    if (chat)
        chat->onTick();
    const ktUpdateState update = clientUpdateState();
    if (update.installerDownloaded) {
        logOutAndClose();
        return;
    }
    if (update.available || downloaderUpdateAvailable(downloaderUpdater)) {
        if (!updateBalloonShown) {
            updateBalloonShown = true;
            showUpdateBalloon(*this);
        }
        if (update.available && update.critical)
            acceptingGameRequests = false;
    }
    if (updateCheckTimer.isTimerSignalled()) {
        updateBalloonShown = false;
        updateQuestionAsked = false;
        startUpdateCheck();
        checkDownloader(downloaderUpdater, false);
    }
    if (statusSendTimer.isTimerSignalled())
        sweepSessionRegistry();
    flushPendingClears();
    if (friendsRefreshTimer.isTimerSignalled() || (friendsRefreshWaiting && !isTaskRunning(0x20005)))
        startFriendsRefresh();
    if (friendsStatusTimer.isTimerSignalled() || (statusRefreshWaiting && !isTaskRunning(0x20011)))
        startStatusRefresh();
    if (clickRecord && GetTickCount() - *clickRecord > GetDoubleClickTime()) {
        dropClickRecord();
        setTrayFocus(*this);
        showTrayMenu();
    }
    std::uint32_t icon = APPLICATION_ICON;
    if (!internetReachable)
        icon = NO_INTERNET_ICON;
    else if (chat && chat->hasUnreadChannels())
        icon = UNREAD_MSG_ICON;
    setTrayIconState(*this, icon);
}
