// The self-updaters and the fatal report until their folders exist: no update is ever known, and the report is a
// plain message box with the crash text.
#include "client/core/neighbours.h"

ktUpdateState clientUpdateState()
{
    return {};
}

void startUpdateCheck() {}
void startClientUpdate() {}
void runClientInstaller() {}
void waitClientUpdateTasks() {}

const wchar_t* clientVersionText()
{
    return L"1.0.0";
}

ktDownloaderUpdater* createDownloaderUpdater()
{
    return nullptr;
}

void deleteDownloaderUpdater(ktDownloaderUpdater*) {}

bool downloaderUpdateAvailable(const ktDownloaderUpdater*)
{
    return false;
}

void checkDownloader(ktDownloaderUpdater*, bool) {}
void startDownloaderInstall(ktDownloaderUpdater*, bool) {}

void sendFatalReport(const ktWString& text)
{
    MessageBoxW(nullptr, text.c_str(), L"Kestra", MB_OK | MB_ICONERROR | MB_SYSTEMMODAL);
}
