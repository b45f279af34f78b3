// The main window's private messages that the game channels post. The main window owns the full table; an object in
// lParam belongs to the receiver.
#pragma once

#include <windows.h>

#include "client/base/threads/mainthread.h"

#include <memory>

// lParam: a heap ktByteBuffer holding one request read from the income pipe.
inline constexpr UINT WM_KT_PIPE_REQUEST = 0x800A;
// lParam: a heap ktGameItemRequest for the game-item dialog.
inline constexpr UINT WM_KT_GAME_ITEM = 0x800E;
// lParam: a heap ktProfileRequest for the profile dialog.
inline constexpr UINT WM_KT_PROFILE = 0x8010;
// A game asked while the client refuses game requests: ask the user about the critical update.
inline constexpr UINT WM_KT_UPDATE_REQUIRED = 0x8011;

// Hands a heap record to the main window, whose handler owns it from then on; a record that could not be posted
// stays with the caller.
template <typename T>
bool postRecord(UINT message, std::unique_ptr<T>& record)
{
    if (!postRecordTo(mainWindowHandle(), message, 0, record.get()))
        return false;
    static_cast<void>(record.release());
    return true;
}
