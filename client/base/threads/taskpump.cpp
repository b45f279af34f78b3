#include "client/base/host.h"
#include "client/base/threads/mainthread.h"
#include "client/base/threads/tasks.h"

// Apart from the table, so that only a program that waits this way needs the modal pump.
void joinTaskPumping(int slot, std::uint32_t* exitCode)
{
    while (!waitTask(slot, 50)) {
        runQueuedTasks();
        pumpMessagesModal();
    }
    joinTask(slot, exitCode);
}
