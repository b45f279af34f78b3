// Zip archives through UnZip's DLL-style interface: the launcher's data package and downloaded add-ons. The library
// keeps state of its own, so calls are serialised. Any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace launcher {

// The entry names as the archive lists them, folders included; empty for a missing or damaged archive.
std::vector<std::string> listArchive(const char* archive);
// One entry's bytes; false when it could not be extracted.
bool extractToMemory(const char* archive, const char* entry, std::string& bytes);
// A relative name that stays below the folder it is unpacked into.
bool isSafeEntryName(std::string_view name);
// Unpacks every entry into the folder, replacing files; an archive with an entry that would land outside the
// folder is refused whole.
bool unzipToFolder(const char* archive, const char* folder);

} // namespace launcher
