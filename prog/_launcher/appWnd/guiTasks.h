// The GUI task queue: every change that the script natives make to the page is a task, run on the UI thread before
// it handles its next message. Any thread pushes; pushing wakes the window at once. Workers also hand whole pieces
// of work (script calls, page reads) to the UI thread here and wait for them; the exit event ends that wait.
#pragma once

#include <windows.h>

#include "platform/html/include/htmlayout.h"

#include <functional>
#include <mutex>
#include <string>

namespace launcher {

class GuiTask {
public:
    virtual ~GuiTask() = default;
    // Runs once, on the UI thread.
    virtual void exec() = 0;
};

class GuiTaskQueue {
public:
    // Takes ownership.
    void push(GuiTask* task);
    // Runs and deletes every task, oldest first, also those pushed meanwhile. UI thread only.
    void runAll();

private:
    struct Node {
        GuiTask* task;
        Node* next;
    };
    std::mutex m_lock;
    Node* m_head = nullptr;
    Node* m_tail = nullptr;
};

GuiTaskQueue& guiTasks();

// The message that wakes the window to run the queue; the window procedure runs it also inside modal loops.
inline constexpr UINT kRunGuiTasksMessage = WM_APP + 0x100;

// Called once on the UI thread before any other thread starts.
void setUiThread();
bool onUiThread();
// The window that wakes to run tasks; null before it exists and after it is gone.
void setTaskWindow(HWND window);
// Set at exit, before the workers are stopped; never reset.
HANDLE exitEvent();
bool exiting();

// Runs the work on the UI thread and waits for it; at once when called there. False when the launcher began to exit
// first; the work then never runs.
bool runOnUiThread(const std::function<void()>& work);

// The page changes, each a task that owns copies of what it carries.
void queueSetState(HELEMENT element, UINT set, UINT clear);
void queueAttachBehavior(HELEMENT element, bool detach = false);
void queueRemoveElement(HELEMENT element, bool updateParent);
void queueSetHtml(HELEMENT element, std::string utf8);
void queueSetValue(HELEMENT element, const HL_VALUE& value, std::wstring text = {});
void queueSetStyle(HELEMENT element, std::string name, std::wstring value);
void queueSetStyleById(std::string id, std::string name, std::wstring value);
void queueSetAttribute(HELEMENT element, std::string name, std::wstring value);
void queueCreateElement(HELEMENT parent, std::string tag, std::wstring id, std::wstring className, std::string utf8,
                        int index);
// Any other page work that must wait its turn behind the changes queued before it.
void queueWork(std::function<void()> work);

} // namespace launcher
