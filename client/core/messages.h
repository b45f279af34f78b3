// The main window's private messages. Each is posted (WM_KT_FRIENDS_DIALOG is sent) to the main window; an object
// in lParam belongs to the receiver.
#pragma once

#include <windows.h>

#include "client/base/threads/mainthread.h"
#include "client/web/messages.h"

inline constexpr UINT WM_KT_TRAY = 0x8000;
inline constexpr UINT WM_KT_ACHIEVEMENT_POPUP = 0x8004;
inline constexpr UINT WM_KT_USER_ONLINE_POPUP = 0x8005;
inline constexpr UINT WM_KT_CONNECTION_POPUP = 0x8006;
inline constexpr UINT WM_KT_FRIENDS_DIALOG = 0x8009;
inline constexpr UINT WM_KT_PIPE_REQUEST = 0x800A;
inline constexpr UINT WM_KT_GAME_ITEM = 0x800E;
inline constexpr UINT WM_KT_PROFILE = 0x8010;
inline constexpr UINT WM_KT_UPDATE_REQUIRED = 0x8011;

inline constexpr wchar_t kMainWindowClass[] = L"Kestra_main_window_class__";
inline constexpr wchar_t kCrossProcessMessage[] = L"Kestra_client_crossprocess_msg__";
// Bit 0 of the main window's user data: the client accepts game requests.
inline constexpr LONG_PTR kReadyBit = 1;
