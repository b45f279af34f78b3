#include "client/system/update/client.h"

#include <windows.h>

#include <shellapi.h>

#include "client/base/files/files.h"
#include "client/base/host.h"
#include "client/base/text/convert.h"
#include "client/base/text/format.h"
#include "client/base/text/textutil.h"
#include "client/base/threads/tasks.h"
#include "client/base/web/download.h"
#include "client/system/update/host.h"
#include "client/system/update/progress.h"
#include "platform/win/signature.h"

namespace {

constexpr ktTaskId kCheckTask = 0x30007;
constexpr ktTaskId kDownloadTask = 0x30008;
constexpr unsigned kVersion[] = {0, 7, 16};

} // namespace

ktClientUpdater::ktClientUpdater() : m_versionText(formatWString(L"%u.%u.%u", kVersion[0], kVersion[1], kVersion[2])) {}

ktClientUpdater& clientUpdater()
{
    static ktClientUpdater updater;
    return updater;
}

ktString ktClientUpdater::updateForm(const char* action) const
{
    ktString form = "version=";
    form += urlEncode(wideToUtf8(m_versionText));
    form += "&act=";
    form += action;
    return form;
}

void ktClientUpdater::startUpdateCheck()
{
    startTask(kCheckTask, checkWorker, this);
}

void ktClientUpdater::applyCheckReply(ktByteBuffer& reply)
{
    if (reply.empty())
        return;
    const char* text = terminatedBytes(reply);
    if (equalsNoCaseA(text, "CRITICAL")) {
        updateCritical = true;
        updateAvailable = true;
    } else if (equalsNoCaseA(text, "NONCRITICAL")) {
        updateCritical = false;
        updateAvailable = true;
    }
}

std::uint32_t ktClientUpdater::checkWorker(void* argument)
{
    auto* updater = static_cast<ktClientUpdater*>(argument);
    const ktString text = updater->updateForm("check");
    const ktByteBuffer form(text.begin(), text.end());
    ktByteBuffer reply;
    if (sendWebRequest(updatePageUrl().c_str(), &form, reply, nullptr, nullptr))
        updater->applyCheckReply(reply);
    return 0;
}

void ktClientUpdater::startClientUpdate()
{
    if (!updateAvailable.exchange(false))
        return;
    downloadStarted = true;
    m_progressWindow = openProgressOnUiThread("CAPTION_PROGRESS"_id, nullptr);
    if (!startTask(kDownloadTask, downloadWorker, this)) {
        deleteProgressOnUiThread(m_progressWindow);
        m_progressWindow = nullptr;
    }
}

bool ktClientUpdater::keepInstaller(const ktByteBuffer& bytes)
{
    const ktWString path = tempFilePath(formatWString(L"kupdate%s.exe", m_versionText.c_str()));
    if (path.empty())
        return false;
    UniqueFile installer = writeHeldProgram(path, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    if (!installer)
        return false;
    // An empty or unsigned download would close the client for nothing, and is not left lying about.
    if (!isSignedByPublisher(installer.get(), path.c_str(), programPublisher())) {
        installer.reset();
        deleteFile(path.c_str());
        tellUpdateNotVerified("UPDATES_POPUP_CAPTION"_id);
        return false;
    }
    // Held until the start, so that the installer that runs is the one checked here.
    m_installer = std::move(installer);
    m_installerFile = path;
    m_installerPath = formatWString(L"\"%s\"", path.c_str());
    installerReady = true;
    return true;
}

std::uint32_t ktClientUpdater::downloadWorker(void* argument)
{
    auto* updater = static_cast<ktClientUpdater*>(argument);
    const ktString text = updater->updateForm("update");
    const ktByteBuffer form(text.begin(), text.end());
    ktByteBuffer installer;
    const bool kept = downloadWithProgress(updatePageUrl().c_str(), &form, installer, "CAPTION_PROGRESS"_id,
                                           updater->m_progressWindow) &&
                      updater->keepInstaller(installer);
    deleteProgressOnUiThread(updater->m_progressWindow);
    updater->m_progressWindow = nullptr;
    return kept ? 0 : 1;
}

ktWString ktClientUpdater::installerParameters(const ktWString& folder)
{
    return formatWString(L"/SILENT /DIR=\"%s\"", folder.c_str());
}

void ktClientUpdater::runClientInstaller()
{
    if (!installerReady || !m_installer)
        return;
    // Checked again: the file sat in the temporary folder since it arrived, held by the client all along.
    if (!isSignedByPublisher(m_installer.get(), m_installerFile.c_str(), programPublisher()))
        return;
    const ktWString parameters = installerParameters(clientFolder());
    ShellExecuteW(nullptr, L"open", m_installerPath.c_str(), parameters.c_str(), nullptr, SW_SHOWNORMAL);
    m_installer.reset();
}

void ktClientUpdater::waitClientUpdateTasks()
{
    joinTaskGroup(TASK_GROUP_CLIENT_UPDATE);
}

ktUpdateState clientUpdateState()
{
    const ktClientUpdater& updater = clientUpdater();
    return {updater.updateAvailable, updater.updateCritical, updater.downloadStarted, updater.installerReady};
}

void startUpdateCheck()
{
    clientUpdater().startUpdateCheck();
}

void startClientUpdate()
{
    clientUpdater().startClientUpdate();
}

void runClientInstaller()
{
    clientUpdater().runClientInstaller();
}

void waitClientUpdateTasks()
{
    clientUpdater().waitClientUpdateTasks();
}

const wchar_t* clientVersionText()
{
    return clientUpdater().versionText().c_str();
}
