// UnZip's DLL-style interface, as the launcher extracts one entry of an archive to memory or to a folder.
#include <windows.h>

#include <windll/decs.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Computes the CRC-32 that zip uses, one bit at a time and without a table. Empty input gives 0,
// since the starting value is simply inverted again.
std::uint32_t crc32(const std::string& data)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char byte : data) {
        // Subtracting the low bit from zero gives a mask: 1 becomes all ones and applies the
        // polynomial, 0 leaves just the shift.
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes a zip archive: local entries, the central directory and its end record, all little-endian.
class ZipWriter {
public:
    // `stored` is the entry's data as it lies in the archive; method 0 keeps it as it is, 8 is deflate.
    void add(const std::string& name, std::uint16_t method, const std::string& stored, const std::string& plain,
             std::uint32_t crc)
    {
        // Taken before the local header is appended, because the central directory must point at
        // that header's first byte. In sample() the first entry is at 0 and the second at 80: 30
        // header bytes, 15 for the name and 35 of data.
        const auto offset = std::uint32_t(archive_.size());
        // The leading fields are the version needed, flags, method, time and date. 0x21 is 1
        // January 1980, month 1 in bits 5 to 8 and day 1 below. The central header further down
        // has one more version field in front.
        header(archive_, 0x04034b50, {20, 0, method, 0, 0x21}, crc, stored, plain, name);
        archive_ += stored;
        header(directory_, 0x02014b50, {20, 20, 0, method, 0, 0x21}, crc, stored, plain, name, offset);
        ++count_;
    }

    std::string finish() const
    {
        // The directory is placed straight after the local entries, so its offset equals the size
        // of archive_. Both counts are the same because the archive is on a single disk.
        std::string end;
        put32(end, 0x06054b50);
        for (const std::uint16_t field : {std::uint16_t(0), std::uint16_t(0), count_, count_})
            put16(end, field);
        put32(end, std::uint32_t(directory_.size()));
        put32(end, std::uint32_t(archive_.size()));
        put16(end, 0);
        return archive_ + directory_ + end;
    }

private:
    static void put16(std::string& out, std::uint16_t value)
    {
        out += char(value & 0xFF);
        out += char(value >> 8);
    }
    static void put32(std::string& out, std::uint32_t value)
    {
        put16(out, std::uint16_t(value & 0xFFFF));
        put16(out, std::uint16_t(value >> 16));
    }
    // The local header's fields up to the name, or the central one's with the offset of its local entry.
    static void header(std::string& out, std::uint32_t signature, std::initializer_list<std::uint16_t> leading,
                       std::uint32_t crc, const std::string& stored, const std::string& plain, const std::string& name,
                       std::int64_t localOffset = -1)
    {
        put32(out, signature);
        for (const std::uint16_t field : leading)
            put16(out, field);
        put32(out, crc);
        // The stored size comes before the plain size. Both are taken from the strings passed to
        // add(), so a test can declare a plain size that differs from what the data unpacks to.
        put32(out, std::uint32_t(stored.size()));
        put32(out, std::uint32_t(plain.size()));
        put16(out, std::uint16_t(name.size()));
        put16(out, 0); // extra field
        // Zero is a valid offset, that of the first entry, so a negative value marks a local
        // header. This is why the parameter is wider than the 32-bit field it fills.
        if (localOffset >= 0) {
            for (int i = 0; i < 3; ++i) // comment length, disk, internal attributes
                put16(out, 0);
            put32(out, 0); // external attributes
            put32(out, std::uint32_t(localOffset));
        }
        out += name;
    }

    std::string archive_;
    // Gathered apart from archive_, since the directory has to follow the last local entry.
    std::string directory_;
    std::uint16_t count_ = 0;
};

const std::string kReadme = "Start the game from the launcher.\r\n";
// Forty times 14 characters, 560 bytes in all, which deflate packs into the 22 bytes below.
const std::string kRepeated = [] {
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "launcher data ";
    return text;
}();
// kRepeated as raw deflate, as zlib writes it at level 9.
const unsigned char kRepeatedDeflated[] = {0xcb, 0x49, 0x2c, 0xcd, 0x4b, 0xce, 0x48, 0x2d, 0x52, 0x48, 0x49,
                                           0x2c, 0x49, 0x54, 0xc8, 0x19, 0xe5, 0x8d, 0xf2, 0xf0, 0xf2, 0x00};

// Returning the full size reports the message as completely handled, while its text is dropped.
int WINAPI ignoreMessage(LPSTR, unsigned long size)
{
    return int(size);
}
int WINAPI replaceAll(LPSTR, unsigned)
{
    return IDM_REPLACE_ALL;
}
// Cancels for all entries, so an encrypted one cannot make the test wait for input.
int WINAPI noPassword(LPSTR, int, LPCSTR, LPCSTR)
{
    return IZ_PW_CANCELALL;
}

class Unzip : public testing::Test {
protected:
    Unzip()
    {
        folder_ = fs::temp_directory_path() / ("unzip-test-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "out");
        // The other callbacks stay null from the initializer of functions_; a test that needs
        // another one sets it itself.
        functions_.print = ignoreMessage;
        functions_.replace = replaceAll;
        functions_.password = noPassword;
    }
    ~Unzip() override { fs::remove_all(folder_); }

    std::string writeArchive(const ZipWriter& zip)
    {
        const fs::path path = folder_ / "test.zip";
        // The temporary stream closes at the end of this statement, so the archive is complete on
        // disk before its path is returned. The name is fixed: each call replaces the archive
        // written before it.
        std::ofstream(path, std::ios::binary) << zip.finish();
        return path.string();
    }

    static ZipWriter sample()
    {
        ZipWriter zip;
        zip.add("docs/readme.txt", 0, kReadme, kReadme, crc32(kReadme));
        const std::string deflated(std::begin(kRepeatedDeflated), std::end(kRepeatedDeflated));
        zip.add("data/settings.blk", 8, deflated, kRepeated, crc32(kRepeated));
        return zip;
    }

    // Returns the entry's bytes, or nothing with `ok` false.
    std::string toMemory(std::string archive, std::string entry, bool& ok)
    {
        // Starts zeroed, so a call that fills nothing in yields an empty string. The bytes are
        // copied out before the buffer is freed, and the strings are taken by value because the
        // interface wants writable characters.
        UzpBuffer buffer = {};
        ok = Wiz_UnzipToMemory(archive.data(), entry.data(), &functions_, &buffer) != 0;
        std::string bytes(buffer.strptr ? buffer.strptr : "", buffer.strlength);
        UzpFreeMemBuffer(&buffer);
        return bytes;
    }

    fs::path folder_;
    USERFUNCTIONS functions_ = {};
};

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST_F(Unzip, ExtractsStoredAndDeflatedEntriesToMemory)
{
    const std::string archive = writeArchive(sample());
    const struct {
        const char* entry;
        const std::string& bytes;
    } cases[] = {{"docs/readme.txt", kReadme}, {"data/settings.blk", kRepeated}};
    for (const auto& c : cases) {
        bool ok = false;
        EXPECT_EQ(toMemory(archive, c.entry, ok), c.bytes) << c.entry;
        EXPECT_TRUE(ok) << c.entry;
    }
}

TEST_F(Unzip, RefusesAMissingEntryAndDamagedData)
{
    ZipWriter damaged;
    // One flipped bit in the checksum, with data and sizes left correct, so the checksum alone can
    // cause the refusal.
    damaged.add("docs/readme.txt", 0, kReadme, kReadme, crc32(kReadme) ^ 1);
    const struct {
        std::string archive;
        const char* entry;
    } cases[] = {
        {writeArchive(sample()), "docs/missing.txt"},
        {(folder_ / "no-such.zip").string(), "docs/readme.txt"},
    };
    for (const auto& c : cases) {
        // Starts true, so the expected false has to come from the call.
        bool ok = true;
        toMemory(c.archive, c.entry, ok);
        EXPECT_FALSE(ok) << c.entry;
    }
    bool ok = true;
    // Written only after the loop, because writeArchive reuses one file name and the first case
    // above still needs the sample.
    toMemory(writeArchive(damaged), "docs/readme.txt", ok);
    EXPECT_FALSE(ok) << "a checksum mismatch must fail";
}

TEST_F(Unzip, ExtractsOneEntryIntoTheFolderAndKeepsPathsInside)
{
    ZipWriter zip = sample();
    // Joined to the target folder this name would lead to escape.txt directly under folder_, which
    // is where the last check looks.
    zip.add("../escape.txt", 0, kReadme, kReadme, crc32(kReadme));
    std::string archive = writeArchive(zip);
    std::string out = (folder_ / "out").string();

    DCL options = {};
    options.StructVersID = UZ_DCL_STRUCTVER;
    options.fQuiet = 2;
    options.ndflag = 1; // keep the archive's folders, but never climb out of the target
    options.noflag = 1;
    // The options hold bare pointers into `archive` and `out`, so both strings must stay alive and
    // unchanged through the two calls.
    options.lpszZipFN = archive.data();
    options.lpszExtractDir = out.data();

    char entry[] = "data/settings.blk";
    char* entries[] = {entry};
    EXPECT_EQ(Wiz_SingleEntryUnzip(1, entries, 0, nullptr, &options, &functions_), PK_OK);
    EXPECT_EQ(readFile(folder_ / "out" / "data" / "settings.blk"), kRepeated);
    EXPECT_FALSE(fs::exists(folder_ / "out" / "docs")) << "only the named entry is extracted";

    char escaping[] = "../escape.txt";
    entries[0] = escaping;
    // The return code is left open here; what counts is that no file appears outside the target.
    Wiz_SingleEntryUnzip(1, entries, 0, nullptr, &options, &functions_);
    EXPECT_FALSE(fs::exists(folder_ / "escape.txt"));
}

namespace {
// What the written-bytes function saw, and after how many bytes it asks to stop.
unsigned long g_written = 0;
// Zero means never stop. countWritten adds the new bytes before comparing, so with a limit of 1 a
// first report of two or more bytes already asks for the stop.
unsigned long g_stopPast = 0;
int WINAPI countWritten(LPCSTR, unsigned long bytes)
{
    g_written += bytes;
    return g_stopPast && g_written > g_stopPast ? 1 : 0;
}
} // namespace

// The bytes an entry really writes reach the caller before each write, whatever size it declares, and the caller can
// end the extraction there.
TEST_F(Unzip, TellsWhatAnEntryWritesAndStopsWhenAsked)
{
    ZipWriter zip;
    const std::string deflated(std::begin(kRepeatedDeflated), std::end(kRepeatedDeflated));
    // The checksum is that of all 560 unpacked bytes, so the false size is the only thing wrong
    // with the entry.
    zip.add("data/settings.blk", 8, deflated, "x", crc32(kRepeated)); // declares one byte
    std::string archive = writeArchive(zip);
    std::string out = (folder_ / "out").string();
    DCL options = {};
    options.StructVersID = UZ_DCL_STRUCTVER;
    options.fQuiet = 2;
    options.ndflag = 1;
    options.noflag = 1;
    options.lpszZipFN = archive.data();
    options.lpszExtractDir = out.data();
    functions_.ServWritten = countWritten;

    g_written = 0;
    // No names are given, so the whole archive is extracted, here its single entry. The count must
    // be the 560 real bytes, not the one declared.
    EXPECT_EQ(Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &options, &functions_), PK_OK);
    EXPECT_EQ(g_written, kRepeated.size());

    // Removes the file from the first run, whose 560 bytes could otherwise be mistaken for output
    // of the second.
    fs::remove_all(folder_ / "out");
    g_written = 0;
    g_stopPast = 1;
    EXPECT_NE(Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &options, &functions_), PK_OK);
    // The file exists but is empty: it is created before the first report, and the stop comes
    // before the first write.
    EXPECT_EQ(fs::file_size(folder_ / "out" / "data" / "settings.blk"), 0u) << "nothing is written after the stop";
    // The limit is a global that outlives the fixture, so it is cleared for whatever test uses
    // countWritten next.
    g_stopPast = 0;
}
