// Who is logged in, the login on a game's request, the nick and the user id, the profile and the game-item dialogs.

#include "client/base/files/files.h"
#include "client/base/text/convert.h"
#include "client/base/text/format.h"
#include "client/base/text/replyfields.h"
#include "client/gameapi/commands/commands.h"
#include "client/gameapi/mappings.h"
#include "client/gameapi/pipes.h"
#include "client/gameapi/records.h"
#include "client/gameapi/status.h"
#include "client/gameapi/windowmessages.h"

#include <algorithm>
#include <memory>

namespace {

constexpr std::uint32_t CMD_LOGIN = 3;
constexpr std::uint32_t CMD_NICK = 5;
constexpr std::uint32_t CMD_GAME_ITEM_DIALOG = 0xC;
constexpr std::size_t kNickUnits = 64;

const ktWString& loginPage()
{
    static const ktWString page = L"dlg_login.htm";
    return page;
}

// Commands 3 and 0x1D: one login request may wait at a time, none while the dialog is open, and none while the
// session changes or the client exits.
bool refuseLogin(std::uint32_t requestId)
{
    if (pendingLoginRequestId() == 0 && !isDialogOpen(loginPage()) && !sessionChangeRunning())
        return false;
    replyToGame(requestId, CMD_LOGIN, STATUS_BUSY);
    return true;
}

bool isProfileDialogOpen()
{
    static const ktWString page = L"dlg_profile.htm";
    return isDialogOpen(page);
}

class ktProfileRecord final : public ktCommandRecord {
public:
    bool parse(ktBufferReader& reader) override
    {
        std::uint32_t selector = 0;
        if (!reader.readU32(selector))
            return false;
        const bool read = selector ? reader.readI64(m_profile.userId) : reader.readWString(m_profile.nick);
        return read && reader.readWString(m_profile.titleId);
    }

    std::uint32_t run(ktReplyMessage&) override
    {
        const std::uint32_t status = m_profile.nick.empty() ? lookUpNick() : STATUS_DONE;
        if (status == STATUS_DONE) {
            auto request = std::make_unique<ktProfileRequest>(m_profile);
            request->requestId = requestId;
            postRecord(WM_KT_PROFILE, request);
        }
        return status;
    }

private:
    std::uint32_t lookUpNick()
    {
        ktByteBuffer form;
        addFormInt(form, "user_id", m_profile.userId, true);
        const ktServiceAnswer answer = askService(ktServer::Api, "/profile.php", form);
        if (!answer.isData())
            return answer.status();
        ktReplyFields fields;
        parseReplyFields(utf8StringToWide(answer.body), fields);
        const auto nick = fields.find("nick");
        if (nick == fields.end())
            return STATUS_ERROR;
        m_profile.nick = nick->second;
        return STATUS_DONE;
    }

    ktProfileRequest m_profile;
};

} // namespace

const ktWorkerCommand kShowProfile{0x19, 0x20029, false, makeCommandRecord<ktProfileRecord>, isProfileDialogOpen};

void showLoginForGame(ktBufferReader&, std::uint32_t requestId)
{
    if (refuseLogin(requestId))
        return;
    // A game sends this on a cold start with a saved password, when the client may already have logged in.
    if (isUserLoggedIn()) {
        replyToGame(requestId, CMD_LOGIN, STATUS_DONE);
        return;
    }
    setPendingLoginRequestId(requestId);
    showLoginDialog(false, false);
    if (!isUserLoggedIn())
        replyToGame(requestId, CMD_LOGIN, STATUS_ERROR);
    setPendingLoginRequestId(0);
}

void forceLoginForGame(ktBufferReader&, std::uint32_t requestId)
{
    if (refuseLogin(requestId))
        return;
    setPendingLoginRequestId(requestId);
    showLoginDialog(true, false);
    if (!isUserLoggedIn())
        replyToGame(requestId, CMD_LOGIN, STATUS_ERROR);
    else if (pendingLoginRequestId() != 0)
        replyToGame(requestId, CMD_LOGIN, STATUS_DONE);
    setPendingLoginRequestId(0);
}

void sendLoggedNick(ktBufferReader&, std::uint32_t requestId)
{
    const bool loggedIn = isUserLoggedIn();
    ktReplyMessage reply(requestId, CMD_NICK, loggedIn ? STATUS_DONE : STATUS_NOT_LOGGED_IN);
    if (loggedIn)
        reply.writeWString(currentNick());
    sendToGame(reply);
}

void showGameItemDialog(ktBufferReader& reader, std::uint32_t requestId)
{
    if (!isUserLoggedIn()) {
        replyToGame(requestId, CMD_GAME_ITEM_DIALOG, STATUS_NOT_LOGGED_IN);
        return;
    }
    auto request = std::make_unique<ktGameItemRequest>();
    request->requestId = requestId;
    if (!reader.readWString(request->titleId) || !reader.readWString(request->file) || isDirectory(request->file) ||
        !isReadableFile(request->file)) {
        replyToGame(requestId, CMD_GAME_ITEM_DIALOG, STATUS_ERROR);
        return;
    }
    if (!postRecord(WM_KT_GAME_ITEM, request))
        replyToGame(requestId, CMD_GAME_ITEM_DIALOG, STATUS_ERROR);
}

LRESULT handleNickRequest()
{
    const ktWString nick = currentNick();
    if (!isUserLoggedIn() || nick.empty())
        return 0;
    // The unit after the text stays zero: the block holds one more than the longest nick.
    wchar_t block[kNickMappingSize / sizeof(wchar_t)] = {};
    std::copy_n(nick.data(), std::min(nick.size(), kNickUnits), block);
    return writeNamedMapping(kNickField, kNickMappingSize, block, sizeof block) ? 1 : 0;
}

LRESULT handleUserIdRequest()
{
    if (!isUserLoggedIn())
        return 0;
    const std::int64_t userId = currentUserId();
    return writeNamedMapping(kUserIdField, kUserIdMappingSize, &userId, sizeof userId) ? 1 : 0;
}

LRESULT handleCredentialsLoginRequest(bool remember)
{
    ktWString login;
    ktHeldPassword password;
    if (!readNamedMappingString(kLoginField, kLoginMappingSize, login) || !readGamePassword(password))
        return RESULT_WORD_ERROR;
    if (isUserLoggedIn() && equalsNoCase(login.c_str(), currentLogin().c_str())) {
        const ktHeldPassword stored{currentPassword()};
        if (password.text == stored.text)
            return RESULT_WORD_DONE;
    }
    return static_cast<LRESULT>(loginWithCredentials(login, password.text, remember));
}

LRESULT handleRegisterRequest(bool remember)
{
    if (sessionChangeRunning())
        return RESULT_WORD_ERROR;
    ktWString login;
    if (!readNamedMappingString(kLoginField, kLoginMappingSize, login))
        return RESULT_WORD_ERROR;
    ktHeldPassword password;
    const std::uint32_t registered = registerAccount(login.c_str(), password.text);
    if (registered != RESULT_WORD_DONE)
        return static_cast<LRESULT>(registered);
    return static_cast<LRESULT>(loginWithCredentials(login, password.text, remember));
}
