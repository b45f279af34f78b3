#include "client/base/threads/mainthread.h"

#include <atomic>

namespace {

constinit ktMainThreadQueue g_queue;
std::atomic<HWND> g_mainWindow{nullptr};
std::atomic<DWORD> g_uiThread{0};

} // namespace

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
    while (ktQueuedTask* task = g_queue.pop()) {
        task->run();
        delete task;
    }
}

void postToMainThread(ktQueuedTask* task)
{
    g_queue.push(task);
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
    g_uiThread.store(window ? GetWindowThreadProcessId(window, nullptr) : 0);
}

bool isUiThread()
{
    const DWORD ui = g_uiThread.load();
    return ui != 0 && ui == GetCurrentThreadId();
}
