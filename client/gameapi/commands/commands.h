// The starters of the pipe commands and the handlers of the synchronous codes, as the two dispatch tables call them.
// All on the UI thread.
#pragma once

#include <windows.h>

#include "client/gameapi/commands/command.h"

#include <cstdint>

// Pipe commands answered on the UI thread.
void showLoginForGame(ktBufferReader& reader, std::uint32_t requestId);
void forceLoginForGame(ktBufferReader& reader, std::uint32_t requestId);
void sendLoggedNick(ktBufferReader& reader, std::uint32_t requestId);
void showGameItemDialog(ktBufferReader& reader, std::uint32_t requestId);

// Pipe commands on worker tasks.
extern const ktWorkerCommand kSetGameStats;      // 6
extern const ktWorkerCommand kSetUserStats;      // 7
extern const ktWorkerCommand kSetAchievement;    // 8
extern const ktWorkerCommand kSetUserData;       // 9
extern const ktWorkerCommand kGetUserData;       // 0xA
extern const ktWorkerCommand kGetTitleData;      // 0xB
extern const ktWorkerCommand kGetGameItem;       // 0xD
extern const ktWorkerCommand kGetItemInfo;       // 0xE
extern const ktWorkerCommand kGetPurchaseState;  // 0xF
extern const ktWorkerCommand kCheckPurchase;     // 0x11
extern const ktWorkerCommand kGetTorrent;        // 0x12
extern const ktWorkerCommand kGetItemsMenu;      // 0x14
extern const ktWorkerCommand kVoteGameItem;      // 0x15
extern const ktWorkerCommand kOpenItemPage;      // 0x16
extern const ktWorkerCommand kDownloadState;     // 0x17
extern const ktWorkerCommand kShowProfile;       // 0x19
extern const ktWorkerCommand kEnsureDownloader;  // 0x1A
extern const ktWorkerCommand kGetUserStats;      // 0x1C
extern const ktWorkerCommand kGetDownloaderData; // 0xFFFFFF

// Synchronous codes; the answer is the message's result.
LRESULT handleNickRequest();
LRESULT handleUserIdRequest();
LRESULT handleCredentialsLoginRequest(bool remember);
LRESULT handleRegisterRequest(bool remember);
LRESULT handleCheckGameUpdateRequest();
LRESULT handleOwnsItemRequest();
LRESULT handleUpdatedGuidsRequest();
LRESULT handleItemInfoRequest();
LRESULT handleItemOwnedRequest();
LRESULT handleTorrentRequest();
LRESULT handleRunDownloaderRequest();
LRESULT handlePurchaseAbilityRequest(std::uint32_t size);
LRESULT handleFriendsRequest(bool ban);
LRESULT handleManageFriendRequest(bool add, bool ban);
LRESULT handleUserAchievementsRequest();
LRESULT handleUnlockAchievementRequest();
LRESULT handleFriendStatusRequest();
LRESULT handleUninstallNotice(std::uint32_t size);
LRESULT handleGameStatusRequest(std::uint32_t size);

// The item downloader program: fetched with a progress window, saved, checked and started. 0 when it started, else
// the step at which it stopped, as publishing names them (client/publishing/host.h).
std::uint32_t runItemDownloader(const ktWString& guid, const ktWString& folder);
// Its arguments for a target folder: "-d", the folder (quoted when it holds a space, never with a backslash before
// the closing quote) and "-ne"; empty without a folder.
ktWString downloaderParameters(const ktWString& folder);
