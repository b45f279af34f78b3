#include "client/core/application.h"

#include "client/base/threads/tasks.h"
#include "client/core/links.h"
#include "client/core/messages.h"
#include "client/web/links.h"

namespace {

constexpr std::int32_t kUpdateCheckPeriodMs = 43200000; // 12 hours
constexpr ktTaskId kIncomePipeTask = 0x20013;
// How long the start waits for the income pipe to exist.
constexpr std::uint32_t kIncomePipeStartMs = 5000;

// Constant-initialised; filled by the constructor.
ktApplication* g_application = nullptr;
UINT g_crossProcessMessage = 0;

ktString& narrowFolder()
{
    static ktString folder;
    return folder;
}

ktWString& wideFolder()
{
    static ktWString folder;
    return folder;
}

template <typename String, typename Char>
String folderOfModule(DWORD(WINAPI* getName)(HMODULE, Char*, DWORD))
{
    Char path[2048] = {};
    const DWORD length = getName(nullptr, path, 2048);
    String folder(path, length);
    const size_t cut = folder.find_last_of(String(1, Char('\\')) + Char('/'));
    folder.resize(cut == String::npos ? 0 : cut);
    return folder;
}

} // namespace

ktApplication::ktApplication()
{
    stopEvent.createEvent(true, nullptr);
    setTokenLinkStop(stopEvent.handle);
    g_application = this;
    ui = std::make_unique<ktInterface>(this);
    chat = std::make_unique<ktChatDialog>(this, friendLists);
    narrowFolder() = folderOfModule<ktString, char>(&GetModuleFileNameA);
    wideFolder() = folderOfModule<ktWString, wchar_t>(&GetModuleFileNameW);
    updateCheckTimer.startPeriodicTimer(kUpdateCheckPeriodMs);
    g_crossProcessMessage = RegisterWindowMessageW(kCrossProcessMessage);
    // A busy slot is not reported; construction completes. The main window is marked ready later, and a game that
    // sees that may write at once: the pipe must be there by then.
    if (startTask(kIncomePipeTask, incomePipeThread, stopEvent.handle))
        waitForIncomePipe(kIncomePipeStartMs);
    connectivity.start();
    downloaderUpdater = createDownloaderUpdater();
}

ktApplication::~ktApplication()
{
    deleteDownloaderUpdater(downloaderUpdater);
    downloaderUpdater = nullptr;
    chat.reset();
    ui.reset();
    g_application = nullptr;
    connectivity.stop();
    setTokenLinkStop(nullptr);
    stopEvent.closeEvent();
    friendsStatusTimer.closeTimer();
    friendsRefreshTimer.closeTimer();
    statusSendTimer.closeTimer();
    presence.closeAll();
    balloonActions.clear();
    updateCheckTimer.closeTimer();
}

void ktApplication::openUrl(const ktWString& url)
{
    openUrlFromPage(url);
}

ktApplication* getApplication()
{
    return g_application;
}

const ktString& exeFolderNarrow()
{
    return narrowFolder();
}

const ktWString& exeFolder()
{
    return wideFolder();
}

UINT crossProcessMessageId()
{
    return g_crossProcessMessage;
}
