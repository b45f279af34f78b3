// The interface language: switching it (the setting, the text table and the service) and the menu items through which
// the user picks one. UI thread.
#pragma once

#include "client/base/strings.h"

#include <cstdint>

class ktPopupMenu;

// The code when the program carries texts for it; otherwise the language the system suggests, which it always does.
ktWString carriedLanguage(const ktWString& code);
// Stores the code, loads its texts and, while logged in, tells the service; a post of an earlier choice still running
// is stopped first. A code the program carries no texts for (a stored value of another version, say) becomes the
// default language, so that no text is left without a table.
void applyLanguage(const ktWString& code);

// Appends the language's item, labelled with its own name from its locale resource, checked when it is the current
// language; nothing when the program carries no texts for it.
void appendLanguageItem(ktPopupMenu& menu, const ktWString& code, std::uint32_t command);
// The language's own name: the first line of its locale resource; false when there is none.
bool languageName(const ktWString& code, ktWString& name);
