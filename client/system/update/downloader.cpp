#include "client/system/update/downloader.h"

#include "client/base/files/files.h"
#include "client/base/host.h"
#include "client/base/text/convert.h"
#include "client/base/text/format.h"
#include "client/base/text/textutil.h"
#include "client/base/threads/tasks.h"
#include "client/base/web/download.h"
#include "client/system/update/host.h"
#include "client/system/update/progress.h"
#include "client/web/paths.h"
#include "platform/win/handles.h"
#include "platform/win/signature.h"

#include <memory>

namespace {

constexpr ktTaskId kCheckTask = 0x6002C;
constexpr ktTaskId kInstallTask = 0x6002B;
constexpr DWORD kSetupWaitMs = 300000;

ktDownloaderUpdater* g_current = nullptr;

ktString checkForm(const ktWString& version)
{
    ktString form = "version=";
    form += urlEncode(wideToUtf8(version));
    form += "&act=check&downloader=1";
    return form;
}

// The setup, held since it was written, started only with the service's signature; its process, or null. A setup
// without the signature is deleted, and the user is told.
UniqueHandle startSetup(UniqueFile held, const ktWString& path, const ktWString& commandLine)
{
    if (!isSignedByPublisher(held.get(), path.c_str(), programPublisher())) {
        held.reset();
        deleteFile(path.c_str());
        tellUpdateNotVerified("GET_DOWNLOADER_CAPTION"_id);
        return {};
    }
    // The installer runs in its own folder.
    const ktWString folder = folderOfPath(path);
    ktWString line = commandLine;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &process))
        return {};
    CloseHandle(process.hThread);
    return UniqueHandle(process.hProcess);
}

} // namespace

ktDownloaderUpdater::ktDownloaderUpdater()
{
    g_current = this;
    checkDownloader(false);
}

ktDownloaderUpdater::~ktDownloaderUpdater()
{
    joinTaskGroup(TASK_GROUP_DOWNLOADER_UPDATE);
    if (g_current == this)
        g_current = nullptr;
}

void ktDownloaderUpdater::checkDownloader(bool locateOnly)
{
    const ktWString path = combinePath(clientFolder(), ktWString(L"downloader.exe"));
    if (!isReadableFile(path) || isDirectory(path))
        return;
    setDownloaderPath(path);
    if (!locateOnly)
        startTask(kCheckTask, checkWorker, this);
}

bool ktDownloaderUpdater::startDownloaderInstall(bool silent, HANDLE stopEvent)
{
    if (isTaskRunning(kInstallTask) || m_installing.exchange(true))
        return false;
    m_silent = silent;
    ktProgressDlg* window = openProgressOnUiThread("CAPTION_PROGRESS"_id, stopEvent);
    AcquireSRWLockExclusive(&m_lock);
    m_progressWindow = window;
    ReleaseSRWLockExclusive(&m_lock);
    if (startTask(kInstallTask, installWorker, this))
        return true;
    AcquireSRWLockExclusive(&m_lock);
    m_progressWindow = nullptr;
    ReleaseSRWLockExclusive(&m_lock);
    deleteProgressOnUiThread(window);
    m_installing = false;
    return false;
}

ktWString ktDownloaderUpdater::getFileVersionText() const
{
    const ktWString path = downloaderPath();
    if (path.empty())
        return {};
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        return {};
    ktByteBuffer block(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data()) ||
        !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
        length < sizeof *info)
        return {};
    return formatWString(L"%d.%d.%d.%d", HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                         HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS));
}

ktWString ktDownloaderUpdater::downloaderPath() const
{
    AcquireSRWLockShared(&m_lock);
    ktWString path = m_downloaderPath;
    ReleaseSRWLockShared(&m_lock);
    return path;
}

void ktDownloaderUpdater::setDownloaderPath(const ktWString& path)
{
    AcquireSRWLockExclusive(&m_lock);
    m_downloaderPath = path;
    ReleaseSRWLockExclusive(&m_lock);
}

ktWString ktDownloaderUpdater::setupCommandLine(const ktWString& setupPath, const ktWString& folder, bool silent)
{
    return formatWString(L"\"%s\" /DIR=\"%s\"%s", setupPath.c_str(), folder.c_str(), silent ? L" /SILENT" : L"");
}

std::uint32_t ktDownloaderUpdater::checkWorker(void* argument)
{
    auto* updater = static_cast<ktDownloaderUpdater*>(argument);
    const ktString text = checkForm(updater->getFileVersionText());
    const ktByteBuffer form(text.begin(), text.end());
    ktByteBuffer reply;
    if (sendWebRequest(updatePageUrl().c_str(), &form, reply, nullptr, nullptr) && !reply.empty() &&
        equalsNoCaseA(terminatedBytes(reply), "CRITICAL"))
        updater->m_updateAvailable = true;
    return 0;
}

std::uint32_t ktDownloaderUpdater::installWorker(void* argument)
{
    static_cast<ktDownloaderUpdater*>(argument)->install();
    return 0;
}

void ktDownloaderUpdater::install()
{
    AcquireSRWLockShared(&m_lock);
    ktProgressDlg* window = m_progressWindow;
    ReleaseSRWLockShared(&m_lock);

    ktByteBuffer setup;
    const ktString url = filesServerUrl("/install/downloader/install_downloader.exe");
    if (downloadWithProgress(url.c_str(), nullptr, setup, "CAPTION_PROGRESS"_id, window)) {
        const ktWString path = tempFilePath(ktWString(L"downloader_setup.exe"));
        UniqueFile held;
        if (!path.empty())
            held = writeHeldProgram(path, setup.data(), static_cast<std::uint32_t>(setup.size()));
        if (held) {
            const UniqueHandle process =
                startSetup(std::move(held), path, setupCommandLine(path, clientFolder(), m_silent));
            if (process)
                WaitForSingleObject(process.get(), kSetupWaitMs);
        }
    }
    // Found again before the window goes, so that whoever watches the window sees the result.
    checkDownloader(true);
    AcquireSRWLockExclusive(&m_lock);
    m_progressWindow = nullptr;
    ReleaseSRWLockExclusive(&m_lock);
    deleteProgressOnUiThread(window);
    m_installing = false;
}

ktDownloaderUpdater* currentDownloaderUpdater()
{
    return g_current;
}

ktDownloaderUpdater* createDownloaderUpdater()
{
    return new ktDownloaderUpdater();
}

void deleteDownloaderUpdater(ktDownloaderUpdater* updater)
{
    delete updater;
}

bool downloaderUpdateAvailable(const ktDownloaderUpdater* updater)
{
    return updater && updater->updateAvailable();
}

void checkDownloader(ktDownloaderUpdater* updater, bool locateOnly)
{
    if (updater)
        updater->checkDownloader(locateOnly);
}

void startDownloaderInstall(ktDownloaderUpdater* updater, bool silent)
{
    if (updater)
        updater->startDownloaderInstall(silent);
}
