// The tray icon's popup menu, built anew from the state each time it is shown, and carried out. UI thread.
#pragma once

#include "client/base/strings.h"
#include "client/base/text/textid.h"

#include <cstdint>

enum ktTrayCommand : std::uint32_t {
    CMD_EXIT = 1,
    CMD_LOGIN = 2,
    CMD_LOGOUT = 3,
    CMD_OPTIONS = 4,
    CMD_ABOUT = 5,
    CMD_PURCHASES = 6,
    CMD_PROFILE = 7,
    CMD_RELATED = 8,
    CMD_CHANGE_USER = 9,
    CMD_UPLOAD_ITEMS = 10,
    CMD_UPLOAD_ACHIEVEMENTS = 11,
    CMD_FRIENDS = 12,
    CMD_DOWNLOAD_UPDATES = 13,
    CMD_CHAT_SHOW = 14,
    CMD_SHOP = 15,
    CMD_STATUS_ONLINE = 16,
    CMD_STATUS_OFFLINE = 17,
    CMD_STATUS_BUSY = 18,
    CMD_LANGUAGE_FIRST = 19, // 19 to 25: ru, en, de, es, fr, it, pl
    CMD_LANGUAGE_LAST = 25,
};

void showTrayMenu();
// Carries out one command of the menu; ids outside 1 to 25 do nothing.
void runTrayCommand(std::uint32_t command);

// The text formatted with the number when it holds exactly one conversion and that is an i, d or u.
ktWString formatTextWithNumber(ktTextId id, std::int32_t number);
// The same test for any text: exactly `count` conversions, each an i, d or u.
bool holdsNumberConversions(const ktWString& text, std::uint32_t count);
