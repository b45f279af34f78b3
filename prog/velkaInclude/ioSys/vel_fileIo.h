// Engine file access. A relative name is tried under each base path in the order they were added; a name with a
// drive colon is used as it stands. Base paths are added at start-up, before other threads run; the functions
// below may then be called from any thread.
#pragma once

#include <cstdio>

using file_ptr_t = FILE*;

enum FileOpenMode : int {
    DF_READ = 1,
    DF_WRITE = 2,
    DF_CREATE = 4,
    DF_APPEND = 8,
};

constexpr int kMaxBasePaths = 16;

// The text is kept, not copied: it must outlive the list. It is glued in front of names as it is, so it ends in a
// separator or is empty. False for null, a path already present (in any letter case), or a full list.
bool add_base_path(const char* path);
// The base path at the index, or null past the last one.
const char* get_base_path(int index);

file_ptr_t file_open(const char* name, int mode);
int file_close(file_ptr_t file);
int file_read(file_ptr_t file, void* buffer, int size);
int file_write(file_ptr_t file, const void* data, int size);
int file_seek_to(file_ptr_t file, int offset);
int file_seek_rel(file_ptr_t file, int offset);
int file_seek_to_end(file_ptr_t file, int offset);
int file_tell(file_ptr_t file);
int file_length(file_ptr_t file);

// The first base-path form of the name that exists (or, without `mustExist`, the first one at all). The result is
// valid until the calling thread's next call; null when nothing fits.
const char* resolve_path(const char* name, bool mustExist);
bool base_file_exists(const char* name);
bool base_path_exists(const char* name);
bool base_erase_file(const char* name);
bool base_remove_dir(const char* name);
// Creates each folder along a '/'-separated path from the first '/' after `prefixLength` on, then the path.
bool make_dir_path(int prefixLength, char* path);
bool base_make_path(const char* folder);
bool create_folder_of_file(const char* fileName);

// Simplifies a path in place: quotes and surrounding blanks go, separators become '/', "." parts go and ".."
// parts take the part before them along. A drive stays.
void simplify_path(char* path);

enum : unsigned char {
    FIND_WITH_FOLDERS = 0x10,
};
enum : int {
    FIND_ATTR_READONLY = 1,
    FIND_ATTR_HIDDEN = 2,
    FIND_ATTR_SYSTEM = 4,
    FIND_ATTR_FOLDER = 0x10,
};

// One wild-card search over the base paths. Each search has its own state, so searches may run on several threads.
struct FindData {
    static constexpr int kMaxMask = 231;

    int baseIndex = -1;
    unsigned char attributeRequest = 0;
    void* searchState = nullptr;
    char mask[kMaxMask + 1] = {};
    char name[260] = {};
    int size = 0;
    int attributes = 0;
};

// 1 and the first entry, or 0. A mask longer than 231 characters fails rather than searching for a shorter one.
int base_find_first(const char* mask, unsigned char attributeRequest, FindData& find);
int base_find_next(FindData& find);
int base_find_close(FindData& find);
