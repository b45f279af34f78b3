// The base-path list and the file functions that resolve names against it.
#include <windows.h>

#include "prog/velkaInclude/ioSys/vel_fileIo.h"
#include "prog/velkaInclude/util/vel_string.h"

#include <direct.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Filled from the front by add_base_path and ended by the first null slot, so the loops below stop
// there. The array holds the callers' pointers, not copies of the text.
const char* g_basePaths[kMaxBasePaths] = {};

// One buffer per thread. resolve_path hands it out, and the next resolve_path call on the same
// thread may overwrite it.
thread_local char t_pathBuffer[MAX_PATH];

const char* modeText(int mode)
{
    // Append is tested first and so wins over the write and create flags.
    if (mode & DF_APPEND)
        return mode & DF_READ ? "a+b" : "ab";
    // Read plus write opens an existing file without emptying it; DF_CREATE switches to w+b, which
    // creates or truncates.
    if ((mode & (DF_READ | DF_WRITE)) == (DF_READ | DF_WRITE))
        return mode & DF_CREATE ? "w+b" : "r+b";
    if (mode & DF_WRITE)
        return "wb";
    return "rb";
}

// base + name into the buffer; false when it does not fit.
bool glue(char* buffer, int size, const char* base, const char* name)
{
    const size_t baseLength = std::strlen(base);
    const size_t nameLength = std::strlen(name);
    // The extra 1 is the terminator. With size 260, a base of 10 characters takes a name of up to
    // 249; 250 is refused, so the snprintf below never truncates.
    if (baseLength + nameLength + 1 > size_t(size))
        return false;
    // No separator is put in between, so a base has to end with its own slash.
    std::snprintf(buffer, size_t(size), "%s%s", base, name);
    return true;
}

const char* skipDotSlash(const char* name)
{
    if (name[0] == '.' && (name[1] == '/' || name[1] == '\\'))
        return name + 2;
    return name;
}

bool isReadable(const char* path)
{
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    // Mode 4 asks for read permission.
    return _access(path, 4) == 0;
}

bool exists(const char* path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// Runs `action` on each base-path form of the name until it succeeds.
template <typename Action>
bool overBasePaths(const char* name, Action action)
{
    char path[MAX_PATH];
    // Earlier bases take priority: the first one for which the action succeeds ends the search. A
    // base that makes the name too long is passed over.
    for (int i = 0; i < kMaxBasePaths && g_basePaths[i]; ++i) {
        if (glue(path, sizeof(path), g_basePaths[i], name) && action(path))
            return true;
    }
    return false;
}

} // namespace

// Returns false for null, for a path already in the list and for a full list. The caller must keep
// the string alive and unchanged for as long as the list is in use.
bool add_base_path(const char* path)
{
    if (!path)
        return false;
    for (const char*& slot : g_basePaths) {
        if (!slot) {
            slot = path;
            return true;
        }
        if (str_compare_nocase(slot, path) == 0)
            return false;
    }
    return false;
}

const char* get_base_path(int index)
{
    return index >= 0 && index < kMaxBasePaths ? g_basePaths[index] : nullptr;
}

file_ptr_t file_open(const char* name, int mode)
{
    if (!name)
        return nullptr;
    const char* modeString = modeText(mode);
    // A name with a drive colon is first tried on its own, in simplified form. If that fails, the
    // original name still goes through the base paths.
    if (std::strchr(name, ':')) {
        String simplified(mem_temp);
        simplified = name;
        simplified.simplifyPath();
        if (file_ptr_t file = std::fopen(simplified.str(), modeString))
            return file;
    }
    file_ptr_t opened = nullptr;
    // In a writing mode this takes the first base where the file can be opened or created, which
    // need not be where an older copy lies.
    overBasePaths(name, [&](const char* path) { return (opened = std::fopen(path, modeString)) != nullptr; });
    return opened;
}

int file_close(file_ptr_t file)
{
    return file ? std::fclose(file) : -1;
}

int file_read(file_ptr_t file, void* buffer, int size)
{
    // With an item size of 1, fread returns bytes. A short count means end of file or an error; -1
    // is returned only for a null file.
    return file ? int(std::fread(buffer, 1, size_t(size), file)) : -1;
}

int file_write(file_ptr_t file, const void* data, int size)
{
    return file ? int(std::fwrite(data, 1, size_t(size), file)) : -1;
}

int file_seek_to(file_ptr_t file, int offset)
{
    return file && std::fseek(file, offset, SEEK_SET) == 0 ? 0 : -1;
}

int file_seek_rel(file_ptr_t file, int offset)
{
    return file && std::fseek(file, offset, SEEK_CUR) == 0 ? 0 : -1;
}

int file_seek_to_end(file_ptr_t file, int offset)
{
    return file && std::fseek(file, offset, SEEK_END) == 0 ? 0 : -1;
}

int file_tell(file_ptr_t file)
{
    return file ? int(std::ftell(file)) : -1;
}

int file_length(file_ptr_t file)
{
    if (!file)
        return -1;
    // Through the stream, so that bytes still in its buffer count.
    const long at = std::ftell(file);
    if (at < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long length = std::ftell(file);
    // Puts the position back, so a caller can ask for the length in the middle of reading.
    std::fseek(file, at, SEEK_SET);
    return length < 0 ? -1 : int(length);
}

// With mustExist false, the first base that fits gives the answer without touching the disk. The
// result is either the caller's own pointer or the thread's buffer, so copy it if it must last.
const char* resolve_path(const char* name, bool mustExist)
{
    if (!name)
        return nullptr;
    for (int i = 0; i < kMaxBasePaths && g_basePaths[i]; ++i) {
        // An empty base means the name as given, so it is returned directly and the buffer is left
        // alone.
        if (!g_basePaths[i][0]) {
            if (!mustExist || exists(name))
                return name;
            continue;
        }
        if (!glue(t_pathBuffer, sizeof(t_pathBuffer), g_basePaths[i], name))
            continue;
        if (!mustExist || exists(t_pathBuffer))
            return t_pathBuffer;
    }
    return nullptr;
}

bool base_file_exists(const char* name)
{
    if (!name || !*name)
        return false;
    // A trailing slash names a folder, so it is rejected before any lookup.
    const char last = name[std::strlen(name) - 1];
    if (last == '/' || last == '\\')
        return false;
    name = skipDotSlash(name);
    return overBasePaths(name, isReadable);
}

bool base_path_exists(const char* name)
{
    if (!name)
        return false;
    // Unlike base_file_exists, this accepts folders as well as files.
    return overBasePaths(skipDotSlash(name), exists);
}

bool base_erase_file(const char* name)
{
    if (!name)
        return false;
    // Stops after the first successful removal, so a file of the same name under a later base
    // stays.
    return overBasePaths(skipDotSlash(name), [](const char* path) { return std::remove(path) == 0; });
}

bool base_remove_dir(const char* name)
{
    if (!name)
        return false;
    return overBasePaths(skipDotSlash(name), [](const char* path) { return _rmdir(path) == 0; });
}

// Creates each parent in turn, then the full path. With prefixLength 5, "data/a/b" makes "data/a"
// and then "data/a/b", leaving "data" alone. Only '/' splits the path, so callers convert
// backslashes first, and the path must be writable because it is cut and restored in place.
bool make_dir_path(int prefixLength, char* path)
{
    const int length = int(std::strlen(path));
    for (int i = prefixLength < 0 ? 0 : prefixLength; i < length; ++i) {
        if (path[i] != '/' || i == 0)
            continue;
        path[i] = 0;
        // The result is ignored because a parent often exists already; only the last _mkdir
        // decides the outcome.
        _mkdir(path);
        path[i] = '/';
    }
    return _mkdir(path) == 0 || errno == EEXIST;
}

bool base_make_path(const char* folder)
{
    if (!folder || !*folder)
        return false;
    folder = skipDotSlash(folder);
    // A local copy, because both the slash conversion and make_dir_path write into the text.
    char path[MAX_PATH];
    if (std::strchr(folder, ':')) {
        if (!glue(path, sizeof(path), "", folder))
            return false;
        for (char* p = path; *p; ++p) {
            if (*p == '\\')
                *p = '/';
        }
        return make_dir_path(0, path);
    }
    for (int i = 0; i < kMaxBasePaths && g_basePaths[i]; ++i) {
        if (!glue(path, sizeof(path), g_basePaths[i], folder))
            continue;
        for (char* p = path; *p; ++p) {
            if (*p == '\\')
                *p = '/';
        }
        // The base's length is the prefix, so the base folder itself is not created; if the folder
        // cannot be made there, the next base is tried.
        if (make_dir_path(int(std::strlen(g_basePaths[i])), path))
            return true;
    }
    return false;
}

bool create_folder_of_file(const char* fileName)
{
    if (!fileName || !*fileName)
        return false;
    String folder(mem_temp);
    folder = fileName;
    char* text = folder.ptr();
    for (char* p = text; *p; ++p) {
        if (*p == '\\')
            *p = '/';
    }
    char* slash = std::strrchr(text, '/');
    // With no folder part, or only a leading slash, there is nothing to create and that counts as
    // success.
    if (!slash)
        return true;
    *slash = 0;
    if (!*text)
        return true;
    return base_make_path(text);
}
