/*
 * Loads translated texts from semicolon-separated tables and finds them by key. A load picks the
 * column whose header names the wanted language; parseCsvV2 then walks the rows and passes keys
 * and texts to a callback, which stores them and enters new keys in a hash index. Loads add up in
 * one table for the whole process, created by the first, so a later file can replace the text of
 * an earlier key. Readers go from key to entry and from entry to text. The last functions choose a
 * language name from the settings or the Windows UI language.
 */
#include <windows.h>

#include "prog/velkaInclude/coreUtil/vel_localization.h"
#include "prog/velkaInclude/ioSys/vel_dataBlock.h"
#include "prog/velkaInclude/ioSys/vel_memIo.h"
#include "prog/velkaInclude/util/vel_string.h"

#include <cstring>
#include <new>

namespace {

LocalizationTable* g_table = nullptr;

// 32-bit FNV-1a. The bytes are read as unsigned so that UTF-8 bytes above 0x7F are not
// sign-extended, and the multiplication is meant to wrap.
unsigned hashOf(const char* text)
{
    unsigned h = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        h = (h ^ *p) * 16777619u;
    return h;
}

// Reads the CSV dialect: ';' between fields, rows ending at CR, LF or CRLF, double quotes around a field that
// holds either, doubled quotes for one, and \r \n \t escapes in both kinds of field.
class CsvReader {
public:
    CsvReader(const char* text, int length) : m_text(text), m_end(length)
    {
        // A UTF-8 byte order mark would otherwise become part of the first field.
        if (length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0)
            m_pos = 3;
    }

    bool atEnd() const { return m_pos >= m_end; }
    // The end of the text counts as a row end, which is what stops the row loops when the last
    // line has no break.
    bool atRowEnd() const { return atEnd() || m_text[m_pos] == '\r' || m_text[m_pos] == '\n'; }

    // The next field of the row, decoded; the ';' before a field that is not the row's first is skipped.
    void field(Tab<char>& out, bool first)
    {
        out.resize(0);
        if (!first && !atEnd() && m_text[m_pos] == ';')
            ++m_pos;
        // A quote opens quoting only as the field's first character; later in an unquoted field it
        // is ordinary text.
        bool quoted = !atEnd() && m_text[m_pos] == '"';
        if (quoted)
            ++m_pos;
        while (!atEnd()) {
            const char c = m_text[m_pos];
            if (quoted && c == '"') {
                if (m_pos + 1 < m_end && m_text[m_pos + 1] == '"') {
                    out.push_back('"');
                    m_pos += 2;
                    continue;
                }
                ++m_pos;
                // The field goes on after the closing quote until a separator, so "a;b"c decodes
                // to a;bc.
                quoted = false;
                continue;
            }
            if (!quoted && (c == ';' || c == '\r' || c == '\n'))
                break;
            // A backslash before any other character is kept as it stands.
            if (c == '\\' && m_pos + 1 < m_end) {
                const char next = m_text[m_pos + 1];
                if (next == 'r' || next == 'n' || next == 't') {
                    out.push_back(next == 'r' ? '\r' : next == 'n' ? '\n' : '\t');
                    m_pos += 2;
                    continue;
                }
            }
            out.push_back(c);
            ++m_pos;
        }
        // The terminator lets callers use the buffer as a C string. It is included in count(), and
        // fieldLength takes it off again.
        const char terminator = 0;
        out.append(&terminator, 1);
    }

    // Skips what is left of the row and its line break. The fields skipped go through one buffer for the whole
    // text, not a new one for each row.
    void endRow()
    {
        // Goes through field() instead of searching for a line break, because a quoted field may
        // contain one.
        while (!atRowEnd())
            field(m_rest, false);
        if (!atEnd() && m_text[m_pos] == '\r') {
            ++m_pos;
            if (!atEnd() && m_text[m_pos] == '\n')
                ++m_pos;
        } else if (!atEnd() && m_text[m_pos] == '\n') {
            ++m_pos;
        }
    }

private:
    const char* m_text;
    int m_end;
    int m_pos = 0;
    Tab<char> m_rest{mem_temp};
};

int fieldLength(const Tab<char>& field)
{
    return field.count() > 0 ? field.count() - 1 : 0;
}

} // namespace

// Fills a table through the parser's interface, checking what the parser hands back.
class LocTableFiller final : public LocTableParserCB {
public:
    explicit LocTableFiller(LocalizationTable& table) : m_table(table) {}

    int keyCount() override { return m_table.table.count(); }
    // The length includes the terminator. An n equal to keyCount() appends an entry; the returned
    // buffer is still unfilled, and the caller must write the key before onKeyProcessed.
    char* addKey(int n, int length) override
    {
        VEL_ASSERT_AS(length, "len");
        if (n >= m_table.table.count())
            n = m_table.table.append(LocalizedTextEntry{}, 16);
        VEL_ASSERT_AS(!m_table.table[n].key, "!locTbl->table[n].key");
        m_table.table[n].key = static_cast<char*>(mem_localization->alloc(size_t(length)));
        return m_table.table[n].key;
    }
    int getKey(const char* key) override
    {
        VEL_ASSERT(key);
        return m_table.find(key);
    }
    void onKeyProcessed(int n, char* data) override
    {
        VEL_ASSERT_AS(data == m_table.table[n].key, "data == locTbl->table[n].key");
        // Only now can the key be indexed, since index() hashes the characters copied into the
        // buffer.
        m_table.index(n);
    }
    char* textBuffer(int n, int length) override
    {
        LocalizedTextEntry& entry = m_table.table[n];
        // A key met before already has a text. Replacing it lets the last row read win, and
        // pointers to the old text end here.
        if (entry.text)
            mem_localization->free(entry.text);
        entry.text = static_cast<char*>(mem_localization->alloc(size_t(length)));
        return entry.text;
    }
    void onTextProcessed(int, const char*) override {}

private:
    LocalizationTable& m_table;
};

LocalizationTable::LocalizationTable() : table(mem_localization), m_slots(mem_localization) {}

LocalizationTable::~LocalizationTable()
{
    for (LocalizedTextEntry& entry : table) {
        mem_localization->free(entry.key);
        mem_localization->free(entry.text);
    }
}

// The slots come in pairs, the entry and its key's hash, so that a probe passes other keys without reading them:
// in a large table every key read is a cache miss, and a new key's probe would read one at each occupied slot.
namespace {

constexpr int kSlotInts = 2;

int slotCount(const Tab<int>& slots)
{
    return slots.count() / kSlotInts;
}

// Linear probing. It needs a power-of-two slot count, for the mask, and a free slot, or the loop
// would not end; it does not look for duplicates. With 64 slots, hash 127 starts at slot 63 and
// wraps to 0 if that is taken.
void place(Tab<int>& slots, int entry, unsigned hash)
{
    const int mask = slotCount(slots) - 1;
    int s = int(hash) & mask;
    while (slots[s * kSlotInts] >= 0)
        s = (s + 1) & mask;
    slots[s * kSlotInts] = entry;
    slots[s * kSlotInts + 1] = int(hash);
}

} // namespace

void LocalizationTable::rehash(int size)
{
    Tab<int> grown(mem_localization);
    grown.resize(size * kSlotInts);
    // Marks each slot free. The hash half of a free slot is not read, so it needs no value.
    for (int s = 0; s < size; ++s)
        grown[s * kSlotInts] = -1;
    // The hashes stored are moved over; no key is read again.
    for (int s = 0; s < slotCount(m_slots); ++s)
        if (m_slots[s * kSlotInts] >= 0)
            place(grown, m_slots[s * kSlotInts], unsigned(m_slots[s * kSlotInts + 1]));
    m_slots.swap(grown);
}

void LocalizationTable::index(int entry)
{
    // Keeps the slots at most about half full, so that probes meet a free one. The new entry is
    // already in the table: with 64 slots, entry 31 still fits (2 * 32 = 64), while entry 32 asks
    // for 66 and doubles them to 128.
    if (slotCount(m_slots) < 2 * (table.count() + 1))
        rehash(slotCount(m_slots) ? slotCount(m_slots) * 2 : 64);
    place(m_slots, entry, hashOf(table[entry].key));
}

int LocalizationTable::find(const char* key) const
{
    if (!key || m_slots.count() == 0)
        return -1;
    const unsigned hash = hashOf(key);
    const int mask = slotCount(m_slots) - 1;
    // A free slot ends the search, which holds because entries are not removed one by one. Strings
    // are compared only when the full hashes agree.
    for (int s = int(hash) & mask; m_slots[s * kSlotInts] >= 0; s = (s + 1) & mask) {
        const int entry = m_slots[s * kSlotInts];
        if (unsigned(m_slots[s * kSlotInts + 1]) == hash && std::strcmp(table[entry].key, key) == 0)
            return entry;
    }
    return -1;
}

// The result counts from the first column after the key: in a header "key;<English>;<German>",
// German gives 1. It is -1 when no header cell matches.
int LocalizationTable::getColForLang(const char* text, int length, const char* language)
{
    if (!text || length <= 0 || !language)
        return -1;
    CsvReader csv(text, length);
    if (csv.atRowEnd())
        return -1;
    Tab<char> cell(mem_temp);
    csv.field(cell, true);
    const size_t languageLength = std::strlen(language);
    for (int column = 0; !csv.atRowEnd(); ++column) {
        csv.field(cell, false);
        // An overlong header cell cannot match but still counts as a column, as the loop increment
        // runs on continue.
        if (fieldLength(cell) >= MAX_KEY_LEN)
            continue;
        const char* open = std::strchr(cell.ptr(), '<');
        if (open && std::strncmp(open + 1, language, languageLength) == 0)
            return column;
    }
    return -1;
}

// Skips the header row, then for each usable row looks the key up, adds it if new, and delivers
// the text of the chosen column. It returns false only when nothing follows the header.
bool LocalizationTable::parseCsvV2(const char* text, int textLength, int column, LocTableParserCB& callback)
{
    CsvReader csv(text, textLength);
    csv.endRow();
    if (csv.atEnd())
        return false;
    Tab<char> key(mem_temp);
    Tab<char> value(mem_temp);
    // Every row is read, also a last one without a line break.
    while (!csv.atEnd()) {
        csv.field(key, true);
        const int keyLength = fieldLength(key);
        if (keyLength == 0) {
            csv.endRow();
            continue;
        }
        if (keyLength >= MAX_KEY_LEN) {
            logerr("localization key of %d characters skipped", keyLength);
            csv.endRow();
            continue;
        }
        // Duplicate keys and keys from earlier loads reuse their entry; only a negative result
        // adds one.
        int n = callback.getKey(key.ptr());
        if (n < 0) {
            n = callback.keyCount();
            char* buffer = callback.addKey(n, keyLength + 1);
            std::memcpy(buffer, key.ptr(), size_t(keyLength) + 1);
            callback.onKeyProcessed(n, buffer);
        }
        // Passes over the columns before the wanted one: column 1 skips one field and reads the
        // next.
        for (int i = 0; i < column && !csv.atRowEnd(); ++i)
            csv.field(value, false);
        // A row too short for the column still delivers an empty text, so the key exists and an
        // older text is replaced.
        if (csv.atRowEnd()) {
            value.resize(0);
            const char terminator = 0;
            value.append(&terminator, 1);
        } else {
            csv.field(value, false);
        }
        char* buffer = callback.textBuffer(n, fieldLength(value) + 1);
        std::memcpy(buffer, value.ptr(), size_t(fieldLength(value)) + 1);
        callback.onTextProcessed(n, buffer);
        csv.endRow();
    }
    return true;
}

bool LocalizationTable::loadCsvV2(const MemGeneralLoadCB& stream, const char* language)
{
    const char* text = reinterpret_cast<const char*>(stream.data());
    const int size = stream.size();
    // Tries the wanted language, then the UI language, and settles for the first text column if
    // the header has neither.
    int column = getColForLang(text, size, language);
    if (column < 0)
        column = getColForLang(text, size, default_language_from_ui());
    if (column < 0)
        column = 0;
    LocTableFiller filler(*this);
    return parseCsvV2(text, size, column, filler);
}

void load_localization_csv(const MemGeneralLoadCB& stream, const char* language)
{
    // The table is created on first use, in the same heap as its contents.
    if (!g_table)
        g_table = new (mem_localization->alloc(sizeof(LocalizationTable))) LocalizationTable;
    g_table->loadCsvV2(stream, language ? language : default_language_from_ui());
}

const LocalizedTextEntry* get_localized_text_id(const char* key)
{
    // A lookup before the first load is treated like a missing key.
    const int n = g_table ? g_table->find(key) : -1;
    if (n < 0) {
        logerr("no key '%s' in localization table", key ? key : "");
        return nullptr;
    }
    return &g_table->table[n];
}

const char* get_localized_text(const LocalizedTextEntry* entry)
{
    return entry && entry->text ? entry->text : "";
}

const char* language_name_from_ui_language(unsigned short languageId)
{
    // The low 10 bits of a Windows language id are the primary language, the rest the sublanguage:
    // 0x0804 splits into 0x04 and 2, giving SChinese, and 0x0407 gives German.
    const int primary = languageId & 0x3FF;
    const int sub = languageId >> 10;
    switch (primary) {
    case 0x04:
        return sub == 1 ? "TChinese" : sub == 2 ? "SChinese" : "English";
    case 0x05:
        return "Czech";
    case 0x07:
        return "German";
    case 0x0A:
        return "Spanish";
    case 0x0C:
        return "French";
    case 0x0E:
        return "Hungarian";
    case 0x10:
        return "Italian";
    case 0x11:
        return "Japanese";
    case 0x12:
        return "Korean";
    case 0x15:
        return "Polish";
    case 0x16:
        return "Portuguese";
    case 0x18:
        return "Romanian";
    case 0x19:
        return "Russian";
    default:
        return "English";
    }
}

const char* default_language_from_ui()
{
    return language_name_from_ui_language(GetUserDefaultUILanguage());
}

const char* select_language_from_settings(const DataBlock& settings)
{
    return select_language_from_settings(settings, default_language_from_ui());
}

// The UI language is used only if a "lang" parameter of the "full_translation" block lists it,
// ignoring case. Otherwise "default_lang" decides, with English when that is absent.
const char* select_language_from_settings(const DataBlock& settings, const char* uiLanguage)
{
    const DataBlock* full = settings.getBlockByNameEx("full_translation");
    const int langId = full->getNameId("lang");
    // Each findParam call resumes after index i, so repeated "lang" parameters are visited in
    // turn; a negative name id ends the loop at once.
    for (int i = full->findParam(langId); langId >= 0 && i >= 0; i = full->findParam(langId, i)) {
        const char* listed = full->getStr(i);
        if (listed && str_compare_nocase(listed, uiLanguage) == 0)
            return uiLanguage;
    }
    return settings.getStr("default_lang", "English");
}
