// The account's friends list and black list, the friends' presence, the user's own presence, and the calls that change
// the lists at the service. The tasks run on worker threads; the lists are read on the UI thread under their locks.
// Whoever takes both locks takes the friends list's first.
#pragma once

#include "client/base/strings.h"
#include "client/base/text/namemaps.h"
#include "client/base/threads/lockedcontainer.h"
#include "client/web/forms.h"

#include <cstdint>

struct ktFriend {
    bool statusSeen = false; // set by the first presence pass that looked at the friend
    ktWString nick;
    ktWString avatar;    // site-relative path of the avatar picture
    ktNameSetMap status; // presence entries; empty while offline or not yet known
};

using ktFriendMap = ktMap<std::int64_t, ktFriend>;

// The pair that the application object owns and the tasks fill.
struct ktFriendLists {
    ktLockedContainer<ktFriendMap> friends;
    ktLockedContainer<ktFriendMap> blacklist;
    // Which session the lists belong to; read and changed under the friends list's lock. A task keeps the number it
    // started under, and its reply is stored only while that session runs.
    std::uint32_t session = 0;

    // Both lists emptied, friends list's lock first, and a new session begun; at log-out and at a change of account.
    void clear();
    std::uint32_t currentSession();
};

// The user's own presence to publish; the credentials are copied when the request is made, so that a log-out that
// follows cannot take them away from it.
struct ktStatusRequest {
    ktVector<ktWString> keys;
    ktVector<ktWString> values; // values[i] belongs to keys[i]
    ktWStringSet clearKeys;
    ktWString login;
    ktWString password;
};

// Task procedures. `fetchFriendsTask` and `fetchFriendStatusTask` take the application's ktFriendLists;
// `setStatusTask` takes a heap ktStatusRequest and deletes it.
std::uint32_t fetchFriendsTask(void* lists);
std::uint32_t fetchFriendStatusTask(void* lists);
std::uint32_t setStatusTask(void* request);

// Replaces both lists from a friends reply (rows of id;nick;avatar;marker). False, with nothing changed, for a
// reply that is a result word, and for one asked under a session that no longer runs (`session`, when given).
bool storeFriendsReply(ktFriendLists& lists, const ktByteBuffer& reply);
bool storeFriendsReply(ktFriendLists& lists, const ktByteBuffer& reply, std::uint32_t session);
// One presence pass over the friends list from a status reply; true when a friend's presence changed. `ownId` is
// skipped. With `session`, a reply asked under another session changes nothing.
bool storeStatusReply(ktFriendLists& lists, const ktByteBuffer& reply, std::int64_t ownId);
bool storeStatusReply(ktFriendLists& lists, const ktByteBuffer& reply, std::int64_t ownId, std::uint32_t session);

// The body of set_status.php. Keys enter the field names with the bytes outside [A-Za-z0-9_.-] percent-encoded, so
// that a key cannot add fields of its own to the authenticated post.
ktFormParams buildStatusForm(const ktStatusRequest& request);
ktString encodeFieldKey(const ktString& key);

// Friend management at the service ("manage_friends.php"). The form already holds the user field.
std::uint32_t manageFriend(ktFormParams& form, bool add, bool ban);
std::uint32_t manageFriendById(bool add, bool ban, std::int64_t userId);
std::uint32_t manageFriendByNick(const ktWString& nick, bool add, bool ban);

// Tasks: a heap std::int64_t, or a heap ktWString nick; each frees its argument.
std::uint32_t removeFriendByIdTask(void* userId);
std::uint32_t addFriendByNickTask(void* nick);
std::uint32_t blacklistFriendByNickTask(void* nick);
