#include "client/system/settings/integration.h"

#include "client/system/settings/registry.h"
#include "client/system/settings/settings.h"

namespace {

constexpr wchar_t kRunKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// The longest value name the registry keeps, with its terminator.
constexpr size_t kMaxValueNameUnits = 16384;

bool readDwordPair(const wchar_t* first, const wchar_t* second, std::int32_t& a, std::int32_t& b, std::int32_t da,
                   std::int32_t db)
{
    const ktWString path = userKeyPath();
    if (path.empty())
        return false;
    const UniqueRegKey key = openCurrentUserKey(path, true, false);
    if (!key)
        return false;
    std::uint32_t va = 0;
    std::uint32_t vb = 0;
    const bool readA = readRegDword(key.get(), first, va, static_cast<std::uint32_t>(da));
    const bool readB = readRegDword(key.get(), second, vb, static_cast<std::uint32_t>(db));
    a = static_cast<std::int32_t>(va);
    b = static_cast<std::int32_t>(vb);
    return readA && readB;
}

bool writeDwordPair(const wchar_t* first, const wchar_t* second, std::int32_t a, std::int32_t b)
{
    const ktWString path = userKeyPath();
    if (path.empty())
        return false;
    const UniqueRegKey key = openCurrentUserKey(path, false, true);
    if (!key)
        return false;
    const bool wroteA = writeRegDword(key.get(), first, static_cast<std::uint32_t>(a));
    const bool wroteB = writeRegDword(key.get(), second, static_cast<std::uint32_t>(b));
    return wroteA && wroteB;
}

ktWString suffixed(const wchar_t* name, const wchar_t* suffix)
{
    return ktWString(name ? name : L"") + suffix;
}

UniqueRegKey openNewsKey()
{
    const ktWString path = userKeyPath();
    if (path.empty())
        return {};
    return openCurrentUserKey(joinRegistryPath(path, L"news"), false, true);
}

} // namespace

UniqueRegKey openRunKey(ktWString* command, ktWString* valueName)
{
    UniqueRegKey key = openCurrentUserKey(kRunKey, false, true);
    if (!key)
        return key;
    wchar_t path[2048] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, 2048);
    const ktWString module(path, length);
    const size_t cut = module.find_last_of(L"\\/");
    if (valueName)
        *valueName = cut == ktWString::npos ? module : module.substr(cut + 1);
    if (command)
        *command = L"\"" + module + L"\"";
    return key;
}

bool isAutorunEnabled()
{
    ktWString name;
    const UniqueRegKey key = openRunKey(nullptr, &name);
    if (!key)
        return false;
    DWORD type = 0;
    return RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
           type == REG_SZ;
}

void setAutorun(bool enable)
{
    ktWString command;
    ktWString name;
    const UniqueRegKey key = openRunKey(&command, &name);
    if (!key)
        return;
    command += L" -silent";
    if (enable)
        writeRegString(key.get(), name.c_str(), command);
    else
        removeRegistryValue(key.get(), name.c_str());
}

void listAccounts(ktWStringList& accounts)
{
    const UniqueRegKey key = openCurrentUserKey(getSettings().rootPath(), true, false);
    if (!key)
        return;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD size = 256;
        if (RegEnumKeyExW(key.get(), index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        accounts.emplace_back(name, size);
    }
}

bool loadWindowPos(const wchar_t* name, std::int32_t& x, std::int32_t& y, std::int32_t defaultX, std::int32_t defaultY)
{
    return readDwordPair(suffixed(name, L"_x").c_str(), suffixed(name, L"_y").c_str(), x, y, defaultX, defaultY);
}

bool loadWindowSize(const wchar_t* name, std::int32_t& width, std::int32_t& height, std::int32_t defaultWidth,
                    std::int32_t defaultHeight)
{
    return readDwordPair(suffixed(name, L"_w").c_str(), suffixed(name, L"_h").c_str(), width, height, defaultWidth,
                         defaultHeight);
}

bool saveWindowPos(const wchar_t* name, std::int32_t x, std::int32_t y)
{
    return writeDwordPair(suffixed(name, L"_x").c_str(), suffixed(name, L"_y").c_str(), x, y);
}

bool saveWindowSize(const wchar_t* name, std::int32_t width, std::int32_t height)
{
    return writeDwordPair(suffixed(name, L"_w").c_str(), suffixed(name, L"_h").c_str(), width, height);
}

void markNewsRead(const ktWStringList& ids)
{
    const UniqueRegKey key = openNewsKey();
    if (!key)
        return;
    for (const ktWString& id : ids)
        RegSetValueExW(key.get(), id.c_str(), 0, REG_NONE, nullptr, 0);
}

ktWStringList loadReadNews()
{
    ktWStringList ids;
    const UniqueRegKey key = openNewsKey();
    if (!key)
        return ids;
    // A value name may hold up to 16,383 units; the buffer grows to the longest one, so no id cuts the list short.
    ktWideBuffer name(256);
    for (DWORD index = 0;;) {
        DWORD size = static_cast<DWORD>(name.size());
        const LSTATUS status = RegEnumValueW(key.get(), index, name.data(), &size, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_MORE_DATA && name.size() < kMaxValueNameUnits) {
            name.resize(kMaxValueNameUnits);
            continue;
        }
        if (status != ERROR_SUCCESS)
            break;
        ids.emplace_back(name.data(), size);
        ++index;
    }
    return ids;
}
