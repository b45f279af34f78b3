// The client's entry: the start-up guard, the single-instance rule, the fixed order in which the services, the
// application object and the main window come up, the main loop, and the fixed order of the shut-down.
#include <winsock2.h>
#include <windows.h>

#include "client/base/threads/crashguard.h"
#include "client/base/threads/mainthread.h"
#include "client/base/threads/tasks.h"
#include "client/core/application.h"
#include "client/core/main_loop.h"
#include "client/core/main_window.h"
#include "client/core/messages.h"
#include "client/core/session.h"
#include "client/core/startup_guard.h"
#include "client/core/tray.h"
#include "client/core/waits.h"
#include "client/publishing/manifest/readers.h"
#include "client/system/crash/crash_handler.h"
#include "client/system/settings/settings.h"

#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <memory>

namespace {

constexpr wchar_t kClientMutex[] = L"Kestra_client_mutex__";
constexpr DWORD kFailureGraceMs = 3000;

std::unique_ptr<ktApplication>& applicationHolder()
{
    static std::unique_ptr<ktApplication> holder;
    return holder;
}

// After a crash of the UI thread or a failed window, the posted WM_CLOSE is never pumped: the window's own shut-down
// runs here, or what of it applies when there is no window, so that no task still uses the application object.
void tearDownAfterFailure(ktApplication* application)
{
    if (!application)
        return;
    const HWND window = mainWindowHandle();
    if (window && !isShutDownStarted() && IsWindow(window)) {
        DestroyWindow(window);
        return;
    }
    if (isShutDownStarted())
        return;
    application->stopEvent.setEvent();
    if (window)
        removeTrayIcon(*application);
    notifyGamesClientStopping();
    joinTaskGroupServicing(TASK_GROUP_GENERAL, kFailureGraceMs);
}

} // namespace

void createApplication(std::unique_ptr<ktApplication>& holder)
{
    if (!holder)
        holder = std::make_unique<ktApplication>();
}

void onShutdown(ktApplication*)
{
    if (clientUpdateState().installerDownloaded)
        runClientInstaller();
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    if (isSetupRunning())
        return 0;
    WSADATA winsock{};
    WSAStartup(0x0101, &winsock);
    ktSettings& settings = getSettings();
    settings.loadSettings();
    loadDialogCornerBitmaps();
    keepXmlTextAsWritten();
    srand(static_cast<unsigned>(time(nullptr)));
    loadDbgHelp(GetCurrentProcess());
    setCrashFilter(crashFilter);

    // The handle stays open until the very end: it is what keeps a second start out.
    const HANDLE instanceMutex = CreateMutexW(nullptr, TRUE, kClientMutex);
    const DWORD mutexError = GetLastError();
    std::unique_ptr<ktApplication>& holder = applicationHolder();
    bool ended = false;
    const bool survived = runGuarded([&] {
        // Another client runs: its main window is hidden and has nothing to show, so this start only ends.
        if (!instanceMutex || mutexError == ERROR_ALREADY_EXISTS || mutexError == ERROR_ACCESS_DENIED) {
            ended = true;
            return;
        }
        if (!loadHtmlEngine())
            std::exit(1);
        createApplication(holder);
        if (!createMainWindow(*holder, instance)) {
            tearDownAfterFailure(holder.get());
        } else {
            runMainLoop();
        }
        closeMainWindow();
        onShutdown(holder.get());
    });
    if (ended)
        return 0;
    if (!survived) {
        reportFatalError();
        tearDownAfterFailure(holder.get());
        // The posted quit of the teardown is taken here, so that no later loop sees it.
        MSG message;
        while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }

    freeDialogCornerBitmaps();
    settings.saveSettingsIfDirty();
    holder.reset();
    unloadHtmlEngine();
    unloadDbgHelp();
    if (instanceMutex)
        CloseHandle(instanceMutex);
    killAllTasks();
    WSACleanup();
    return 0;
}
