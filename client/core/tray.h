// The notification-area icon: the table of the client's icons, the icon itself, its callbacks with their own single
// and double click timing, the update balloon and what a click on it does. UI thread.
#pragma once

#include <windows.h>

#include <cstdint>

class ktApplication;

enum ktIconId : std::int32_t {
    APPLICATION_ICON = 0,
    UNREAD_MSG_ICON = 1,
    NO_INTERNET_ICON = 2,
    PROFILE_ICON = 3,
    STATUS_ONLINE_ICON = 4,
    STATUS_OFFLINE_ICON = 5,
    STATUS_BUSY_ICON = 6,
    FRIENDS_ICON = 7,
    OPTIONS_ICON = 8,
    SHOP_ICON = 9,
    PURCHASES_ICON = 10,
    USER_CHANGE_ICON = 11,
    RU_ICON = 12,
    EN_ICON = 13,
    DE_ICON = 14,
    ES_ICON = 15,
    FR_ICON = 16,
    IT_ICON = 17,
    PL_ICON = 18,
};

// Loads every icon of the table from the program's resources; a missing one is stored as null.
void loadIcons(HINSTANCE instance);
// Null for an id the table lacks.
HICON iconById(std::int32_t id);
void destroyIcons();

void addTrayIcon(ktApplication& application);
void removeTrayIcon(ktApplication& application);
void setTrayFocus(ktApplication& application);
// Changes the icon only when the id differs from the one shown.
void setTrayIconState(ktApplication& application, std::uint32_t iconId);
void showUpdateBalloon(ktApplication& application);
void onUpdateBalloonClicked(std::uintptr_t context);
