/*
 * Writes new content into a temporary file beside the target and renames it over the target at
 * commit. An object goes through begin, then its writes, then commit; a non-empty m_temporary
 * marks a file that abandon still has to delete. The two free functions run that sequence on a
 * local object, so its destructor clears up after an early failure.
 */
#include "replace_file.h"

#include <vector>

bool ReplacingFile::begin(const wchar_t* target)
{
    abandon();
    if (target == nullptr || *target == L'\0')
        return false;
    m_target = target;
    // Beside the target, so that the rename never crosses volumes; the thread's id keeps two writers apart.
    m_temporary = m_target + L"." + std::to_wstring(GetCurrentThreadId()) + L".new~";
    m_file = CreateFileW(m_temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_file == INVALID_HANDLE_VALUE) {
        // The name goes too, or abandon would try to delete a file that this object did not open.
        m_temporary.clear();
        return false;
    }
    return true;
}

bool ReplacingFile::write(std::span<const std::byte> bytes)
{
    if (m_file == INVALID_HANDLE_VALUE)
        return false;
    while (!bytes.empty()) {
        // At most 1 MiB a call: 2.5 MiB go out as 1, 1 and 0.5 MiB when each call takes its whole
        // chunk.
        const DWORD chunk = bytes.size() > 0x100000 ? 0x100000 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        // A success that wrote nothing counts as a failure, or the loop might never end.
        if (!WriteFile(m_file, bytes.data(), chunk, &written, nullptr) || written == 0)
            return false;
        bytes = bytes.subspan(written);
    }
    return true;
}

bool ReplacingFile::commit()
{
    if (m_file == INVALID_HANDLE_VALUE)
        return false;
    const bool flushed = FlushFileBuffers(m_file) != 0;
    // The file was opened without sharing, so our own handle would block the rename; the flush
    // needs that handle and comes first.
    CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
    // A read-only target refuses the rename, and the caller asked for it to be replaced.
    const DWORD attributes = GetFileAttributesW(m_target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(m_target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    const bool moved = flushed && MoveFileExW(m_temporary.c_str(), m_target.c_str(),
                                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!moved)
        DeleteFileW(m_temporary.c_str());
    m_temporary.clear();
    return moved;
}

void ReplacingFile::abandon()
{
    if (m_file != INVALID_HANDLE_VALUE) {
        CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }
    if (!m_temporary.empty()) {
        DeleteFileW(m_temporary.c_str());
        m_temporary.clear();
    }
}

bool replaceFileContents(const wchar_t* path, std::span<const std::byte> bytes)
{
    ReplacingFile file;
    return file.begin(path) && file.write(bytes) && file.commit();
}

bool replaceFileWithCopy(const wchar_t* source, const wchar_t* target)
{
    const HANDLE input =
        CreateFileW(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (input == INVALID_HANDLE_VALUE)
        return false;
    ReplacingFile file;
    bool ok = file.begin(target);
    std::vector<std::byte> chunk(64 * 1024);
    while (ok) {
        DWORD read = 0;
        if (!ReadFile(input, chunk.data(), static_cast<DWORD>(chunk.size()), &read, nullptr)) {
            ok = false;
            break;
        }
        if (read == 0)
            break;
        ok = file.write({chunk.data(), read});
    }
    CloseHandle(input);
    // After a failed read or write commit is skipped, and the destructor of file removes the
    // partial copy.
    return ok && file.commit();
}
