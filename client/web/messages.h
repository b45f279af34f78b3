// The main window's private messages that the web client's tasks post. The main window owns the full table.
#pragma once

#include <windows.h>

// wParam 1 for update notes, 0 for news; lParam a heap ktNewsList that the receiver owns.
inline constexpr UINT WM_KT_SHOW_NEWS = 0x8001;
// The friends list or a friend's presence changed.
inline constexpr UINT WM_KT_FRIENDS_UPDATED = 0x8007;
// wParam 1 when the service's host is reachable, 0 when it is not.
inline constexpr UINT WM_KT_CONNECTIVITY = 0x800B;
