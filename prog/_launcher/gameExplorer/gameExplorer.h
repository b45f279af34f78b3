// Registration of the game with Windows Games Explorer (or, before it existed, with the keys that Windows reads when
// it upgrades), its "Play" task, and the firewall exceptions; and the players' saved games. Each switch is one
// pass on the main thread before any window exists; every step is traced.
#pragma once

#include <windows.h>

#include <string>

namespace launcher {

void ge_install(bool allUsers);
void ge_uninstall(bool allUsers);
// Asks, then deletes every user's "Harrow" folder of saved games that the bookkeeping names.
void ge_remove_saves();
// Records the current user's saved-game folder in the common bookkeeping folder.
void storeUserPath();

// 0 when the program path is registered, with its GUID.
HRESULT RetrieveGUIDForApplicationW(const wchar_t* gdfPath, GUID* guid);
HRESULT RetrieveGUIDForApplicationOnWinXP(HKEY key, const wchar_t* gdfPath, GUID* guid, bool installedGames);
HRESULT parse_guid_text(const wchar_t* text, GUID* guid);
std::wstring guidText(const GUID& guid);

// The saved-game folder that a bookkeeping file may name: "Harrow" directly under a user's local application
// data. Any other path is left alone.
bool isUserSavesFolder(const std::wstring& path);
// Deletes a folder tree; links inside are removed, never followed.
void remove_folder(const std::wstring& folder);

// The folder "Harrow" under a special folder, created when missing; empty when it cannot be had.
std::wstring gameFolderUnder(int csidl);
// The full form of a path, with '\\' only and no separator at the end.
std::wstring fullPath(const std::wstring& path);

} // namespace launcher
