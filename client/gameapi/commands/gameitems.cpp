// One item of a title's user content: fetch its file (0xD), vote for it (0x15), open its page (0x16).

#include "client/base/files/files.h"
#include "client/base/text/convert.h"
#include "client/base/text/format.h"
#include "client/gameapi/commands/commands.h"
#include "client/gameapi/status.h"

namespace {

class ktGameItemRecord final : public ktCommandRecord {
public:
    bool parse(ktBufferReader& reader) override
    {
        if (!isUserLoggedIn())
            return false;
        if (!reader.readWString(m_titleId) || !reader.readWString(m_guid))
            return false;
        m_userId = currentUserId();
        return m_account.take();
    }

    // A reply that begins with a result word stores nothing; anything else is the item's file.
    // The path is named only when the file was written.
    std::uint32_t run(ktReplyMessage& reply) override
    {
        ktWString path;
        const std::uint32_t status = fetch(path);
        reply.writeWString(m_titleId).writeWString(m_guid).writeWString(status == STATUS_DONE ? path : ktWString());
        return status;
    }

private:
    std::uint32_t fetch(ktWString& path)
    {
        if (!isFileNameSafe(m_guid))
            return STATUS_ERROR;
        // The file is named after the user; until the profile has given the id the game is told to ask again.
        if (m_userId < 0)
            return STATUS_BUSY;
        ktPasswordForm form(m_account.login, m_account.pass);
        form.add("title_id", m_titleId).add("guid", m_guid);
        const ktServiceAnswer answer = askService(ktServer::Api, "/game_item_get.php", form.bytes());
        if (!answer.isData())
            return answer.status();
        path = tempFilePath(formatWString(L"%I64i_%s", m_userId, m_guid.c_str()));
        const bool written =
            !path.empty() && writeWholeFile(path, answer.body.data(), static_cast<std::uint32_t>(answer.body.size()));
        return written ? STATUS_DONE : STATUS_ERROR;
    }

    ktAccountCopy m_account;
    std::int64_t m_userId = -1;
    ktWString m_titleId;
    ktWString m_guid;
};

class ktVoteRecord final : public ktCommandRecord {
public:
    bool parse(ktBufferReader& reader) override
    {
        static constexpr std::uint32_t kPoints[] = {10, 8, 2};
        std::uint32_t kind = 0;
        if (!isUserLoggedIn() || !reader.readWString(m_titleId) || !reader.readWString(m_guid) ||
            !reader.readU32(kind) || !m_account.take())
            return false;
        if (kind < 1 || kind > 3)
            return false;
        m_points = kPoints[kind - 1];
        return true;
    }

    std::uint32_t run(ktReplyMessage& reply) override
    {
        ktPasswordForm form(m_account.login, m_account.pass);
        form.add("title_id", m_titleId).add("guid", m_guid).add("points", m_points);
        const std::uint32_t status = askService(ktServer::Api, "/game_item_vote.php", form.bytes()).status();
        reply.writeWString(m_guid);
        return status;
    }

private:
    ktAccountCopy m_account;
    ktWString m_titleId;
    ktWString m_guid;
    std::uint32_t m_points = 0;
};

// The page opens whether or not the browser could be started: the game only learns that it was asked.
class ktItemPageRecord final : public ktCommandRecord {
public:
    bool parse(ktBufferReader& reader) override { return reader.readWString(m_guid); }

    std::uint32_t run(ktReplyMessage& reply) override
    {
        // The link encodes the guid, so that it cannot add parameters to the site's link.
        openItemPage(m_guid);
        reply.writeWString(m_guid);
        return STATUS_DONE;
    }

private:
    ktWString m_guid;
};

} // namespace

const ktWorkerCommand kGetGameItem{0xD, 0x2001D, true, makeCommandRecord<ktGameItemRecord>};
const ktWorkerCommand kVoteGameItem{0x15, 0x2001F, true, makeCommandRecord<ktVoteRecord>};
const ktWorkerCommand kOpenItemPage{0x16, 0x20020, false, makeCommandRecord<ktItemPageRecord>};
