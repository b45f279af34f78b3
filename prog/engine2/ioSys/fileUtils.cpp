/*
 * Path text helpers, and file operations that go through Windows and the base paths. Copying and
 * ReplacingFileWriter follow one scheme: the data goes into a new file beside the target, named
 * after it and the process id, is flushed to disk and closed, and only then renamed over the
 * target. With the writer the calls run begin, writing, commit; anything not committed is thrown
 * away. Relative names given to the reading, copying and tree removal functions are first resolved
 * to an existing path.
 */
#include <windows.h>

#include "prog/velkaInclude/ioSys/vel_fileIo.h"
#include "prog/velkaInclude/util/vel_fileUtils.h"

#include <cctype>
#include <cstdio>
#include <io.h>

namespace {

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The full name of an existing file, in a buffer of the caller's; false when it cannot be had.
bool fullPathOf(const char* name, char* buffer, DWORD size)
{
    const DWORD length = GetFullPathNameA(name, size, buffer, nullptr);
    // When the buffer is too small the call returns the size it needs, so a length that does not
    // fit below size means there is no usable name.
    return length > 0 && length < size;
}

// Compares in rising order of cost: first the full names as text, then the identity of the files
// on disk. If either full name cannot be had, the names are compared as given.
bool sameFile(const char* a, const char* b)
{
    char fullA[MAX_PATH];
    char fullB[MAX_PATH];
    if (!fullPathOf(a, fullA, sizeof(fullA)) || !fullPathOf(b, fullB, sizeof(fullB)))
        return str_compare_nocase(a, b) == 0;
    simplify_path(fullA);
    simplify_path(fullB);
    if (compare_paths(fullA, fullB) == 0)
        return true;
    // Other spellings of one file (short names, links) meet in the file's identity.
    HANDLE x = CreateFileA(fullA, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (x == INVALID_HANDLE_VALUE)
        return false;
    // Access 0 asks for attributes only, which works on files others have open, and the backup
    // flag lets folders be opened too. The first handle stays open meanwhile, since a file index
    // is only sure to be unique among files that are open.
    HANDLE y = CreateFileA(fullB, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    bool same = false;
    if (y != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION ix{};
        BY_HANDLE_FILE_INFORMATION iy{};
        same = GetFileInformationByHandle(x, &ix) && GetFileInformationByHandle(y, &iy) &&
               ix.dwVolumeSerialNumber == iy.dwVolumeSerialNumber && ix.nFileIndexHigh == iy.nFileIndexHigh &&
               ix.nFileIndexLow == iy.nFileIndexLow;
        CloseHandle(y);
    }
    CloseHandle(x);
    return same;
}

} // namespace

bool is_full_path(const char* path)
{
    if (!path || !path[0])
        return false;
    // The cast matters: isalpha is undefined for negative values, which a plain char above 127 can
    // have.
    if (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')
        return true;
    return path[0] == '\\' && path[1] == '\\';
}

// Points into the given path, just behind the last dot of its last component: "x.tar.gz" gives
// "gz", "a.b/c" gives null because the separator comes first. A name ending in a dot gives an
// empty text, not null.
const char* get_file_ext(const char* path)
{
    if (!path || !*path)
        return nullptr;
    for (const char* p = path + std::strlen(path) - 1; p >= path; --p) {
        if (*p == '.')
            return p + 1;
        if (isSeparator(*p) || *p == ':')
            return nullptr;
    }
    return nullptr;
}

// Points into the given path. A path that ends in a separator gives an empty name; only a null or
// empty path gives null.
const char* get_file_name(const char* path)
{
    if (!path || !*path)
        return nullptr;
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (isSeparator(*p))
            name = p + 1;
    }
    return name;
}

void String::simplifyPath()
{
    if (num <= 0)
        return;
    simplify_path(data);
    // num counts the ending zero as well, so it is one more than the length.
    num = int(std::strlen(data)) + 1;
}

// Keeps the last slash: in "a/b/c.txt" it stands at index 3, the text becomes "a/b/" and num 5. A
// path without a slash becomes empty.
void String::stripFileName()
{
    simplifyPath();
    if (num <= 0)
        return;
    char* slash = std::strrchr(data, '/');
    if (!slash) {
        *this = "";
        return;
    }
    slash[1] = 0;
    num = int(slash - data) + 2;
}

// Splits at the last separator or colon and drops that character: "a/b.txt" gives "a" and "b.txt".
// With nothing to split at, the whole path is the name. The location is assigned before the name
// is read, so path must not point into the location's own buffer.
void extract_location(const char* path, String& location, String& name)
{
    if (!path)
        path = "";
    const char* cut = nullptr;
    for (const char* p = path; *p; ++p) {
        if (isSeparator(*p) || *p == ':')
            cut = p;
    }
    if (!cut) {
        location = "";
        name = path;
        return;
    }
    location = String(path, int(cut - path));
    name = cut + 1;
}

String normalize_path(const char* path)
{
    String result;
    if (!path || !*path)
        return result;
    result = path;
    result.simplifyPath();
    // A bare name is given a folder: "a.txt" becomes "./a.txt".
    if (!std::strchr(result.str(), '/') && !std::strchr(result.str(), '\\')) {
        String prefixed("./");
        prefixed.append(result.str());
        return prefixed;
    }
    return result;
}

String get_file_name_no_ext(const char* path)
{
    String result;
    if (!path || !*path)
        return result;
    const char* name = get_file_name(path);
    const char* ext = get_file_ext(name);
    if (!ext)
        result = name;
    else
        result = String(name, int(ext - 1 - name));
    return result;
}

// A full name wins over the folder. A folder alone comes back with a separator at its end and is
// otherwise left as it is; the other results are normalized, so a bare name without a folder gains
// "./".
String combine_path(const char* folder, const char* name)
{
    const bool noFolder = !folder || !*folder;
    const bool noName = !name || !*name;
    if (noFolder && noName)
        return String();
    if (noName) {
        String result(folder);
        if (!isSeparator(folder[std::strlen(folder) - 1]))
            result.append("/", 1);
        return result;
    }
    if (is_full_path(name) || noFolder)
        return normalize_path(name);
    const bool endsInSeparator = isSeparator(folder[std::strlen(folder) - 1]);
    const String joined(256, endsInSeparator ? "%s%s" : "%s/%s", folder, name);
    return normalize_path(joined.str());
}

// Orders paths without regard to letter case or the kind of separator: null comes first, then the
// empty path, then the rest. One separator at the end is ignored, so "a/b" and "A\B\" are equal.
int compare_paths(const char* a, const char* b)
{
    if (!a)
        return b ? -1 : 0;
    if (!b)
        return 1;
    if (!*a)
        return *b ? -1 : 0;
    if (!*b)
        return 1;
    const size_t lengthA = std::strlen(a);
    const size_t lengthB = std::strlen(b);
    const size_t common = lengthA < lengthB ? lengthA : lengthB;
    for (size_t i = 0; i < common; ++i) {
        // Both separators fold to '/' before the comparison, so they also sort alike against other characters.
        unsigned char x = static_cast<unsigned char>(a[i] == '\\' ? '/' : a[i]);
        unsigned char y = static_cast<unsigned char>(b[i] == '\\' ? '/' : b[i]);
        if (std::isupper(x))
            x = static_cast<unsigned char>(x + 32);
        if (std::isupper(y))
            y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (lengthA == lengthB)
        return 0;
    const char* longer = lengthA > lengthB ? a : b;
    const size_t longerLength = lengthA > lengthB ? lengthA : lengthB;
    if (longerLength - common == 1 && isSeparator(longer[longerLength - 1]))
        return 0;
    return lengthA > lengthB ? 1 : -1;
}

bool copy_file(const char* source, const char* target, bool overwrite)
{
    if (!target || !source)
        return false;
    if (!overwrite && GetFileAttributesA(target) != INVALID_FILE_ATTRIBUTES) {
        if (FILE* existing = std::fopen(target, "rb")) {
            std::fclose(existing);
            return false;
        }
    }
    const char* resolved = resolve_path(source, true);
    if (!resolved)
        return false;
    char from[MAX_PATH];
    const size_t resolvedLength = std::strlen(resolved);
    if (resolvedLength >= sizeof(from))
        return false;
    std::memcpy(from, resolved, resolvedLength + 1);
    // Copying a file onto itself is refused. The cheap comparison of names comes first, and the
    // files are only looked at when the target exists.
    if (str_compare_nocase(from, target) == 0)
        return false;
    if (GetFileAttributesA(target) != INVALID_FILE_ATTRIBUTES && sameFile(from, target))
        return false;

    FILE* in = std::fopen(from, "rb");
    if (!in)
        return false;
    // The copy goes into a new file beside the target and takes its place only once it is whole on disk: a full
    // disk or a kill leaves the target as it was.
    char written[MAX_PATH + 32];
    // snprintf returns the length it would have needed, so a result of the buffer's size or more
    // means the name was cut. Being in the target's folder keeps the later rename on one volume.
    if (std::snprintf(written, sizeof(written), "%s.~%lu", target, GetCurrentProcessId()) >= int(sizeof(written))) {
        std::fclose(in);
        return false;
    }
    FILE* out = std::fopen(written, "wb");
    if (!out) {
        std::fclose(in);
        return false;
    }
    bool ok = true;
    Tab<char> buffer(mem_temp);
    buffer.resize(65536);
    for (;;) {
        const size_t got = std::fread(buffer.ptr(), 1, size_t(buffer.count()), in);
        if (got > 0 && std::fwrite(buffer.ptr(), 1, got, out) != got) {
            ok = false;
            break;
        }
        // A short read is either the end or an error, and ferror tells which. A file of 65536
        // bytes fills the buffer once and ends on a second read of 0 bytes.
        if (got < size_t(buffer.count())) {
            ok = !std::ferror(in);
            break;
        }
    }
    // The call stands before ok in these lines so that both files are closed even after a failure.
    ok = std::fclose(in) == 0 && ok;
    // fflush hands the C library's buffer to the system and _commit then puts it on disk, so the
    // order matters. Both have to come before the rename, or the new name could stand for data not
    // yet written.
    ok = std::fflush(out) == 0 && _commit(_fileno(out)) == 0 && ok;
    ok = std::fclose(out) == 0 && ok;
    ok = ok && MoveFileExA(written, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok)
        std::remove(written);
    return ok;
}

// Discards a file that was begun and not committed. After a commit there is no open file left, so
// this does nothing.
ReplacingFileWriter::~ReplacingFileWriter()
{
    commit(false);
}

file_ptr_t ReplacingFileWriter::begin(const char* target)
{
    // A writer can be used again: a file still open from an earlier begin is discarded first.
    commit(false);
    char beside[MAX_PATH + 32];
    if (!target || std::snprintf(beside, sizeof beside, "%s.~%lu", target, GetCurrentProcessId()) >= int(sizeof beside))
        return nullptr;
    m_file = file_open(beside, DF_WRITE | DF_CREATE);
    if (!m_file)
        return nullptr;
    // Where the name was placed among the base paths: the target is the same name in the same folder.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(m_file)));
    char full[MAX_PATH + 32];
    const DWORD length = GetFinalPathNameByHandleA(handle, full, sizeof full, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= sizeof full) {
        std::fclose(m_file);
        m_file = nullptr;
        std::remove(beside);
        return nullptr;
    }
    const char* path = std::strncmp(full, "\\\\?\\", 4) == 0 ? full + 4 : full;
    std::snprintf(m_path, sizeof m_path, "%s", path);
    return m_file;
}

// With written false the new file is closed and deleted and the target is not touched. In either
// case the writer is empty afterwards, so a second call returns false.
bool ReplacingFileWriter::commit(bool written)
{
    if (!m_file)
        return false;
    bool ok = written && std::fflush(m_file) == 0 && _commit(_fileno(m_file)) == 0;
    // Closed before the move, since Windows does not rename a file held open in this way.
    ok = std::fclose(m_file) == 0 && ok;
    m_file = nullptr;
    char target[sizeof m_path];
    std::snprintf(target, sizeof target, "%s", m_path);
    // The suffix begin added holds the last dot, so cutting there gives back the target:
    // "a.blk.~4711" becomes "a.blk".
    if (char* suffix = std::strrchr(target, '.'))
        *suffix = 0;
    ok = ok && MoveFileExA(m_path, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok)
        DeleteFileA(m_path);
    return ok;
}

bool read_whole_file(const char* name, Tab<char>& bytes)
{
    if (!name || !*name)
        return false;
    if (!is_full_path(name)) {
        name = resolve_path(name, true);
        if (!name)
            return false;
    }
    file_ptr_t file = file_open(name, DF_READ);
    if (!file)
        return false;
    const int length = file_length(file);
    // An empty file counts as a failure, just like a length that cannot be read, and leaves bytes
    // as it was.
    if (length <= 0) {
        file_close(file);
        return false;
    }
    bytes.resize(length);
    const int read = file_read(file, bytes.ptr(), length);
    file_close(file);
    return read == length;
}

bool read_text_file(const char* name, String& text)
{
    Tab<char> bytes(mem_temp);
    if (!read_whole_file(name, bytes))
        return false;
    // The bytes carry no ending zero, so the count has to be passed. A failed read leaves text
    // unchanged.
    text = String(bytes.ptr(), bytes.count());
    return true;
}

namespace {

void clearReadOnly(const char* path)
{
    const DWORD attributes = GetFileAttributesA(path);
    // Takes off only the read-only bit and writes the other attributes back as they were.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesA(path, attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
}

} // namespace

// Removes the contents first and then the folder itself, which can only go once it is empty. True
// means that everything went.
bool remove_dir_tree(const char* folder)
{
    if (!folder || !*folder)
        return false;
    if (!is_full_path(folder)) {
        folder = resolve_path(folder, true);
        if (!folder)
            return false;
    }
    const String root(folder);
    const String mask = combine_path(root.str(), "*.*");
    // A read-only entry (archives made elsewhere carry the mark) loses the mark first; an entry that still cannot
    // go does not stop the rest, and the tree then stays with what could not be removed.
    clearReadOnly(root.str());
    FindData find;
    bool ok = true;
    for (int found = base_find_first(mask.str(), FIND_WITH_FOLDERS, find); found; found = base_find_next(find)) {
        if (std::strcmp(find.name, ".") == 0 || std::strcmp(find.name, "..") == 0)
            continue;
        const String entry = combine_path(root.str(), find.name);
        if (find.attributes & FIND_ATTR_FOLDER) {
            // The call stands before ok, so later entries are still removed after one has failed.
            ok = remove_dir_tree(entry.str()) && ok;
        } else {
            if (find.attributes & FIND_ATTR_READONLY)
                clearReadOnly(entry.str());
            ok = base_erase_file(entry.str()) && ok;
        }
    }
    // Closed before the folder is removed, because an open search keeps the folder in use. It also
    // gives the slot back.
    base_find_close(find);
    return base_remove_dir(root.str()) && ok;
}
