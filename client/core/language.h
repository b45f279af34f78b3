// The interface language: switching it (the setting, the text table and the service) and the menu items through which
// the user picks one. UI thread.
#pragma once

#include "client/base/strings.h"

#include <cstdint>

class ktPopupMenu;

// Stores the code, loads its texts (the previous ones stay when the program carries none for it) and, while logged
// in, tells the service; a post of an earlier choice still running is stopped first.
void applyLanguage(const ktWString& code);

// Appends the language's item, labelled with its own name from its locale resource, checked when it is the current
// language; nothing when the program carries no texts for it.
void appendLanguageItem(ktPopupMenu& menu, const ktWString& code, std::uint32_t command);
// The language's own name: the first line of its locale resource; false when there is none.
bool languageName(const ktWString& code, ktWString& name);
