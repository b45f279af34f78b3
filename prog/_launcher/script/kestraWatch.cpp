#include <windows.h>

#include "prog/_launcher/script/kestraWatch.h"

#include "ktgameclient/src/ktgameclient.h"
#include "platform/win/handles.h"
#include "prog/_launcher/appWnd/guiTasks.h"
#include "prog/_launcher/debugOut.h"
#include "prog/_launcher/script/scriptHost.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace launcher {

namespace {

constexpr DWORD kAskEveryMs = 1000;
// The page shows the last answer at least this often.
constexpr ULONGLONG kShowEveryMs = 3000;
// A nick that comes later than this is asked for again at the next round.
constexpr ULONGLONG kNickWaitMs = 3000;
constexpr int32_t kNickWaitSliceMs = 100;
constexpr DWORD kStopWaitMs = 1000;

struct Watch {
    std::mutex lock;
    int status = kKestraStatusUnknown;
    std::string nick;
    std::string answeredNick; // what the library's callback last brought
    std::vector<std::function<void()>> requests;
    UniqueHandle wake{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    std::atomic<bool> stopping{false};
    UniqueHandle thread;
};

// Never destroyed: a thread left inside the library at exit may still reach it.
Watch& watch()
{
    static Watch* const w = new Watch;
    return *w;
}

void onKestraEvent(int32_t kind, ktgcRequestHandle, int32_t code, const void* payload)
{
    outDebugPrintf("msg %d, code %d, data %p", static_cast<int>(kind), static_cast<int>(code), payload);
    if (kind == KTGC_REPLY_NICK && code == 0 && payload) {
        Watch& w = watch();
        const std::lock_guard lock(w.lock);
        w.answeredNick = static_cast<const char*>(payload);
    }
}

std::string askNick()
{
    Watch& w = watch();
    {
        const std::lock_guard lock(w.lock);
        w.answeredNick.clear();
    }
    ktgcRequestHandle request = 0;
    if (ktgcRequestLoggedNick(&request) != KTGC_OK)
        return {};
    // Not pending any more means answered: a fast reply reaches the callback before the wait begins.
    const ULONGLONG start = GetTickCount64();
    int32_t waited = KTGC_WAIT_TIMEOUT;
    while (waited == KTGC_WAIT_TIMEOUT && !w.stopping.load() && GetTickCount64() - start < kNickWaitMs)
        waited = ktgcWaitRequest(request, kNickWaitSliceMs);
    if (waited != KTGC_WAIT_DONE && waited != KTGC_WAIT_UNKNOWN)
        return {};
    const std::lock_guard lock(w.lock);
    return w.answeredNick;
}

// The trace line comes from the UI thread, as the page shows the answer.
void refreshPage(int status)
{
    queueWork([status] {
        static const char* const kNames[] = {"KTC_NO_KESTRA", "KTC_KESTRA_INSTALLED", "KTC_KESTRA_RUNNING",
                                             "KESTRA_LOGGED_IN"};
        if (exiting())
            return;
        outDebugPrintf("%s", kNames[status]);
        callScriptFunction("refreshKestra", nullptr, false);
    });
}

void askClient()
{
    Watch& w = watch();
    int status = ktgcGetStatus();
    if (status < KTGC_STATUS_NONE || status > KTGC_STATUS_LOGGED_IN)
        status = KTGC_STATUS_NONE;
    std::string nick;
    {
        const std::lock_guard lock(w.lock);
        nick = w.nick;
    }
    // Asking for the nick while nobody is logged in would start the client's login, so it is asked for only once
    // the status says that someone is.
    if (status != KTGC_STATUS_LOGGED_IN)
        nick.clear();
    else if (nick.empty() && !w.stopping.load())
        nick = askNick();
    bool changed = false;
    {
        const std::lock_guard lock(w.lock);
        changed = status != w.status || nick != w.nick;
        w.status = status;
        w.nick = nick;
    }
    // The page is also shown the answer every few seconds when nothing changed, as its own status check did: what
    // watches the launcher's trace counts on that tick.
    static ULONGLONG lastShown = 0;
    const ULONGLONG now = GetTickCount64();
    if (changed || now - lastShown >= kShowEveryMs) {
        lastShown = now;
        refreshPage(status);
    }
}

void runRequests()
{
    Watch& w = watch();
    for (;;) {
        std::function<void()> request;
        {
            const std::lock_guard lock(w.lock);
            if (w.requests.empty())
                return;
            request = std::move(w.requests.front());
            w.requests.erase(w.requests.begin());
        }
        if (w.stopping.load())
            return;
        request();
    }
}

DWORD WINAPI watchThread(void*)
{
    Watch& w = watch();
    initKestraLibrary();
    while (!w.stopping.load()) {
        runRequests();
        if (w.stopping.load())
            break;
        askClient();
        WaitForSingleObject(w.wake.get(), kAskEveryMs);
    }
    return 0;
}

void request(std::function<void()> call)
{
    Watch& w = watch();
    {
        const std::lock_guard lock(w.lock);
        w.requests.push_back(std::move(call));
    }
    SetEvent(w.wake.get());
}

} // namespace

void initKestraLibrary()
{
    ktgcInit(onKestraEvent);
    ktgcSetClientPath(L"Kestra");
    ktgcSetBaseDir(L"Kestra");
}

void startKestraWatch()
{
    Watch& w = watch();
    if (!w.thread)
        w.thread.reset(CreateThread(nullptr, 0, watchThread, nullptr, 0, nullptr));
}

void stopKestraWatch()
{
    Watch& w = watch();
    w.stopping.store(true);
    SetEvent(w.wake.get());
    if (w.thread && WaitForSingleObject(w.thread.get(), kStopWaitMs) != WAIT_OBJECT_0) {
        outDebugPrintf("the Kestra client does not answer; the launcher ends without waiting for it");
        // Ending the thread inside the system could leave its locks held; the process's end takes it.
        w.thread.release();
    }
    w.thread.reset();
    ktgcShutdown();
}

int lastKestraStatus()
{
    Watch& w = watch();
    const std::lock_guard lock(w.lock);
    return w.status;
}

std::string lastKestraNick()
{
    Watch& w = watch();
    const std::lock_guard lock(w.lock);
    return w.nick;
}

void requestKestraLogin()
{
    request([] { ktgcLogin(); });
}

void requestKestraForceLogin()
{
    request([] {
        ktgcForceLogin(nullptr);
        // Whoever logs in now is asked for by name again.
        Watch& w = watch();
        const std::lock_guard lock(w.lock);
        w.nick.clear();
    });
}

void requestKestraUpdateCheck(std::wstring gameId, std::wstring version)
{
    request([gameId = std::move(gameId), version = std::move(version)] {
        ktgcCheckUpdates(gameId.c_str(), version.c_str());
    });
}

} // namespace launcher
