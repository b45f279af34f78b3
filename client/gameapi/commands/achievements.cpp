// Achievements of a title for the logged-in user: unlock one (pipe 8, code 0x19) and list those held (code 0x18).

#include "client/base/text/convert.h"
#include "client/gameapi/commands/commands.h"
#include "client/gameapi/mappings.h"
#include "client/gameapi/status.h"

namespace {

void addUnlockFields(ktPasswordForm& form, const ktWString& titleId, const ktWString& achievementId,
                     const ktWString& language)
{
    form.add("title_id", titleId).add("achievement", achievementId).add("user_lang", language);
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
        ktPasswordForm form(m_account.login, m_account.pass);
        addUnlockFields(form, m_titleId, m_achievementId, m_language);
        const ktServiceAnswer answer = askService(ktServer::Api, "/achievements_set.php", form.bytes());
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
    ktPasswordForm form(currentLogin(), ktHeldPassword{currentPassword()}.text);
    form.add("title_id", titleId);
    ktByteBuffer reply;
    if (!postToService(serviceUrl(ktServer::Api, "/user_achievements.php"), &form.bytes(), reply, nullptr))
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
    ktPasswordForm form(currentLogin(), ktHeldPassword{currentPassword()}.text);
    addUnlockFields(form, titleId, achievementId, currentLanguage());
    ktByteBuffer reply;
    if (!postToService(serviceUrl(ktServer::Api, "/achievements_set.php"), &form.bytes(), reply, nullptr) ||
        reply.empty())
        return RESULT_WORD_ERROR;
    const std::uint32_t result = resultOfReply(reply);
    if (result == RESULT_WORD_DONE)
        queueAchievementPopup(titleId, achievementId);
    return static_cast<LRESULT>(result);
}
