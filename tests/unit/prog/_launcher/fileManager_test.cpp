#include <windows.h>

#include "prog/_launcher/engineStart.h"
#include "prog/_launcher/fileManager.h"
#include "prog/_launcher/ftpClient/unzip.h"
#include "tests/unit/prog/_launcher/zipWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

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
// one into a folder that already holds files does not start.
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
    const struct {
        const char* what;
        std::string zip;
        std::function<bool()> stopped;
        launcher::UnzipLimits limits;
    } cases[] = {
        {"bytes past the limit", archive({{"a.txt", "12345"}, {"b/c.txt", "123456"}}), never, {10, 100}},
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
    }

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
