// Zip archives through UnZip's DLL-style interface: the launcher's data package and downloaded add-ons. The library
// keeps state of its own, so calls are serialised. Any thread.
#pragma once

#include <cstdint>
#include <functional>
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
// What one archive may unpack: far above any add-on, far below a disk's worth.
struct UnzipLimits {
    uint64_t bytes = uint64_t(1) << 30;
    uint64_t entries = 10000;
};
// Unpacks every entry into the folder, which must be missing or empty. An archive with an entry that would land
// outside the folder or past the limits is refused whole, by the sizes it declares and by the bytes it really
// writes; `stopped`, asked at each buffer written and each entry, ends the unpack. On any failure the folder is
// removed with everything in it.
bool unzipToFolder(const char* archive, const char* folder, const std::function<bool()>& stopped = {},
                   const UnzipLimits& limits = {});

} // namespace launcher
