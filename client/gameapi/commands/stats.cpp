// Named 64-bit counters of a title on the statistics server: commands 6 and 7 change them, 0x1C reads a user's.

#include "client/base/text/convert.h"
#include "client/gameapi/commands/commands.h"
#include "client/gameapi/status.h"
#include <cstdlib>

namespace {

struct ktStatEntry {
    std::uint32_t action = 0;
    ktWString name;
    std::int64_t value = 0;
};

// The least an entry takes on the wire: action, an empty name's count and the value.
constexpr std::size_t kMinEntryBytes = 16;

const wchar_t* actionWord(std::uint32_t action)
{
    static const wchar_t* const kWords[] = {L"inc", L"dec", L"set"};
    return action < 3 ? kWords[action] : nullptr;
}

template <bool ForUser>
class ktStatsUpdateRecord final : public ktCommandRecord {
public:
    bool parse(ktBufferReader& reader) override
    {
        if (ForUser) {
            if (!isUserLoggedIn())
                return false;
            m_userId = currentUserId();
        }
        std::uint32_t count = 0;
        if (!reader.readWString(m_titleId) || !reader.readU32(count) || !reader.canHold(count, kMinEntryBytes))
            return false;
        m_entries.resize(count);
        for (ktStatEntry& entry : m_entries) {
            if (!reader.readU32(entry.action) || !reader.readWString(entry.name) || !reader.readI64(entry.value))
                return false;
        }
        return true;
    }

    std::uint32_t run(ktReplyMessage&) override
    {
        ktByteBuffer form;
        addFormString(form, "title_id", m_titleId, true);
        for (const ktStatEntry& entry : m_entries) {
            const wchar_t* word = actionWord(entry.action);
            if (!word)
                return STATUS_ERROR;
            addFormString(form, fieldNameWith("vars[", entry.name, "][act]").c_str(), ktWString(word), false);
            addFormInt(form, fieldNameWith("vars[", entry.name, "][val]").c_str(), entry.value, false);
        }
        if (ForUser)
            addFormInt(form, "user_id", m_userId, false);
        return askService(ktServer::Stats, ForUser ? "/set_user_stats.php" : "/set_game_stats.php", form).status();
    }

private:
    std::int64_t m_userId = -1;
    ktWString m_titleId;
    ktVector<ktStatEntry> m_entries;
};

class ktStatsQueryRecord final : public ktCommandRecord {
public:
    bool parse(ktBufferReader& reader) override
    {
        std::uint32_t count = 0;
        if (!reader.readWString(m_titleId) || !reader.readU32(count) || !reader.canHold(count, sizeof count))
            return false;
        m_userId = currentUserId();
        for (std::uint32_t i = 0; i < count; ++i) {
            ktWString name;
            if (!reader.readWString(name))
                return false;
            m_names.insert(std::move(name));
        }
        return true;
    }

    std::uint32_t run(ktReplyMessage& reply) override
    {
        ktByteBuffer form;
        addFormInt(form, "user_id", m_userId, true);
        addFormString(form, "title_id", m_titleId, false);
        for (const ktWString& name : m_names)
            addFormString(form, "vars[]", name, false);
        const ktServiceAnswer answer = askService(ktServer::Stats, "/get_user_stats.php", form);

        ktMap<ktWString, std::int64_t> values;
        std::uint32_t status = answer.status();
        if (answer.isData()) {
            ktReplyFieldsNarrow fields;
            parseReplyFieldsNarrow(answer.body, fields);
            for (const auto& [key, value] : fields)
                values[utf8ToWide(key)] = std::strtoll(value.c_str(), nullptr, 10);
            status = STATUS_DONE;
        }
        reply.writeU32(static_cast<std::uint32_t>(values.size()));
        reply.writeU32(static_cast<std::uint32_t>(m_names.size()));
        for (const auto& [name, value] : values)
            reply.writeWString(name).writeI64(value);
        for (const ktWString& name : m_names)
            reply.writeWString(name);
        return status;
    }

private:
    std::int64_t m_userId = -1;
    ktWString m_titleId;
    ktWStringSet m_names;
};

} // namespace

const ktWorkerCommand kSetGameStats{6, 0x2002A, true, makeCommandRecord<ktStatsUpdateRecord<false>>};
const ktWorkerCommand kSetUserStats{7, 0x2002A, true, makeCommandRecord<ktStatsUpdateRecord<true>>};
const ktWorkerCommand kGetUserStats{0x1C, 0x20027, false, makeCommandRecord<ktStatsQueryRecord>};
