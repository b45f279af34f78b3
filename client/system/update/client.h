// The client's own updates: a check at start and every 12 hours, the installer's download behind a progress window,
// and its start on the way out. One process-wide updater, built on first use; its tasks run in group 3.
#pragma once

#include "client/base/strings.h"
#include "platform/win/handles.h"

#include <atomic>

class ktProgressDlg;

class ktClientUpdater {
public:
    ktClientUpdater();

    // Task 0x30007; a check that still runs makes this do nothing.
    void startUpdateCheck();
    // UI thread. Opens the progress window and starts the download (task 0x30008), while an update is announced.
    void startClientUpdate();
    // After the main loop, when the installer is ready: starts it silently into the client's folder, if it still
    // carries the service's signature.
    void runClientInstaller();
    void waitClientUpdateTasks();

    // What the update page's answer means: "CRITICAL" and "NONCRITICAL", compared whole and ignoring case,
    // announce an update; anything else changes nothing.
    void applyCheckReply(ktByteBuffer& reply);
    // The downloaded bytes become the installer only when they carry the service's signature; otherwise they are
    // deleted and the user is told that the update could not be verified.
    bool keepInstaller(const ktByteBuffer& bytes);
    // "/SILENT /DIR=" and the folder in quotes.
    static ktWString installerParameters(const ktWString& folder);

    const ktWString& versionText() const { return m_versionText; }

    std::atomic<bool> updateCritical{false};
    std::atomic<bool> updateAvailable{false};
    std::atomic<bool> installerReady{false};
    std::atomic<bool> downloadStarted{false};

private:
    static std::uint32_t checkWorker(void* updater);
    static std::uint32_t downloadWorker(void* updater);
    ktString updateForm(const char* action) const;

    ktWString m_versionText;
    ktWString m_installerPath; // in quotes; written by the download task before installerReady
    ktWString m_installerFile; // the same, bare
    UniqueFile m_installer;    // held from the write through the check to the start
    ktProgressDlg* m_progressWindow = nullptr;
};

ktClientUpdater& clientUpdater();

// The flags as the tray, the menu and the shut-down read them.
struct ktUpdateState {
    bool available = false;
    bool critical = false;
    bool downloadStarted = false;
    bool installerDownloaded = false;
};
ktUpdateState clientUpdateState();
void startUpdateCheck();
void startClientUpdate();
void runClientInstaller();
void waitClientUpdateTasks();
const wchar_t* clientVersionText();
