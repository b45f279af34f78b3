#include "client/core/waits.h"

#include <windows.h>

#include <algorithm>

namespace {

constexpr DWORD kPollMs = 10;

struct SlotGroup {
    int slot;
    ktTaskId group;
};

// Every slot not listed here belongs to the general group.
constexpr SlotGroup kOtherGroups[] = {
    {7, TASK_GROUP_CLIENT_UPDATE}, {8, TASK_GROUP_CLIENT_UPDATE},      {16, TASK_GROUP_DIALOGS},
    {40, TASK_GROUP_DIALOGS},      {43, TASK_GROUP_DOWNLOADER_UPDATE}, {44, TASK_GROUP_DOWNLOADER_UPDATE},
};

bool expired(DWORD start, std::uint32_t timeoutMs)
{
    return timeoutMs != INFINITE && GetTickCount() - start >= timeoutMs;
}

} // namespace

void serviceSentMessages()
{
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

ktTaskId taskGroupOfSlot(int slot)
{
    for (const SlotGroup& entry : kOtherGroups) {
        if (entry.slot == slot)
            return entry.group;
    }
    return TASK_GROUP_GENERAL;
}

bool waitTaskServicing(int slot, std::uint32_t timeoutMs)
{
    const DWORD start = GetTickCount();
    while (!waitTask(slot, 0)) {
        if (expired(start, timeoutMs))
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, kPollMs, QS_SENDMESSAGE);
        serviceSentMessages();
    }
    return true;
}

bool joinTaskGroupServicing(ktTaskId groupTag, std::uint32_t timeoutMs)
{
    const DWORD start = GetTickCount();
    bool allEnded = true;
    for (int slot = 0; slot < kTaskSlots; ++slot) {
        if (taskGroupOfSlot(slot) != groupTag)
            continue;
        const std::uint32_t left =
            timeoutMs == INFINITE ? INFINITE : timeoutMs - std::min<std::uint32_t>(timeoutMs, GetTickCount() - start);
        if (waitTaskServicing(slot, left))
            joinTask(slot);
        else
            allEnded = false;
    }
    return allEnded;
}
