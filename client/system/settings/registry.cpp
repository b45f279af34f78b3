#include "client/system/settings/registry.h"

namespace {

constexpr REGSAM kReadAccess = KEY_READ;
constexpr REGSAM kWriteAccess = KEY_READ | KEY_WRITE;

bool queryType(HKEY key, const wchar_t* name, DWORD& type, DWORD& size)
{
    type = 0;
    size = 0;
    return RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
}

} // namespace

UniqueRegKey openCurrentUserKey(const ktWString& path, bool readOnly, bool create)
{
    UniqueRegKey key;
    if (path.empty())
        return key;
    const REGSAM access = readOnly ? kReadAccess : kWriteAccess;
    if (create)
        RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, access, nullptr, key.put(), nullptr);
    else
        RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, access, key.put());
    return key;
}

bool writeRegString(HKEY key, const wchar_t* name, const ktWString& text)
{
    const DWORD bytes = static_cast<DWORD>(text.size() + 1) * static_cast<DWORD>(sizeof(wchar_t));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes) == ERROR_SUCCESS;
}

bool readRegString(HKEY key, const wchar_t* name, ktWString& target, const ktWString& fallback)
{
    DWORD type = 0;
    DWORD size = 0;
    if (queryType(key, name, type, size) && type == REG_SZ) {
        ktWString text(size / sizeof(wchar_t), L'\0');
        if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()), &size) ==
            ERROR_SUCCESS) {
            text.resize(std::min<size_t>(text.size(), size / sizeof(wchar_t)));
            const size_t zero = text.find(L'\0');
            if (zero != ktWString::npos)
                text.resize(zero);
            target = text;
            return true;
        }
    }
    target = fallback;
    return false;
}

bool readRegDword(HKEY key, const wchar_t* name, std::uint32_t& target, std::uint32_t fallback)
{
    DWORD type = 0;
    DWORD size = 0;
    if (queryType(key, name, type, size) && type == REG_DWORD && size == sizeof(DWORD)) {
        DWORD value = 0;
        if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS) {
            target = value;
            return true;
        }
    }
    target = fallback;
    return false;
}

bool writeRegDword(HKEY key, const wchar_t* name, std::uint32_t value)
{
    const DWORD data = value;
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data) == ERROR_SUCCESS;
}

bool readRegBool(HKEY key, const wchar_t* name, bool& target, bool fallback)
{
    std::uint32_t value = 0;
    const bool read = readRegDword(key, name, value, fallback ? 1 : 0);
    target = value != 0;
    return read;
}

bool writeRegBool(HKEY key, const wchar_t* name, bool flag)
{
    return writeRegDword(key, name, flag ? 1 : 0);
}

bool readRegBinary(HKEY key, const wchar_t* name, ktByteBuffer& buffer)
{
    DWORD type = 0;
    DWORD size = 0;
    if (!queryType(key, name, type, size) || type != REG_BINARY)
        return false;
    ktByteBuffer bytes(size);
    if (RegQueryValueExW(key, name, nullptr, nullptr, bytes.data(), &size) != ERROR_SUCCESS)
        return false;
    bytes.resize(size);
    buffer = std::move(bytes);
    return true;
}

bool writeBinaryValue(HKEY key, const wchar_t* name, const ktByteBuffer& bytes)
{
    if (bytes.empty())
        return true;
    return RegSetValueExW(key, name, 0, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
}

bool removeRegistryValue(HKEY key, const wchar_t* name)
{
    return RegDeleteValueW(key, name) == ERROR_SUCCESS;
}

ktWString joinRegistryPath(const ktWString& base, const ktWString& name)
{
    ktWString path = base;
    if (path.empty() || path.back() != L'\\')
        path.push_back(L'\\');
    path += (!name.empty() && name.front() == L'\\') ? name.substr(1) : name;
    return path;
}
