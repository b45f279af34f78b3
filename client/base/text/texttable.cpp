/*
 * Turns a locale resource into a map from text id to text and answers lookups from it. A load
 * builds a complete new map without the lock, then swaps one shared pointer, so a reader sees the
 * old texts or the new ones, not a mixture. The free functions at the end work on one process-wide
 * table.
 */
#include "client/base/text/texttable.h"

#include "client/base/files/files.h"
#include "client/base/text/convert.h"
#include "client/base/text/format.h"
#include "client/base/text/replyfields.h"

#include <cstring>
#include <cwctype>

ktTextId computeTextId(const wchar_t* key)
{
    const ktString bytes = wideToAnsi(key);
    return ktTextId{hashTextKey(bytes.c_str(), std::char_traits<char>::length(bytes.c_str()))};
}

// Starts with an empty map rather than a null pointer, because lookup and size dereference m_texts
// unchecked.
ktTextTable::ktTextTable() : m_texts(std::make_shared<const Texts>()) {}

ktTextTable::~ktTextTable() = default;

void ktTextTable::loadUnits(const wchar_t* units, std::size_t count)
{
    // The first line (byte-order mark and the language's own name) is the language menu's, not a text.
    std::size_t at = 0;
    while (at < count && units[at] != L'\r' && units[at] != L'\n')
        ++at;
    while (at < count && iswspace(units[at]))
        ++at;
    // For "English\r\nA = B", `at` stops first at 7, then at 9; without a line end the body is
    // empty.
    const ktWideBuffer body(units + at, units + count);
    ktReplyFields fields;
    parseReplyFields(body, fields);

    auto texts = std::make_shared<Texts>();
    for (auto& [key, text] : fields)
        (*texts)[ktTextId{hashTextKey(key.c_str(), std::char_traits<char>::length(key.c_str()))}] = std::move(text);

    // After the swap `replaced` holds the old map and lets go of it at the end of the function,
    // outside the lock.
    std::shared_ptr<const Texts> replaced = std::move(texts);
    AcquireSRWLockExclusive(&m_guard);
    m_texts.swap(replaced);
    ReleaseSRWLockExclusive(&m_guard);
}

bool ktTextTable::load(const ktWString& resourceName)
{
    ktByteBuffer bytes;
    if (!loadResourceData(resourceName, bytes))
        return false;
    // An odd last byte is dropped: 7 bytes give 3 units.
    ktWideBuffer units(bytes.size() / 2);
    if (!units.empty())
        std::memcpy(units.data(), bytes.data(), units.size() * sizeof(wchar_t));
    loadUnits(units.data(), units.size());
    return true;
}

ktWString ktTextTable::lookup(ktTextId id) const
{
    AcquireSRWLockShared(&m_guard);
    // The copied pointer keeps this map alive through a concurrent load, so the search needs no
    // lock.
    const std::shared_ptr<const Texts> texts = m_texts;
    ReleaseSRWLockShared(&m_guard);
    const auto found = texts->find(id);
    if (found != texts->end())
        return found->second;
    return formatWString(L"[%u]", toNumber(id));
}

std::size_t ktTextTable::size() const
{
    AcquireSRWLockShared(&m_guard);
    const std::size_t count = m_texts->size();
    ReleaseSRWLockShared(&m_guard);
    return count;
}

ktTextTable& textTable()
{
    // Never destroyed: lookups stay valid in every static destructor.
    static ktTextTable* const table = new ktTextTable;
    return *table;
}

bool loadTextTable(const ktWString& resourceName)
{
    return textTable().load(resourceName);
}

ktWString lookupText(ktTextId id)
{
    return textTable().lookup(id);
}
