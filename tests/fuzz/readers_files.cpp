// The readers that take a file rather than bytes: the browser's profile, the launcher's zip archives and its WAV
// sounds. Each input is written to a work folder under build/ that belongs to this process.
#include <windows.h>

#include "tests/fuzz/client_readers.h"
#include "tests/fuzz/engine_readers.h"
#include "tests/fuzz/finding.h"

#include "client/system/settings/proxy.h"
#include "client/system/settings/settings.h"
#include "prog/_launcher/fileManager.h"
#include "prog/_launcher/ftpClient/unzip.h"
#include "prog/_launcher/soundPlayer.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path workFolder(const char* name)
{
    const fs::path folder =
        fs::absolute(fs::path("build/fuzz/work") / (std::string(name) + "-" + std::to_string(GetCurrentProcessId())));
    std::error_code error;
    fs::remove_all(folder, error);
    fs::create_directories(folder);
    return folder;
}

void writeFile(const fs::path& path, std::span<const std::uint8_t> bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void fail(const char* what, const std::string& detail)
{
    reportFinding(what, detail.c_str());
}

fs::path g_appData;
fs::path g_prefs;
fs::path g_zipFolder;
fs::path g_soundFolder;

} // namespace

// A profile list that names one default profile, whose prefs.js is the input.
void prepareFirefoxProfile()
{
    g_appData = workFolder("firefox");
    const fs::path firefox = g_appData / "Mozilla" / "Firefox";
    fs::create_directories(firefox / "profile");
    std::ofstream(firefox / "profiles.ini") << "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\n"
                                               "IsRelative=1\nPath=profile\n";
    g_prefs = firefox / "profile" / "prefs.js";
}

void readFirefoxProfile(std::span<const std::uint8_t> input)
{
    writeFile(g_prefs, input);
    ktConnectionSettings settings;
    readFirefoxProxyFrom(settings, ktWString(g_appData.wstring().c_str()));
    ktMap<ktWString, ktWString> map;
    parseProxyList(settings.proxyAddress, map);
    buildProxyUrl(settings);
}

void prepareLauncherFiles()
{
    g_zipFolder = workFolder("zip");
    g_soundFolder = workFolder("sound");
    fs::create_directories(g_soundFolder / "sounds");
}

// An archive as the updater and the add-on downloader take it: listed, every entry read, then unpacked whole into a
// folder that must hold everything it unpacked.
void readZip(std::span<const std::uint8_t> input)
{
    const fs::path archive = g_zipFolder / "input.zip";
    const fs::path target = g_zipFolder / "out";
    writeFile(archive, input);
    const std::string archiveName = archive.string();
    const std::vector<std::string> names = launcher::listArchive(archiveName.c_str());
    std::size_t extracted = 0;
    for (const std::string& name : names) {
        std::string bytes;
        if (extracted++ < 16)
            launcher::extractToMemory(archiveName.c_str(), name.c_str(), bytes);
        launcher::isSafeEntryName(name);
    }
    std::error_code error;
    fs::create_directories(target / "inner");
    if (launcher::unzipToFolder(archiveName.c_str(), (target / "inner").string().c_str()))
        for (const auto& entry : fs::directory_iterator(target, error))
            if (entry.path().filename() != "inner")
                fail("an archive unpacked outside its folder", entry.path().string());
    fs::remove_all(target, error);
}

// A sound of the launcher's data, played once and stopped.
void readWav(std::span<const std::uint8_t> input)
{
    writeFile(g_soundFolder / "sounds" / "input.wav", input);
    std::string argument = "-data=" + g_soundFolder.string();
    char program[] = "launcher.exe";
    char* argv[] = {program, argument.data()};
    FileManager store(2, argv);
    fileManager = &store;
    launcher::playSound("sounds/input.wav", false);
    launcher::stopSound("sounds/input.wav");
    fileManager = nullptr;
}
