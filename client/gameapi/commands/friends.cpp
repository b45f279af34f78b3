// The user's friends for games: the list (code 0x13), adding and removing one by id (codes 0x14 and 0x15).

#include "client/base/text/convert.h"
#include "client/gameapi/commands/commands.h"
#include "client/gameapi/mappings.h"
#include "client/gameapi/status.h"

#include <cstring>
#include <cwchar>

LRESULT handleFriendsRequest(bool ban)
{
    if (!isUserLoggedIn())
        return -1;
    ktPasswordForm form(currentLogin(), ktHeldPassword{currentPassword()}.text);
    if (ban)
        form.add("ban", 1);
    ktByteBuffer reply;
    if (!postToService(serviceUrl(ktServer::Api, "/friends.php"), &form.bytes(), reply, nullptr))
        return -1;
    ktRecordList rows;
    if (!reply.empty()) {
        if (resultOfReply(reply) != RESULT_WORD_NONE)
            return -1;
        parseFriendList(utf8StringToWide(reply), rows);
    }
    ktByteBuffer block;
    block.reserve(1024);
    appendU32(block, static_cast<std::uint32_t>(rows.size()));
    for (const ktWordList& row : rows) {
        if (row.size() < 2)
            return -1;
        appendI64(block, std::wcstoll(row[0].c_str(), nullptr, 10));
        appendWString(block, row[1]);
    }
    return answerThroughExchange(block);
}

LRESULT handleManageFriendRequest(bool add, bool ban)
{
    ktByteBuffer id;
    if (!isUserLoggedIn() || !readNamedMappingBytes(kUidField, kUidMappingSize, id))
        return RESULT_WORD_ERROR;
    std::int64_t userId = 0;
    std::memcpy(&userId, id.data(), sizeof userId);
    return static_cast<LRESULT>(manageFriendById(add, ban, userId));
}
