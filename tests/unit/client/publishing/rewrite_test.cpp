#include <windows.h>

#include "client/base/files/files.h"
#include "client/base/text/format.h"
#include "client/publishing/manifest/rewrite.h"

#include <tinyxml.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const wchar_t* const kGuid = L"0A1B2C3D-0000-1111-2222-333344445555";
const std::string kGuidLine = "\n<guid>0A1B2C3D-0000-1111-2222-333344445555</guid>\n";

// The manifest after recording the new guid in the root's child of that index, or "UNCHANGED".
std::string recorded(const std::string& manifest, std::uint32_t index)
{
    ktString text(manifest.c_str());
    bool modified = false;
    commentOutManifestPath(index, kGuid, text, modified);
    if (!modified)
        return text.c_str() == manifest ? "UNCHANGED" : "CHANGED WITHOUT THE FLAG";
    return text.c_str();
}

std::string guidOf(const std::string& manifest, int index)
{
    TiXmlDocument document;
    document.Parse(manifest.c_str(), nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* item = document.RootElement()->FirstChildElement();
    for (int i = 0; i < index && item; ++i)
        item = item->NextSiblingElement();
    const TiXmlElement* guid = item ? item->FirstChildElement("guid") : nullptr;
    return guid && guid->GetText() ? guid->GetText() : "";
}

} // namespace

TEST(ManifestRewrite, TheGuidGoesIntoThePublishedElementOnly)
{
    // The second title is the start of the first, and the file is UTF-8: searching by title would pick item one.
    const std::string manifest = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- <item> in a comment -->\r\n"
                                 "<items>\r\n<item><title>Caf\xc3\xa9 Deluxe</title></item>\r\n"
                                 "<item kind=\"a>b\"><title>Caf\xc3\xa9</title></item>\r\n</items>\r\n";
    const std::string second = recorded(manifest, 1);
    const std::size_t at = manifest.find("<item kind=\"a>b\">") + std::strlen("<item kind=\"a>b\">");
    EXPECT_EQ(second, manifest.substr(0, at) + kGuidLine + manifest.substr(at)) << "only the inserted bytes are new";
    EXPECT_EQ(guidOf(second, 1), "0A1B2C3D-0000-1111-2222-333344445555");
    EXPECT_EQ(guidOf(second, 0), "");

    const std::string both = recorded(second, 0);
    EXPECT_EQ(guidOf(both, 0), "0A1B2C3D-0000-1111-2222-333344445555");
    EXPECT_EQ(guidOf(both, 1), "0A1B2C3D-0000-1111-2222-333344445555");
}

TEST(ManifestRewrite, CommentsAndSectionsAreNoMarkup)
{
    const std::string manifest = "<r><![CDATA[<item>]]><?pi <item> ?><item><!-- <path>old</path> -->"
                                 "<title>A</title></item><item><path>p</path><title>B</title></item></r>";
    const std::string first = recorded(manifest, 0);
    EXPECT_NE(first.find("<!-- <path>old</path> -->"), std::string::npos) << "a commented path stays as it is";
    EXPECT_EQ(first.find("<!-- <!--"), std::string::npos);
    EXPECT_EQ(guidOf(first, 0), "0A1B2C3D-0000-1111-2222-333344445555");

    const std::string second = recorded(manifest, 1);
    EXPECT_NE(second.find("<!-- <path>p</path> --><title>B</title>"), std::string::npos) << "a real one is commented";
    TiXmlDocument document;
    document.Parse(second.c_str());
    EXPECT_FALSE(document.Error());
}

TEST(ManifestRewrite, NothingChangesWithoutSuchAnElement)
{
    const struct {
        const char* manifest;
        std::uint32_t index;
    } cases[] = {
        {"<r><item><title>A</title></item></r>", 1}, {"<r/>", 0}, {"", 0}, {"<r><item/></r>", 0}, {"not xml", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recorded(c.manifest, c.index), "UNCHANGED") << c.manifest;
}

TEST(ManifestRewrite, TheElementMustBeTheOneTheParserPublished)
{
    // The parser's item B is on line 3; an element that the byte scan would count in its place is not written to.
    const std::string manifest =
        "<items>\r\n<item><title>A</title></item>\r\n<item><title>B</title></item>\r\n</items>";
    const struct {
        const char* name;
        int line;
        bool written;
    } cases[] = {{"item", 3, true}, {"item", 2, false}, {"ite", 3, false}, {"items", 3, false}};
    for (const auto& c : cases) {
        ktString text(manifest.c_str());
        bool modified = false;
        EXPECT_EQ(commentOutManifestPath(1, kGuid, text, modified, c.name, c.line), c.written) << c.name << c.line;
        EXPECT_EQ(modified, c.written);
        EXPECT_EQ(text.c_str() == manifest, !c.written);
    }
}

TEST(ManifestRewrite, LinesCountAsTheParserCountsThem)
{
    const ktString text("a\r\nb\rc\nd\n\re");
    const struct {
        std::size_t at;
        int line;
    } cases[] = {{0, 1}, {3, 2}, {5, 3}, {7, 4}, {10, 6}};
    for (const auto& c : cases)
        EXPECT_EQ(manifestLineOf(text, c.at), c.line) << c.at;
}

TEST(ManifestSave, ReplacesTheFileOnlyWhenTheNewBytesAreWritten)
{
    const ktWString path = tempFilePath(formatWString(L"kestra_manifest_%lu.xml", GetCurrentProcessId()));
    writeWholeFile(path, "old", 3);
    ASSERT_TRUE(saveManifestText(path, "new bytes"));
    ktByteBuffer bytes;
    ASSERT_TRUE(readWholeFile(path, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new bytes");
    EXPECT_FALSE(isReadableFile(path + L".saving"));

    // When the new bytes cannot be written the file keeps what it had.
    const ktWString beside = path + L".saving";
    CreateDirectoryW(beside.c_str(), nullptr);
    EXPECT_FALSE(saveManifestText(path, "lost?"));
    ASSERT_TRUE(readWholeFile(path, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new bytes");
    RemoveDirectoryW(beside.c_str());
    DeleteFileW(path.c_str());

    EXPECT_FALSE(saveManifestText(tempFilePath(L"no_such_folder_kestra\\m.xml"), "x"));
}
