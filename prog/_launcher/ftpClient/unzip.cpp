#include <windows.h>

#include <windll/decs.h>

#include "prog/_launcher/ftpClient/unzip.h"

#include <mutex>

namespace launcher {

namespace {

std::mutex g_unzipLock;
// The names of the listing being collected, under the lock.
std::vector<std::string>* g_listing = nullptr;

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

int WINAPI neverStop(LPCSTR, z_uint8)
{
    return 0;
}

void collect(LPCSTR name)
{
    if (g_listing && name)
        g_listing->emplace_back(name);
}

void WINAPI onEntry(z_uint8, z_uint8, unsigned, unsigned, unsigned, unsigned, unsigned, unsigned, char, LPCSTR name,
                    LPCSTR, unsigned long, char)
{
    collect(name);
}

void WINAPI onEntry32(unsigned long, unsigned long, unsigned long, unsigned long, unsigned, unsigned, unsigned,
                      unsigned, unsigned, unsigned, char, LPCSTR name, LPCSTR, unsigned long, char)
{
    collect(name);
}

USERFUNCTIONS callbacks()
{
    USERFUNCTIONS functions{};
    functions.print = printNothing;
    functions.replace = replaceAlways;
    functions.password = noPassword;
    functions.SendApplicationMessage = onEntry;
    functions.SendApplicationMessage_i32 = onEntry32;
    functions.ServCallBk = neverStop;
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

} // namespace

std::vector<std::string> listArchive(const char* archive)
{
    std::vector<std::string> names;
    const std::lock_guard lock(g_unzipLock);
    DCL dcl = options(archive, nullptr);
    dcl.nvflag = 1;
    USERFUNCTIONS functions = callbacks();
    g_listing = &names;
    const int result = Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &dcl, &functions);
    g_listing = nullptr;
    if (result != PK_OK && result != PK_WARN)
        names.clear();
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
        if (name.substr(start, i - start) == "..")
            return false;
        start = i + 1;
    }
    return true;
}

bool unzipToFolder(const char* archive, const char* folder)
{
    const std::vector<std::string> entries = listArchive(archive);
    if (entries.empty())
        return false;
    for (const std::string& entry : entries)
        if (!isSafeEntryName(entry))
            return false;
    const std::lock_guard lock(g_unzipLock);
    DCL dcl = options(archive, folder);
    USERFUNCTIONS functions = callbacks();
    return Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &dcl, &functions) == PK_OK;
}

} // namespace launcher
