#include <windows.h>

#include "client/base/threads/tasks.h"

#include "client/base/threads/crashguard.h"
#include "client/base/threads/mainthread.h"
#include "client/base/threads/stack.h"

#include <cstdlib>
#include <process.h>

namespace {

struct ktThreadSlot {
    HANDLE thread;
    ktTaskId groupTag;
    // Makes the test of a slot and its start one step, for the slots that task threads start too.
    SRWLOCK startGuard;
};

struct ktThreadSlots {
    ktThreadSlot slots[kTaskSlots];

    // At exit, after the entry function: wait for whatever still runs. The calling thread may be a task itself (a
    // crash without a main window ends the process from its own thread) and never waits for itself.
    ~ktThreadSlots()
    {
        for (ktThreadSlot& slot : slots) {
            if (!slot.thread)
                continue;
            if (GetThreadId(slot.thread) != GetCurrentThreadId())
                WaitForSingleObject(slot.thread, INFINITE);
            CloseHandle(slot.thread);
            slot.thread = nullptr;
        }
    }
};

constinit ktThreadSlots g_table{};

struct ktThreadStart {
    ktTaskProc proc;
    void* arg;
};

ktThreadSlot* slotOf(int slot)
{
    return slot >= 0 && slot < kTaskSlots ? &g_table.slots[slot] : nullptr;
}

bool hasEnded(HANDLE thread)
{
    return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
}

unsigned __stdcall taskThreadMain(void* argument)
{
    releaseUnusedStack();
    auto* start = static_cast<ktThreadStart*>(argument);
    std::uint32_t result = 0;
    const bool finished = runGuarded([&] {
        result = start->proc(start->arg);
        delete start;
    });
    if (!finished) {
        if (postFatalReport())
            _endthreadex(1);
        std::exit(1);
    }
    _endthreadex(result);
    return result;
}

void emptySlot(ktThreadSlot& slot, std::uint32_t* exitCode)
{
    if (exitCode) {
        DWORD code = 0;
        GetExitCodeThread(slot.thread, &code);
        *exitCode = code;
    }
    CloseHandle(slot.thread);
    slot.thread = nullptr;
}

// The slot's start lock is held by the caller.
bool startInSlot(ktThreadSlot& slot, ktTaskId id, ktTaskProc proc, void* arg)
{
    if (slot.thread) {
        WaitForSingleObject(slot.thread, INFINITE);
        CloseHandle(slot.thread);
        slot.thread = nullptr;
    }
    auto* start = new ktThreadStart{proc, arg};
    const std::uintptr_t thread = _beginthreadex(nullptr, 0, taskThreadMain, start, 0, nullptr);
    slot.groupTag = id & 0xFFFF0000;
    if (!thread) {
        delete start;
        return false;
    }
    slot.thread = reinterpret_cast<HANDLE>(thread);
    return true;
}

} // namespace

bool startTask(ktTaskId id, ktTaskProc proc, void* arg)
{
    ktThreadSlot* slot = slotOf(taskSlot(id));
    if (!slot)
        return false;
    AcquireSRWLockExclusive(&slot->startGuard);
    bool started = false;
    if (!slot->thread || hasEnded(slot->thread))
        started = startInSlot(*slot, id, proc, arg);
    ReleaseSRWLockExclusive(&slot->startGuard);
    return started;
}

bool isTaskRunning(ktTaskId id)
{
    const ktThreadSlot* slot = slotOf(taskSlot(id));
    return slot && slot->thread && WaitForSingleObject(slot->thread, 0) == WAIT_TIMEOUT;
}

void killTask(ktTaskId id)
{
    if (const ktThreadSlot* slot = slotOf(taskSlot(id)); slot && slot->thread)
        TerminateThread(slot->thread, 1);
}

void joinTask(int slotNumber, std::uint32_t* exitCode)
{
    ktThreadSlot* slot = slotOf(slotNumber);
    if (!slot || !slot->thread)
        return;
    WaitForSingleObject(slot->thread, INFINITE);
    emptySlot(*slot, exitCode);
}

void joinTaskGroup(ktTaskId groupTag)
{
    for (ktThreadSlot& slot : g_table.slots) {
        if (slot.groupTag != groupTag || !slot.thread)
            continue;
        WaitForSingleObject(slot.thread, INFINITE);
        emptySlot(slot, nullptr);
    }
}

void killAllTasks()
{
    for (ktThreadSlot& slot : g_table.slots) {
        if (!slot.thread)
            continue;
        if (WaitForSingleObject(slot.thread, 1000) != WAIT_OBJECT_0)
            TerminateThread(slot.thread, 1);
        emptySlot(slot, nullptr);
    }
}

bool waitTask(int slotNumber, std::uint32_t timeoutMs)
{
    const ktThreadSlot* slot = slotOf(slotNumber);
    return !slot || !slot->thread || WaitForSingleObject(slot->thread, timeoutMs) != WAIT_TIMEOUT;
}
