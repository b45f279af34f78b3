// The main window's handlers for what worker threads may not open themselves: the game item dialog, the notification
// popups, the profile dialog and the news; and the choice of which presence changes become a popup. UI thread,
// except `showUserOnlinePopup`.
#pragma once

#include <windows.h>

#include "client/base/strings.h"
#include "client/base/text/textid.h"
#include "client/core/neighbours.h"

#include <cstdint>

void onGameItemMessage(ktGameItemRequest* request);
void openPopupMessage(UINT message, WPARAM wParam, LPARAM lParam);
void onProfileMessage(ktApplication& application, ktProfileRequest* request);
// The modal profile dialog of a user, by nick and the game's title id.
void showProfileDialog(ktApplication& application, const ktWString& nick, const ktWString& titleId);
// Takes the list over.
void showNewsDialog(ktNewsList* news, bool updateNews);
