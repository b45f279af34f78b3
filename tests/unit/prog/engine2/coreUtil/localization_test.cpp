/*
 * Tests the reading of semicolon-separated translation tables, the lookup of texts by key and the
 * choice of a language. Most table tests parse into a Table of their own, so they do not depend on
 * each other. ServesLookupsFromTheProgramsTable instead works on the one table shared by the whole
 * process, and its steps build on each other. The last two tests need no table: they map interface
 * language ids to names and pick a language from a settings block.
 */
#include "prog/velkaInclude/coreUtil/vel_localization.h"
#include "prog/velkaInclude/ioSys/vel_dataBlock.h"
#include "prog/velkaInclude/ioSys/vel_memIo.h"
#include "tests/unit/prog/engineTestLog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A table of its own, filled through the same parser as the program's.
struct Table {
    explicit Table(const std::string& csv, const char* language)
    {
        MemGeneralLoadCB stream(csv.data(), int(csv.size()));
        loaded = table.loadCsvV2(stream, language);
    }
    // An absent key gives "<missing>", which keeps it apart from a key whose text is empty.
    std::string text(const char* key) const
    {
        const int n = table.find(key);
        return n < 0 ? "<missing>" : table.table[n].text;
    }
    LocalizationTable table;
    bool loaded = false;
};

// Quoted cells over several lines, escapes, an empty key, a repeated key, and no line break at the end.
const std::string kCsv = "\xEF\xBB\xBF"
                         "key;English <English>;\"Deutsch\n<German>\";<French>\r\n"
                         "ok;OK;\"Gut\";D'accord\r\n"
                         "quote;\"say \"\"hi\"\"\";\"sag \"\"hallo\"\"\";dis \"salut\"\n"
                         "multi;\"one\ntwo; three\";\"eins\r\nzwei\";un\\ndeux\r"
                         ";skipped;x;y\n"
                         "ok;OK again;Gut wieder;Encore\n"
                         "tab;a\\tb;back\\slash;\\\\n\n"
                         "last;end;Ende;fin";

} // namespace

TEST(Localization, FindsTheColumnOfALanguageByPrefix)
{
    // Columns count from 0 after the key column, and the language is the name in angle brackets.
    // "Ger" finds <German>, since the name asked for only has to be the beginning of the one in
    // the table, but case must match. The German heading has a line break inside its quotes, so
    // the heading row spans two lines. Empty data and a null pointer give -1, like an unknown
    // language.
    const int size = int(kCsv.size());
    EXPECT_EQ(LocalizationTable::getColForLang(kCsv.data(), size, "English"), 0);
    EXPECT_EQ(LocalizationTable::getColForLang(kCsv.data(), size, "German"), 1);
    EXPECT_EQ(LocalizationTable::getColForLang(kCsv.data(), size, "Ger"), 1);
    EXPECT_EQ(LocalizationTable::getColForLang(kCsv.data(), size, "French"), 2);
    EXPECT_EQ(LocalizationTable::getColForLang(kCsv.data(), size, "german"), -1);
    EXPECT_EQ(LocalizationTable::getColForLang(kCsv.data(), size, "Czech"), -1);
    EXPECT_EQ(LocalizationTable::getColForLang(kCsv.data(), 0, "English"), -1);
    EXPECT_EQ(LocalizationTable::getColForLang(nullptr, 5, "English"), -1);
}

TEST(Localization, ReadsEveryLanguageOfATableWithQuotedMultiLineCells)
{
    // Rows may end in CRLF, LF or a lone CR, while breaks inside quotes are kept as written. A
    // doubled quote in a quoted cell becomes one; quotes inside an unquoted cell stay. Backslash-n
    // and backslash-t become a line break and a tab, and an unknown pair such as the one in
    // "back\slash" is left alone. A doubled backslash is no escape: in the French "tab" cell the
    // first one stays and the second joins the n to make a line break.
    const struct {
        const char* language;
        const char* ok;
        const char* quote;
        const char* multi;
        const char* tab;
        const char* last;
    } cases[] = {
        {"English", "OK again", "say \"hi\"", "one\ntwo; three", "a\tb", "end"},
        {"German", "Gut wieder", "sag \"hallo\"", "eins\r\nzwei", "back\\slash", "Ende"},
        {"French", "Encore", "dis \"salut\"", "un\ndeux", "\\\n", "fin"},
    };
    for (const auto& c : cases) {
        const Table t(kCsv, c.language);
        // Checked again for each language, since every pass parses the whole table anew and keeps
        // one column.
        EXPECT_TRUE(t.loaded);
        EXPECT_EQ(t.text("ok"), c.ok) << c.language;
        EXPECT_EQ(t.text("quote"), c.quote) << c.language;
        EXPECT_EQ(t.text("multi"), c.multi) << c.language;
        EXPECT_EQ(t.text("tab"), c.tab) << c.language;
        EXPECT_EQ(t.text("last"), c.last) << c.language << ": the last row has no line break";
        // Seven rows follow the heading; without the empty key and the second "ok", five entries
        // remain.
        ASSERT_EQ(t.table.count(), 5) << "the empty key is skipped and the repeated one kept once";
        EXPECT_STREQ(t.table.table[0].key, "ok") << "a repeated key keeps its first place";
    }
}

TEST(Localization, FallsBackToTheFirstColumnAndRefusesATableWithoutRows)
{
    // A language without a column still loads.
    const Table unknown(kCsv, "Klingon");
    EXPECT_TRUE(unknown.loaded);
    EXPECT_FALSE(unknown.text("ok").empty());

    // A heading alone, with or without its line break, and an empty text all count as failure, and
    // no entries are left behind.
    for (const char* text : {"key;<English>", "key;<English>\r\n", ""}) {
        const Table headerOnly(text, "English");
        EXPECT_FALSE(headerOnly.loaded) << text;
        EXPECT_EQ(headerOnly.table.count(), 0);
    }

    CapturedLog log;
    // A key of 300 characters is over the limit. Only its row is dropped, and reading goes on with
    // the next one.
    const Table longKey("k;<English>\n" + std::string(300, 'k') + ";text\nshort;fine", "English");
    EXPECT_EQ(longKey.table.count(), 1);
    EXPECT_EQ(longKey.text("short"), "fine");
}

// Enough keys for the index to grow many times over; a later row of an earlier key replaces its text, and every key
// is found after the growth.
TEST(Localization, FindsEveryKeyOfALargeTable)
{
    // Every seventh key is written twice, so k14 ends as "second 14" while k15 stays "first 15".
    // The 715 extra rows replace texts and must not raise the count above 5000.
    std::string csv = "key;<English>\n";
    for (int i = 0; i < 5000; ++i)
        csv += "k" + std::to_string(i) + ";first " + std::to_string(i) + "\n";
    for (int i = 0; i < 5000; i += 7)
        csv += "k" + std::to_string(i) + ";second " + std::to_string(i) + "\n";
    const Table large(csv, "English");
    ASSERT_TRUE(large.loaded);
    EXPECT_EQ(large.table.count(), 5000);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(large.text(("k" + std::to_string(i)).c_str()), (i % 7 ? "first " : "second ") + std::to_string(i))
            << i;
    // One past the last key, to show that a full index still reports a miss.
    EXPECT_EQ(large.text("k5000"), "<missing>");
}

TEST(Localization, ServesLookupsFromTheProgramsTable)
{
    CapturedLog log;
    // This needs the program's table to be empty, so no test that runs earlier in the process may
    // load it.
    EXPECT_EQ(get_localized_text_id("ok"), nullptr) << "no table yet: a lookup finds nothing and lives";
    // A null id gives an empty string, so the result of a failed lookup can be passed straight on.
    EXPECT_STREQ(get_localized_text(nullptr), "");

    MemGeneralLoadCB stream(kCsv.data(), int(kCsv.size()));
    load_localization_csv(stream, "German");
    EXPECT_STREQ(get_localized_text(get_localized_text_id("ok")), "Gut wieder");
    // Cleared so that the comparison below can demand the exact log text, with a single line for
    // the missing key.
    log.clear();
    EXPECT_EQ(get_localized_text_id("nothing"), nullptr);
    EXPECT_EQ(log.text(), "1:no key 'nothing' in localization table\n");

    // A later load adds to the table and replaces the texts of keys it knows.
    const std::string more = "key;<German>\nok;Neu\nextra;Mehr";
    MemGeneralLoadCB second(more.data(), int(more.size()));
    load_localization_csv(second, "German");
    EXPECT_STREQ(get_localized_text(get_localized_text_id("ok")), "Neu");
    EXPECT_STREQ(get_localized_text(get_localized_text_id("extra")), "Mehr");
    // This key is absent from the second table, so its text from the first load must remain.
    EXPECT_STREQ(get_localized_text(get_localized_text_id("quote")), "sag \"hallo\"");
}

TEST(Localization, NamesTheInterfaceLanguage)
{
    // 0x0404, 0x0804 and 0x0C04 share their low ten bits, yet only the first two give a Chinese
    // name, so the whole id has to be compared there. 0x0C04 and 0x0413 fall back to English.
    const struct {
        unsigned short id;
        const char* name;
    } cases[] = {
        {0x0404, "TChinese"}, {0x0804, "SChinese"},   {0x0C04, "English"}, {0x0407, "German"},  {0x0419, "Russian"},
        {0x0411, "Japanese"}, {0x0416, "Portuguese"}, {0x0409, "English"}, {0x0413, "English"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(language_name_from_ui_language(c.id), c.name) << std::hex << c.id;
    // The answer depends on the machine the test runs on, so only its presence is checked.
    EXPECT_NE(default_language_from_ui(), nullptr);
}

TEST(Localization, ChoosesTheLanguageFromTheSettings)
{
    DataBlock::abortOnLoadError = false;
    DataBlock settings;
    // The length is the size of the literal without its terminating zero. The literal is spelled
    // out twice, and both copies must be changed together.
    ASSERT_TRUE(settings.loadText("default_lang:t=\"French\"\nfull_translation{ lang:t=\"english\"; lang:t=german; }",
                                  -1 + int(sizeof("default_lang:t=\"French\"\nfull_translation{ lang:t=\"english\"; "
                                                  "lang:t=german; }")),
                                  nullptr));
    // The list holds "german" in lower case: the match ignores case and the result has the
    // spelling of the request. Polish is not listed, so default_lang decides.
    EXPECT_STREQ(select_language_from_settings(settings, "German"), "German");
    EXPECT_STREQ(select_language_from_settings(settings, "Polish"), "French");
    DataBlock empty;
    // Without a list and a default, even a known language such as German gives way to English.
    EXPECT_STREQ(select_language_from_settings(empty, "German"), "English");
}
