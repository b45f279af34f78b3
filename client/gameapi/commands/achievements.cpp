// Achievements of a title for the logged-in user: unlock one (pipe 8, code 0x19) and list those held (code 0x18).

#include "client/base/text/convert.h"
#include "client/gameapi/commands/commands.h"
#include "client/gameapi/mappings.h"
#include "client/gameapi/status.h"

namespace {

ktByteBuffer unlockForm(const ktWString& login, const ktWString& pass, const ktWString& titleId,
                        const ktWString& achievementId, const ktWString& language)
{
    ktByteBuffer form;
    addFormString(form, "login", login, true);
    addFormString(form, "pass", pass, false);
    addFormString(form, "title_id", titleId, false);
    addFormString(form, "achievement", achievementId, false);
    addFormString(form, "user_lang", language, false);
    return form;
}

class ktAchievementRecord final : public ktCommandRecord {
public:
    // The language is copied here, on the UI thread that owns the settings.
    bool parse(ktBufferReader& reader) override
    {
        if (!isUserLoggedIn() || !reader.readWString(m_titleId) || !reader.readWString(m_achievementId))
            return false;
        m_language = currentLanguage();
        return m_account.take();
    }

    std::uint32_t run(ktReplyMessage&) override
    {
        const ktServiceAnswer answer =
            askService(ktServer::Api, "/achievements_set.php",
                       unlockForm(m_account.login, m_account.pass, m_titleId, m_achievementId, m_language));
        const std::uint32_t status = answer.status();
        if (status == STATUS_DONE)
            queueAchievementPopup(m_titleId, m_achievementId);
        return status;
    }

private:
    ktAccountCopy m_account;
    ktWString m_titleId;
    ktWString m_achievementId;
    ktWString m_language;
};

} // namespace

const ktWorkerCommand kSetAchievement{8, 0x2001A, true, makeCommandRecord<ktAchievementRecord>};

LRESULT handleUserAchievementsRequest()
{
    ktWString titleId;
    if (!isUserLoggedIn() || !readNamedMappingString(kTitleIdField, kTitleIdMappingSize, titleId))
        return -1;
    ktByteBuffer form;
    addFormString(form, "login", currentLogin(), true);
    addFormString(form, "pass", ktHeldPassword{currentPassword()}.text, false);
    addFormString(form, "title_id", titleId, false);
    ktByteBuffer reply;
    if (!postToService(serviceUrl(ktServer::Api, "/user_achievements.php"), &form, reply, nullptr))
        return -1;
    ktWordList ids;
    if (!reply.empty()) {
        if (resultOfReply(reply) != RESULT_WORD_NONE)
            return -1;
        ktWideBuffer text = utf8StringToWide(reply);
        parseWordList(terminatedWideUnits(text), ids);
    }
    ktByteBuffer block;
    block.reserve(1024);
    appendU32(block, static_cast<std::uint32_t>(ids.size()));
    for (const ktWString& id : ids)
        appendWString(block, id);
    return answerThroughExchange(block);
}

LRESULT handleUnlockAchievementRequest()
{
    // Refused like every other failure, so a game cannot take it for an unlock.
    if (!isUserLoggedIn())
        return RESULT_WORD_ERROR;
    ktWString titleId;
    ktWString achievementId;
    if (!readNamedMappingString(kTitleIdField, kTitleIdMappingSize, titleId) ||
        !readNamedMappingString(kAchievementIdField, kAchievementIdMappingSize, achievementId))
        return RESULT_WORD_ERROR;
    const ktByteBuffer form =
        unlockForm(currentLogin(), ktHeldPassword{currentPassword()}.text, titleId, achievementId, currentLanguage());
    ktByteBuffer reply;
    if (!postToService(serviceUrl(ktServer::Api, "/achievements_set.php"), &form, reply, nullptr) || reply.empty())
        return RESULT_WORD_ERROR;
    const std::uint32_t result = resultOfReply(reply);
    if (result == RESULT_WORD_DONE)
        queueAchievementPopup(titleId, achievementId);
    return static_cast<LRESULT>(result);
}
