#include "client/gameapi/dispatch.h"

#include "client/base/threads/mainthread.h"
#include "client/gameapi/commands/commands.h"
#include "client/gameapi/mappings.h"
#include "client/gameapi/pipes.h"
#include "client/gameapi/status.h"
#include "client/gameapi/windowmessages.h"

#include <deque>
#include <memory>

namespace {

constexpr std::uint32_t EVENT_CLIENT_STOPPING = 2;
constexpr std::uint32_t CMD_LOGIN = 3;
constexpr std::uint32_t CMD_FORCE_LOGIN = 0x1D;
// The UI thread's share for game requests in one pass.
constexpr DWORD kDispatchSliceMs = 30;

struct PipeCommand {
    std::uint32_t code;
    void (*start)(ktBufferReader& reader, std::uint32_t requestId);
    const ktWorkerCommand* worker;
};

constexpr PipeCommand kPipeCommands[] = {
    {3, showLoginForGame, nullptr},
    {5, sendLoggedNick, nullptr},
    {6, nullptr, &kSetGameStats},
    {7, nullptr, &kSetUserStats},
    {8, nullptr, &kSetAchievement},
    {9, nullptr, &kSetUserData},
    {0xA, nullptr, &kGetUserData},
    {0xB, nullptr, &kGetTitleData},
    {0xC, showGameItemDialog, nullptr},
    {0xD, nullptr, &kGetGameItem},
    {0xE, nullptr, &kGetItemInfo},
    {0xF, nullptr, &kGetPurchaseState},
    {0x11, nullptr, &kCheckPurchase},
    {0x12, nullptr, &kGetTorrent},
    {0x14, nullptr, &kGetItemsMenu},
    {0x15, nullptr, &kVoteGameItem},
    {0x16, nullptr, &kOpenItemPage},
    {0x17, nullptr, &kDownloadState},
    {0x19, nullptr, &kShowProfile},
    {0x1A, nullptr, &kEnsureDownloader},
    {0x1C, nullptr, &kGetUserStats},
    {0x1D, forceLoginForGame, nullptr},
    {0xFFFFFF, nullptr, &kGetDownloaderData},
};

bool flag(LPARAM argument)
{
    return argument != 0;
}

std::uint32_t size(LPARAM argument)
{
    return static_cast<std::uint32_t>(argument);
}

} // namespace

namespace {

// Requests that the UI thread has taken from its queue but not yet handled, with the process that wrote each. The
// window's queue is emptied at once, so a WM_CLOSE behind a flood is reached within a slice; the requests are handled
// in slices of kDispatchSliceMs, at most one between two passes over the window's queue.
struct HeldRequest {
    std::unique_ptr<ktByteBuffer> message;
    std::uint32_t sender;
};
std::deque<HeldRequest, ktAllocator<HeldRequest>> g_backlog;
UINT_PTR g_drainTimer = 0;
// The end of the running slice. A request that comes before it is handled at once; one that comes later waits for the
// timer, unless the UI thread has had a whole slice without requests.
ULONGLONG g_sliceEnd = 0;
bool g_refusing = false;

std::uint32_t replyCodeOf(std::uint32_t code)
{
    return code == CMD_FORCE_LOGIN ? CMD_LOGIN : code;
}

void handleRequest(ktByteBuffer& message, std::uint32_t sender)
{
    ktBufferReader reader(message);
    std::uint32_t code = 0;
    std::uint32_t second = 0;
    std::uint32_t requestId = 0;
    if (!reader.readU32(code) || !reader.readU32(second) || !reader.readU32(requestId))
        return;
    const ktRequestSenderScope scope(sender);
    if (g_refusing) {
        replyToGame(requestId, replyCodeOf(code), STATUS_BUSY);
        return;
    }
    if (!acceptsGameRequests()) {
        replyToGame(requestId, code, STATUS_BUSY);
        PostMessageW(mainWindowHandle(), WM_KT_UPDATE_REQUIRED, 0, 0);
        return;
    }
    for (const PipeCommand& command : kPipeCommands) {
        if (command.code != code)
            continue;
        // A reply that comes later, from a worker or after a dialog, finds its way back by this.
        noteRequestRoute(requestId, replyCodeOf(code), sender);
        if (command.worker)
            startWorkerCommand(*command.worker, reader, requestId);
        else
            command.start(reader, requestId);
        return;
    }
}

void drainBacklog();

void CALLBACK drainLater(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    if (timer == g_drainTimer)
        g_drainTimer = 0;
    g_sliceEnd = GetTickCount64() + kDispatchSliceMs;
    drainBacklog();
}

// Handles held requests until the slice ends; the rest wait for a timer, which comes only after input and posted
// messages, so that the window, the tray and the exit go first.
void drainBacklog()
{
    while (!g_backlog.empty() && GetTickCount64() < g_sliceEnd) {
        HeldRequest request = std::move(g_backlog.front());
        g_backlog.pop_front();
        releaseHeldRequest(request.sender);
        handleRequest(*request.message, request.sender);
    }
    if (!g_backlog.empty() && !g_drainTimer)
        g_drainTimer = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, drainLater);
}

} // namespace

void dispatchPipeRequest(ktByteBuffer* message)
{
    std::unique_ptr<ktByteBuffer> owned(message);
    if (!owned)
        return;
    const std::uint32_t sender = takeRequestSender(owned.get());
    g_backlog.push_back({std::move(owned), sender});
    // Every posted request is one message, so a flood would start a slice each; while a drain is due, or right after
    // a slice, a request only joins the backlog, and the window's queue, a WM_CLOSE in it, is served first.
    if (g_drainTimer)
        return;
    const ULONGLONG now = GetTickCount64();
    if (now >= g_sliceEnd + kDispatchSliceMs)
        g_sliceEnd = now + kDispatchSliceMs;
    drainBacklog();
}

void notifyGamesClientStopping()
{
    // The exit goes ahead of the requests that games still have waiting.
    if (isUiThread())
        refuseHeldRequests();
    sendToGame(ktReplyMessage(0, EVENT_CLIENT_STOPPING, 0));
    waitForGameSenders(kStoppingBudgetMs);
}

void refuseHeldRequests()
{
    g_refusing = true;
    while (!g_backlog.empty()) {
        HeldRequest request = std::move(g_backlog.front());
        g_backlog.pop_front();
        releaseHeldRequest(request.sender);
        handleRequest(*request.message, request.sender);
    }
}

LRESULT dispatchCrossProcessRequest(WPARAM code, LPARAM argument)
{
    switch (code) {
    case 1:
        requestLogin();
        return 1;
    case 2:
        requestUserChange();
        return 1;
    case 3:
        return isUserLoggedIn() ? 1 : 0;
    case 4:
        return handleNickRequest();
    case 5:
        return handleCheckGameUpdateRequest();
    case 6:
        return handleOwnsItemRequest();
    case 8:
        return handleUpdatedGuidsRequest();
    case 9:
        closeExchangeMapping();
        return 1;
    case 0xA:
        return handleItemInfoRequest();
    case 0xB:
        return handleItemOwnedRequest();
    case 0xC:
        return handleTorrentRequest();
    case 0xD:
        return handleCredentialsLoginRequest(flag(argument));
    case 0xE:
        return handleRunDownloaderRequest();
    case 0xF:
        return handleRegisterRequest(flag(argument));
    case 0x10:
        return handlePurchaseAbilityRequest(size(argument));
    case 0x11:
        return logOut(flag(argument)) ? 1 : 0;
    case 0x12:
        return handleUserIdRequest();
    case 0x13:
        return handleFriendsRequest(flag(argument));
    case 0x14:
        return handleManageFriendRequest(true, flag(argument));
    case 0x15:
        return handleManageFriendRequest(false, flag(argument));
    case 0x17:
        return handleUninstallNotice(size(argument));
    case 0x18:
        return handleUserAchievementsRequest();
    case 0x19:
        return handleUnlockAchievementRequest();
    case 0x1A:
        return handleGameStatusRequest(size(argument));
    case 0x1B:
        return handleFriendStatusRequest();
    case 0x1C:
        return statusSendingEnabled() ? 1 : 0;
    default: // 0, 7, 0x16, 0x1D and everything else
        return 0;
    }
}
