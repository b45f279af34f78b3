// The synchronous channel's own codes: a game's uninstaller names the folder it removes (0x17), and a running game
// files its online-status values (0x1A).

#include "client/base/text/format.h"
#include "client/base/text/textutil.h"
#include "client/gameapi/commands/commands.h"
#include "client/gameapi/mappings.h"
#include "platform/win/handles.h"

LRESULT handleUninstallNotice(std::uint32_t size)
{
    if (size != 0) {
        ktWString folder;
        if (!readNamedMappingString(kExchangeField, size, folder))
            return 0;
        for (wchar_t& unit : folder) {
            if (unit == L'/')
                unit = L'\\';
        }
        if (!folder.empty() && folder.back() == L'\\')
            folder.pop_back();
        if (!equalsNoCase(folder.c_str(), clientProgramFolder().c_str()))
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
    UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, processId));
    if (!process)
        return 0;
    fileGameStatus(process.release(), processId, keys, values, clearKeys);
    return 1;
}
