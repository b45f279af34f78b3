/*
 * Carries work and records from other threads to the thread of the main window. Tasks go through a
 * linked queue, with a window message as the wake-up call. Records travel as the message's LPARAM
 * and are also noted in a list, so that the receiver can check that a message matches an
 * outstanding post.
 */
#include "client/base/threads/mainthread.h"

#include "client/base/strings.h"

#include <algorithm>
#include <atomic>

namespace {

constinit ktMainThreadQueue g_queue;
std::atomic<HWND> g_mainWindow{nullptr};
std::atomic<DWORD> g_uiThread{0};

struct ktPostedRecord {
    UINT message;
    LPARAM record;
};
SRWLOCK g_postedGuard = SRWLOCK_INIT;
// The record that WM_KT_SHOW_ERROR carries: only its address counts, noted once per post.
constinit const char g_fatalReport = 0;

// Built on first use; read and changed under the guard.
ktVector<ktPostedRecord>& postedRecords()
{
    static ktVector<ktPostedRecord> records;
    return records;
}

// Removes one note per call, so a record posted twice can be taken twice.
bool takeRecord(UINT message, LPARAM record)
{
    AcquireSRWLockExclusive(&g_postedGuard);
    ktVector<ktPostedRecord>& records = postedRecords();
    const auto found = std::find_if(records.begin(), records.end(), [&](const ktPostedRecord& posted) {
        return posted.message == message && posted.record == record;
    });
    const bool outstanding = found != records.end();
    if (outstanding)
        records.erase(found);
    ReleaseSRWLockExclusive(&g_postedGuard);
    return outstanding;
}

} // namespace

// The queue links tasks through their own `next`, so a task may be in it only once at a time.
void ktMainThreadQueue::push(ktQueuedTask* task)
{
    task->next = nullptr;
    AcquireSRWLockExclusive(&m_guard);
    if (m_tail)
        m_tail->next = task;
    else
        m_head = task;
    m_tail = task;
    ReleaseSRWLockExclusive(&m_guard);
}

ktQueuedTask* ktMainThreadQueue::pop()
{
    AcquireSRWLockExclusive(&m_guard);
    ktQueuedTask* task = m_head;
    if (task) {
        m_head = task->next;
        // An emptied queue must forget its tail, or the next push would link behind a task already
        // handed out.
        if (!m_head)
            m_tail = nullptr;
        task->next = nullptr;
    }
    ReleaseSRWLockExclusive(&m_guard);
    return task;
}

ktMainThreadQueue& mainThreadQueue()
{
    return g_queue;
}

void runQueuedTasks()
{
    // The guard is free while a task runs, so a task may post another, which this same loop then
    // runs. The queue owns its tasks: each must come from new.
    while (ktQueuedTask* task = g_queue.pop()) {
        task->run();
        delete task;
    }
}

void postToMainThread(ktQueuedTask* task)
{
    g_queue.push(task);
    // WM_NULL does nothing but wake the message loop. Without a window the task waits in the queue
    // for the next runQueuedTasks.
    if (const HWND window = g_mainWindow.load())
        PostMessageW(window, WM_NULL, 0, 0);
}

HWND mainWindowHandle()
{
    return g_mainWindow.load();
}

void setMainWindowHandle(HWND window)
{
    g_mainWindow.store(window);
    // The UI thread is the one that created the window, whichever thread calls this.
    g_uiThread.store(window ? GetWindowThreadProcessId(window, nullptr) : 0);
}

bool isUiThread()
{
    const DWORD ui = g_uiThread.load();
    // Without a main window no thread counts as the UI thread.
    return ui != 0 && ui == GetCurrentThreadId();
}

bool postRecordTo(HWND window, UINT message, WPARAM wParam, const void* record)
{
    const LPARAM value = reinterpret_cast<LPARAM>(record);
    if (!window || !value)
        return false;
    // Noted before the post: the receiver may take the message before PostMessageW returns.
    AcquireSRWLockExclusive(&g_postedGuard);
    postedRecords().push_back({message, value});
    ReleaseSRWLockExclusive(&g_postedGuard);
    if (PostMessageW(window, message, wParam, value))
        return true;
    // No message will arrive to use up the note, so it is withdrawn here. The record itself is not
    // freed.
    static_cast<void>(takeRecord(message, value));
    return false;
}

bool takePostedRecord(UINT message, LPARAM record)
{
    return record != 0 && takeRecord(message, record);
}

bool postFatalReport()
{
    return postRecordTo(mainWindowHandle(), WM_KT_SHOW_ERROR, 0, &g_fatalReport);
}
