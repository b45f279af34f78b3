// The client's small registry services beside the settings: the autorun entry, the accounts that used the client,
// dialog placement and the news already read. Each call opens and closes its own key; any thread.
#pragma once

#include <windows.h>

#include "client/base/strings.h"
#include "platform/win/handles.h"

#include <cstdint>

// The Run key, with the program's value name ("Kestra.exe") and its quoted path filled in when asked for.
UniqueRegKey openRunKey(ktWString* command, ktWString* valueName);
bool isAutorunEnabled();
void setAutorun(bool enable);

// The subkeys of SOFTWARE\Kestra, in the registry's order.
void listAccounts(ktWStringList& accounts);

// Under the current user's key; false, with the outputs untouched, while there is no user.
bool loadWindowPos(const wchar_t* name, std::int32_t& x, std::int32_t& y, std::int32_t defaultX, std::int32_t defaultY);
bool loadWindowSize(const wchar_t* name, std::int32_t& width, std::int32_t& height, std::int32_t defaultWidth,
                    std::int32_t defaultHeight);
bool saveWindowPos(const wchar_t* name, std::int32_t x, std::int32_t y);
bool saveWindowSize(const wchar_t* name, std::int32_t width, std::int32_t height);

void markNewsRead(const ktWStringList& ids);
ktWStringList loadReadNews();
