// The launcher's entry: the engine kernel, the game-side client library, the installer's switches, the data and
// settings, the one window per caption, the start window and its message loop, and the orderly end, which may
// restart the launcher or start a downloaded update.
#include <windows.h>

#include "ktgameclient/src/ktgameclient.h"
#include "platform/htmlkit/engine.h"
#include "platform/win/handles.h"
#include "prog/_launcher/appSettings.h"
#include "prog/_launcher/appWnd/appWindow.h"
#include "prog/_launcher/appWnd/guiTasks.h"
#include "prog/_launcher/engineStart.h"
#include "prog/_launcher/fileManager.h"
#include "prog/_launcher/ftpClient/workers.h"
#include "prog/_launcher/gameExplorer/gameExplorer.h"
#include "prog/_launcher/programPaths.h"
#include "prog/_launcher/script/kestraWatch.h"
#include "prog/_launcher/script/scriptHost.h"
#include "prog/_launcher/script/systemNatives.h"
#include "prog/_launcher/soundPlayer.h"
#include "prog/velkaInclude/kernel/vel_debug.h"

#include <cstring>
#include <memory>
#include <string>

using namespace launcher;

namespace {

bool has(const char* commandLine, const char* word)
{
    return commandLine && std::strstr(commandLine, word) != nullptr;
}

int restart()
{
    std::string line = std::string(GetCommandLineA()) + " -nocheck";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        debug_printf("CreateProcess failed (%d)\nCmd=%s", static_cast<int>(GetLastError()), line.c_str());
        return 1;
    }
    const UniqueHandle thread(process.hThread), started(process.hProcess);
    return 0;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand)
{
    // Before any window or device context: the engine draws the page at the display's DPI itself, so Windows must
    // not stretch it again. There is no manifest to say so.
    SetProcessDPIAware();

    // One launcher at a time, decided before anything else: a quick second start would otherwise get as far as a
    // second window before it sees the first. The installer's switches are not starts of the launcher.
    const bool installerSwitch =
        has(commandLine, "-ge_install") || has(commandLine, "-ge_uninstall") || has(commandLine, "-ge_remove_saves");
    if (!installerSwitch && !takeSingleInstance(has(commandLine, "-nocheck")))
        return 0;

    setUiThread();
    startEngineKernel();
    // Relative names, the data package among them, are the program's own.
    SetCurrentDirectoryW(programFolderW().c_str());
    htmlKitBindModule(GetModuleHandleW(L"htmlayout.dll"));

    // The installer's switches ask the client here and end; the window's page asks only through the Kestra watch.
    if (installerSwitch)
        initKestraLibrary();

    if (has(commandLine, "-ge_install")) {
        ge_install(true);
        ktgcShutdown();
        return 0;
    }
    if (has(commandLine, "-ge_uninstall")) {
        ge_uninstall(true);
        ktgcNotifyUninstall();
        ktgcShutdown();
        return 0;
    }
    if (has(commandLine, "-ge_remove_saves")) {
        auto files = std::make_unique<FileManager>();
        fileManager = files.get();
        if (!initApplication(*files)) {
            debug_printf("initApplication failed");
            reportDamagedData(*files);
            ktgcShutdown();
            return 1;
        }
        ge_remove_saves();
        stopWorkerThreads();
        ktgcShutdown();
        fileManager = nullptr;
        return 0;
    }

    if (has(GetCommandLineA(), "launcher"))
        storeUserPath();
    auto files = std::make_unique<FileManager>();
    fileManager = files.get();
    if (!initApplication(*files)) {
        debug_printf("initApplication failed");
        reportDamagedData(*files);
        stopWorkerThreads();
        return 1;
    }
    const AppSettings& settings = appSettings();
    if (!has(commandLine, "-nocheck")) {
        debug_printf("checking for copy");
        if (activateRunningCopy(settings.caption)) {
            stopWorkerThreads();
            fileManager = nullptr;
            return 0;
        }
    }

    startKestraWatch();
    auto window = std::make_unique<AppWindow>(*files, settings.localized);
    if (!window->create(instance, settings.icon, settings.caption, settings.width, settings.height,
                        files->getFile("bitmask.bmp"))) {
        window.reset();
        stopWorkerThreads();
        stopKestraWatch();
        fileManager = nullptr;
        return 1;
    }
    window->show(showCommand);
    guiTasks().runAll();
    callScriptFunction("onInitComplete", nullptr, false);

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        guiTasks().runAll();
        TranslateMessage(&message);
        DispatchMessageA(&message);
        if (restartRequested)
            break;
    }

    closeAllSounds();
    stopWorkerThreads();
    stopKestraWatch();
    window.reset();
    fileManager = nullptr;
    files.reset();
    if (!restartRequested) {
        startDownloadedUpdate();
        return 0;
    }
    return restart();
}
