// Game updates: the installed version names the update description on the server; the description names the
// update program, which is downloaded now and started when the launcher exits, once its signature is checked.
#include <windows.h>

#include "platform/win/handles.h"
#include "platform/win/signature.h"
#include "prog/_launcher/appSettings.h"
#include "prog/_launcher/debugOut.h"
#include "prog/_launcher/ftpClient/fileNames.h"
#include "prog/_launcher/ftpClient/ftpClient.h"
#include "prog/_launcher/ftpClient/workers.h"
#include "prog/_launcher/script/addonLists.h"
#include "prog/_launcher/script/scriptHost.h"
#include "prog/_launcher/textConv.h"
#include "prog/velkaInclude/util/vel_fileUtils.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace launcher {

namespace {

sqbind::ScriptObject g_found, g_none, g_updateDone;
std::optional<UpdateDescription> g_update;
std::string g_updateProgram;
UniqueFile g_heldProgram; // from the end of the download through the checks to the start

// Absent when the server has no such description or it offers no update; Refused when it names a program that
// cannot be taken, which the page reports as a failed update rather than falling back.
UpdateText downloadUpdateDescription(const std::string& fileName, const std::string& folder)
{
    std::string local;
    if (!ftpDownloadToTemp(folder.c_str(), fileName.c_str(), local, onFtpProgress)) {
        outDebugPrintf("Couldn't download file %s from %s/%s", fileName.c_str(), ftpAccount().host.c_str(),
                       folder.c_str());
        return UpdateText::Absent;
    }
    String text(mem_temp);
    if (!read_text_file(local.c_str(), text)) {
        outDebugPrintf("Couldn't load update description file from %s", local.c_str());
        return UpdateText::Absent;
    }
    UpdateDescription parsed;
    const UpdateText result = parseUpdateDescription(text.str(), parsed);
    if (result == UpdateText::Offered)
        g_update = std::move(parsed);
    return result;
}

UpdateText checkUpdateChain()
{
    std::string name = "[none]";
    getGameVersion(name);
    const UpdateText own = downloadUpdateDescription(name, getUpdateInfoFolder());
    if (own != UpdateText::Absent)
        return own;
    return downloadUpdateDescription("1.0.0.0.txt", getUpdateInfoFallbackFolder());
}

void updateCheckWorker(void*)
{
    disableAddonControls(2);
    const UpdateText result = checkUpdateChain();
    if (result == UpdateText::Offered)
        runCallbackFunc(g_found);
    else
        runCallbackFunc(g_none, result == UpdateText::Refused ? 1 : 0);
    enableAddonControls();
    finishWorker(Worker::UpdateCheck);
}

// The program came over plain FTP: it runs only with the publisher's valid signature, checked through the handle
// that holds it. One that fails is deleted.
bool isFromPublisher(UniqueFile& held, const std::string& path)
{
    const std::wstring program = ansiToWide(path);
    const std::wstring publisher = utf8ToWide(appSettings().updatePublisher);
    if (!publisher.empty() && isSignedByPublisher(held.get(), program.c_str(), publisher))
        return true;
    outDebugPrintf("update program %s is not signed by the publisher; not started", path.c_str());
    held.reset();
    DeleteFileW(program.c_str());
    return false;
}

void updateDownloadWorker(void* argument)
{
    const std::unique_ptr<std::string> fileName(static_cast<std::string*>(argument));
    disableAddonControls(4);
    std::string local;
    UniqueFile held;
    // Held from its last byte on: nobody can swap the program that is checked and later started.
    const bool downloaded =
        ftpDownloadToTemp(getUpdateFilesFolder().c_str(), fileName->c_str(), local, onFtpProgress, &held) &&
        isFromPublisher(held, local);
    if (downloaded) {
        g_heldProgram = std::move(held);
        g_updateProgram = local;
    }
    // The page hears of a failure too, so that it does not show the download as running for good.
    runCallbackFunc(g_updateDone, downloaded ? 1 : 0);
    enableAddonControls();
    finishWorker(Worker::UpdateDownload);
}

} // namespace

UpdateText parseUpdateDescription(const std::string& text, UpdateDescription& description)
{
    const size_t lineEnd = text.find_first_of("\r\n");
    if (lineEnd == std::string::npos)
        return UpdateText::Absent;
    description.fileName = text.substr(0, lineEnd);
    // The name becomes a file in the temporary folder: only a plain file name will do.
    if (!isPlainFileName(description.fileName)) {
        outDebugPrintf("update description names no plain file: %s", description.fileName.c_str());
        return UpdateText::Refused;
    }
    description.text.reset();
    const size_t rest = text.find_first_not_of("\r\n", lineEnd);
    if (rest != std::string::npos)
        description.text = text.substr(rest);
    return UpdateText::Offered;
}

void getGameVersion(std::string& name)
{
    const std::string exe = getGameExePath();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(exe.c_str(), &ignored);
    if (size > 0) {
        std::vector<char> info(size);
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        if (GetFileVersionInfoA(exe.c_str(), 0, size, info.data()) &&
            VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length) && fixed) {
            char text[512];
            snprintf(text, sizeof text, "%d.%d.%d.%d.txt", int(HIWORD(fixed->dwProductVersionMS)),
                     int(LOWORD(fixed->dwProductVersionMS)), int(HIWORD(fixed->dwProductVersionLS)),
                     int(LOWORD(fixed->dwProductVersionLS)));
            name = text;
            return;
        }
    }
    const UniqueModule game(LoadLibraryA(exe.c_str()));
    using GetVersion = int (*)();
    if (const auto version = game ? reinterpret_cast<GetVersion>(GetProcAddress(game.get(), "getVersion")) : nullptr) {
        const auto v = static_cast<uint32_t>(version());
        char text[32];
        snprintf(text, sizeof text, "%c.%c.%c.%c.txt", char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                 char(v >> 24));
        name = text;
    }
}

void checkUpdates(sqbind::ScriptObject found, sqbind::ScriptObject none, sqbind::ScriptObject progress)
{
    // The worker reaches its closures only through the UI thread, which is here until they are stored.
    if (!startWorker(Worker::UpdateCheck, updateCheckWorker, nullptr))
        return;
    g_found = found;
    g_none = none;
    setProgressClosure(progress);
}

const char* getUpdatesInfo()
{
    return g_update && g_update->text ? g_update->text->c_str() : "";
}

void runUpdate(sqbind::ScriptObject progress, sqbind::ScriptObject done)
{
    if (anyWorkerRunning() || !g_update)
        return;
    auto* fileName = new std::string(g_update->fileName);
    if (!startWorker(Worker::UpdateDownload, updateDownloadWorker, fileName)) {
        delete fileName;
        return;
    }
    g_updateDone = done;
    setProgressClosure(progress);
}

void startDownloadedUpdate()
{
    if (g_updateProgram.empty() || !g_heldProgram)
        return;
    // Checked again at the start, through the handle held since the download, so that the program that starts is
    // the one checked.
    UniqueFile held = std::move(g_heldProgram);
    if (!isFromPublisher(held, g_updateProgram))
        return;
    std::wstring line = L"\"" + ansiToWide(g_updateProgram) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                       &process)) {
        const UniqueHandle thread(process.hThread), started(process.hProcess);
    }
}

void releaseWorkerClosures()
{
    g_found.reset();
    g_none.reset();
    g_updateDone.reset();
    setProgressClosure({});
    releaseAddonClosures();
}

} // namespace launcher
