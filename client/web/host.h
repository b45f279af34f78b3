// What the web client needs from the client core above it; the core defines these, a unit test its own.
#pragma once

#include "client/base/strings.h"
#include "client/base/text/namemaps.h"

struct ktFriend;

// A friend's presence changed on the presence task's worker thread, under the friends list's lock. The friend still
// carries the old entries; `changed` holds the entries that differ. Builds no window itself.
void showUserOnlinePopup(const ktFriend& friendRecord, const ktNameSetMap& changed);

// Any thread: a fresh friends list, while a user is logged in.
void startFriendsRefresh();

// UI thread, after the profile of the logged-in user was stored: the window title and the chat follow it.
void onProfileStored(bool nickChanged);

// True once the client began to shut down: work handed to the UI thread is then dropped.
bool isClientClosing();
