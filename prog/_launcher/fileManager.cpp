/*
 * Fills an in-memory store of files at construction and serves streams from it by relative path.
 * findRoot runs first and leaves m_root empty unless a usable folder was named; loadPackage picks
 * the folder or the archive by that. Both sources go through store under the same kind of key, so
 * readers need not know which was used. The streams belong to the store, and pointers from getFile
 * end with clear, which a reload also calls.
 */
#include <windows.h>

#include "prog/_launcher/fileManager.h"

#include "prog/_launcher/ftpClient/unzip.h"
#include "prog/velkaInclude/ioSys/vel_fileIo.h"

#include <cstdlib>

FileManager* fileManager = nullptr;

namespace {

constexpr char kPackage[] = "launcherr.dat";

// "-data=folder" in any letter case and with any first character and separator: the loose match is kept.
const char* dataFolderArgument(const char* argument)
{
    const size_t length = std::strlen(argument);
    // Seven is the shortest match that names a folder: in "-data=x" the folder starts at index 6.
    if (length < 7 || _strnicmp(argument + 1, "data", 4) != 0)
        return nullptr;
    return argument + 6;
}

} // namespace

FileManager::FileManager() : FileManager(__argc, __argv) {}

FileManager::FileManager(int argc, char** argv) : m_root(mem_app), m_files(mem_app)
{
    findRoot(argc, argv);
    loadPackage();
}

FileManager::~FileManager()
{
    clear();
}

void FileManager::findRoot(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* folder = argv[i] ? dataFolderArgument(argv[i]) : nullptr;
        if (!folder)
            continue;
        char current[MAX_PATH * 4] = {};
        GetCurrentDirectoryA(sizeof current, current);
        m_root = combine_path(current, folder);
        // A folder that does not exist falls back to the package. The first matching argument
        // decides; later ones are not tried.
        if (!base_path_exists(m_root))
            m_root = "";
        return;
    }
}

MemGeneralLoadCB* FileManager::getFile(const char* path)
{
    if (!path)
        return nullptr;
    MemGeneralLoadCB** found = m_files.get(String(path));
    if (!found)
        return nullptr;
    (*found)->moveTo(0);
    return *found;
}

// The store owns the stream from here on, through a map the analyser cannot follow; `clear` deletes it.
// NOLINTBEGIN(clang-analyzer-cplusplus.NewDeleteLeaks)
void FileManager::store(const char* key, const void* data, int size)
{
    const String name(key);
    // The first file under a key stays. Overwriting the pointer would leak the old stream.
    if (m_files.find(name) >= 0)
        return;
    m_files.add(name, new MemGeneralLoadCB(data, size));
}
// NOLINTEND(clang-analyzer-cplusplus.NewDeleteLeaks)

void FileManager::loadPackage()
{
    clear();
    if (!m_root.empty()) {
        loadFolder("");
        return;
    }
    for (const std::string& entry : launcher::listArchive(kPackage)) {
        if (entry.empty() || entry.back() == '/' || entry.back() == '\\')
            continue;
        std::string bytes;
        launcher::extractToMemory(kPackage, entry.c_str(), bytes);
        store(entry.c_str(), bytes.data(), static_cast<int>(bytes.size()));
    }
}

void FileManager::loadFolder(const char* relativePath)
{
    const String folder = combine_path(m_root, relativePath);
    FindData find;
    if (!base_find_first(combine_path(folder, "*.*"), FIND_WITH_FOLDERS, find))
        return;
    do {
        // Following these two would make the recursion loop on the same folder or climb out of the
        // root.
        if (str_compare_nocase(find.name, ".") == 0 || str_compare_nocase(find.name, "..") == 0)
            continue;
        const String key = *relativePath ? combine_path(relativePath, find.name) : String(find.name);
        if (find.attributes & FIND_ATTR_FOLDER) {
            loadFolder(key);
            continue;
        }
        Tab<char> bytes(mem_temp);
        if (read_whole_file(combine_path(folder, find.name), bytes))
            store(key, bytes.ptr(), bytes.count());
    } while (base_find_next(find));
    base_find_close(find);
}

void FileManager::clear()
{
    // The map holds plain pointers, so the streams must be deleted before the entries are dropped.
    for (int i = 0; i < m_files.count(); ++i)
        delete m_files[i].value;
    m_files.clear();
}
