#include <windows.h>

#include "client/base/files/files.h"
#include "client/base/text/format.h"
#include "client/base/text/texttable.h"
#include "client/publishing/bencode/codec.h"
#include "client/publishing/torrent/maketorrent.h"
#include "client/publishing/torrent/piecehasher.h"

#include <wincrypt.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// SHA-1 through the system's own provider, so the pieces are checked against a second implementation.
std::string systemSha1(const std::string& bytes)
{
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    BYTE digest[20] = {};
    DWORD length = sizeof digest;
    if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
        return {};
    CryptCreateHash(provider, CALG_SHA1, 0, 0, &hash);
    CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0);
    CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0);
    CryptDestroyHash(hash);
    CryptReleaseContext(provider, 0);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string textOf(const ktByteBuffer& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::string pathText(const ktBencodeRef& file)
{
    std::string text;
    for (const ktBencodeRef& component : bencodeFindKey(file, ktString("path")).items())
        text += (text.empty() ? "" : "/") + std::string(component.getText().c_str());
    return text;
}

class TorrentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = tempFilePath(formatWString(L"kestra_torrent_%lu", GetCurrentProcessId()));
        CreateDirectoryW(root.c_str(), nullptr);
    }
    void TearDown() override { removeTree(root); }

    static void removeTree(const ktWString& folder)
    {
        WIN32_FIND_DATAW found;
        const HANDLE search = FindFirstFileW(combinePath(folder, L"*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const ktWString name = found.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                const ktWString path = combinePath(folder, name);
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    removeTree(path);
                else
                    DeleteFileW(path.c_str());
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        RemoveDirectoryW(folder.c_str());
    }

    ktWString folder(const wchar_t* relative)
    {
        ktWString path = combinePath(root, relative);
        CreateDirectoryW(path.c_str(), nullptr);
        return path;
    }

    std::string file(const wchar_t* relative, std::size_t size, char seed)
    {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(seed + i * 7 + i / 4099);
        writeWholeFile(combinePath(root, relative), bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        return bytes;
    }

    // The torrent of a content path below the fixture's folder, parsed back.
    ktBencodeRef make(const wchar_t* content, const wchar_t* name, const wchar_t* comment = nullptr,
                      ktTorrentFiles* filesOut = nullptr)
    {
        ktByteBuffer out;
        ktTorrentFiles files;
        ktBencodeRef torrent;
        if (makeTorrent(combinePath(root, content), name, "http://tracker.kestra.example:27022/announce", out, files,
                        comment, nullptr))
            parseBencode(torrent, out);
        if (filesOut)
            *filesOut = files;
        return torrent;
    }

    ktWString root;
};

} // namespace

TEST_F(TorrentTest, PiecesRunOnAcrossFileBorders)
{
    folder(L"game");
    folder(L"game\\sub");
    const std::string a = file(L"game\\a.txt", 3, 'a');
    const std::string b = file(L"game\\sub\\b.bin", kTorrentPieceLength + 2, 'b');

    ktTorrentFiles records;
    const ktBencodeRef torrent = make(L"game", L"Game name", nullptr, &records);
    const ktBencodeRef& info = bencodeFindKey(torrent, ktString("info"));
    ASSERT_TRUE(info.isDictionary());
    ASSERT_EQ(records.size(), 2u);

    // The pieces follow the order in which the folder was listed.
    std::string content;
    std::vector<std::string> expectedPaths;
    for (const ktTorrentFileRecord& record : records) {
        const bool isA = record.relativePath == L"game\\a.txt";
        EXPECT_TRUE(isA || record.relativePath == L"game\\sub\\b.bin");
        content += isA ? a : b;
        expectedPaths.push_back(isA ? "a.txt" : "sub/b.bin");
    }
    const std::string pieces = textOf(bencodeFindKey(info, ktString("pieces")).bytes());
    ASSERT_EQ(pieces.size(), 40u);
    EXPECT_EQ(pieces.substr(0, 20), systemSha1(content.substr(0, kTorrentPieceLength)));
    EXPECT_EQ(pieces.substr(20), systemSha1(content.substr(kTorrentPieceLength)));

    const ktBencodeItems& files = bencodeFindKey(info, ktString("files")).items();
    ASSERT_EQ(files.size(), 2u);
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(pathText(files[i]), expectedPaths[i]);
        EXPECT_EQ(bencodeFindKey(files[i], ktString("length")).getInteger(), records[i].size);
    }
    EXPECT_EQ(bencodeFindKey(info, ktString("name")).getWideText(), L"Game name");
    EXPECT_EQ(bencodeFindKey(info, ktString("piece length")).getInteger(), 524288);
}

TEST_F(TorrentTest, KeysComeInCanonicalOrder)
{
    folder(L"game");
    file(L"game\\a.txt", 10, 'x');
    const ktBencodeRef torrent = make(L"game", L"g", L"execute=bin/\u00e9.exe");
    std::string keys;
    for (const auto& member : torrent.members())
        keys += std::string(member.first.c_str()) + "|";
    EXPECT_EQ(keys, "announce|comment|created by|creation date|encoding|info|");
    keys.clear();
    for (const auto& member : bencodeFindKey(torrent, ktString("info")).members())
        keys += std::string(member.first.c_str()) + "|";
    EXPECT_EQ(keys, "files|name|piece length|pieces|");

    EXPECT_EQ(bencodeFindKey(torrent, ktString("comment")).getText(), "execute=bin/\xc3\xa9.exe");
    EXPECT_EQ(bencodeFindKey(torrent, ktString("created by")).getText(), "Kestra torrents.dll/1.0.1");
    EXPECT_EQ(bencodeFindKey(torrent, ktString("encoding")).getText(), "UTF-8");
    EXPECT_EQ(bencodeFindKey(torrent, ktString("announce")).getText(), "http://tracker.kestra.example:27022/announce");
    EXPECT_GT(bencodeFindKey(torrent, ktString("creation date")).getInteger(), 1600000000);

    for (const wchar_t* none : {static_cast<const wchar_t*>(nullptr), L""})
        EXPECT_FALSE(make(L"game", L"g", none).hasKey(ktString("comment")));
}

TEST_F(TorrentTest, PieceCountsAtTheirBorders)
{
    const struct {
        std::size_t size;
        std::size_t pieces;
    } cases[] = {
        {0, 0}, {1, 1}, {kTorrentPieceLength, 1}, {2 * kTorrentPieceLength, 2}, {2 * kTorrentPieceLength + 1, 3}};
    for (const auto& c : cases) {
        folder(L"one");
        const std::string bytes = file(L"one\\data.bin", c.size, 'q');
        const ktBencodeRef info = bencodeFindKey(make(L"one", L"n"), ktString("info"));
        const std::string pieces = textOf(bencodeFindKey(info, ktString("pieces")).bytes());
        ASSERT_EQ(pieces.size(), 20 * c.pieces) << c.size;
        if (c.pieces) {
            EXPECT_EQ(pieces.substr(pieces.size() - 20),
                      systemSha1(bytes.substr((c.pieces - 1) * kTorrentPieceLength)));
        }
    }
}

TEST_F(TorrentTest, SingleFileAndEmptyFiles)
{
    file(L"a.pak", 5, 'p');
    const ktBencodeRef single = bencodeFindKey(make(L"a.pak", L"Pack"), ktString("info"));
    const ktBencodeItems& files = bencodeFindKey(single, ktString("files")).items();
    ASSERT_EQ(files.size(), 1u) << "a single file still has the several-files form";
    EXPECT_EQ(pathText(files[0]), "a.pak");
    EXPECT_FALSE(single.hasKey(ktString("length")));
    EXPECT_EQ(bencodeFindKey(single, ktString("name")).getText(), "Pack");

    folder(L"empty");
    file(L"empty\\x", 0, 0);
    file(L"empty\\y", 0, 0);
    const ktBencodeRef info = bencodeFindKey(make(L"empty", L"e"), ktString("info"));
    EXPECT_TRUE(bencodeFindKey(info, ktString("pieces")).isString());
    EXPECT_TRUE(bencodeFindKey(info, ktString("pieces")).bytes().empty());
    for (const ktBencodeRef& entry : bencodeFindKey(info, ktString("files")).items())
        EXPECT_EQ(bencodeFindKey(entry, ktString("length")).getInteger(), 0);
}

TEST_F(TorrentTest, FailuresLeaveTheOutputAlone)
{
    folder(L"game");
    file(L"game\\a.txt", 10, 'x');
    ktByteBuffer out{'k', 'e', 'p', 't'};
    ktTorrentFiles files;
    const char* announce = "http://t:27022/announce";
    EXPECT_FALSE(makeTorrent(combinePath(root, L"game"), L"", announce, out, files, nullptr, nullptr));
    EXPECT_FALSE(makeTorrent(combinePath(root, L"missing"), L"n", announce, out, files, nullptr, nullptr));

    const ktWString locked = combinePath(root, L"game\\a.txt");
    const HANDLE exclusive = CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
    ktTorrentRefusal refusal;
    EXPECT_FALSE(makeTorrent(combinePath(root, L"game"), L"n", announce, out, files, nullptr, nullptr, &refusal));
    EXPECT_EQ(refusal.kind, ktTorrentRefusal::Kind::Unreadable);
    EXPECT_EQ(refusal.path, locked) << "the file that another program holds is named";
    CloseHandle(exclusive);
    EXPECT_EQ(textOf(out), "kept");
}

TEST_F(TorrentTest, ADeviceNameStopsTheScanBeforeAnythingIsRead)
{
    folder(L"dev");
    file(L"dev\\a.txt", 10, 'x');
    // Only a path that skips the device names can make such a file, as another system's copy would.
    const ktWString device = L"\\\\?\\" + combinePath(root, L"dev\\aux.dat");
    ASSERT_TRUE(writeWholeFile(device, "yyy", 3));
    ktByteBuffer out;
    ktTorrentFiles files;
    ktTorrentRefusal refusal;
    EXPECT_FALSE(makeTorrent(combinePath(root, L"dev"), L"n", "http://t/", out, files, nullptr, nullptr, &refusal));
    EXPECT_EQ(refusal.kind, ktTorrentRefusal::Kind::DeviceName);
    EXPECT_EQ(refusal.path, combinePath(root, L"dev\\aux.dat"));
    EXPECT_TRUE(files.empty()) << "nothing was hashed";
    DeleteFileW(device.c_str());
}

namespace {

std::vector<std::pair<std::wstring, int>> progressCalls;

void recordProgress(const ktWString& text, std::int32_t percent)
{
    progressCalls.emplace_back(std::wstring(text.c_str()), percent);
}

} // namespace

TEST_F(TorrentTest, ProgressStaysWithinItsRange)
{
    for (const std::size_t size : {std::size_t{0}, std::size_t{3 * kTorrentPieceLength + 5}}) {
        folder(L"p");
        file(L"p\\a", size, 'a');
        file(L"p\\b", size / 3, 'b');
        progressCalls.clear();
        ktByteBuffer out;
        ktTorrentFiles files;
        ASSERT_TRUE(makeTorrent(combinePath(root, L"p"), L"p", "http://t/", out, files, nullptr, &recordProgress));
        ASSERT_GE(progressCalls.size(), 3u);
        EXPECT_EQ(progressCalls[0].first, std::wstring(lookupText("PROCESSING_FILES"_id).c_str()));
        EXPECT_EQ(progressCalls[0].second, 0);
        int previous = 0;
        for (std::size_t i = 1; i < progressCalls.size(); ++i) {
            EXPECT_GE(progressCalls[i].second, previous) << size;
            EXPECT_LE(progressCalls[i].second, 100) << size;
            EXPECT_NE(progressCalls[i].first.find(L"% ["), std::wstring::npos);
            previous = progressCalls[i].second;
        }
    }
}

TEST_F(TorrentTest, InfoHashIsTheHashOfTheEmbeddedDictionary)
{
    folder(L"game");
    file(L"game\\a.txt", 100, 'z');
    ktByteBuffer out;
    ktTorrentFiles files;
    ASSERT_TRUE(makeTorrent(combinePath(root, L"game"), L"g", "http://t/", out, files, nullptr, nullptr));
    ktBencodeRef torrent;
    ASSERT_TRUE(parseBencode(torrent, out));
    ktByteBuffer info;
    ASSERT_TRUE(writeBencode(info, bencodeFindKey(torrent, ktString("info"))));
    const std::string whole = textOf(out);
    EXPECT_NE(whole.find("4:info" + textOf(info)), std::string::npos) << "the writer is canonical";
}
