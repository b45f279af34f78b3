// The localized texts of the interface language, by text id. Written on the UI thread (start-up and a change of
// language), read on any thread: a load replaces the whole table at once.
#pragma once

#include "client/base/strings.h"
#include "client/base/text/textid.h"

#include <windows.h>

#include <memory>

class ktTextTable {
public:
    ktTextTable();
    ~ktTextTable();
    ktTextTable(const ktTextTable&) = delete;
    ktTextTable& operator=(const ktTextTable&) = delete;

    // Replaces the texts with those of the locale resource of that name ("en_locale" finds EN_LOCALE). False, and
    // the table unchanged, when there is no such resource.
    bool load(const ktWString& resourceName);
    // The same for a locale resource's UTF-16 units: a first line naming the language, then key = text lines.
    void loadUnits(const wchar_t* units, std::size_t count);

    // A copy of the text with its full length (it may hold zero units), or "[id]" for an id without a text.
    ktWString lookup(ktTextId id) const;
    std::size_t size() const;

private:
    using Texts = ktMap<ktTextId, ktWString>;
    mutable SRWLOCK m_guard = SRWLOCK_INIT;
    std::shared_ptr<const Texts> m_texts;
};

// The process-wide table, built on first use.
ktTextTable& textTable();
bool loadTextTable(const ktWString& resourceName);
ktWString lookupText(ktTextId id);
