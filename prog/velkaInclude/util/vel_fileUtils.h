// File names as plain texts or `String`s, and whole-file helpers over the engine's file access. "/" and "\" are
// separators alike, and a drive ends at ":". None of these keeps state; they may run on any thread.
#pragma once

#include "prog/velkaInclude/util/vel_string.h"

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
// write or close fails; a partial target is deleted.
bool copy_file(const char* source, const char* target, bool overwrite);
// False for an empty or missing file.
bool read_whole_file(const char* name, Tab<char>& bytes);
bool read_text_file(const char* name, String& text);
bool remove_dir_tree(const char* folder);
