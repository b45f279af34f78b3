// The user's presence at the service: entries per source (the client itself under the null handle, each running game
// under its process handle), merged into one set-status request, with the keys the service is to drop; and the
// small friend commands beside it. UI thread.
#pragma once

#include <windows.h>

#include "client/base/strings.h"
#include "client/system/settings/settings.h"
#include "client/web/friends.h"

#include <cstdint>

struct ktPresenceRecord {
    ktVector<ktWString> keys; // a key may appear more than once
    ktVector<ktWString> values;
    ktWStringSet clearKeys;
};

struct ktPresenceRegistry {
    // Ordered by the handle's value; the null handle (the client's own record) sorts first. The registry owns the
    // handles of the games' records.
    ktMap<std::uintptr_t, ktPresenceRecord> records;
    // Clear keys that no set-status task has taken yet, with the credentials of the account they belong to.
    ktWStringSet pendingClears;
    ktCredentials pendingCredentials;

    ktPresenceRecord& own() { return records[0]; }
    // At the main window's end: the games' handles are closed and every record is dropped.
    void closeAll();
};

inline constexpr wchar_t kLoggedKey[] = L"_ktclient_logged";
inline constexpr wchar_t kInChatKey[] = L"_ktclient_in_chat";

void addStatusValue(const ktWString& key, const ktWString& value);
void removeStatusValue(const ktWString& key);
// The same change of the client's own record without sending it, for a caller that sends later.
void dropOwnStatusValue(ktPresenceRecord& own, const ktWString& key);
// Drops the records of ended games and sends the merged presence, while logged in with status sending on.
void sweepSessionRegistry();
// Sends clear keys that are still waiting, once the set-status task is free; the tick and the exit call it.
void flushPendingClears();
// Starts the set-status task with copies of the lists; false when it still runs or the lists differ in length.
bool restartStatusTask(const ktVector<ktWString>& keys, const ktVector<ktWString>& values,
                       const ktWStringSet& clearKeys, const ktCredentials& credentials);

bool isFriendInChat(const ktFriend& friendRecord);
void openChatWithFriend(std::int64_t userId);
void removeFriendByNick(const ktWString& nick);
void startRemoveFriendById(std::int64_t userId);
void startManageFriendByNick(const ktWString& nick, bool blacklist);
void refreshFriendsNow();
