// Replacing a file that holds good data: the new bytes go into a file beside it, which is renamed over the old one
// only once it is whole on disk, so that a full disk, a kill or a failed write leaves the old file as it was.
// Any thread.
#pragma once

#include <windows.h>

#include <cstddef>
#include <span>
#include <string>

// Writes `bytes` as the whole new content of `path`. False leaves `path` untouched and no file beside it.
bool replaceFileContents(const wchar_t* path, std::span<const std::byte> bytes);

// Copies `source` over `target` the same way: `target` is either the old file or a whole copy of `source`.
bool replaceFileWithCopy(const wchar_t* source, const wchar_t* target);

// For a writer that streams: `begin` opens a new file beside `target`, the caller writes to `handle()`, and
// `commit` flushes it and renames it over `target`. A writer that is destroyed uncommitted removes its file.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile() { abandon(); }

    bool begin(const wchar_t* target);
    HANDLE handle() const { return m_file; }
    bool write(std::span<const std::byte> bytes);
    bool commit();
    void abandon();

private:
    HANDLE m_file = INVALID_HANDLE_VALUE;
    std::wstring m_target;
    std::wstring m_temporary; // empty once nothing of ours lies beside the target
};
