// File names as plain texts or `String`s, and whole-file helpers over the engine's file access. "/" and "\" are
// separators alike, and a drive ends at ":". None of these keeps state; they may run on any thread.
#pragma once

#include "prog/velkaInclude/ioSys/vel_fileIo.h"
#include "prog/velkaInclude/util/vel_string.h"

#include <windows.h>

// A letter and ":" at the start, or two backslashes.
bool is_full_path(const char* path);
// The text after the last "." of the last element, or null.
const char* get_file_ext(const char* path);
// The text after the last "/" or "\", or the whole path; null for null or empty.
const char* get_file_name(const char* path);

void extract_location(const char* path, String& location, String& name);
String normalize_path(const char* path);
String get_file_name_no_ext(const char* path);
// A full-path name replaces the folder; an empty name gives the folder with a separator.
String combine_path(const char* folder, const char* name);

// -1, 0 or 1: without regard to case, with "/" and "\" the same, and one trailing separator ignored.
int compare_paths(const char* a, const char* b);

// The map comparer of paths.
struct PathCompare {
    static int compare(const String& a, const String& b) { return compare_paths(a.str(), b.str()); }
};

// False when the target exists and may not be replaced, when source and target are one file, or when any read,
// write or close fails. The copy is written beside the target and renamed over it once whole, so that a failure
// leaves the target as it was.
bool copy_file(const char* source, const char* target, bool overwrite);

// Writing a file that replaces a good one: `begin` opens a new file beside the target, where `file_open` would put
// the target; `commit` flushes it and renames it over the target. Uncommitted, it is removed.
class ReplacingFileWriter {
public:
    ReplacingFileWriter() = default;
    ~ReplacingFileWriter();
    ReplacingFileWriter(const ReplacingFileWriter&) = delete;
    ReplacingFileWriter& operator=(const ReplacingFileWriter&) = delete;

    // Null when the file cannot be made.
    file_ptr_t begin(const char* target);
    // False, and the target untouched, when `written` is false or the flush or the rename fails.
    bool commit(bool written);

private:
    file_ptr_t m_file = nullptr;
    char m_path[MAX_PATH + 32] = {};
};
// False for an empty or missing file.
bool read_whole_file(const char* name, Tab<char>& bytes);
bool read_text_file(const char* name, String& text);
bool remove_dir_tree(const char* folder);
