// How the core opens the client's own dialogs: with which owner, caption and page, who owns the object, and what the
// core does with the result; and the password change that the login dialog offers. UI thread.
#pragma once

#include "client/base/strings.h"

void showOptionsDialog();
void showAboutDialog();
void showFriendsDialog();
void showChatWindow();

// The change-password dialog and its call: the logged-in user may set a password of his own, anyone else can only
// ask for a mailed link. Shows its own messages.
void changePassword(const ktWString& login);
