#include "client/gameapi/dispatch.h"

#include "client/base/threads/mainthread.h"
#include "client/gameapi/commands/commands.h"
#include "client/gameapi/mappings.h"
#include "client/gameapi/pipes.h"
#include "client/gameapi/status.h"
#include "client/gameapi/windowmessages.h"

#include <memory>

namespace {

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

void dispatchPipeRequest(ktByteBuffer* message)
{
    const std::unique_ptr<ktByteBuffer> owned(message);
    if (!owned)
        return;
    ktBufferReader reader(*owned);
    std::uint32_t code = 0;
    std::uint32_t second = 0;
    std::uint32_t requestId = 0;
    if (!reader.readU32(code) || !reader.readU32(second) || !reader.readU32(requestId))
        return;
    if (!acceptsGameRequests()) {
        replyToGame(requestId, code, STATUS_BUSY);
        PostMessageW(mainWindowHandle(), WM_KT_UPDATE_REQUIRED, 0, 0);
        return;
    }
    for (const PipeCommand& command : kPipeCommands) {
        if (command.code != code)
            continue;
        if (command.worker)
            startWorkerCommand(*command.worker, reader, requestId);
        else
            command.start(reader, requestId);
        return;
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
