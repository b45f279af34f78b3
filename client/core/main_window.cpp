#include "client/core/main_window.h"

#include "client/base/text/convert.h"
#include "client/base/text/texttable.h"
#include "client/base/threads/mainthread.h"
#include "client/base/threads/tasks.h"
#include "client/base/win/msgbox.h"
#include "client/core/application.h"
#include "client/core/deferred.h"
#include "client/core/language.h"
#include "client/core/messages.h"
#include "client/core/presence.h"
#include "client/core/session.h"
#include "client/core/tray.h"
#include "client/core/waits.h"
#include "client/system/crash/crash_handler.h"
#include "client/web/account.h"
#include "client/web/web_client.h"

#include <memory>

namespace {

constexpr DWORD kMainWindowStyle = 0x06CA0000; // caption, system menu, minimize box, clip siblings and children
constexpr double kWorkAreaShare = 0.97;
// At exit the tasks get this long to finish their requests (the last presence among them) before the requests
// still running are aborted.
constexpr DWORD kExitGraceMs = 5000;
constexpr ktTaskId kStatusTask = 0x20012;

ATOM g_classAtom = 0;
HINSTANCE g_instance = nullptr;
bool g_shutDownStarted = false;

RECT mainWindowRect()
{
    RECT area{};
    if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) {
        const int w = area.right - area.left;
        const int h = area.bottom - area.top;
        const int width = static_cast<int>(kWorkAreaShare * w);
        const int height = static_cast<int>(kWorkAreaShare * h);
        const int left = area.left + (w - width) / 2;
        const int top = area.top + (h - height) / 2;
        return RECT{left, top, left + width, top + height};
    }
    const int w = GetSystemMetrics(SM_CXSCREEN);
    const int h = GetSystemMetrics(SM_CYSCREEN);
    const int width = static_cast<int>(kWorkAreaShare * w);
    const int height = static_cast<int>(kWorkAreaShare * h);
    const int left = (w - width) / 2;
    const int top = (h - height - GetSystemMetrics(SM_CYCAPTION)) / 2;
    return RECT{left, top, left + width, top + height};
}

void drawMenuIcon(const DRAWITEMSTRUCT& item)
{
    if (item.CtlType != ODT_MENU || item.itemData == 0)
        return;
    const int height = item.rcItem.bottom - item.rcItem.top;
    DrawIconEx(item.hDC, 16, item.rcItem.top + (height - 16) / 2 + 1, reinterpret_cast<HICON>(item.itemData), 16, 16, 0,
               nullptr, DI_NORMAL);
}

// A record in lParam is touched only when the client posted it (takePostedRecord): any program may post to this
// window.
LRESULT onPrivateMessage(ktApplication& application, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KT_SHOW_NEWS:
        if (takePostedRecord(message, lParam))
            showNewsDialog(reinterpret_cast<ktNewsList*>(lParam), wParam == 1);
        break;
    case WM_KT_SHOW_ERROR:
        if (takePostedRecord(message, lParam))
            reportFatalError();
        break;
    case WM_KT_ACHIEVEMENT_POPUP:
    case WM_KT_USER_ONLINE_POPUP:
    case WM_KT_CONNECTION_POPUP:
        openPopupMessage(message, wParam, lParam);
        break;
    case WM_KT_FRIENDS_UPDATED:
        onFriendsUpdated(application);
        break;
    case WM_KT_FRIENDS_DIALOG:
        if (application.friendsDialog && friendsDialogHasWindow(application.friendsDialog))
            fillFriendsDialog(application.friendsDialog);
        break;
    case WM_KT_PIPE_REQUEST:
        if (takePostedRecord(message, lParam))
            dispatchPipeRequest(reinterpret_cast<ktByteBuffer*>(lParam));
        break;
    case WM_KT_CONNECTIVITY:
        application.internetReachable = wParam != 0;
        createConnectionPopup(wParam != 0);
        break;
    case WM_KT_GAME_ITEM:
        if (takePostedRecord(message, lParam))
            onGameItemMessage(reinterpret_cast<ktGameItemRequest*>(lParam));
        break;
    case WM_KT_PROFILE:
        if (takePostedRecord(message, lParam))
            onProfileMessage(application, reinterpret_cast<ktProfileRequest*>(lParam));
        break;
    case WM_KT_UPDATE_REQUIRED:
        onUpdateRequired(application);
        break;
    default:
        break;
    }
    return 0;
}

bool isPrivateMessage(UINT message)
{
    return message >= WM_KT_SHOW_NEWS && message <= WM_KT_UPDATE_REQUIRED && message != 0x8003 && message != 0x8008 &&
           message != 0x800C && message != 0x800D && message != 0x800F;
}

} // namespace

HINSTANCE moduleInstance()
{
    return g_instance;
}

bool isShutDownStarted()
{
    return g_shutDownStarted;
}

bool registerMainWindowClass()
{
    if (g_classAtom)
        return true;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = mainWindowProc;
    windowClass.hInstance = g_instance;
    windowClass.hIcon = iconById(APPLICATION_ICON);
    windowClass.hIconSm = iconById(APPLICATION_ICON);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kMainWindowClass;
    g_classAtom = RegisterClassExW(&windowClass);
    return g_classAtom != 0;
}

bool createMainWindow(ktApplication& application, HINSTANCE instance)
{
    g_instance = instance;
    loadIcons(instance);
    applyLanguage(getSettings().language);
    if (!registerMainWindowClass())
        return false;
    const RECT r = mainWindowRect();
    const HWND window =
        CreateWindowExW(0, kMainWindowClass, lookupText("APP_CAPTION"_id).c_str(), kMainWindowStyle, r.left, r.top,
                        r.right - r.left, r.bottom - r.top, nullptr, nullptr, instance, nullptr);
    if (!window)
        return false;
    setMainWindowHandle(window);
    startUpdateCheck();
    addTrayIcon(application);
    SetWindowLongPtrW(window, GWLP_USERDATA, GetWindowLongPtrW(window, GWLP_USERDATA) | kReadyBit);
    notifyGamesClientStarted();
    updateWindowTitle();
    showLoginDialog(false, true);
    if (application.chat)
        application.chat->open(nullptr, lookupText("CAPTION_CHAT"_id), L"dlg_chat.htm");
    return true;
}

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    ktApplication* application = getApplication();
    const UINT gameMessage = crossProcessMessageId();
    if (gameMessage && message == gameMessage) {
        if (application && application->acceptingGameRequests)
            return dispatchCrossProcessRequest(wParam, lParam);
        PostMessageW(window, WM_KT_UPDATE_REQUIRED, 0, 0);
        return 0;
    }
    switch (message) {
    case WM_SIZE:
        if (wParam == SIZE_MINIMIZED)
            ShowWindow(window, SW_HIDE);
        else
            SetWindowRgn(window, nullptr, TRUE);
        break;
    case WM_SETTEXT:
        if (window == mainWindowHandle())
            return DefWindowProcW(window, message, wParam, lParam);
        break;
    case WM_CLOSE:
        // A close that comes inside a log-out or a login runs once that has ended.
        if (application && deferCloseDuringSessionChange())
            return 0;
        markExitRunning();
        break;
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        // The process may end as soon as this returns: the exit runs here, in full.
        if (wParam && application && window == mainWindowHandle())
            endWithWindowsSession(window);
        return 0;
    case WM_DRAWITEM:
        if (wParam == 0 && lParam)
            drawMenuIcon(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        break;
    case WM_MEASUREITEM:
        if (wParam == 0 && lParam) {
            auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            if (item->CtlType == ODT_MENU)
                item->itemWidth = 20;
        }
        break;
    default:
        if (application && isPrivateMessage(message))
            return onPrivateMessage(*application, message, wParam, lParam);
        break;
    }

    bool handled = false;
    const LRESULT engineAnswer = callHtmlLayoutProc(window, message, wParam, lParam, handled);
    if (handled)
        return engineAnswer;
    const LRESULT overlayAnswer = handleOverlayMessage(window, message, wParam, lParam, handled);
    if (handled)
        return overlayAnswer;
    switch (message) {
    case WM_DESTROY:
        if (application)
            onMainWindowDestroy(*application);
        PostQuitMessage(0);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_CREATE:
        bindHtmlNotifications(window);
        return 0;
    case WM_KT_TRAY:
        if (application)
            application->onTrayNotify(wParam, lParam);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

void reportFatalError()
{
    sendFatalReport(ansiToWide(getCrashText()));
}

void onFriendsUpdated(ktApplication& application)
{
    if (application.friendsDialog && friendsDialogHasWindow(application.friendsDialog))
        fillFriendsDialog(application.friendsDialog);
    if (application.chat && application.chat->hasWindow())
        application.chat->refreshUserLists();
}

void onUpdateRequired(ktApplication& application)
{
    const ktUpdateState update = clientUpdateState();
    if (!update.available || !update.critical || application.updateQuestionAsked || application.exitRunning)
        return;
    application.updateQuestionAsked = true;
    if (update.downloadStarted || update.installerDownloaded)
        return;
    const int answer = showWarningCustom("UPDATES_CRITICAL_TEXT"_id, "UPDATES_POPUP_CAPTION"_id, std::nullopt,
                                         "EXIT"_id, std::nullopt, MB_YESNO);
    if (answer == IDYES)
        startClientUpdate();
    else
        logOutAndClose();
}

void endWithWindowsSession(HWND window)
{
    // What an exit saves, first: the goodbye below may be cut short by the system.
    markExitRunning();
    getSettings().saveSettingsIfDirty();
    DestroyWindow(window);
    getSettings().saveSettingsIfDirty();
}

void onMainWindowDestroy(ktApplication& application)
{
    if (g_shutDownStarted)
        return;
    g_shutDownStarted = true;
    markExitRunning();
    const HWND window = mainWindowHandle();
    if (window)
        SetWindowLongPtrW(window, GWLP_USERDATA, GetWindowLongPtrW(window, GWLP_USERDATA) & ~kReadyBit);
    notifyGamesClientStopping();
    // An exit that did not come through the exit command (a WM_CLOSE from another program, the end of the Windows
    // session) says the same goodbye: the client's own keys leave as clear keys.
    if (application.presence.records.count(0))
        endSession(true);
    if (application.friendsDialog) {
        closeFriendsDialog(application.friendsDialog);
        application.friendsDialog = nullptr;
    }
    if (application.chat) {
        application.chat->leaveChat();
        application.chat->requestClose();
        application.chat.reset();
    }
    application.presence.closeAll();
    // The update's download closes its progress window by a sent message, which this wait answers. A download that
    // stalls gets the grace period, then its request is aborted.
    if (!joinTaskGroupServicing(TASK_GROUP_CLIENT_UPDATE, kExitGraceMs)) {
        ktWebClient::instance().abortSynchronousRequests();
        joinTaskGroupServicing(TASK_GROUP_CLIENT_UPDATE, INFINITE);
    }
    waitClientUpdateTasks();
    ktWebClient::instance().cancelAll();
    // What waited for a free set-status task still goes out, an ended account's clear keys each in turn, within the
    // grace period.
    const DWORD flushStart = GetTickCount();
    for (;;) {
        const DWORD spent = GetTickCount() - flushStart;
        if (spent >= kExitGraceMs || !waitTaskServicing(taskSlot(kStatusTask), kExitGraceMs - spent) ||
            !presenceWaiting())
            break;
        flushPendingClears();
    }
    application.connectivity.stop();
    application.stopEvent.setEvent();
    if (!joinTaskGroupServicing(TASK_GROUP_GENERAL, kExitGraceMs)) {
        ktWebClient::instance().abortSynchronousRequests();
        joinTaskGroupServicing(TASK_GROUP_GENERAL, INFINITE);
    }
    removeTrayIcon(application);
    application.dropClickRecord();
    destroyIcons();
}
