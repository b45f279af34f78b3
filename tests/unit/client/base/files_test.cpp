#include <windows.h>

#include "client/base/files/digest.h"
#include "client/base/files/files.h"
#include "client/base/files/images.h"
#include "client/base/text/format.h"
#include "client/base/text/textutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <vector>

namespace {

// A fresh folder under the temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder() : m_path(tempFilePath(L"kestra-test-" + newGuidText())) { CreateDirectoryW(m_path.c_str(), nullptr); }
    ~TempFolder() { removeTree(m_path); }

    ktWString file(const wchar_t* name, const std::vector<std::uint8_t>& bytes = {}) const
    {
        const ktWString path = combinePath(m_path, name);
        EXPECT_TRUE(writeWholeFile(path, bytes.data(), static_cast<std::uint32_t>(bytes.size())));
        return path;
    }
    ktWString folder(const wchar_t* name) const
    {
        const ktWString path = combinePath(m_path, name);
        CreateDirectoryW(path.c_str(), nullptr);
        return path;
    }
    const ktWString& path() const { return m_path; }

private:
    static void removeTree(const ktWString& path)
    {
        WIN32_FIND_DATAW entry;
        const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &entry);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if (!wcscmp(entry.cFileName, L".") || !wcscmp(entry.cFileName, L".."))
                    continue;
                const ktWString child = combinePath(path, entry.cFileName);
                if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    removeTree(child);
                else
                    DeleteFileW(child.c_str());
            } while (FindNextFileW(search, &entry));
            FindClose(search);
        }
        RemoveDirectoryW(path.c_str());
    }

    ktWString m_path;
};

std::vector<std::uint8_t> bytesOf(const char* text)
{
    return std::vector<std::uint8_t>(text, text + std::strlen(text));
}

} // namespace

TEST(Paths, CombineUsesExactlyOneSeparator)
{
    const struct {
        const wchar_t *first, *second, *joined;
    } cases[] = {{L"X:\\dir", L"file.txt", L"X:\\dir\\file.txt"},
                 {L"X:\\dir\\", L"\\file.txt", L"X:\\dir\\file.txt"},
                 {L"X:/dir/", L"file.txt", L"X:/dir/file.txt"},
                 {L"X:\\dir", L"\\\\file.txt", L"X:\\dir\\\\file.txt"},
                 {L"", L"file.txt", L""},
                 {L"X:\\dir", L"", L""}};
    for (const auto& c : cases)
        EXPECT_EQ(combinePath(c.first, c.second), c.joined) << c.first << " + " << c.second;
}

TEST(Paths, TemporaryFolderAndTests)
{
    EXPECT_EQ(tempFilePath(L""), L"");
    const ktWString temp = tempFilePath(L"x.bin");
    EXPECT_EQ(fileNameOf(temp.c_str()), ktWString(L"x.bin"));
    EXPECT_TRUE(isDirectoryPath(ktWString(temp, 0, temp.size() - 6).c_str()));
    EXPECT_FALSE(isDirectoryPath(L"Z:\\no\\such\\folder"));
    EXPECT_FALSE(isDirectoryPath(nullptr));
    EXPECT_FALSE(isDirectoryPath(L""));
    EXPECT_TRUE(isRootPath(L"C:/"));
    EXPECT_TRUE(isRootPath(L"\\"));
    EXPECT_FALSE(isRootPath(L"C:\\dir"));

    const TempFolder folder;
    EXPECT_TRUE(isReadableFile(folder.path())) << "a folder counts as readable";
    EXPECT_TRUE(isDirectory(folder.path()));
    const ktWString file = folder.file(L"a.txt", bytesOf("abc"));
    EXPECT_FALSE(isDirectory(file));
    EXPECT_EQ(fileSize(file), 3u);
    EXPECT_EQ(fileSize(folder.path()), 0u);
    EXPECT_TRUE(deleteFile(file.c_str()));
    EXPECT_FALSE(isReadableFile(file));
}

TEST(Files, WholeAndRangeReads)
{
    const TempFolder folder;
    const ktWString ten = folder.file(L"ten.bin", bytesOf("0123456789"));
    ktByteBuffer buffer;
    ASSERT_TRUE(readFileRange(ten.c_str(), buffer, 4, 100));
    EXPECT_EQ(ktString(buffer.begin(), buffer.end()), "456789");
    ASSERT_TRUE(readFileRange(ten.c_str(), buffer, 20, 5));
    EXPECT_TRUE(buffer.empty());
    ASSERT_TRUE(readFileRange(ten.c_str(), buffer, 2, 3));
    EXPECT_EQ(ktString(buffer.begin(), buffer.end()), "234");

    ktByteBuffer kept(3, 0x7A);
    EXPECT_FALSE(readWholeFile(combinePath(folder.path(), L"missing"), kept));
    EXPECT_EQ(kept, ktByteBuffer(3, 0x7A)) << "a failed open leaves the buffer";

    const ktWString empty = folder.file(L"empty.bin");
    ASSERT_TRUE(readWholeFile(empty, kept));
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(fileSize(empty), 0u) << "a write of nothing makes an empty file";
}

TEST(Files, ReadAndCloseFailuresAreFailures)
{
    const TempFolder folder;
    const ktWString path = folder.file(L"data.bin", bytesOf("payload"));
    ktByteBuffer buffer;
    // A stream that may only write: the read fails although the length was told.
    std::FILE* writeOnly = _wfsopen(path.c_str(), L"ab", _SH_DENYNO);
    ASSERT_NE(writeOnly, nullptr);
    EXPECT_FALSE(readOpenFile(writeOnly, buffer));

    // A stream over a handle that may only read takes the bytes into its buffer; only the flush at the close fails.
    const HANDLE readOnly =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(readOnly, INVALID_HANDLE_VALUE);
    std::FILE* stream = _fdopen(_open_osfhandle(reinterpret_cast<intptr_t>(readOnly), 0), "wb");
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(writeOpenFile(stream, "xyz", 3));
    EXPECT_FALSE(readOpenFile(nullptr, buffer));
    EXPECT_FALSE(writeOpenFile(nullptr, "x", 1));
    EXPECT_FALSE(writeWholeFile(combinePath(folder.path(), L"no\\such\\dir.bin"), "x", 1));

    ASSERT_TRUE(writeWholeFile(path, "fresh", 5));
    ASSERT_TRUE(readWholeFile(path, buffer));
    EXPECT_EQ(ktString(buffer.begin(), buffer.end()), "fresh") << "a write replaces the file";
}

TEST(Files, WalkFolderListsOnlyFiles)
{
    const TempFolder folder;
    folder.file(L"a.jpg");
    folder.file(L"cvs");
    folder.folder(L"sub");
    ktWStringList names = {L"kept"};
    walkFolder((folder.path() + L"\\*").c_str(), nullptr, names);
    EXPECT_EQ(names, (ktWStringList{L"kept", L"a.jpg"}));
    names.clear();
    walkFolder((folder.path() + L"\\*.jpg").c_str(), L"pictures/", names);
    EXPECT_EQ(names, (ktWStringList{L"pictures/a.jpg"}));
    names.clear();
    walkFolder((folder.path() + L"\\*").c_str(), L"pictures", names);
    EXPECT_EQ(names, (ktWStringList{L"pictures\\a.jpg"}));
}

TEST(Files, CurrentFolderRoundTrip)
{
    const ktWString before = currentFolder();
    ASSERT_FALSE(before.empty());
    const TempFolder folder;
    ASSERT_TRUE(setCurrentFolder(folder.path().c_str()));
    EXPECT_TRUE(equalsNoCase(currentFolder().c_str(), folder.path().c_str()));
    ASSERT_TRUE(setCurrentFolder(before.c_str()));
    EXPECT_FALSE(setCurrentFolder(L"Z:\\no\\such\\folder"));
}

TEST(Files, ResourceNamesAreFolded)
{
    ktByteBuffer data;
    EXPECT_TRUE(loadResourceData(L"en.locale", data)) << "EN_LOCALE";
    EXPECT_GT(data.size(), 2u);
    ktByteBuffer kept(1, 9);
    EXPECT_FALSE(loadResourceData(L"no_such_resource", kept));
    EXPECT_EQ(kept, ktByteBuffer(1, 9));
}

namespace {

std::vector<std::uint8_t> png(std::uint32_t width, std::uint32_t height, std::size_t size = 40)
{
    std::vector<std::uint8_t> bytes = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<std::uint8_t>(v >> shift));
    bytes.resize(size, 0);
    return bytes;
}

std::vector<std::uint8_t> gif(std::uint16_t width, std::uint16_t height)
{
    std::vector<std::uint8_t> bytes = {'G', 'I', 'F', '8', '9', 'a'};
    for (std::uint16_t v : {width, height}) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    bytes.resize(40, 0);
    return bytes;
}

// Start of image, a Huffman table segment to skip, fill bytes, then the frame.
std::vector<std::uint8_t> jpeg(std::uint16_t width, std::uint16_t height, std::uint8_t frameMarker = 0xC0)
{
    std::vector<std::uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x4A, 0x46,        0xFF, 0xC4, 0x00,
                                       0x05, 0x01, 0x02, 0x03, 0xFF, 0xFF, 0xFF, frameMarker, 0x00, 0x0B, 0x08};
    for (std::uint16_t v : {height, width}) {
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        bytes.push_back(static_cast<std::uint8_t>(v));
    }
    bytes.insert(bytes.end(), {0x01, 0x01, 0x11, 0x00, 0xFF, 0xD9});
    return bytes;
}

} // namespace

TEST(Images, KindAndLimits)
{
    const TempFolder folder;
    const auto check = [&](const wchar_t* name, const std::vector<std::uint8_t>& bytes, auto checker) {
        return checker(folder.file(name, bytes).c_str());
    };
    EXPECT_EQ(check(L"a.png", png(120, 75, 10240), checkImage120x75), IMAGE_OK);
    EXPECT_EQ(check(L"b.png", png(120, 75, 10241), checkImage120x75), IMAGE_TOO_LARGE) << "one byte too many";
    EXPECT_EQ(check(L"c.png", png(120, 74), checkImage120x75), IMAGE_TOO_LARGE) << "height must be exact";
    EXPECT_EQ(check(L"d.jpg", jpeg(120, 60), checkImage120x90), IMAGE_OK) << "only the width must be exact";
    EXPECT_EQ(check(L"e.jpg", jpeg(119, 90), checkImage120x90), IMAGE_TOO_LARGE);
    EXPECT_EQ(check(L"f.jpg", jpeg(800, 600, 0xC2), checkImage800x600), IMAGE_OK) << "progressive frame";
    EXPECT_EQ(check(L"g.gif", gif(800, 601), checkImage800x600), IMAGE_TOO_LARGE);
    EXPECT_EQ(check(L"h.gif", gif(800, 500), checkImage800x600), IMAGE_OK);
    std::vector<std::uint8_t> bmp = {'B', 'M'};
    bmp.resize(60, 0);
    EXPECT_EQ(check(L"i.bmp", bmp, checkImage800x600), IMAGE_UNUSABLE);
    EXPECT_EQ(check(L"j.png", png(0x80000000u | 240, 240), [](const wchar_t* p) { return checkImage240x240(p); }),
              IMAGE_UNUSABLE)
        << "a width with its top bit set reads as negative";
    EXPECT_EQ(check(L"k.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1}, checkImage120x90), IMAGE_UNUSABLE);
    EXPECT_EQ(checkImage120x90(combinePath(folder.path(), L"missing.png").c_str()), IMAGE_UNREADABLE);
    EXPECT_EQ(checkImage120x90(L""), IMAGE_BAD_ARGUMENTS);
    EXPECT_EQ(checkImageFile({L"x.png", 0, 10, -1, 0}), IMAGE_BAD_ARGUMENTS);
    EXPECT_EQ(readImageHeader(folder.file(L"l.gif", gif(1, 1)).c_str()), IMAGE_GIF);
    EXPECT_EQ(readImageHeader(nullptr), IMAGE_UNKNOWN);
    // A picture named like a device is never opened: the device may never answer.
    EXPECT_EQ(checkImage120x90(combinePath(folder.path(), L"aux.png").c_str()), IMAGE_UNREADABLE);
    EXPECT_EQ(readImageHeader(L"C:/shots/con.gif"), IMAGE_UNKNOWN);
}

TEST(Images, AHugePictureIsRefusedWithoutBeingRead)
{
    const TempFolder folder;
    const ktWString path = folder.file(L"huge.png", png(800, 600));
    // Sparse: 1.75 GB that a whole read could never hold, behind a good header.
    const UniqueFile file(
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file);
    LARGE_INTEGER end{};
    end.QuadPart = 1750LL << 20;
    ASSERT_TRUE(SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) && SetEndOfFile(file.get()));
    EXPECT_EQ(checkImage800x600(path.c_str()), IMAGE_TOO_MANY_BYTES);

    // Just at the limit it is a picture like any other, read from its header.
    end.QuadPart = static_cast<LONGLONG>(kPictureByteLimit);
    ASSERT_TRUE(SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) && SetEndOfFile(file.get()));
    EXPECT_EQ(checkImage800x600(path.c_str()), IMAGE_OK);
}

TEST(Files, DeviceNamesAreKnownWhateverTheExtension)
{
    const struct {
        const wchar_t* name;
        bool device;
    } cases[] = {
        {L"aux.dat", true},  {L"NUL", true},        {L"nul.exe", true},    {L"Con.tar.gz", true}, {L"com1", true},
        {L"LPT9.txt", true}, {L"prn .txt", true},   {L"aux..x", true},     {L"CONOUT$", true},    {L"com0", false},
        {L"com10", false},   {L"auxiliary", false}, {L"nully.txt", false}, {L"a.nul", false},     {L"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isDeviceName(ktWString(c.name)), c.device) << c.name;
}

TEST(Images, TruncatedAndHostileJpegsAreRefusedWithinTheirBytes)
{
    const std::vector<std::uint8_t> good = jpeg(64, 32);
    std::int32_t width = 0, height = 0;
    ASSERT_TRUE(readImageSize(ktByteBuffer(good.begin(), good.end()), width, height));
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 32);

    // Every prefix of the file is refused until the frame's size is complete.
    for (std::size_t n = 0; n < good.size(); ++n) {
        const ktByteBuffer prefix(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        const bool found = readImageSize(prefix, width, height);
        EXPECT_EQ(found, n > 25) << n;
    }

    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } hostile[] = {
        {"a lone FF at the end", {0xFF, 0xD8, 0xFF, 0x00, 0xFF}},
        {"only fill bytes", {0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"a segment length past the end", {0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xFF, 0x00}},
        {"a length byte missing", {0xFF, 0xD8, 0xFF, 0xE0, 0x00}},
        {"a frame cut after its marker", {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00}},
        {"a zero size", {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x00, 0x00, 0x00, 0x01}},
    };
    for (const auto& h : hostile) {
        const ktByteBuffer bytes(h.bytes.begin(), h.bytes.end());
        EXPECT_FALSE(readImageSize(bytes, width, height)) << h.what;
    }
}

TEST(Digests, StandardVectors)
{
    const struct {
        std::string input;
        const char* md5;
        const char* sha1;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367", "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a", "50abf5706a150990a08b2c5ea40fa0e585554732"},
    };
    for (const auto& c : cases) {
        ktMd5Digest md5;
        ktSha1Digest sha1;
        computeMd5(md5, c.input.data(), static_cast<std::int32_t>(c.input.size()));
        computeSha1(sha1, c.input.data(), static_cast<std::int32_t>(c.input.size()));
        EXPECT_STREQ(md5.hex, c.md5) << c.input;
        EXPECT_STREQ(sha1.hex, c.sha1) << c.input;
    }
}

TEST(Digests, PaddingBoundariesAndNegativeCounts)
{
    // 55, 56, 63 and 65 bytes of 'a': the padding fits in the last block or spills into another.
    const struct {
        std::size_t length;
        const char* md5;
    } cases[] = {{55, "ef1772b6dff9a122358552954ad0df65"},
                 {56, "3b0c8ac703f828b04c6c197006d17218"},
                 {63, "b06521f39153d618550606be297466d5"},
                 {65, "c743a45e0d2e6a95cb859adae0248435"}};
    for (const auto& c : cases) {
        const std::string input(c.length, 'a');
        ktMd5Digest md5;
        computeMd5(md5, input.data(), static_cast<std::int32_t>(input.size()));
        EXPECT_STREQ(md5.hex, c.md5) << c.length;
    }
    ktMd5Digest md5;
    computeMd5(md5, "abc", 3);
    computeMd5(md5, nullptr, -1);
    EXPECT_STREQ(md5.hex, "d41d8cd98f00b204e9800998ecf8427e") << "a second fill replaces the first";
    ktSha1Digest sha1;
    EXPECT_STREQ(sha1.hex, "");
    computeSha1(sha1, nullptr, 0);
    EXPECT_EQ(std::strlen(sha1.hex), 40u);
}
