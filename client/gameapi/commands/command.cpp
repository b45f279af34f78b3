#include "client/gameapi/commands/command.h"

#include "client/base/text/convert.h"
#include "client/gameapi/mappings.h"
#include "client/gameapi/pipes.h"
#include "client/gameapi/status.h"
#include "client/system/settings/protected_values.h"

#include <algorithm>

#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

namespace {

constexpr std::size_t kResultWindow = 512;
// A worker sends its reply just before it ends: a game that asks again at once may find the slot taken for a moment
// longer, which is no reason to refuse it.
constexpr std::uint32_t kSlotEndWaitMs = 50;

std::uint32_t commandWorker(void* argument)
{
    std::unique_ptr<ktCommandRecord> record(static_cast<ktCommandRecord*>(argument));
    if (!record)
        return 1;
    ktReplyMessage reply(record->requestId, record->replyCode, STATUS_ERROR);
    reply.setStatus(record->run(reply));
    const std::uint32_t sender = record->sender;
    record.reset();
    sendReplyTo(sender, reply);
    return 0;
}

bool startInSlot(const ktWorkerCommand& command, ktCommandRecord* record)
{
    if (startTask(command.task, commandWorker, record))
        return true;
    return waitTask(taskSlot(command.task), kSlotEndWaitMs) && startTask(command.task, commandWorker, record);
}

} // namespace

ktHeldPassword::~ktHeldPassword()
{
    wipeHeldText(text);
}

bool readGamePassword(ktHeldPassword& password)
{
    ktByteBuffer bytes;
    if (!readNamedMappingBytes(kPassField, kPassMappingSize, bytes))
        return false;
    // The last unit of the mapping counts as zero, as for every text a game gives.
    const auto* units = reinterpret_cast<const wchar_t*>(bytes.data());
    const std::size_t count = wcsnlen(units, kPassMappingSize / sizeof(wchar_t) - 1);
    // More units than any short buffer holds: the text goes to the heap, copied once, into that place.
    constexpr std::size_t kHeldUnits = 32;
    wipeHeldText(password.text);
    password.text.clear();
    password.text.reserve(std::max(kHeldUnits, count));
    password.text.assign(units, count);
    SecureZeroMemory(bytes.data(), bytes.size());
    return true;
}

ktPasswordForm::ktPasswordForm(const ktWString& login, const ktWString& password)
{
    add("login", login);
    add("pass", password);
}

ktPasswordForm::~ktPasswordForm()
{
    SecureZeroMemory(m_bytes.data(), m_bytes.capacity());
}

ktPasswordForm& ktPasswordForm::add(const char* name, const ktWString& value)
{
    // A UTF-16 unit is at most three UTF-8 bytes, and each byte at most three encoded ones.
    makeRoom(name, 9 * value.size());
    addFormString(m_bytes, name, value, m_bytes.empty());
    return *this;
}

ktPasswordForm& ktPasswordForm::add(const char* name, std::int64_t value)
{
    constexpr std::size_t kDigits = 20; // a sign and 19 digits
    makeRoom(name, kDigits);
    addFormInt(m_bytes, name, value, m_bytes.empty());
    return *this;
}

void ktPasswordForm::makeRoom(const char* name, std::size_t valueBytes)
{
    // "&", the name and "=" before the value.
    const std::size_t needed = m_bytes.size() + std::strlen(name) + 2 + valueBytes;
    if (needed <= m_bytes.capacity())
        return;
    ktByteBuffer larger;
    larger.reserve(std::max<std::size_t>(2 * needed, 256));
    larger.assign(m_bytes.begin(), m_bytes.end());
    SecureZeroMemory(m_bytes.data(), m_bytes.capacity());
    m_bytes.swap(larger);
}

ktAccountCopy::~ktAccountCopy()
{
    wipeHeldText(pass);
}

bool ktAccountCopy::take()
{
    if (!isUserLoggedIn())
        return false;
    login = currentLogin();
    const ktHeldPassword stored{currentPassword()};
    holdSecret(pass, stored.text);
    return true;
}

void startWorkerCommand(const ktWorkerCommand& command, ktBufferReader& reader, std::uint32_t requestId)
{
    if (command.needsLogin && !isUserLoggedIn()) {
        replyToGame(requestId, command.code, STATUS_NOT_LOGGED_IN);
        return;
    }
    if (command.refuseNow && command.refuseNow()) {
        replyToGame(requestId, command.code, STATUS_BUSY);
        return;
    }
    std::unique_ptr<ktCommandRecord> record;
    try {
        record.reset(command.makeRecord());
    } catch (const std::bad_alloc&) {
        replyToGame(requestId, command.code, STATUS_ERROR);
        return;
    }
    record->requestId = requestId;
    record->replyCode = command.code;
    record->sender = currentRequestSender();
    if (!record->parse(reader))
        return;
    // The worker owns a started record; one that could not start comes back.
    ktCommandRecord* started = record.release();
    if (!startInSlot(command, started)) {
        record.reset(started);
        replyToGame(requestId, command.code, STATUS_BUSY);
    }
}

std::uint32_t ktServiceAnswer::status() const
{
    return received ? apiStatusFromResult(result) : STATUS_ERROR;
}

std::uint32_t resultOfReply(const ktByteBuffer& reply)
{
    const std::size_t count = reply.size() < kResultWindow ? reply.size() : kResultWindow;
    ktString text(reinterpret_cast<const char*>(reply.data()), count);
    return getResultCode(text.c_str());
}

ktServiceAnswer askService(ktServer server, const char* path, const ktByteBuffer& form, const char* boundary)
{
    ktServiceAnswer answer;
    if (!postToService(serviceUrl(server, path), &form, answer.body, boundary) || answer.body.empty()) {
        // What a failed transfer left behind is no reply.
        answer.body.clear();
        return answer;
    }
    answer.received = true;
    answer.result = resultOfReply(answer.body);
    return answer;
}

ktString fieldNameWith(const char* prefix, const ktWString& name, const char* suffix)
{
    ktString field = prefix;
    field += urlEncode(wideToUtf8(name));
    field += suffix;
    return field;
}

bool isFileNameSafe(const ktWString& text)
{
    if (text.empty())
        return false;
    for (const wchar_t unit : text) {
        if (unit < 0x20 || std::wcschr(L"<>:\"/\\|?*", unit))
            return false;
    }
    return true;
}
