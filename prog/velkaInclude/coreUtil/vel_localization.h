// The localization table: text keys to the texts of one language, loaded from semicolon-separated CSV files
// whose header row names the language of each column. It is loaded on the UI thread at start-up; lookups may then
// come from any thread.
#pragma once

#include "prog/velkaInclude/generic/vel_DynTab.h"

class DataBlock;
class MemGeneralLoadCB;

constexpr int MAX_KEY_LEN = 256;

struct LocalizedTextEntry {
    char* key = nullptr;  // on mem_localization
    char* text = nullptr; // on mem_localization
};

// How the CSV reader fills a table.
class LocTableParserCB {
public:
    virtual ~LocTableParserCB() = default;
    // Kept for fillers that want to know the size of the text ahead; the table's own filler needs nothing.
    virtual void prepare(int) {}
    virtual int keyCount() = 0;
    // A buffer of at least `length` bytes that becomes the key of entry `index` (appended when new).
    virtual char* addKey(int index, int length) = 0;
    // The index of the key's entry, or -1.
    virtual int getKey(const char* key) = 0;
    virtual void onKeyProcessed(int index, char* key) = 0;
    // A buffer of at least `length` bytes that becomes the text of entry `index`.
    virtual char* textBuffer(int index, int length) = 0;
    virtual void onTextProcessed(int index, const char* text) = 0;
};

class LocalizationTable {
public:
    LocalizationTable();
    ~LocalizationTable();
    LocalizationTable(const LocalizationTable&) = delete;
    LocalizationTable& operator=(const LocalizationTable&) = delete;

    // The texts of the language's column, or of the interface language's, or of the first.
    bool loadCsvV2(const MemGeneralLoadCB& stream, const char* language);
    // The column whose header cell holds "<" followed by the language name (a prefix match), or -1.
    static int getColForLang(const char* text, int length, const char* language);
    // False when the text has no row after the header.
    static bool parseCsvV2(const char* text, int length, int column, LocTableParserCB& callback);

    int find(const char* key) const;
    int count() const { return table.count(); }

    DynTab<LocalizedTextEntry> table;

private:
    friend class LocTableFiller;
    void index(int entry);
    void rehash(int size);

    Tab<int> m_slots; // open addressing over the entries' keys
};

// Creates the table on first use, then adds the CSV's texts for the language (null: the interface language).
void load_localization_csv(const MemGeneralLoadCB& stream, const char* language);
// The entry of the key, or null (logged) when the key or the table is missing.
const LocalizedTextEntry* get_localized_text_id(const char* key);
// The entry's text, "" for none.
const char* get_localized_text(const LocalizedTextEntry* entry);

// The language name for a Windows user-interface language id.
const char* language_name_from_ui_language(unsigned short languageId);
const char* default_language_from_ui();
// The interface language when the settings' "full_translation" block lists it, else "default_lang" ("English").
const char* select_language_from_settings(const DataBlock& settings);
const char* select_language_from_settings(const DataBlock& settings, const char* uiLanguage);
