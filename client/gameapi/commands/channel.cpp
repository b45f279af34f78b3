// The synchronous channel's own codes: a game's uninstaller names the folder it removes (0x17), and a running game
// files its online-status values (0x1A).

#include "client/base/text/format.h"
#include "client/base/text/textutil.h"
#include "client/gameapi/commands/commands.h"
#include "client/gameapi/mappings.h"
#include "platform/win/handles.h"

namespace {

// Longer than any form of a folder that a program's path can name.
constexpr size_t kMaxFolderUnits = 1024;

// A folder as one text to compare: absolute, with "." and ".." resolved, long names, no trailing separator. Empty
// for what names no folder of its own: a relative path, a device path, a text past any folder's length.
ktWString normalisedFolder(ktWString path)
{
    for (wchar_t& unit : path) {
        if (unit == L'/')
            unit = L'\\';
    }
    const bool onDrive = path.size() > 2 && path[1] == L':' && path[2] == L'\\';
    const bool onShare = path.size() > 2 && path.starts_with(L"\\\\") && path[2] != L'?' && path[2] != L'.';
    if (!(onDrive || onShare) || path.size() > kMaxFolderUnits)
        return ktWString();
    // No file system has a name longer than 255 units, and Wine's path calls overrun on one: such a text names no
    // folder.
    size_t component = 0;
    for (const wchar_t unit : path) {
        component = unit == L'\\' ? 0 : component + 1;
        if (component > 255)
            return ktWString();
    }
    ktWideBuffer full(GetFullPathNameW(path.c_str(), 0, nullptr, nullptr) + 1);
    const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size())
        return ktWString();
    ktWString folder(full.data(), length);
    ktWideBuffer longForm(GetLongPathNameW(folder.c_str(), nullptr, 0) + 1);
    const DWORD longLength = GetLongPathNameW(folder.c_str(), longForm.data(), static_cast<DWORD>(longForm.size()));
    if (longLength > 0 && longLength < longForm.size())
        folder.assign(longForm.data(), longLength);
    while (folder.size() > 3 && folder.back() == L'\\')
        folder.pop_back();
    return folder;
}

} // namespace

LRESULT handleUninstallNotice(std::uint32_t size)
{
    if (size != 0) {
        ktWString folder;
        if (!readNamedMappingString(kExchangeField, size, folder))
            return 0;
        const ktWString named = normalisedFolder(folder);
        if (named.empty() || !equalsNoCase(named.c_str(), normalisedFolder(clientProgramFolder()).c_str()))
            return 0;
    }
    logOutAndClose();
    return 0;
}

LRESULT handleGameStatusRequest(std::uint32_t size)
{
    ktByteBuffer block;
    if (!isUserLoggedIn() || size == 0 || !readNamedMappingBytes(kExchangeField, size, block))
        return 0;
    ktBufferReader reader(block);
    std::uint32_t processId = 0;
    std::uint32_t pairs = 0;
    std::uint32_t further = 0;
    if (!reader.readU32(processId) || !reader.readU32(pairs) || !reader.readU32(further) || !reader.canHold(pairs, 8) ||
        !reader.canHold(further, 4))
        return 0;
    ktVector<ktWString> keys(pairs);
    ktVector<ktWString> values(pairs);
    for (std::uint32_t i = 0; i < pairs; ++i) {
        if (!reader.readWString(keys[i]) || !reader.readWString(values[i]))
            return 0;
    }
    ktWStringSet clearKeys;
    for (std::uint32_t i = 0; i < further; ++i) {
        ktWString key;
        if (!reader.readWString(key))
            return 0;
        clearKeys.insert(std::move(key));
    }
    // The client's own status is its own record's; a game's lasts as long as its process, which the registry knows
    // by its id (hence the query right) and watches through the handle.
    if (processId == GetCurrentProcessId())
        return 0;
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, processId));
    if (!process)
        return 0;
    fileGameStatus(process.release(), processId, keys, values, clearKeys);
    return 1;
}
