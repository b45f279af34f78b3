// The service's downloader program beside the client: found at start, checked against the update page every 12
// hours, and installed from the files server when the user or a game asks. The application creates the one updater
// and deletes it; its tasks run in group 6. Fields shared with other threads are behind the updater's own lock.
#pragma once

#include <windows.h>

#include "client/base/strings.h"

#include <atomic>
#include <cstdint>

class ktProgressDlg;

class ktDownloaderUpdater {
public:
    // Locates the downloader and starts the first version check.
    ktDownloaderUpdater();
    // Waits for the group's tasks.
    ~ktDownloaderUpdater();
    ktDownloaderUpdater(const ktDownloaderUpdater&) = delete;
    ktDownloaderUpdater& operator=(const ktDownloaderUpdater&) = delete;

    // Finds "downloader.exe" in the client's folder and, unless `locateOnly`, checks its version on task 0x6002C.
    void checkDownloader(bool locateOnly);
    // Any thread. Opens the progress window (on the UI thread) and starts the install on task 0x6002B; nothing while
    // an install runs. From another thread it returns once the window exists, or gives up when `stopEvent` is set.
    // True when this call started an install.
    bool startDownloaderInstall(bool silent, HANDLE stopEvent = nullptr);

    // "%d.%d.%d.%d" of the downloader's file version; empty without the file or its version.
    ktWString getFileVersionText() const;
    ktWString downloaderPath() const;
    bool isInstalling() const { return m_installing.load(); }
    bool updateAvailable() const { return m_updateAvailable.load(); }

    // The setup's command line: its path and the client's folder, each in quotes, then " /SILENT" when asked.
    static ktWString setupCommandLine(const ktWString& setupPath, const ktWString& folder, bool silent);

private:
    static std::uint32_t checkWorker(void* updater);
    static std::uint32_t installWorker(void* updater);
    void install();
    void setDownloaderPath(const ktWString& path);

    mutable SRWLOCK m_lock = SRWLOCK_INIT;
    ktWString m_downloaderPath;
    ktProgressDlg* m_progressWindow = nullptr; // the install task's; deleted on the UI thread
    std::atomic<bool> m_installing{false};
    std::atomic<bool> m_updateAvailable{false};
    bool m_silent = false;
};

// The application's updater while it exists; null before and after.
ktDownloaderUpdater* currentDownloaderUpdater();

// The core's entry points.
ktDownloaderUpdater* createDownloaderUpdater();
void deleteDownloaderUpdater(ktDownloaderUpdater* updater);
bool downloaderUpdateAvailable(const ktDownloaderUpdater* updater);
void checkDownloader(ktDownloaderUpdater* updater, bool locateOnly);
void startDownloaderInstall(ktDownloaderUpdater* updater, bool silent);
