#include <windows.h>

#include "client/base/files/files.h"

#include "platform/win/signature.h"

#include <shlwapi.h>

#include <cwchar>
#include <cwctype>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <new>

namespace {

bool isSeparator(wchar_t unit)
{
    return unit == L'\\' || unit == L'/';
}

std::FILE* openShared(const wchar_t* path, const wchar_t* mode)
{
    return path && *path ? _wfsopen(path, mode, _SH_DENYNO) : nullptr;
}

// Reads `count` bytes from the stream's position into the resized buffer.
bool readInto(std::FILE* stream, ktByteBuffer& out, std::uint64_t count)
{
    if (count > out.max_size() || count > UINT32_MAX) {
        std::fclose(stream);
        return false;
    }
    // A file larger than the memory left is a failed read, not the end of the program.
    try {
        out.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        std::fclose(stream);
        return false;
    }
    const std::size_t got = count ? std::fread(out.data(), 1, out.size(), stream) : 0;
    // A file that shrank meanwhile ends early at its end; anything else that stops short is a read error.
    const bool failed = got < out.size() && (std::ferror(stream) || !std::feof(stream));
    out.resize(got);
    std::fclose(stream);
    return !failed;
}

std::int64_t streamLength(std::FILE* stream)
{
    if (_fseeki64(stream, 0, SEEK_END) != 0)
        return -1;
    const std::int64_t length = _ftelli64(stream);
    if (_fseeki64(stream, 0, SEEK_SET) != 0)
        return -1;
    return length;
}

} // namespace

ktWString combinePath(const ktWString& first, const ktWString& second)
{
    if (first.empty() || second.empty())
        return {};
    ktWString path;
    path.reserve(1024);
    path = first;
    if (!isSeparator(path.back()))
        path += L'\\';
    path.append(second, isSeparator(second.front()) ? 1 : 0);
    return path;
}

ktWString tempFilePath(const ktWString& name)
{
    const DWORD measured = GetTempPathW(0, nullptr);
    if (measured == 0 || name.empty())
        return {};
    ktWideBuffer folder(measured + 1);
    if (GetTempPathW(measured + 1, folder.data()) == 0)
        return {};
    return combinePath(ktWString(terminatedWideUnits(folder)), name);
}

bool isReadableFile(const ktWString& path)
{
    return !path.empty() && _waccess(path.c_str(), 4) == 0;
}

bool isDirectory(const ktWString& path)
{
    return isDirectoryPath(path.c_str());
}

bool isDirectoryPath(const wchar_t* path)
{
    if (!path || !*path)
        return false;
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool isRootPath(const ktWString& path)
{
    ktWString copy = path;
    for (wchar_t& unit : copy)
        if (unit == L'/')
            unit = L'\\';
    return PathIsRootW(copy.c_str()) != FALSE;
}

bool readOpenFile(std::FILE* stream, ktByteBuffer& out)
{
    if (!stream)
        return false;
    const std::int64_t length = streamLength(stream);
    if (length < 0) {
        std::fclose(stream);
        return false;
    }
    return readInto(stream, out, static_cast<std::uint64_t>(length));
}

bool readOpenFile(std::FILE* stream, ktByteBuffer& out, std::uint32_t offset, std::uint32_t length)
{
    if (!stream)
        return false;
    const std::int64_t size = streamLength(stream);
    if (size < 0) {
        std::fclose(stream);
        return false;
    }
    std::uint64_t count = 0;
    if (static_cast<std::uint64_t>(size) >= offset) {
        const std::uint64_t available = static_cast<std::uint64_t>(size) - offset;
        count = length < available ? length : available;
        if (_fseeki64(stream, offset, SEEK_SET) != 0) {
            std::fclose(stream);
            return false;
        }
    }
    return readInto(stream, out, count);
}

bool readWholeFile(const ktWString& path, ktByteBuffer& out)
{
    return readOpenFile(openShared(path.c_str(), L"rb"), out);
}

bool readFileRange(const wchar_t* path, ktByteBuffer& out, std::uint32_t offset, std::uint32_t length)
{
    return readOpenFile(openShared(path, L"rb"), out, offset, length);
}

bool writeOpenFile(std::FILE* stream, const void* bytes, std::uint32_t count)
{
    if (!stream)
        return false;
    const std::size_t written = count && bytes ? std::fwrite(bytes, 1, count, stream) : 0;
    // The runtime's buffer reaches the file only now: a full disk shows up here. Not every runtime's close reports
    // a failed flush, so the flush is asked on its own.
    const bool flushed = std::fflush(stream) == 0;
    const bool closed = std::fclose(stream) == 0;
    return flushed && closed && written == count;
}

bool writeWholeFile(const ktWString& path, const void* bytes, std::uint32_t count)
{
    return writeOpenFile(openShared(path.c_str(), L"wb"), bytes, count);
}

UniqueFile writeHeldProgram(const ktWString& path, const void* bytes, std::uint32_t count)
{
    if (path.empty())
        return {};
    UniqueFile writer(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!writer)
        return {};
    DWORD written = 0;
    const bool whole =
        (count == 0 || (bytes && WriteFile(writer.get(), bytes, count, &written, nullptr) && written == count)) &&
        FlushFileBuffers(writer.get());
    if (!whole) {
        writer.reset();
        DeleteFileW(path.c_str());
        return {};
    }
    UniqueFile held = keepWrittenProgram(std::move(writer), path.c_str());
    if (!held)
        DeleteFileW(path.c_str());
    return held;
}

bool isDeviceName(const ktWString& name)
{
    std::size_t end = name.find(L'.');
    if (end == ktWString::npos)
        end = name.size();
    while (end > 0 && (name[end - 1] == L' ' || name[end - 1] == L'.'))
        --end;
    wchar_t base[8] = {};
    if (end < 3 || end > 7)
        return false;
    for (std::size_t i = 0; i < end; ++i)
        base[i] = static_cast<wchar_t>(towupper(name[i]));
    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
        if (wcscmp(base, device) == 0)
            return true;
    }
    return end == 4 && (wcsncmp(base, L"COM", 3) == 0 || wcsncmp(base, L"LPT", 3) == 0) && base[3] >= L'1' &&
           base[3] <= L'9';
}

bool deleteFile(const wchar_t* path)
{
    return path && DeleteFileW(path) != FALSE;
}

std::uint64_t fileSize(const ktWString& path)
{
    struct _stat64 status {};
    if (path.empty() || _wstat64(path.c_str(), &status) != 0 || (status.st_mode & _S_IFDIR))
        return 0;
    return static_cast<std::uint64_t>(status.st_size);
}

ktWString currentFolder()
{
    const DWORD measured = GetCurrentDirectoryW(0, nullptr);
    if (measured == 0)
        return {};
    ktWideBuffer folder(measured + 1);
    if (GetCurrentDirectoryW(measured + 1, folder.data()) == 0)
        return {};
    return ktWString(folder.data());
}

bool setCurrentFolder(const wchar_t* path)
{
    return path && SetCurrentDirectoryW(path) != FALSE;
}

void walkFolder(const wchar_t* pattern, const wchar_t* prefix, ktWStringList& names)
{
    if (!pattern)
        return;
    WIN32_FIND_DATAW entry{};
    const HANDLE search = FindFirstFileW(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const wchar_t* name = entry.cFileName;
        if (!*name || wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0 ||
            (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || _wcsicmp(name, L"CVS") == 0)
            continue;
        if (!prefix || !*prefix) {
            names.emplace_back(name);
            continue;
        }
        ktWString item(prefix);
        if (!isSeparator(item.back()))
            item += L'\\';
        item += name;
        names.push_back(std::move(item));
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

bool loadResourceData(const ktWString& name, ktByteBuffer& out)
{
    ktWString folded = name;
    for (wchar_t& unit : folded) {
        if (unit >= L'a' && unit <= L'z')
            unit = static_cast<wchar_t>(unit - L'a' + L'A');
        else if (!((unit >= L'A' && unit <= L'Z') || (unit >= L'0' && unit <= L'9') || unit == L'_'))
            unit = L'_';
    }
    const HMODULE program = GetModuleHandleW(nullptr);
    const HRSRC resource = FindResourceW(program, folded.c_str(), RT_RCDATA);
    if (!resource)
        return false;
    const HGLOBAL loaded = LoadResource(program, resource);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data)
        return false;
    const DWORD size = SizeofResource(program, resource);
    out.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
    return true;
}
