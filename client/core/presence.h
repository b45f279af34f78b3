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

// Clear keys of an account whose session has ended, waiting for a free set-status task.
struct ktAccountClears {
    ktCredentials account;
    ktWStringSet keys;
};

struct ktPresenceRegistry {
    // Ordered by the handle's value; the null handle (the client's own record) sorts first. The registry owns the
    // handles of the games' records. They all belong to the session that runs.
    ktMap<std::uintptr_t, ktPresenceRecord> records;
    // Clear keys of the running session that no set-status task has taken yet, with its credentials.
    ktWStringSet pendingClears;
    ktCredentials pendingCredentials;
    // Those of sessions that have ended, each with its own account's credentials; they go out first.
    ktVector<ktAccountClears> endedClears;
    // The merged presence found the task busy: it goes out once the task is free.
    bool sendWaiting = false;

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
// Sends what is still waiting, once the set-status task is free, one request at a time: an ended session's clear
// keys first, then the running session's presence or its clear keys. The tick and the exit call it.
void flushPendingClears();
bool presenceWaiting();
// The end of a session's presence, at a log-out or a change of account: every key of the client and of the games is
// cleared under the account that ends, and the games' records are dropped, so that a game's values reach another
// account only when the game files them again.
void endAccountPresence(const ktCredentials& account);
// Starts the set-status task with copies of the lists; false when it still runs or the lists differ in length.
bool restartStatusTask(const ktVector<ktWString>& keys, const ktVector<ktWString>& values,
                       const ktWStringSet& clearKeys, const ktCredentials& credentials);

bool isFriendInChat(const ktFriend& friendRecord);
void openChatWithFriend(std::int64_t userId);
void removeFriendByNick(const ktWString& nick);
void startRemoveFriendById(std::int64_t userId);
void startManageFriendByNick(const ktWString& nick, bool blacklist);
void refreshFriendsNow();
