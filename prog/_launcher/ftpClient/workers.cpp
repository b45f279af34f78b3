#include <windows.h>

#include "prog/_launcher/ftpClient/workers.h"

#include "platform/win/handles.h"
#include "prog/_launcher/appWnd/guiTasks.h"
#include "prog/_launcher/ftpClient/ftpClient.h"
#include "prog/_launcher/script/scriptHost.h"

#include <mutex>

namespace launcher {

namespace {

constexpr DWORD kWorkerStopMs = 1000;
constexpr int kProgressStep = 9;

std::mutex g_slotsLock;
HANDLE g_slots[int(Worker::Count)] = {};

sqbind::ScriptObject g_progress;
int g_lastProgress = 0;

struct Start {
    WorkerBody body;
    void* argument;
};

DWORD WINAPI workerThread(void* start)
{
    const Start s = *static_cast<Start*>(start);
    delete static_cast<Start*>(start);
    s.body(s.argument);
    return 0;
}

} // namespace

bool anyWorkerRunning()
{
    const std::lock_guard lock(g_slotsLock);
    for (HANDLE slot : g_slots)
        if (slot)
            return true;
    return false;
}

bool startWorker(Worker slot, WorkerBody body, void* argument)
{
    const std::lock_guard lock(g_slotsLock);
    for (HANDLE busy : g_slots)
        if (busy)
            return false;
    // A cancel that no transfer noticed belongs to the worker before.
    FtpClient::clearCancel();
    auto* start = new Start{body, argument};
    // The handle is in its slot before the worker can reach its end and free the slot.
    const HANDLE thread = CreateThread(nullptr, 0, workerThread, start, CREATE_SUSPENDED, nullptr);
    if (!thread) {
        delete start;
        return false;
    }
    g_slots[int(slot)] = thread;
    ResumeThread(thread);
    return true;
}

void finishWorker(Worker slot)
{
    const std::lock_guard lock(g_slotsLock);
    // At exit the slot has been taken over; whoever empties it closes the handle.
    if (HANDLE thread = g_slots[int(slot)]) {
        CloseHandle(thread);
        g_slots[int(slot)] = nullptr;
    }
}

void setProgressClosure(const sqbind::ScriptObject& closure)
{
    g_progress = closure;
}

void onFtpProgress(int percent)
{
    if (percent - g_lastProgress > kProgressStep || g_lastProgress - percent > kProgressStep) {
        g_lastProgress = percent;
        runCallbackFunc(g_progress, percent);
    }
}

void stopWorkerThreads()
{
    // Workers waiting for the UI thread give up now, and transfers stop.
    SetEvent(exitEvent());
    FtpClient::abort();
    for (int i = 0; i < int(Worker::Count); ++i) {
        HANDLE thread = nullptr;
        {
            const std::lock_guard lock(g_slotsLock);
            thread = g_slots[i];
            g_slots[i] = nullptr;
        }
        if (!thread)
            continue;
        if (WaitForSingleObject(thread, kWorkerStopMs) != WAIT_OBJECT_0)
            TerminateThread(thread, 0);
        CloseHandle(thread);
    }
    shutdown_script();
}

} // namespace launcher
