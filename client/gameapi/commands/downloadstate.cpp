// Whether items' content is complete on disk against their metainfo files (0x17, with progress events), and the
// downloader's presence on a game's request (0x1A), which takes the same arguments and ignores them.

#include "client/base/files/files.h"
#include "client/base/text/textutil.h"
#include "client/base/win/msgbox.h"
#include "client/gameapi/commands/commands.h"
#include "client/gameapi/pipes.h"
#include "client/gameapi/status.h"
#include "client/system/update/downloader.h"

namespace {

constexpr std::uint32_t EVENT_PROGRESS = 0x18;
constexpr DWORD kInstallPollMs = 500;

struct ktDownloadStateEntry {
    ktWString folder;
    ktWString metainfoPath;
};

// The share of complete files, as the game's side computes it: the quotient in single precision, the product in
// double. The stores force single precision where the x87 would keep more.
std::uint32_t percentDone(std::uint64_t done, std::uint64_t total)
{
    volatile float doneValue = static_cast<float>(done);
    volatile float totalValue = static_cast<float>(total);
    volatile float quotient = doneValue / totalValue;
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(static_cast<double>(quotient) * 100.0));
}

class ktDownloadStateRecord : public ktCommandRecord {
public:
    bool parse(ktBufferReader& reader) override
    {
        std::uint32_t count = 0;
        // Every pair takes at least its two counts.
        if (!reader.readU32(count) || !reader.canHold(count, 8))
            return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            ktWString name;
            ktDownloadStateEntry& entry = m_entries.emplace_back();
            if (!reader.readWString(name) || !reader.readWString(entry.folder))
                return false;
            entry.metainfoPath = combinePath(entry.folder, name + L".kestra");
        }
        return true;
    }

    std::uint32_t run(ktReplyMessage&) override
    {
        std::uint64_t total = 0;
        for (const ktDownloadStateEntry& entry : m_entries) {
            ktByteBuffer metainfo;
            if (!isDirectory(entry.folder) || !isReadableFile(entry.metainfoPath))
                return STATUS_NO_CONTENT;
            if (!readWholeFile(entry.metainfoPath, metainfo))
                return STATUS_ERROR;
            const std::size_t files = listMetainfoFiles(metainfo).size();
            if (files == 0)
                return STATUS_ERROR;
            total += files;
        }
        std::uint32_t status = STATUS_DONE;
        std::uint64_t done = 1;
        for (const ktDownloadStateEntry& entry : m_entries) {
            ktByteBuffer metainfo;
            if (!readWholeFile(entry.metainfoPath, metainfo))
                continue;
            for (const ktMetainfoEntry& file : listMetainfoFiles(metainfo)) {
                if (file.pathItems == 0 || file.components.empty()) {
                    status = STATUS_ERROR;
                    break;
                }
                const ktWString path = combinePath(entry.folder, joinVector(file.components, ktWString(L"\\")));
                if (fileSize(path) != static_cast<std::uint64_t>(file.length)) {
                    status = STATUS_INCOMPLETE;
                    break;
                }
                sendToGame(ktReplyMessage(0, EVENT_PROGRESS, 0).writeU32(percentDone(done, total)));
                ++done;
            }
        }
        return status;
    }

private:
    ktVector<ktDownloadStateEntry> m_entries;
};

// Asks the user before it installs; answers 0 only when the downloader is there afterwards.
class ktEnsureDownloaderRecord final : public ktDownloadStateRecord {
public:
    std::uint32_t run(ktReplyMessage&) override
    {
        ktDownloaderUpdater* updater = currentDownloaderUpdater();
        if (!updater || !updater->downloaderPath().empty())
            return STATUS_ERROR;
        if (updater->isInstalling()) {
            waitForInstall(*updater);
            return STATUS_ERROR;
        }
        if (askQuestion("GET_DOWNLOADER_TEXT"_id, "GET_DOWNLOADER_CAPTION"_id, MB_YESNO) != IDYES)
            return STATUS_ERROR;
        const HANDLE stop = applicationStopEvent();
        if (!updater->startDownloaderInstall(false, stop))
            return STATUS_ERROR;
        waitForInstall(*updater);
        return updater->downloaderPath().empty() ? STATUS_ERROR : STATUS_DONE;
    }

private:
    // The shut-down ends the wait: the UI thread then waits for this task.
    static void waitForInstall(const ktDownloaderUpdater& updater)
    {
        const HANDLE stop = applicationStopEvent();
        while (updater.isInstalling()) {
            if (stop ? WaitForSingleObject(stop, kInstallPollMs) == WAIT_OBJECT_0 : (Sleep(kInstallPollMs), false))
                return;
        }
    }
};

} // namespace

const ktWorkerCommand kDownloadState{0x17, 0x20026, false, makeCommandRecord<ktDownloadStateRecord>};
const ktWorkerCommand kEnsureDownloader{0x1A, 0x2002D, false, makeCommandRecord<ktEnsureDownloaderRecord>};
