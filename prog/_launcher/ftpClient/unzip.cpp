#include <windows.h>

#include <windll/decs.h>

#include "prog/_launcher/ftpClient/unzip.h"

#include "prog/_launcher/ftpClient/fileNames.h"

#include <filesystem>
#include <mutex>

namespace launcher {

namespace {

std::mutex g_unzipLock;

struct Listed {
    std::string name;
    uint64_t size;
};
// The entries of the listing being collected, under the lock.
std::vector<Listed>* g_listing = nullptr;

// The unpack that runs, under the lock: what it has written, what it may, and who may stop it.
struct Unpack {
    const UnzipLimits* limits;
    const std::function<bool()>* stopped;
    uint64_t bytes = 0;
    uint64_t entries = 0;
    bool refused = false;
};
Unpack* g_unpack = nullptr;

int WINAPI printNothing(LPSTR, unsigned long)
{
    return 0;
}

int WINAPI replaceAlways(LPSTR, unsigned)
{
    return IDM_REPLACE_ALL;
}

int WINAPI noPassword(LPSTR, int, LPCSTR, LPCSTR)
{
    return IZ_PW_CANCELALL;
}

// A nonzero answer ends the unpack: past a limit, or stopped.
int endsHere(Unpack& unpack, bool pastLimit)
{
    if (pastLimit || (*unpack.stopped && (*unpack.stopped)()))
        unpack.refused = true;
    return unpack.refused ? 1 : 0;
}

// Asked before each buffer of an entry is written. The bytes that really come out are counted, whatever size the
// entry declares, so neither a lying size nor one huge entry gets past the limit or keeps Stop waiting.
int WINAPI serviceWritten(LPCSTR, unsigned long size)
{
    Unpack* unpack = g_unpack;
    if (!unpack)
        return 0;
    unpack->bytes += size;
    return endsHere(*unpack, unpack->bytes > unpack->limits->bytes);
}

// Asked after each entry of an unpack, empty ones too.
int WINAPI serviceEntry(LPCSTR, z_uint8)
{
    Unpack* unpack = g_unpack;
    if (!unpack)
        return 0;
    ++unpack->entries;
    return endsHere(*unpack, unpack->entries > unpack->limits->entries);
}

void collect(LPCSTR name, uint64_t size)
{
    if (g_listing && name)
        g_listing->push_back({name, size});
}

void WINAPI onEntry(z_uint8 size, z_uint8, unsigned, unsigned, unsigned, unsigned, unsigned, unsigned, char,
                    LPCSTR name, LPCSTR, unsigned long, char)
{
    collect(name, size);
}

void WINAPI onEntry32(unsigned long sizeLow, unsigned long sizeHigh, unsigned long, unsigned long, unsigned, unsigned,
                      unsigned, unsigned, unsigned, unsigned, char, LPCSTR name, LPCSTR, unsigned long, char)
{
    collect(name, (uint64_t(sizeHigh) << 32) | sizeLow);
}

USERFUNCTIONS callbacks()
{
    USERFUNCTIONS functions{};
    functions.print = printNothing;
    functions.replace = replaceAlways;
    functions.password = noPassword;
    functions.SendApplicationMessage = onEntry;
    functions.SendApplicationMessage_i32 = onEntry32;
    functions.ServCallBk = serviceEntry;
    functions.ServWritten = serviceWritten;
    return functions;
}

DCL options(const char* archive, const char* folder)
{
    DCL dcl{};
    dcl.StructVersID = UZ_DCL_STRUCTVER;
    dcl.fQuiet = 2;
    dcl.ndflag = 1; // keep the entries' folders, never climbing out
    dcl.noflag = 1;
    dcl.lpszZipFN = const_cast<char*>(archive);
    dcl.lpszExtractDir = const_cast<char*>(folder);
    return dcl;
}

std::vector<Listed> listEntries(const char* archive)
{
    std::vector<Listed> entries;
    const std::lock_guard lock(g_unzipLock);
    DCL dcl = options(archive, nullptr);
    dcl.nvflag = 1;
    USERFUNCTIONS functions = callbacks();
    g_listing = &entries;
    const int result = Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &dcl, &functions);
    g_listing = nullptr;
    if (result != PK_OK && result != PK_WARN)
        entries.clear();
    return entries;
}

} // namespace

std::vector<std::string> listArchive(const char* archive)
{
    std::vector<std::string> names;
    for (Listed& entry : listEntries(archive))
        names.push_back(std::move(entry.name));
    return names;
}

bool extractToMemory(const char* archive, const char* entry, std::string& bytes)
{
    const std::lock_guard lock(g_unzipLock);
    USERFUNCTIONS functions = callbacks();
    UzpBuffer buffer{};
    const bool ok = Wiz_UnzipToMemory(const_cast<char*>(archive), const_cast<char*>(entry), &functions, &buffer);
    bytes.assign(buffer.strptr ? buffer.strptr : "", buffer.strptr ? buffer.strlength : 0);
    UzpFreeMemBuffer(&buffer);
    return ok;
}

bool isSafeEntryName(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.front() == '\\')
        return false;
    size_t start = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size()) {
            const auto c = static_cast<unsigned char>(name[i]);
            if (c < 0x20 || c == ':')
                return false;
            if (c != '/' && c != '\\')
                continue;
        }
        // Each part names a file or folder of its own: no climbing out, and nothing the file system would change
        // into another name or take as a device. A folder entry ends in a separator, which leaves an empty part.
        const std::string_view part = name.substr(start, i - start);
        if (!part.empty() && !isPlainFileName(part))
            return false;
        start = i + 1;
    }
    return true;
}

bool unzipToFolder(const char* archive, const char* folder, const std::function<bool()>& stopped,
                   const UnzipLimits& limits)
{
    std::error_code error;
    const std::filesystem::path target(folder);
    if (std::filesystem::exists(target, error) && !std::filesystem::is_empty(target, error))
        return false;
    const std::vector<Listed> entries = listEntries(archive);
    if (entries.empty() || entries.size() > limits.entries)
        return false;
    uint64_t bytes = 0;
    for (const Listed& entry : entries) {
        if (!isSafeEntryName(entry.name))
            return false;
        bytes += entry.size;
        if (bytes > limits.bytes)
            return false;
    }
    std::filesystem::create_directories(target, error);
    int result = PK_OK;
    Unpack unpack{&limits, &stopped};
    {
        const std::lock_guard lock(g_unzipLock);
        DCL dcl = options(archive, folder);
        USERFUNCTIONS functions = callbacks();
        g_unpack = &unpack;
        result = Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &dcl, &functions);
        g_unpack = nullptr;
    }
    if (result == PK_OK && !unpack.refused && !(stopped && stopped()))
        return true;
    // Nothing of a failed or stopped unpack stays.
    std::filesystem::remove_all(target, error);
    return false;
}

} // namespace launcher
