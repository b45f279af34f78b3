// The table of worker tasks: 46 slots, at most one thread in each. A task id is a group in its high 16 bits and a
// slot in its low 16 bits. Every task thread runs inside the crash guard; a crash is reported to the main window.
// The table has no lock of its own beyond each slot's start: it is used from the UI thread and, for a few slots,
// from task threads.
#pragma once

#include <cstdint>

using ktTaskId = std::uint32_t;
using ktTaskProc = std::uint32_t (*)(void* arg);

inline constexpr int kTaskSlots = 46;
inline constexpr ktTaskId TASK_GROUP_GENERAL = 0x20000;
inline constexpr ktTaskId TASK_GROUP_CLIENT_UPDATE = 0x30000;
inline constexpr ktTaskId TASK_GROUP_DIALOGS = 0x50000;
inline constexpr ktTaskId TASK_GROUP_DOWNLOADER_UPDATE = 0x60000;

constexpr int taskSlot(ktTaskId id)
{
    return static_cast<int>(id & 0xFFFF);
}

// False, and nothing happens, while the slot's thread still runs; false also when no thread could be made (the slot
// is then empty). `arg` is passed through; who frees what it points to is settled between starter and task.
bool startTask(ktTaskId id, ktTaskProc proc, void* arg);
bool isTaskRunning(ktTaskId id);
// Terminates the slot's thread with exit code 1, wherever it is; the handle stays for the next start to close.
void killTask(ktTaskId id);

// Wait without limit, keep the exit code when asked, and empty the slot. These take the plain slot number.
void joinTask(int slot, std::uint32_t* exitCode = nullptr);
// True once the slot's thread has ended (or the slot is empty), waiting at most `timeoutMs`.
bool waitTask(int slot, std::uint32_t timeoutMs);
// The same on the UI thread: every 50 ms it runs the queued main-thread tasks and one pass of the modal pump.
void joinTaskPumping(int slot, std::uint32_t* exitCode = nullptr);
// Every slot last started with this group (0x20000, ...) that has a thread.
void joinTaskGroup(ktTaskId groupTag);
// At exit: each remaining thread gets 1000 ms to end, then it is terminated.
void killAllTasks();
