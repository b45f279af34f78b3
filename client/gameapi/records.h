// The records that game commands hand to the main window, which opens a dialog for them and deletes them.
#pragma once

#include "client/base/strings.h"

#include <cstdint>

// WM_KT_GAME_ITEM (command 0xC fills the request id, the title id and the file).
struct ktGameItemRequest {
    std::uint32_t requestId = 0;
    ktWString login;
    ktWString pass;
    ktWString titleId;
    ktWString file;
    ktWString guid;
};

// WM_KT_PROFILE: the profile dialog for the nick, which sends the title id with its own request when there is one.
struct ktProfileRequest {
    std::uint32_t requestId = 0;
    ktWString nick;
    std::int64_t userId = 0;
    ktWString titleId;
};
