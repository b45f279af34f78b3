/*
 * Feeds small XML snippets to the manifest readers and checks the outcome text and the record they
 * fill. The fixture's read() wraps child elements in an item, parses it and passes it to
 * readManifestItem, whose empty result means accepted and whose other results are the message of
 * the refusal. Questions to the service go to two fakes that log them in globals, which SetUp
 * resets before each fixture test. Expected messages are built from the same text table that SetUp
 * loads.
 */
#include <windows.h>

#include "client/base/files/files.h"
#include "client/base/text/format.h"
#include "client/base/text/localized.h"
#include "client/base/text/texttable.h"
#include "client/publishing/manifest/item.h"
#include "client/publishing/manifest/readers.h"

#include <tinyxml.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::wstring wide(const ktWString& text)
{
    return std::wstring(text.c_str());
}

// Builds the whole message expected for a missing or empty element. The name is widened byte by
// byte, which is right for the ASCII element names used here.
std::wstring lost(const char* name)
{
    return wide(
        formatLocalizedText("XML_TAG_LOST_TEXT"_id, ktWString(std::wstring(name, name + strlen(name)).c_str())));
}

// Counterpart of lost() for an element that is present but holds a value that is not accepted.
std::wstring wrongTag(const char* name)
{
    return wide(
        formatLocalizedText("XML_WRONG_TAG_TEXT"_id, ktWString(std::wstring(name, name + strlen(name)).c_str())));
}

std::wstring text(ktTextId id)
{
    return wide(lookupText(id));
}

// What the checks asked of the service.
std::vector<std::wstring> rootChecks;
std::vector<std::wstring> reviewChecks;
// What the fake root check replies. Empty lets the item through; any other text becomes the
// outcome of the item, as the root test shows with "-".
ktWString rootAnswer;

// Logs name and guid as one string, such as "pack|G1", so a test can compare both arguments, and
// the number of calls, in a single comparison.
ktWString fakeRootCheck(const ktWString& rootName, const ktWString& guid)
{
    rootChecks.push_back(wide(rootName) + L"|" + wide(guid));
    return rootAnswer;
}

// Accepts the id "known" and refuses every other, so a test picks the reply through the XML it
// writes.
bool fakeReviewCheck(const ktWString& id)
{
    reviewChecks.push_back(wide(id));
    return id == L"known";
}

// The services are plain function pointers, which cannot carry a fixture object, so the fakes keep
// their state in the globals above.
constexpr ktItemServices kFakeServices{&fakeRootCheck, &fakeReviewCheck};

// The smallest set of children that is accepted. Tests append one more element to it, so a refusal
// can be put down to that element.
const char* const kMinimal = "<title>Pack</title><lang>en</lang><description>Long</description>"
                             "<short_description>Short</short_description><category>games</category>";

class ManifestItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        loadTextTable(L"en_locale");
        rootChecks.clear();
        reviewChecks.clear();
        rootAnswer.clear();
    }

    // The outcome of an item made of the given children.
    std::wstring read(const std::string& children, ktManifestItem* out = nullptr, ktWString* guid = nullptr,
                      bool utf8 = true)
    {
        const std::string xml = "<item>" + children + "</item>";
        // The document is replaced before parsing, so nothing from an earlier read() in the same
        // test remains in it.
        document = TiXmlDocument();
        // The parser is told UTF-8 whatever the utf8 argument says. That argument goes only to
        // readManifestItem, so it decides how the parsed bytes are turned into wide text.
        document.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
        EXPECT_FALSE(document.Error()) << xml;
        // Each read starts with a new record, and it is copied out even after a refusal. Values
        // from an earlier read therefore do not survive in the caller's item.
        ktManifestItem record;
        ktWString itemGuid;
        const ktWString outcome = readManifestItem(document.RootElement(), utf8, kFakeServices, itemGuid, record);
        if (out)
            *out = record;
        if (guid)
            *guid = itemGuid;
        return wide(outcome);
    }

    // Owns the element tree that RootElement() points into, so it has to outlive the call that
    // reads the item.
    TiXmlDocument document;
};

} // namespace

TEST_F(ManifestItemTest, ChildTextsLoseOnlyTheirLineBreaks)
{
    TiXmlDocument doc;
    doc.Parse("<r><a>\r\nwords here\n</a><b></b><e>\xc3\xa9</e></r>", nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* root = doc.RootElement();
    ktWString out = L"kept";
    // The last argument says whether the child is required. A missing optional child is a success
    // that leaves the output as it was; a required one fails both when it is missing and when it
    // is empty, like "b".
    EXPECT_TRUE(getChildText(root, "missing", true, out, false));
    EXPECT_EQ(wide(out), L"kept");
    EXPECT_FALSE(getChildText(root, "missing", true, out, true));
    EXPECT_FALSE(getChildText(root, "b", true, out, true));
    EXPECT_FALSE(getChildText(root, "A", true, out, true)) << "names match exactly";
    ASSERT_TRUE(getChildText(root, "a", true, out, true));
    // The line breaks around the words are gone, while the space between them stays.
    EXPECT_EQ(wide(out), L"words here");
    ASSERT_TRUE(getChildText(root, "e", true, out, true));
    EXPECT_EQ(wide(out), L"\u00e9");
}

TEST_F(ManifestItemTest, LocalizedTextsFromOneTextOrPerLanguage)
{
    TiXmlDocument doc;
    doc.Parse("<r><plain>Text</plain><langs><de>Hallo</de><en></en></langs><none><en/></none></r>", nullptr,
              TIXML_ENCODING_UTF8);
    ktLanguageTexts texts;
    // A child with plain text gives one entry under the language passed in, here "en".
    ASSERT_TRUE(readLocalizedChildTexts(doc.RootElement(), "plain", true, L"en", texts));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(wide(texts["en"]), L"Text");
    // The map still holds "en" from the call before. A size of one afterwards shows that the call
    // replaces the contents instead of adding to them, and that the empty "en" child is skipped.
    ASSERT_TRUE(readLocalizedChildTexts(doc.RootElement(), "langs", true, L"en", texts));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(wide(texts["de"]), L"Hallo");
    // When every language is empty the call fails, and it also clears the map, so the "de" text
    // from before is gone.
    EXPECT_FALSE(readLocalizedChildTexts(doc.RootElement(), "none", true, L"en", texts));
    EXPECT_TRUE(texts.empty());
    EXPECT_FALSE(readLocalizedChildTexts(doc.RootElement(), "missing", true, L"en", texts));
}

TEST_F(ManifestItemTest, RefusalsNameTheirElement)
{
    // Each of these letters takes two bytes in UTF-8, so the string has 300 characters but 600
    // bytes. Its refusal as keywords shows that the limit of 512 counts bytes and not characters.
    const std::string cyrillic300 = [] {
        std::string s;
        for (int i = 0; i < 300; ++i)
            s += "\xd0\xb6";
        return s;
    }();
    // Several cases lack more than one element, which fixes the order of the checks: with
    // description and category both absent, description is named. Likewise, differing language
    // sets (de and en against en alone) are reported before the missing category. The 513-letter
    // keywords are one over the limit; the next test has 512 accepted.
    const struct {
        std::string children;
        std::wstring outcome;
    } cases[] = {
        {"<lang>en</lang>", lost("title")},
        {"<title></title><lang>en</lang>", lost("title")},
        {"<title>T</title>", lost("lang")},
        {"<title>T</title><lang>en</lang><short_description>S</short_description>", lost("description")},
        {"<title>T</title><lang>en</lang><description><de>D</de><en>E</en></description>"
         "<short_description><en>S</en></short_description>",
         text("XML_WRONG_LANGS_TEXT"_id)},
        {"<title>T</title><lang>en</lang><description>D</description><short_description>S</short_description>",
         lost("category")},
        {std::string(kMinimal) + "<additional>archive</additional>", lost("archive_password")},
        {std::string(kMinimal) + "<additional>trial</additional>", lost("trial_installer_guid")},
        {std::string(kMinimal) + "<additional>subscription</additional>", lost("subscription_days")},
        {std::string(kMinimal) + "<icon>missing.png</icon>", text("XML_WRONG_ICON_ERROR_TEXT"_id)},
        {std::string(kMinimal) + "<price>abc</price>", text("XML_WRONG_PRICE_ERROR_TEXT"_id)},
        {std::string(kMinimal) + "<price>0.00</price>", text("XML_WRONG_PRICE_ERROR_TEXT"_id)},
        {std::string(kMinimal) + "<procurement>EUR 5</procurement>", text("XML_WRONG_PROCUREMENT_ERROR_TEXT"_id)},
        {std::string(kMinimal) + "<reporting>Common</reporting>", wrongTag("reporting")},
        {std::string(kMinimal) + "<keywords>" + std::string(513, 'k') + "</keywords>",
         text("XML_KEYWORDS_TOO_LONG_TEXT"_id)},
        {std::string(kMinimal) + "<keywords>" + cyrillic300 + "</keywords>", text("XML_KEYWORDS_TOO_LONG_TEXT"_id)},
        {std::string(kMinimal) + "<path>old</path>", text("XML_PATH_TAG_TEXT"_id)},
        {std::string(kMinimal) + "<root>no_such_folder</root>", text("XML_WRONG_PATH_ERROR_TEXT"_id)},
        {std::string(kMinimal) + "<class>game</class>", wrongTag("class")},
        {std::string(kMinimal) + "<preorder>later</preorder>", wrongTag("preorder")},
        {std::string(kMinimal) + "<metascore_id>unknown</metascore_id>", wrongTag("metascore_id")},
        {std::string(kMinimal) + "<mp3_preview><folder>no_such_folder</folder></mp3_preview>",
         text("XML_MP3_PREVIEW_ERROR_TEXT"_id)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(c.children), c.outcome) << c.children;
}

TEST_F(ManifestItemTest, AcceptedValuesGoIntoTheRecordAsWritten)
{
    ktManifestItem item;
    ktWString guid;
    // Elements that must have no effect are mixed in with the valid ones. The path element,
    // refused in the test above, does no harm inside an XML comment.
    ASSERT_EQ(read(std::string(kMinimal) +
                       "<guid>G</guid><lang>english</lang><price>$4.99</price><procurement>15 eur</procurement>"
                       "<class>DEMO</class><preorder>ONCE</preorder><reporting>common</reporting>"
                       "<keywords>" +
                       std::string(512, 'k') +
                       "</keywords><upload>0</upload><hidden/><project>P</project><project_guid>X</project_guid>"
                       "<additional>Mobile</additional><execute>ignored.exe</execute><!-- <path>old</path> -->",
                   &item, &guid),
              L"");
    EXPECT_EQ(wide(guid), L"G");
    EXPECT_EQ(wide(item.price), L"$4.99");
    EXPECT_EQ(wide(item.procurement), L"15 eur");
    // Class and preorder are accepted in capitals and stored as written, not lowered. Reporting is
    // stricter: "common" passes here, while "Common" is refused in the test above.
    EXPECT_EQ(wide(item.itemClass), L"DEMO");
    EXPECT_EQ(wide(item.preorder), L"ONCE");
    // The upload element holds "0" and still leaves the flag true, and the empty hidden element
    // sets its flag, so the text inside does not switch them off. The two flags without an element
    // stay false.
    EXPECT_TRUE(item.upload && item.hidden && !item.multipurchase && !item.publisherCatalog);
    EXPECT_EQ(wide(item.project), L"P");
    EXPECT_TRUE(item.projectGuid.empty()) << "project_guid is read only without a project";
    EXPECT_TRUE(item.addGuid.empty()) << "additional compares with case";
    EXPECT_TRUE(item.execute.empty() && item.rootPath.empty()) << "execute is read only with a root";
    EXPECT_TRUE(rootChecks.empty() && reviewChecks.empty()) << "no root and no review id ask nothing";
    EXPECT_EQ(item.descriptions.size(), 1u);
    EXPECT_EQ(item.descriptions.begin()->first, "en") << "the first two letters of lang";

    // A percent sign after the number or a currency sign before it is accepted, whereas "EUR 5" is
    // refused in the test above.
    for (const char* procurement : {"15%", "$15"})
        EXPECT_EQ(read(std::string(kMinimal) + "<procurement>" + procurement + "</procurement>"), L"") << procurement;

    ASSERT_EQ(read(std::string(kMinimal) + "<additional>mobile</additional><preorder></preorder><screenshots/>"
                                           "<mp3_preview/><metascore_id>known</metascore_id>",
                   &item),
              L"");
    // The lower-case "mobile" is recognised where "Mobile" was not. It yields a guid of 36
    // characters, the length of the usual form with hyphens and without braces.
    EXPECT_EQ(item.addGuid.size(), 36u);
    // An empty preorder element is not an error; it is stored as "none".
    EXPECT_EQ(wide(item.preorder), L"none");
    // Empty screenshots and mp3_preview elements are requests to remove what is there, not missing
    // values.
    EXPECT_TRUE(item.removeScreenshots && item.removeMp3Previews);
    // The whole list is compared, so this also shows that the id was asked about exactly once and
    // that the earlier reads in this test asked nothing.
    EXPECT_EQ(reviewChecks, std::vector<std::wstring>{L"known"});
}

TEST_F(ManifestItemTest, RootIsNormalisedCheckedAndHoldsTheProgram)
{
    const ktWString folder = tempFilePath(formatWString(L"kestra_item_%lu", GetCurrentProcessId()));
    const ktWString content = combinePath(folder, L"pack");
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW(content.c_str(), nullptr);
    // The program has to exist on disk, because the execute element is checked against the files
    // below the root.
    writeWholeFile(combinePath(content, L"run.exe"), "x", 1);
    // The root is written with forward slashes and one extra at the end. The record must hold the
    // original form again, with backslashes and no trailing separator.
    ktWString slashed = content;
    for (wchar_t& c : slashed)
        if (c == L'\\')
            c = L'/';
    const std::string root = "<root>" + std::string(slashed.begin(), slashed.end()) + "/</root>";

    ktManifestItem item;
    ASSERT_EQ(read(std::string(kMinimal) + "<guid>G1</guid>" + root + "<execute>run.exe</execute>", &item), L"");
    EXPECT_EQ(wide(item.rootPath), wide(content));
    EXPECT_EQ(wide(item.rootName), L"pack");
    EXPECT_EQ(wide(item.execute), L"run.exe");
    // The service is asked once, with the last part of the normalised path and the item's guid.
    // This has to be compared before the reads below, which can add entries of their own.
    EXPECT_EQ(rootChecks, std::vector<std::wstring>{L"pack|G1"});

    // The path resolves to the parent of the content folder, so the program would lie outside the
    // root.
    EXPECT_EQ(read(std::string(kMinimal) + root + "<execute>..\\run.exe</execute>"),
              text("XML_WRONG_EXEC_ERROR_TEXT"_id));

    // This reply stays in force for later reads; SetUp clears it before the next fixture test.
    rootAnswer = L"-";
    EXPECT_EQ(read(std::string(kMinimal) + root), L"-") << "the service's refusal ends the item";

    // The file goes first, then the inner folder, then the outer one, as RemoveDirectoryW fails on
    // a folder that is not empty.
    DeleteFileW(combinePath(content, L"run.exe").c_str());
    RemoveDirectoryW(content.c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST_F(ManifestItemTest, TextsDecodeByTheDeclaredEncoding)
{
    ktManifestItem item;
    // The title is the two bytes C3 A9, which are a single character in UTF-8. The second read
    // below uses the same bytes and changes only the flag.
    ASSERT_EQ(read("<title>\xc3\xa9</title><lang>en</lang><description>D</description>"
                   "<short_description>S</short_description><category>c</category>",
                   &item, nullptr, true),
              L"");
    EXPECT_EQ(wide(item.title), L"\u00e9");
    ASSERT_EQ(read("<title>\xc3\xa9</title><lang>en</lang><description>D</description>"
                   "<short_description>S</short_description><category>c</category>",
                   &item, nullptr, false),
              L"");
    EXPECT_EQ(item.title.size(), 2u) << "ANSI reads each byte as a character";
}

TEST(ReviewLink, AddressJoinsTheSiteWithOneSlash)
{
    EXPECT_EQ(reviewPageUrl(L"/game-1"), reviewPageUrl(L"game-1"));
    const ktString address = reviewPageUrl(L"game-1");
    // Searching with the slash in front also rules out a doubled one, since "/review//game-1" does
    // not contain this text.
    EXPECT_NE(std::string(address.c_str()).find("/review/game-1"), std::string::npos);
    EXPECT_TRUE(checkMetacriticLink(L"")) << "an absent id passes without a request";
}
