// The UI thread's waits for worker tasks. While it waits it still answers messages that other threads send to its
// windows, so a task that sends to a window of the UI thread (the download closing its progress window) cannot
// deadlock against the wait.
#pragma once

#include "client/base/threads/tasks.h"

#include <cstdint>

// Answers the messages sent to the thread's windows, without taking posted ones.
void serviceSentMessages();
// True once the slot's thread has ended (or the slot is empty); false at the time-out.
bool waitTaskServicing(int slot, std::uint32_t timeoutMs);
// Waits for every task of the group, joins those that ended, and answers true when none is left running.
bool joinTaskGroupServicing(ktTaskId groupTag, std::uint32_t timeoutMs);
// The group of a slot, as the client's fixed table of task ids assigns it.
ktTaskId taskGroupOfSlot(int slot);
