// A fresh folder for a test's files, removed with everything in it at the end. The process's working folder is
// moved into it, so tests can use relative names.
#pragma once

#include <windows.h>

#include "prog/velkaInclude/ioSys/vel_fileIo.h"

#include <cstdio>
#include <string>

class TempFolder {
public:
    TempFolder()
    {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        static int serial = 0;
        char name[MAX_PATH];
        std::snprintf(name, sizeof(name), "%sengine_test_%lu_%d", base, GetCurrentProcessId(), ++serial);
        m_path = name;
        CreateDirectoryA(m_path.c_str(), nullptr);
        GetCurrentDirectoryA(MAX_PATH, base);
        m_previous = base;
        SetCurrentDirectoryA(m_path.c_str());
    }
    ~TempFolder()
    {
        SetCurrentDirectoryA(m_previous.c_str());
        removeTree(m_path);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder's full name, with '\' separators and no trailing one.
    const std::string& path() const { return m_path; }

    static void write(const std::string& name, const std::string& bytes)
    {
        if (FILE* f = std::fopen(name.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
    static std::string read(const std::string& name)
    {
        std::string bytes;
        if (FILE* f = std::fopen(name.c_str(), "rb")) {
            char chunk[4096];
            size_t got;
            while ((got = std::fread(chunk, 1, sizeof(chunk), f)) > 0)
                bytes.append(chunk, got);
            std::fclose(f);
        }
        return bytes;
    }

private:
    static void removeTree(const std::string& folder)
    {
        WIN32_FIND_DATAA entry;
        HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &entry);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::string name = entry.cFileName;
                if (name == "." || name == "..")
                    continue;
                const std::string full = folder + "\\" + name;
                if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    removeTree(full);
                else
                    DeleteFileA(full.c_str());
            } while (FindNextFileA(find, &entry));
            FindClose(find);
        }
        RemoveDirectoryA(folder.c_str());
    }

    std::string m_path;
    std::string m_previous;
};

// The engine resolves relative names against its base paths; tests use the working folder, as the program does.
inline void useWorkingFolderAsBasePath()
{
    static const bool added = add_base_path("");
    (void)added;
}
