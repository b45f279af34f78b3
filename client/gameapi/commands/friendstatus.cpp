// Presence values that the service keeps under one status key, for a game (code 0x1B).

#include "client/base/text/convert.h"
#include "client/gameapi/commands/commands.h"
#include "client/gameapi/mappings.h"
#include "client/gameapi/status.h"

LRESULT handleFriendStatusRequest()
{
    ktWString key;
    if (!isUserLoggedIn() || !readNamedMappingString(kStatusKeyField, kStatusKeyMappingSize, key))
        return -1;
    ktByteBuffer form;
    addFormString(form, "login", currentLogin(), true);
    if (!key.empty())
        addFormString(form, "key", key, false);
    ktByteBuffer reply;
    if (!postToService(serviceUrl(ktServer::Api, "/get_status.php"), &form, reply, nullptr))
        return -1;
    ktRecordList lines;
    if (!reply.empty()) {
        if (resultOfReply(reply) != RESULT_WORD_NONE)
            return -1;
        parseFriendList(utf8StringToWide(reply), lines);
    }
    ktByteBuffer block;
    appendU32(block, static_cast<std::uint32_t>(lines.size()));
    for (const ktWordList& line : lines) {
        if (line.size() < 2)
            return -1;
        appendWString(block, line[0]);
        appendWString(block, line[1]);
    }
    return answerThroughExchange(block);
}
