// A game about itself, named by its item's guid and its version: its update news (code 5), whether the user owns it
// (code 6), and the items that have updates for it (code 8).

#include "client/base/text/convert.h"
#include "client/base/text/textutil.h"
#include "client/base/win/clipboard.h"
#include "client/gameapi/commands/commands.h"
#include "client/gameapi/mappings.h"
#include "client/gameapi/status.h"

#include <cstring>

namespace {

constexpr std::uint32_t kGuidTextBytes = 74;

// The table of offsets, closed by 0, then each guid with its zero unit.
std::int32_t writeGuidListAnswer(const ktWordList& guids)
{
    const auto count = static_cast<std::uint32_t>(guids.size());
    ktByteBuffer block(static_cast<std::size_t>(kGuidTextBytes + 4) * count + 4, 0);
    const std::uint32_t first = 4 * (count + 1);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!isGuidText(guids[i]))
            return -1;
        const std::uint32_t offset = first + kGuidTextBytes * i;
        std::memcpy(block.data() + 4 * i, &offset, sizeof offset);
        std::memcpy(block.data() + offset, guids[i].data(), 36 * sizeof(wchar_t));
    }
    return answerThroughExchange(block);
}

} // namespace

LRESULT handleCheckGameUpdateRequest()
{
    ktByteBuffer guid;
    ktByteBuffer version;
    if (!readNamedMappingBytes(kGuidField, kGuidMappingSize, guid) ||
        !readNamedMappingBytes(kVersionField, kVersionMappingSize, version))
        return 0;
    startItemNews(unitsUpToZero(guid), unitsUpToZero(version));
    return 0;
}

LRESULT handleOwnsItemRequest()
{
    ktByteBuffer guid;
    if (!isUserLoggedIn() || !readNamedMappingBytes(kGuidField, kGuidMappingSize, guid))
        return 0;
    std::uint32_t flags = 0;
    const std::uint32_t result =
        fetchItemOwnerFlags(currentLogin(), ktHeldPassword{currentPassword()}.text, unitsUpToZero(guid), false, flags);
    return result == RESULT_WORD_DONE && (flags & 1) ? 1 : 0;
}

LRESULT handleUpdatedGuidsRequest()
{
    ktWString guid;
    ktWString version;
    if (!readNamedMappingString(kGuidField, kGuidMappingSize, guid) ||
        !readNamedMappingString(kVersionField, kVersionMappingSize, version))
        return -1;
    ktByteBuffer form;
    addFormString(form, "guid", guid.empty() ? ktWString(L"-") : guid, true);
    addFormString(form, "version", version.empty() ? ktWString(L"-") : version, false);
    ktByteBuffer reply;
    if (!postToService(serviceUrl(ktServer::Api, "/get_updates_guids.php"), &form, reply, nullptr))
        return -1;
    if (reply.empty() || resultOfReply(reply) != RESULT_WORD_NONE)
        return -1;
    const ktWString text = ansiToWide(terminatedBytes(reply));
    ktWordList guids;
    parseWordList(text.c_str(), guids);
    return writeGuidListAnswer(guids);
}
