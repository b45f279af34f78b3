// A launcher data folder for tests: files written under a temporary folder, read through "-data=".
#pragma once

#include <windows.h>

#include "prog/_launcher/fileManager.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

class LauncherDataFolder {
public:
    LauncherDataFolder()
        : m_folder(std::filesystem::temp_directory_path() /
                   ("launcher-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++s_count)))
    {
        std::filesystem::create_directories(m_folder);
    }
    ~LauncherDataFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    void write(const std::string& name, const std::string& bytes)
    {
        const std::filesystem::path path = m_folder / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // A store over the folder, as the launcher makes one from its command line.
    std::unique_ptr<FileManager> open()
    {
        std::string argument = "-data=" + m_folder.string();
        char program[] = "launcher.exe";
        char* argv[] = {program, argument.data()};
        return std::make_unique<FileManager>(2, argv);
    }

    const std::filesystem::path& folder() const { return m_folder; }

private:
    static inline int s_count = 0;
    std::filesystem::path m_folder;
};
