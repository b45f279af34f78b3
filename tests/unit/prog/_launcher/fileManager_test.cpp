#include <windows.h>

#include "prog/_launcher/engineStart.h"
#include "prog/_launcher/fileManager.h"
#include "prog/_launcher/ftpClient/unzip.h"
#include "tests/unit/prog/_launcher/zipWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string contents(MemGeneralLoadCB* stream)
{
    if (!stream)
        return "(none)";
    return std::string(reinterpret_cast<const char*>(stream->data()), stream->size());
}

// Raw deflate of one 'x' followed by `copies` copies of the 258 bytes before each, in fixed codes: 13 bits give 258
// bytes, as in an archive built to fill a disk.
std::string deflatedRepeats(int copies)
{
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    const auto put = [&](std::uint32_t value, int width) { // fields go least significant bit first
        bits |= value << count;
        for (count += width; count >= 8; count -= 8, bits >>= 8)
            out += char(bits & 0xFF);
    };
    const auto code = [&](std::uint32_t value, int width) { // Huffman codes go most significant bit first
        for (int i = width - 1; i >= 0; --i)
            put((value >> i) & 1, 1);
    };
    put(1, 1); // the last block
    put(1, 2); // of fixed codes
    code(0x30 + 'x', 8);
    for (int i = 0; i < copies; ++i) {
        code(0xC5, 8); // length 258
        code(0, 5);    // distance 1
    }
    code(0, 7); // end of block
    if (count)
        out += char(bits);
    return out;
}

// A one-entry archive whose entry, deflated, declares `declared` bytes and inflates to `plain`. The writer stores
// entries, so its two headers are turned into deflate's: method, the plain bytes' checksum and the declared size.
std::string deflatedArchive(const std::string& name, const std::string& deflated, const std::string& plain,
                            std::uint32_t declared)
{
    ZipWriter probe;
    probe.add(name, plain);
    const std::string crc = probe.finish().substr(14, 4);
    ZipWriter zip;
    zip.add(name, deflated);
    std::string bytes = zip.finish();
    const size_t central = 30 + name.size() + deflated.size();
    for (const size_t header : {size_t(0), central + 2}) { // the central header has one field more before these
        bytes[header + 8] = 8;
        bytes.replace(header + 14, 4, crc);
        for (int i = 0; i < 4; ++i)
            bytes[header + 22 + i] = char(declared >> (8 * i));
    }
    return bytes;
}

class LauncherData : public testing::Test {
protected:
    LauncherData()
    {
        launcher::startEngineKernel();
        m_folder = fs::temp_directory_path() / ("launcher-data-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        GetCurrentDirectoryW(MAX_PATH, m_previous);
        SetCurrentDirectoryW(m_folder.c_str());
    }
    ~LauncherData() override
    {
        SetCurrentDirectoryW(m_previous);
        fs::remove_all(m_folder);
    }

    fs::path m_folder;
    wchar_t m_previous[MAX_PATH] = {};
};

} // namespace

TEST_F(LauncherData, AFolderArgumentLoadsEveryFileBelowIt)
{
    writeFile(m_folder / "pages" / "settings.blk", "caption:t=\"Harrow\"");
    writeFile(m_folder / "pages" / "img" / "bg.png", "PNG");
    writeFile(m_folder / "pages" / "empty.txt", "");
    char program[] = "launcher.exe";
    char argument[] = "-data=pages";
    char* argv[] = {program, argument};
    FileManager store(2, argv);
    EXPECT_EQ(contents(store.getFile("SETTINGS.BLK")), "caption:t=\"Harrow\"");
    EXPECT_EQ(contents(store.getFile("img\\bg.png")), "PNG") << "'\\' finds the key stored with '/'";
    EXPECT_EQ(store.getFile("empty.txt"), nullptr) << "an empty file is left out";

    MemGeneralLoadCB* stream = store.getFile("img/bg.png");
    ASSERT_NE(stream, nullptr);
    char buffer[3];
    stream->read(buffer, 3);
    EXPECT_EQ(store.getFile("img/bg.png")->position(), 0) << "every getFile starts at the first byte";
}

TEST_F(LauncherData, TheArgumentMatchesLoosely)
{
    writeFile(m_folder / "base" / "x.txt", "x");
    writeFile(m_folder / "ase" / "x.txt", "ase");
    const struct {
        const char* argument;
        const char* found;
    } cases[] = {
        {"-data=base", "x"}, {"/DATA:base", "x"},   {"-database", "ase"},
        {"-data", "(none)"}, {"-data=b", "(none)"}, {"-data=missing", "(none)"},
    };
    for (const auto& c : cases) {
        char program[] = "launcher.exe";
        std::string argument = c.argument;
        char* argv[] = {program, argument.data()};
        FileManager store(2, argv);
        EXPECT_EQ(contents(store.getFile("x.txt")), c.found) << c.argument;
    }
}

TEST_F(LauncherData, ThePackageGivesItsFileEntries)
{
    ZipWriter zip;
    zip.add("img/", "");
    zip.add("img/bg.png", "PNG");
    zip.add("settings.blk", "caption:t=\"Harrow\"");
    writeFile(m_folder / "launcherr.dat", zip.finish());
    char program[] = "launcher.exe";
    char* argv[] = {program};
    FileManager store(1, argv);
    EXPECT_EQ(store.fileCount(), 2) << "folder entries are skipped";
    EXPECT_EQ(contents(store.getFile("Img\\BG.png")), "PNG");
    EXPECT_EQ(contents(store.getFile("settings.blk")), "caption:t=\"Harrow\"");
}

TEST_F(LauncherData, UnpackingRefusesAnArchiveThatClimbsOut)
{
    ZipWriter good;
    good.add("maps/", "");
    good.add("maps/level1.map", "level");
    writeFile(m_folder / "good.zip", good.finish());
    ZipWriter bad;
    bad.add("readme.txt", "hi");
    bad.add("../../escape.txt", "out");
    writeFile(m_folder / "bad.zip", bad.finish());
    fs::create_directories(m_folder / "addons" / "a");

    EXPECT_TRUE(launcher::unzipToFolder((m_folder / "good.zip").string().c_str(),
                                        (m_folder / "addons" / "a").string().c_str()));
    std::ifstream level(m_folder / "addons" / "a" / "maps" / "level1.map");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(level), {}), "level");
    EXPECT_FALSE(
        launcher::unzipToFolder((m_folder / "bad.zip").string().c_str(), (m_folder / "addons" / "a").string().c_str()));
    EXPECT_FALSE(fs::exists(m_folder / "addons" / "a" / "readme.txt")) << "nothing of a refused archive is unpacked";
    EXPECT_FALSE(fs::exists(m_folder / "escape.txt"));
    EXPECT_FALSE(launcher::unzipToFolder((m_folder / "none.zip").string().c_str(),
                                         (m_folder / "addons" / "a").string().c_str()));
}

// An unpack that is refused, passes a limit, meets a damaged entry or is stopped leaves no folder and no file;
// one into a folder that already holds files does not start. Limits count the bytes really written, and the disk
// holds no more than those.
TEST_F(LauncherData, AFailedOrStoppedUnpackLeavesNothing)
{
    const auto archive = [&](std::initializer_list<std::pair<const char*, std::string>> entries) {
        ZipWriter zip;
        for (const auto& [name, data] : entries)
            zip.add(name, data);
        return zip.finish();
    };
    std::string badCrc = archive({{"a/first.txt", "first"}, {"a/second.txt", "second"}});
    badCrc[badCrc.find("second", badCrc.find("second") + 1)] ^= 0x20; // the second entry's data, not its name
    const auto never = [] { return false; };
    const int copies = 4000;
    const std::string inflated(1 + 258 * copies, 'x');
    const std::string bomb = deflatedRepeats(copies);
    const struct {
        const char* what;
        std::string zip;
        std::function<bool()> stopped;
        launcher::UnzipLimits limits;
    } cases[] = {
        {"bytes past the limit", archive({{"a.txt", "12345"}, {"b/c.txt", "123456"}}), never, {10, 100}},
        {"bytes written past the limit by an entry that declares few",
         deflatedArchive("a.bin", bomb, inflated, 10),
         never,
         {64 * 1024, 100}},
        {"entries past the limit", archive({{"a/", ""}, {"a/1", ""}, {"a/2", ""}, {"a/3", ""}}), never, {1000, 3}},
        {"a stop", archive({{"a/1.txt", "1"}, {"a/2.txt", "2"}}), [] { return true; }, {}},
        {"a damaged entry", badCrc, never, {}},
        {"a device name", archive({{"maps/ok.txt", "ok"}, {"maps/con.txt", "x"}}), never, {}},
        {"a trailing dot", archive({{"alpha./x.txt", "x"}}), never, {}},
    };
    for (const auto& c : cases) {
        writeFile(m_folder / "in.zip", c.zip);
        const fs::path target = m_folder / "addons" / "~new~a";
        EXPECT_FALSE(launcher::unzipToFolder((m_folder / "in.zip").string().c_str(), target.string().c_str(), c.stopped,
                                             c.limits))
            << c.what;
        EXPECT_FALSE(fs::exists(target)) << c.what;
        fs::remove_all(target); // so that one failure shows alone
    }

    // Stop is asked at each buffer written: one asked inside a large entry ends the unpack at once.
    const fs::path target = m_folder / "addons" / "~new~a";
    writeFile(m_folder / "in.zip", deflatedArchive("a.bin", bomb, inflated, std::uint32_t(inflated.size())));
    int asked = 0;
    const auto stopAtTheThirdAsk = [&] { return ++asked >= 3; };
    EXPECT_FALSE(
        launcher::unzipToFolder((m_folder / "in.zip").string().c_str(), target.string().c_str(), stopAtTheThirdAsk));
    EXPECT_EQ(asked, 3) << "Stop waited for the entry's end";
    EXPECT_FALSE(fs::exists(target));
    fs::remove_all(target);

    // The entry's local header may declare more than the listing does; the disk holds only what is written.
    std::string claimsMore = deflatedArchive("a.bin", bomb, inflated, 10);
    claimsMore.replace(22, 4, "\xF0\xFF\xFF\xFF");
    writeFile(m_folder / "in.zip", claimsMore);
    std::uintmax_t largest = 0;
    const auto watchTheFile = [&] {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(target / "a.bin", error);
        largest = std::max(largest, error ? 0 : size);
        return false;
    };
    EXPECT_TRUE(launcher::unzipToFolder((m_folder / "in.zip").string().c_str(), target.string().c_str(), watchTheFile));
    EXPECT_LE(largest, inflated.size()) << "the file was given the size its local header declares";
    std::error_code error;
    EXPECT_EQ(fs::file_size(target / "a.bin", error), inflated.size());
    fs::remove_all(target);

    writeFile(m_folder / "in.zip", archive({{"a.txt", "new"}}));
    writeFile(m_folder / "addons" / "b" / "kept.txt", "old");
    EXPECT_FALSE(
        launcher::unzipToFolder((m_folder / "in.zip").string().c_str(), (m_folder / "addons" / "b").string().c_str()));
    EXPECT_TRUE(fs::exists(m_folder / "addons" / "b" / "kept.txt"));
    EXPECT_FALSE(fs::exists(m_folder / "addons" / "b" / "a.txt"));
    const launcher::UnzipLimits exact{3, 1};
    EXPECT_TRUE(launcher::unzipToFolder((m_folder / "in.zip").string().c_str(),
                                        (m_folder / "addons" / "c").string().c_str(), never, exact))
        << "an archive at its limits unpacks";
}
