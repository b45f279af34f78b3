#include <windows.h>

#include "fake_progress.h"

#include "client/base/files/files.h"
#include "client/base/text/convert.h"
#include "client/base/text/format.h"
#include "client/base/text/texttable.h"
#include "client/publishing/manifest/item.h"
#include "client/publishing/publisher.h"
#include "client/publishing/upload/addresses.h"
#include "client/publishing/upload/media.h"
#include "client/publishing/upload/newitem.h"
#include "client/system/settings/settings.h"

#include <wincrypt.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

std::string systemDigest(ALG_ID algorithm, const void* bytes, std::size_t count)
{
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    BYTE digest[20] = {};
    DWORD length = sizeof digest;
    CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT);
    CryptCreateHash(provider, algorithm, 0, 0, &hash);
    CryptHashData(hash, static_cast<const BYTE*>(bytes), static_cast<DWORD>(count), 0);
    CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0);
    CryptDestroyHash(hash);
    CryptReleaseContext(provider, 0);
    std::string hex;
    for (DWORD i = 0; i < length; ++i)
        hex += formatString("%02x", digest[i]).c_str();
    return hex;
}

// The parts of a multipart body in order: name, and value for the field parts.
struct Part {
    std::string name;
    std::string fileName;
    std::string value;
};

std::vector<Part> partsOf(const ktByteBuffer& body, const std::string& boundary)
{
    const std::string text(body.begin(), body.end());
    std::vector<Part> parts;
    const std::string marker = "--" + boundary + "\r\n";
    for (std::size_t at = text.find(marker); at != std::string::npos;) {
        const std::size_t headEnd = text.find("\r\n\r\n", at);
        const std::string head = text.substr(at, headEnd - at);
        std::size_t next = text.find("\r\n--" + boundary, headEnd);
        if (next == std::string::npos)
            next = text.size() - 2; // the last part of an open body ends with its CR LF
        Part part;
        std::smatch match;
        if (std::regex_search(head, match, std::regex("name=\"([^\"]*)\"")))
            part.name = match[1];
        if (std::regex_search(head, match, std::regex("filename=\"([^\"]*)\"")))
            part.fileName = match[1];
        part.value = text.substr(headEnd + 4, next - headEnd - 4);
        parts.push_back(part);
        at = text.find(marker, next);
    }
    return parts;
}

std::string namesOf(const std::vector<Part>& parts)
{
    std::string names;
    for (const Part& part : parts)
        names += part.name + " ";
    return names;
}

const Part* find(const std::vector<Part>& parts, const std::string& name)
{
    for (const Part& part : parts)
        if (part.name == name)
            return &part;
    return nullptr;
}

class UploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        getSettings().loadSettingValues(L"alice@example.com");
        getSettings().setPassword(L"secret", false);
        progressLog() = {};
        folder = tempFilePath(formatWString(L"kestra_upload_%lu", GetCurrentProcessId()));
        CreateDirectoryW(folder.c_str(), nullptr);
    }
    void TearDown() override
    {
        for (const ktWString& path : made)
            DeleteFileW(path.c_str());
        for (auto it = folders.rbegin(); it != folders.rend(); ++it)
            RemoveDirectoryW(it->c_str());
        RemoveDirectoryW(folder.c_str());
    }
    ktWString file(const wchar_t* name, const std::string& bytes)
    {
        const ktWString path = combinePath(folder, name);
        writeWholeFile(path, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        made.push_back(path);
        return path;
    }
    ktWString subfolder(const wchar_t* name)
    {
        const ktWString path = combinePath(folder, name);
        CreateDirectoryW(path.c_str(), nullptr);
        folders.push_back(path);
        return path;
    }

    ktWString folder;
    std::vector<ktWString> made;
    std::vector<ktWString> folders;
};

} // namespace

TEST_F(UploadTest, BoundaryIsTheDigestOfTheLoginsUnits)
{
    const wchar_t login[] = L"alice@example.com";
    EXPECT_EQ(std::string(accountBoundary(login).c_str()), systemDigest(CALG_MD5, login, sizeof login - 2));
    EXPECT_EQ(std::string(accountBoundary(L"").c_str()), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(UploadTest, ATitlesFormCarriesItsAccountAndTitleEvenWhenEmpty)
{
    const struct {
        ktCredentials credentials;
        const wchar_t* title;
    } cases[] = {{{L"alice@example.com", L"secret"}, L"HRW"}, {{L"", L""}, L""}, {{L"bob", L""}, L"HRW"}};
    for (const auto& c : cases) {
        ktByteBuffer form;
        const ktString boundary = startTitleForm(form, c.credentials, c.title);
        const auto parts = partsOf(form, boundary.c_str());
        EXPECT_EQ(namesOf(parts), "login pass title_id ") << c.title;
        EXPECT_EQ(find(parts, "title_id")->value, std::string(wideToUtf8(c.title).c_str()));
    }
}

TEST_F(UploadTest, ItemFormHoldsItsFieldsInOrderAndLeavesOutEmptyTexts)
{
    ktManifestItem item;
    item.title = L"Pack";
    item.lang = L"en";
    item.category = L"games";
    item.shortDescriptions["en"] = L"Short";
    item.shortDescriptions["de"] = L"Kurz";
    item.descriptions["en"] = L"Long";
    item.descriptions["de"] = L"Lang";
    item.areas = L"eu";
    item.restrictAreas = L"us";
    item.projectGuid = L"P-GUID";
    item.preorder = L"none";
    item.upload = true;
    item.icon = file(L"icon.png", "not really a picture");
    ktByteBuffer form;
    ktString boundary;
    buildItemForm(form, boundary, L"G", item);
    const auto parts = partsOf(form, boundary.c_str());
    EXPECT_EQ(namesOf(parts), "login pass guid title short_desc[de] short_desc[en] desc[de] desc[en] lang category "
                              "upload multipurchase hidden areas project_guid publisher_cat preorder icon ");
    EXPECT_EQ(find(parts, "upload")->value, "1");
    EXPECT_EQ(find(parts, "hidden")->value, "0");
    EXPECT_EQ(find(parts, "pass")->value, "secret");
    EXPECT_EQ(find(parts, "icon")->fileName, std::string(item.icon.begin(), item.icon.end()));

    item.areas.clear();
    item.project = L"Proj";
    item.icon = combinePath(folder, L"missing.png");
    form.clear();
    buildItemForm(form, boundary, L"", item);
    const auto second = partsOf(form, boundary.c_str());
    EXPECT_TRUE(find(second, "restrict_areas") && find(second, "project"));
    EXPECT_FALSE(find(second, "project_guid") || find(second, "icon") || find(second, "guid"));
}

TEST_F(UploadTest, TorrentCommentNamesTheProgramWithForwardSlashes)
{
    const struct {
        const wchar_t* execute;
        const wchar_t* comment;
    } cases[] = {
        {L"\\bin\\game.exe", L"execute=bin/game.exe"},
        {L"bin/tools\\run.exe", L"execute=bin/tools/run.exe"},
        {L"/", L""},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(torrentComment(c.execute).c_str()), c.comment) << c.execute;
}

TEST_F(UploadTest, ContentFolderJoinsOnlyRelativePaths)
{
    const ktWString current = currentFolder();
    const struct {
        ktWString root;
        ktWString resolved;
    } cases[] = {
        {L"pack", combinePath(current, L"pack")},
        {L"sub/pack", combinePath(current, L"sub\\pack")},
        {L"C:\\games\\pack", L"C:\\games\\pack"},
        {L"C:/games/pack", L"C:\\games\\pack"},
        {L"C:\\", L"C:\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(resolveContentFolder(c.root).c_str()), std::wstring(c.resolved.c_str()))
            << c.root.c_str();
}

TEST_F(UploadTest, TorrentFieldsCarryTheInfoHash)
{
    const ktWString content = subfolder(L"pack");
    made.push_back(combinePath(content, L"a.bin"));
    writeWholeFile(made.back(), "abcdef", 6);
    ktByteBuffer form;
    ktByteBuffer torrent;
    ktWStringList files;
    ASSERT_TRUE(makeItemTorrent(form, content, L"pack", L"G", L"\\a.bin", torrent, "b0undary", files));
    const auto parts = partsOf(form, "b0undary");
    EXPECT_EQ(namesOf(parts), "hash size file[] path[] ");
    EXPECT_EQ(find(parts, "size")->value, "6");
    EXPECT_EQ(find(parts, "file[]")->fileName, "G.torrent");
    EXPECT_EQ(find(parts, "path[]")->value, "G.torrent");
    const std::string bytes(torrent.begin(), torrent.end());
    const std::size_t info = bytes.find("4:info") + 6;
    const std::string infoBytes = bytes.substr(info, bytes.size() - 1 - info);
    EXPECT_EQ(find(parts, "hash")->value, systemDigest(CALG_SHA1, infoBytes.data(), infoBytes.size()));
    EXPECT_NE(bytes.find("7:comment13:execute=a.bin"), std::string::npos);
    EXPECT_EQ(progressLog().open, 0);
    EXPECT_FALSE(hasCurrentProgressWindow());

    // A torrent that cannot be made leaves no current window behind.
    form.clear();
    EXPECT_FALSE(makeItemTorrent(form, content, L"", L"G", L"", torrent, "b", files));
    EXPECT_FALSE(hasCurrentProgressWindow());
    EXPECT_EQ(progressLog().open, 0);
    EXPECT_TRUE(form.empty());

    form.clear();
    EXPECT_TRUE(makeItemTorrent(form, L"", L"", L"G", L"", torrent, "b", files)) << "no content, no fields";
    EXPECT_TRUE(form.empty());
}

TEST_F(UploadTest, ScreenshotsPrecedeTheirPreviewsAndMustPairUp)
{
    ktManifestItem item;
    item.screenshotFiles = {file(L"s1.png", "S1"), file(L"s2.png", "S2")};
    item.previewFiles = {file(L"p1.png", "P1"), file(L"p2.png", "P2")};
    ktByteBuffer form;
    ASSERT_TRUE(uploadScreenshots(form, item, "b"));
    const auto parts = partsOf(form, "b");
    EXPECT_EQ(namesOf(parts), "screenshots[] screenshots[] scrn_preview[] scrn_preview[] ");
    EXPECT_EQ(parts[0].fileName, "s1.png");
    EXPECT_EQ(parts[3].value, "P2");

    item.previewFiles.pop_back();
    form.clear();
    EXPECT_FALSE(uploadScreenshots(form, item, "b"));
    item.previewFiles.push_back(combinePath(folder, L"gone.png"));
    EXPECT_FALSE(uploadScreenshots(form, item, "b"));
    ktManifestItem none;
    form.clear();
    EXPECT_TRUE(uploadScreenshots(form, none, "b"));
    EXPECT_TRUE(form.empty());
}

TEST_F(UploadTest, PreviewsAreRemovedOnlyWhenAsked)
{
    ktManifestItem item;
    ktByteBuffer form;
    ASSERT_TRUE(uploadMp3Previews(form, item, L"G", "b"));
    EXPECT_TRUE(form.empty());
    item.removeMp3Previews = true;
    ASSERT_TRUE(uploadMp3Previews(form, item, L"G", "b"));
    const auto parts = partsOf(form, "b");
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].name, "remove_mp3");
    EXPECT_EQ(parts[0].value, "1");
    EXPECT_TRUE(progressLog().opened.empty()) << "nothing to encode opens no window";
}

TEST(ManifestFile, ParseErrorsShowTheTruePosition)
{
    loadTextTable(L"en_locale");
    TiXmlDocument document;
    document.Parse("<a>\n<b/>\n<c></d>\n</a>");
    ASSERT_TRUE(document.Error());
    const std::wstring message = manifestErrorMessage(document).c_str();
    EXPECT_EQ(message.find(L"XML parsing error.\n\nLine 3, column "), 0u) << message;
    EXPECT_NE(message.find(formatWString(L"column %i\n", document.ErrorCol()).c_str()), std::wstring::npos);
}

TEST(ManifestFile, EncodingComesFromTheDeclaration)
{
    const struct {
        const char* xml;
        bool utf8;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>", true},
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?><r/>", true},
        {"<?xml version=\"1.0\" encoding=\"windows-1251\"?><r/>", false},
        {"<?xml version=\"1.0\"?><r/>", false},
        {"<r/>", false},
    };
    for (const auto& c : cases) {
        TiXmlDocument document;
        document.Parse(c.xml);
        EXPECT_EQ(checkManifestEncoding(document), c.utf8) << c.xml;
    }
}
