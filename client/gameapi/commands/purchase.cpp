// Store items and the user: is one owned (0xF), can these be bought (0x11, code 0x10), is the torrent handed out
// (0x12, code 0xC).

#include "client/gameapi/commands/commands.h"
#include "client/gameapi/mappings.h"
#include "client/gameapi/status.h"

#include <list>

namespace {

constexpr std::uint32_t kGuidRecordBytes = 72;

std::uint32_t checkPurchaseAbility(const ktWString& login, const ktWString& pass, const ktWordList& guids)
{
    ktPasswordForm form(login, pass);
    for (const ktWString& guid : guids)
        form.add("guids[]", guid);
    ktByteBuffer reply;
    if (!postToService(serviceUrl(ktServer::Api, "/check_purchase_ability.php"), &form.bytes(), reply, nullptr))
        return RESULT_WORD_ERROR;
    return reply.empty() ? RESULT_WORD_ERROR : resultOfReply(reply);
}

// Commands 0xF and 0x12: one guid, answered with the guid whatever the status.
template <bool Torrent>
class ktItemRecord final : public ktCommandRecord {
public:
    bool parse(ktBufferReader& reader) override { return m_account.take() && reader.readWString(m_guid); }

    std::uint32_t run(ktReplyMessage& reply) override
    {
        reply.writeWString(m_guid);
        if (Torrent)
            return apiStatusFromResult(fetchTorrent(m_account.login.c_str(), m_account.pass.c_str(), m_guid.c_str()));
        std::uint32_t flags = 0;
        const std::uint32_t result = fetchItemOwnerFlags(m_account.login, m_account.pass, m_guid, true, flags);
        if (result != RESULT_WORD_DONE)
            return apiStatusFromResult(result);
        return (flags & 1) ? STATUS_DONE : STATUS_NOT_OWNED;
    }

private:
    ktAccountCopy m_account;
    ktWString m_guid;
};

class ktGuidListRecord final : public ktCommandRecord {
public:
    bool parse(ktBufferReader& reader) override
    {
        std::uint32_t count = 0;
        if (!isUserLoggedIn() || !reader.readU32(count) || count == 0 || !reader.canHold(count, sizeof count))
            return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!reader.readWString(m_guids.emplace_back()))
                return false;
        }
        return m_account.take();
    }

    std::uint32_t run(ktReplyMessage& reply) override
    {
        const std::uint32_t status =
            apiStatusFromResult(checkPurchaseAbility(m_account.login, m_account.pass, m_guids));
        reply.writeU32(static_cast<std::uint32_t>(m_guids.size()));
        for (const ktWString& guid : m_guids)
            reply.writeWString(guid);
        return status;
    }

private:
    ktAccountCopy m_account;
    ktWordList m_guids;
};

} // namespace

const ktWorkerCommand kGetPurchaseState{0xF, 0x20019, true, makeCommandRecord<ktItemRecord<false>>};
const ktWorkerCommand kCheckPurchase{0x11, 0x2001B, true, makeCommandRecord<ktGuidListRecord>};
const ktWorkerCommand kGetTorrent{0x12, 0x2001C, true, makeCommandRecord<ktItemRecord<true>>};

// Every 72-byte record of the block is asked for, one "guids[]" each.
LRESULT handlePurchaseAbilityRequest(std::uint32_t size)
{
    if (!isUserLoggedIn() || size == 0 || size % kGuidRecordBytes != 0)
        return RESULT_WORD_ERROR;
    ktByteBuffer block;
    if (!readNamedMappingBytes(kExchangeField, size, block))
        return RESULT_WORD_ERROR;
    ktWordList guids;
    for (std::uint32_t offset = 0; offset < size; offset += kGuidRecordBytes) {
        const auto* units = reinterpret_cast<const wchar_t*>(block.data() + offset);
        guids.emplace_back(units, kGuidRecordBytes / sizeof(wchar_t));
    }
    return static_cast<LRESULT>(checkPurchaseAbility(currentLogin(), ktHeldPassword{currentPassword()}.text, guids));
}

LRESULT handleTorrentRequest()
{
    showLoginDialog(false, false);
    if (!isUserLoggedIn())
        return 2;
    ktWString guid;
    if (!readNamedMappingString(kGuidField, kGuidMappingSize, guid))
        return RESULT_WORD_ERROR;
    return static_cast<LRESULT>(
        fetchTorrent(currentLogin().c_str(), ktHeldPassword{currentPassword()}.text.c_str(), guid.c_str()));
}
