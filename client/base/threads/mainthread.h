// Work handed to the UI thread. Only the UI thread touches windows and the HTML engine; another thread wraps its work
// in a ktQueuedTask and hands it over with `postToMainThread`. The UI thread runs the waiting tasks after each message
// it dispatches, in the main loop and in the modal loops.
#pragma once

#include <windows.h>

// A failed worker tells the main window to show the crash report (postFatalReport); the window takes it only with the
// client's own record.
inline constexpr UINT WM_KT_SHOW_ERROR = 0x8002;

// Heap-allocated by its producer; from the push on it belongs to the queue, which runs it and deletes it.
class ktQueuedTask {
public:
    virtual ~ktQueuedTask() = default;
    virtual void run() = 0;

    ktQueuedTask* next = nullptr;
};

// First in, first out. Any thread pushes; only the UI thread pops.
class ktMainThreadQueue {
public:
    void push(ktQueuedTask* task);
    ktQueuedTask* pop();

private:
    ktQueuedTask* m_head = nullptr;
    ktQueuedTask* m_tail = nullptr;
    SRWLOCK m_guard = SRWLOCK_INIT;
};

// The process-wide queue, constant-initialised.
ktMainThreadQueue& mainThreadQueue();

// UI thread: pops, runs and deletes tasks until the queue is empty, also those pushed meanwhile. The lock is never
// held while a task runs.
void runQueuedTasks();

// Any thread: pushes the task and posts a null message to the main window, so that the UI thread wakes up and drains
// the queue. Without a main window the task waits for the next drain.
void postToMainThread(ktQueuedTask* task);

// The client's main window, stored by the core when it creates the window; null before. The thread that created it is
// the UI thread.
HWND mainWindowHandle();
void setMainWindowHandle(HWND window);
bool isUiThread();

// A private message whose lParam carries a record hands the record over only through these two: any process may post
// any number to a window, so a receiver touches what lParam names only when the client itself posted it.
// Any thread: notes the record as outstanding and posts it; false, with no note, when the post failed (the record then
// stays with the caller).
bool postRecordTo(HWND window, UINT message, WPARAM wParam, const void* record);
// The receiver's thread: true once for a record posted with this message, whose note it takes out; false for any other
// value, which the receiver must leave alone.
bool takePostedRecord(UINT message, LPARAM record);

// Any thread: posts WM_KT_SHOW_ERROR to the main window with the client's own record, so that the report shows only
// for a crash in this process; false without a main window or when the post failed.
bool postFatalReport();
