// The launcher's data: every file of the "-data" folder named on the command line, or of the package
// "launcherr.dat" beside the program, held in memory for the whole run and handed out by path. Filled on the UI
// thread before any other launcher thread starts; read by the UI thread's parts only.
#pragma once

#include "prog/velkaInclude/generic/vel_dynMap.h"
#include "prog/velkaInclude/ioSys/vel_memIo.h"
#include "prog/velkaInclude/util/vel_fileUtils.h"
#include "prog/velkaInclude/util/vel_string.h"

class FileManager {
public:
    // Looks for a data folder among the program's arguments (after the program name) and loads the store.
    FileManager();
    FileManager(int argc, char** argv);
    ~FileManager();
    FileManager(const FileManager&) = delete;
    FileManager& operator=(const FileManager&) = delete;

    // The stored stream, moved back to its first byte, or null. Paths compare without regard to case and with '/'
    // equal to '\'. The store keeps the stream; two readers of one path must not read it at once.
    MemGeneralLoadCB* getFile(const char* path);
    // The folder the data came from; empty when the package was used.
    const char* root() const { return m_root.str(); }
    int fileCount() const { return m_files.count(); }

    void loadPackage();
    void loadFolder(const char* relativePath);
    void clear();

private:
    void findRoot(int argc, char** argv);
    void store(const char* key, const void* data, int size);

    String m_root;
    DynMap<String, MemGeneralLoadCB*, PathCompare> m_files;
};

// The one store of the run, while WinMain keeps it.
extern FileManager* fileManager;
