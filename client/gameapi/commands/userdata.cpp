// A data block per user and title on the statistics server, and one per title: commands 9, 0xA and 0xB.

#include "client/base/files/digest.h"
#include "client/base/web/multipart.h"
#include "client/gameapi/commands/commands.h"
#include "client/gameapi/status.h"

#include <algorithm>

namespace {

constexpr std::size_t kUploadChunk = 0x40000;
// Beyond the values: the parts' heads, the boundaries and the close.
constexpr std::size_t kPartsRoom = 1024;

// A multipart body that may carry the password: it is given all its room at once, so that growing leaves no copy
// behind in freed memory, and wiped, spare room included, on every way out.
struct ktWipedBody {
    ~ktWipedBody() { SecureZeroMemory(bytes.data(), bytes.capacity()); }
    ktByteBuffer bytes;
};

class ktSetUserDataRecord final : public ktCommandRecord {
public:
    bool parse(ktBufferReader& reader) override
    {
        return reader.readWString(m_titleId) && m_account.take() && reader.readBlob(m_data);
    }

    // The block goes up in chunks; only the first carries the password and "initial". The first chunk the server
    // refuses ends the upload with its status.
    std::uint32_t run(ktReplyMessage&) override
    {
        ktMd5Digest digest;
        computeMd5(digest, m_account.login.data(), static_cast<std::int32_t>(m_account.login.size() * 2));
        const char* boundary = digest.hex;
        for (std::size_t offset = 0; offset < m_data.size(); offset += kUploadChunk) {
            const std::size_t end = std::min(m_data.size(), offset + kUploadChunk);
            ktWipedBody wiped;
            ktByteBuffer& body = wiped.bytes;
            // A UTF-16 unit is at most three UTF-8 bytes.
            body.reserve(end - offset + kPartsRoom +
                         3 * (m_titleId.size() + m_account.login.size() + m_account.pass.size()));
            appendFormWString(body, "title_id", m_titleId, boundary);
            appendFormWString(body, "login", m_account.login, boundary);
            if (offset == 0) {
                appendFormWString(body, "pass", m_account.pass, boundary);
                appendFormInt(body, "initial", 1, boundary);
            }
            const ktByteBuffer chunk(m_data.begin() + static_cast<std::ptrdiff_t>(offset),
                                     m_data.begin() + static_cast<std::ptrdiff_t>(end));
            appendFormBytes(body, "data", chunk, boundary);
            closeFormBody(body, boundary);
            const ktServiceAnswer answer = askService(ktServer::Stats, "/set_user_data.php", body, boundary);
            if (!answer.received || answer.result != RESULT_WORD_DONE)
                return answer.status();
        }
        return STATUS_DONE;
    }

private:
    ktAccountCopy m_account;
    ktWString m_titleId;
    ktByteBuffer m_data;
};

// Commands 0xA and 0xB: the reply's bytes go back whole, whatever the status.
template <bool ForUser>
class ktGetDataRecord final : public ktCommandRecord {
public:
    bool parse(ktBufferReader& reader) override
    {
        return reader.readWString(m_titleId) && (!ForUser || m_account.take());
    }

    std::uint32_t run(ktReplyMessage& reply) override
    {
        ktPasswordForm form;
        if (ForUser)
            form.add("login", m_account.login).add("pass", m_account.pass);
        form.add("title_id", m_titleId);
        ktServiceAnswer answer =
            askService(ktServer::Stats, ForUser ? "/get_user_data.php" : "/get_title_data.php", form.bytes());
        reply.writeBlob(answer.body);
        return answer.isData() ? STATUS_DONE : answer.status();
    }

private:
    ktAccountCopy m_account;
    ktWString m_titleId;
};

} // namespace

const ktWorkerCommand kSetUserData{9, 0x20015, true, makeCommandRecord<ktSetUserDataRecord>};
const ktWorkerCommand kGetUserData{0xA, 0x20016, true, makeCommandRecord<ktGetDataRecord<true>>};
const ktWorkerCommand kGetTitleData{0xB, 0x20017, false, makeCommandRecord<ktGetDataRecord<false>>};
