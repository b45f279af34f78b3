// An item's downloader: its data record for the game (pipe 0xFFFFFF) and the program itself, fetched, checked and
// started by the client (code 0xE, and the publishing tools).

#include <windows.h>

#include <shellapi.h>

#include "client/base/files/files.h"
#include "client/base/text/convert.h"
#include "client/base/text/format.h"
#include "client/base/text/textid.h"
#include "client/base/web/download.h"
#include "client/gameapi/commands/commands.h"
#include "client/gameapi/mappings.h"
#include "client/gameapi/status.h"
#include "platform/win/signature.h"

namespace {

// Three texts, two numbers and the data bytes, relayed as the service sends them.
class ktDownloaderDataRecord final : public ktCommandRecord {
public:
    bool parse(ktBufferReader& reader) override { return m_account.take() && reader.readWString(m_guid); }

    std::uint32_t run(ktReplyMessage& reply) override
    {
        ktPasswordForm form(m_account.login, m_account.pass);
        form.add("guid", m_guid).add("data_only", 1);
        const ktServiceAnswer answer = askService(ktServer::Api, "/get_downloader.php", form.bytes());
        // The bare success word has no record, yet a game reads one after every status 0: it gets empty fields.
        if (answer.status() != STATUS_DONE && !answer.isData())
            return answer.status();
        ktByteBuffer texts[3];
        std::uint32_t numbers[2] = {};
        ktByteBuffer data;
        if (answer.isData()) {
            ktBufferReader record(answer.body);
            if (!record.readBlob(texts[0]) || !record.readBlob(texts[1]) || !record.readBlob(texts[2]) ||
                !record.readU32(numbers[0]) || !record.readU32(numbers[1]) || !record.readBlob(data))
                return STATUS_ERROR;
        }
        for (const ktByteBuffer& text : texts)
            reply.writeWString(utf8ToWide(reinterpret_cast<const char*>(text.data()), static_cast<int>(text.size())));
        reply.writeU32(numbers[0]).writeU32(numbers[1]).writeBlob(data);
        return STATUS_DONE;
    }

private:
    ktAccountCopy m_account;
    ktWString m_guid;
};

// 0 with the saved program's path and the file held open (see writeHeldProgram); 1 when nothing could be fetched or
// saved; else the service's refusing word.
std::uint32_t fetchItemDownloader(const ktWString& guid, ktWString& path, UniqueFile& held)
{
    if (!isFileNameSafe(guid))
        return RESULT_WORD_ERROR;
    ktPasswordForm form(currentLogin(), ktHeldPassword{currentPassword()}.text);
    form.add("guid", guid);
    ktByteBuffer reply;
    const ktString url = serviceUrl(ktServer::Api, "/get_downloader.php");
    if (!downloadWithProgress(url.c_str(), &form.bytes(), reply, "CAPTION_RECEIVING_DOWNLOADER"_id, nullptr))
        return RESULT_WORD_ERROR;
    const std::uint32_t result = reply.empty() ? RESULT_WORD_ERROR : resultOfReply(reply);
    // DONE brings no program either.
    if (result != RESULT_WORD_NONE)
        return result == RESULT_WORD_DONE ? RESULT_WORD_ERROR : result;
    path = tempFilePath(formatWString(L"Kestra_%s.exe", guid.c_str()));
    if (path.empty())
        return RESULT_WORD_ERROR;
    held = writeHeldProgram(path, reply.data(), static_cast<std::uint32_t>(reply.size()));
    return held ? RESULT_WORD_DONE : RESULT_WORD_ERROR;
}

// Where handing an item's content over to its downloader stopped, as runItemDownloader reports it to the publishing
// tools (client/publishing/host.h names the same numbers).
enum ktDownloaderStep : std::uint32_t {
    kDownloaderStarted = 0,
    kDownloaderNotFetched = 1, // no answer, a failed request, or the service's refusal
    kDownloaderNotSigned = 2,
    kDownloaderNotStarted = 3,
};

struct ktDownloaderRun {
    std::uint32_t word; // what a game gets: 0, 1 or the service's refusing word
    ktDownloaderStep failedStep;
};

// `ownMessage`: the caller tells the user itself when the program does not start, so the shell shows no box of its
// own.
ktDownloaderRun startItemDownloader(const ktWString& guid, const ktWString& folder, bool ownMessage)
{
    ktWString path;
    UniqueFile held;
    const std::uint32_t fetched = fetchItemDownloader(guid, path, held);
    if (fetched != RESULT_WORD_DONE)
        return {fetched, kDownloaderNotFetched};
    // Downloaded code runs only with the service's signature, and a program that does not run is not left lying
    // about. The file stays held until the program started, so that what starts is what was checked.
    const auto discard = [&](ktDownloaderStep step) {
        held.reset();
        deleteFile(path.c_str());
        return ktDownloaderRun{RESULT_WORD_ERROR, step};
    };
    if (!isSignedByPublisher(held.get(), path.c_str(), signaturePublisher()))
        return discard(kDownloaderNotSigned);
    const ktWString file = formatWString(L"\"%s\"", path.c_str());
    const ktWString parameters = downloaderParameters(folder);
    SHELLEXECUTEINFOW start{};
    start.cbSize = sizeof start;
    start.lpFile = file.c_str();
    start.lpParameters = parameters.c_str();
    start.fMask = ownMessage ? SEE_MASK_FLAG_NO_UI : 0;
    start.nShow = SW_SHOW;
    if (!ShellExecuteExW(&start))
        return discard(kDownloaderNotStarted);
    return {RESULT_WORD_DONE, kDownloaderStarted};
}

} // namespace

ktWString downloaderParameters(const ktWString& folder)
{
    if (folder.empty())
        return {};
    if (folder.find(L' ') == ktWString::npos)
        return formatWString(L"-d %s -ne", folder.c_str());
    ktWString quoted = folder;
    while (quoted.size() > 1 && (quoted.back() == L'\\' || quoted.back() == L'/'))
        quoted.pop_back();
    return formatWString(L"-d \"%s\" -ne", quoted.c_str());
}

const ktWorkerCommand kGetDownloaderData{0xFFFFFF, 0x20025, false, makeCommandRecord<ktDownloaderDataRecord>};

std::uint32_t runItemDownloader(const ktWString& guid, const ktWString& folder)
{
    return startItemDownloader(guid, folder, true).failedStep;
}

LRESULT handleRunDownloaderRequest()
{
    ktWString guid;
    if (!isUserLoggedIn() || !readNamedMappingString(kGuidField, kGuidMappingSize, guid))
        return RESULT_WORD_ERROR;
    return static_cast<LRESULT>(startItemDownloader(guid, ktWString(), false).word);
}
