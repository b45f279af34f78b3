#include <windows.h>
#include <psapi.h>

#include "client/base/threads/crashguard.h"
#include "client/base/threads/event.h"
#include "client/base/threads/lock.h"
#include "client/base/threads/lockedcontainer.h"
#include "client/base/threads/mainthread.h"
#include "client/base/threads/stack.h"
#include "client/base/threads/tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cwchar>
#include <list>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

// The core's modal pump, as this test needs it: messages only.
static std::atomic<int> g_modalPasses{0};
void pumpMessagesModal()
{
    ++g_modalPasses;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

namespace {

// An address in the first page of the address space, which is never mapped, read at run time so that no compiler
// or checker takes the write through it for a mistake.
volatile std::uintptr_t g_unmapped = 16;

// A real access violation.
void writeIntoTheFirstPage(int value)
{
    *reinterpret_cast<volatile int*>(g_unmapped) = value;
}

// Another thread's attempt to take the lock within the time given.
bool otherThreadCanEnter(ktLock& lock)
{
    bool entered = false;
    std::thread other([&] {
        if (TryEnterCriticalSection(&lock.section)) {
            entered = true;
            LeaveCriticalSection(&lock.section);
        }
    });
    other.join();
    return entered;
}

HWND makeMainWindow()
{
    return CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

bool waitForMessage(UINT wanted, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    MSG message;
    while (GetTickCount() - start < timeoutMs) {
        if (PeekMessageW(&message, nullptr, wanted, wanted, PM_REMOVE))
            return true;
        Sleep(10);
    }
    return false;
}

// Writes `size` bytes of the stack below the caller and gives back a sum of them, so that nothing is left out.
[[gnu::noinline]] unsigned writeDeepIntoTheStack(size_t size, unsigned char seed)
{
    auto* area = static_cast<volatile unsigned char*>(__builtin_alloca(size));
    for (size_t i = 0; i < size; i += 512)
        area[i] = static_cast<unsigned char>(seed + i / 512);
    unsigned sum = 0;
    for (size_t i = 0; i < size; i += 512)
        sum += area[i];
    return sum;
}

// How many pages of [from, to) the process holds in memory.
int residentPages(const unsigned char* from, const unsigned char* to)
{
    int resident = 0;
    for (const unsigned char* page = from; page < to; page += 4096) {
        PSAPI_WORKING_SET_EX_INFORMATION info{};
        info.VirtualAddress = const_cast<unsigned char*>(page);
        if (QueryWorkingSetEx(GetCurrentProcess(), &info, sizeof info) && info.VirtualAttributes.Valid)
            ++resident;
    }
    return resident;
}

} // namespace

TEST(Lock, HeldTellsTheLastEnterOrLeave)
{
    ktLock lock;
    lock.initLock();
    EXPECT_FALSE(lock.held);
    lock.enterLock();
    EXPECT_TRUE(lock.held);
    lock.enterLock();
    lock.leaveLock();
    EXPECT_FALSE(lock.held);
    EXPECT_FALSE(otherThreadCanEnter(lock)) << "still held once";
    lock.leaveLock();
    EXPECT_TRUE(otherThreadCanEnter(lock));
    {
        const ktLockGuard guard(lock);
        EXPECT_FALSE(otherThreadCanEnter(lock));
    }
    EXPECT_TRUE(otherThreadCanEnter(lock));
    lock.deleteLock();
}

TEST(LockedContainer, EveryAcquisitionCounts)
{
    ktLockedContainer<std::map<int, int>> container;
    container.lock()[1] = 2;
    container.lock()[3] = 4;
    container.unlock();
    EXPECT_FALSE(otherThreadCanEnter(
        *reinterpret_cast<ktLock*>(reinterpret_cast<char*>(&container) + sizeof(std::map<int, int>))))
        << "two locks, one unlock: still held";
    container.unlock();
    std::atomic<int> size{-1};
    std::thread other([&] {
        auto access = container.access();
        size = static_cast<int>(access->size());
    });
    other.join();
    EXPECT_EQ(size, 2);
}

TEST(Event, NamedEventsReportThatTheyExisted)
{
    ktEvent first, second, unnamed;
    wchar_t name[64];
    swprintf(name, 64, L"kestra_test_event_%lu__", GetCurrentProcessId());
    first.createEvent(true, name);
    ASSERT_NE(first.handle, nullptr);
    second.createEvent(true, name);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    first.setEvent();
    EXPECT_TRUE(second.waitEvent(0)) << "both name one event";

    unnamed.createEvent(false, L"");
    unnamed.setEvent();
    EXPECT_TRUE(unnamed.waitEvent(0));
    EXPECT_FALSE(unnamed.waitEvent(0)) << "auto-reset";
    for (ktEvent* e : {&first, &second, &unnamed})
        e->closeEvent();
    EXPECT_FALSE(first.waitEvent(0));
    EXPECT_EQ(first.handle, nullptr);
}

TEST(WaitableTimer, SignalsOncePerPeriodHoweverLatePolled)
{
    ktWaitableTimer timer;
    EXPECT_FALSE(timer.rearmTimer()) << "never started";
    timer.closeTimer();
    ASSERT_TRUE(timer.startTimer(0, 200));
    Sleep(50);
    EXPECT_TRUE(timer.isTimerSignalled()) << "a due time of 0 signals at once";
    EXPECT_FALSE(timer.isTimerSignalled());
    Sleep(700);
    EXPECT_TRUE(timer.isTimerSignalled());
    EXPECT_FALSE(timer.isTimerSignalled()) << "no backlog";

    ASSERT_TRUE(timer.startPeriodicTimer(540000));
    EXPECT_FALSE(timer.isTimerSignalled());
    EXPECT_TRUE(timer.rearmTimer());
    EXPECT_EQ(timer.periodMs, 540000);
    timer.closeTimer();
    EXPECT_EQ(timer.handle, nullptr);
    EXPECT_EQ(timer.periodMs, 540000);
}

namespace {

struct RecordingTask : ktQueuedTask {
    RecordingTask(std::vector<int>& log, int n, std::vector<int>* deleted) : log(log), n(n), deleted(deleted) {}
    ~RecordingTask() override
    {
        if (deleted)
            deleted->push_back(n);
    }
    void run() override
    {
        log.push_back(n);
        if (n == 1)
            mainThreadQueue().push(new RecordingTask(log, 99, deleted));
    }
    std::vector<int>& log;
    int n;
    std::vector<int>* deleted;
};

} // namespace

TEST(MainThreadQueue, RunsInPushOrderAndDeletesEachAfterItsRun)
{
    std::vector<int> log, deleted;
    for (int n = 1; n <= 3; ++n)
        std::thread([&, n] { mainThreadQueue().push(new RecordingTask(log, n, &deleted)); }).join();
    runQueuedTasks();
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3, 99})) << "a task pushed by a task runs in the same drain, last";
    EXPECT_EQ(deleted, log);
    EXPECT_EQ(mainThreadQueue().pop(), nullptr);
    mainThreadQueue().push(new RecordingTask(log, 5, nullptr));
    ktQueuedTask* task = mainThreadQueue().pop();
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->next, nullptr);
    delete task;
    EXPECT_EQ(mainThreadQueue().pop(), nullptr);
}

namespace {

std::uint32_t returnArgument(void* arg)
{
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(arg));
}

std::uint32_t waitForEvent(void* arg)
{
    WaitForSingleObject(static_cast<HANDLE>(arg), INFINITE);
    return 3;
}

// Signals the event it is given once it runs, then never ends.
std::uint32_t sleepForever(void* started)
{
    if (started)
        SetEvent(static_cast<HANDLE>(started));
    for (;;)
        Sleep(1000);
}

ktLock g_crashLock;

std::uint32_t crashHoldingALock(void* arg)
{
    g_crashLock.enterLock();
    g_crashLock.enterLock();
    *static_cast<volatile int*>(arg) = 1;
    return 0;
}

std::atomic<DWORD> g_filterCode{0};
std::atomic<ULONG_PTR> g_filterWrite{0};

LONG recordingFilter(EXCEPTION_POINTERS* pointers)
{
    g_filterCode = pointers->ExceptionRecord->ExceptionCode;
    g_filterWrite = pointers->ExceptionRecord->ExceptionInformation[0];
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

TEST(Tasks, OneThreadPerSlotAndTheExitCodeIsTheProcedures)
{
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(startTask(0x20004, waitForEvent, release));
    EXPECT_TRUE(isTaskRunning(0x20004));
    EXPECT_FALSE(startTask(0x50004, returnArgument, nullptr)) << "a busy slot refuses a second start";
    SetEvent(release);
    std::uint32_t code = 0;
    joinTask(4, &code);
    EXPECT_EQ(code, 3u);
    EXPECT_FALSE(isTaskRunning(0x20004));

    ASSERT_TRUE(startTask(0x20004, returnArgument, reinterpret_cast<void*>(7)));
    while (isTaskRunning(0x20004))
        Sleep(5);
    ASSERT_TRUE(startTask(0x20004, returnArgument, reinterpret_cast<void*>(8))) << "an ended thread frees its slot";
    joinTask(4, &code);
    EXPECT_EQ(code, 8u);
    CloseHandle(release);
}

TEST(Tasks, GroupJoinWaitsOnlyForItsGroup)
{
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(startTask(0x20005, returnArgument, nullptr));
    ASSERT_TRUE(startTask(0x30007, waitForEvent, release));
    joinTaskGroup(TASK_GROUP_GENERAL);
    EXPECT_FALSE(isTaskRunning(0x20005));
    EXPECT_TRUE(isTaskRunning(0x30007)) << "another group's task is left alone";
    SetEvent(release);
    joinTaskGroup(TASK_GROUP_CLIENT_UPDATE);
    EXPECT_FALSE(isTaskRunning(0x30007));
    CloseHandle(release);
}

TEST(Tasks, KillAllGivesEachTaskASecond)
{
    ASSERT_TRUE(startTask(0x5002a, sleepForever, nullptr));
    ASSERT_TRUE(startTask(0x6002b, sleepForever, nullptr));
    const DWORD start = GetTickCount();
    killAllTasks();
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_GE(elapsed, 1900u);
    EXPECT_LT(elapsed, 6000u);
    EXPECT_FALSE(isTaskRunning(0x5002a));
    EXPECT_FALSE(isTaskRunning(0x6002b));
}

TEST(Tasks, KilledTaskEndsWithCodeOne)
{
    // Killed only once it runs its procedure: a thread killed while it starts may leave the loader's lock taken.
    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(startTask(0x2000d, sleepForever, started));
    WaitForSingleObject(started, INFINITE);
    CloseHandle(started);
    killTask(0x2000d);
    std::uint32_t code = 0;
    joinTask(13, &code);
    EXPECT_EQ(code, 1u);
}

TEST(Tasks, ACrashIsReportedToTheMainWindowAndFreesTheLocksItHeld)
{
    const HWND window = makeMainWindow();
    ASSERT_NE(window, nullptr);
    setMainWindowHandle(window);
    setCrashFilter(recordingFilter);
    g_crashLock.initLock();

    ASSERT_TRUE(startTask(0x20016, crashHoldingALock, nullptr));
    std::uint32_t code = 0;
    joinTask(22, &code);
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(g_filterCode, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
    EXPECT_EQ(g_filterWrite, 1u) << "a write";
    EXPECT_TRUE(waitForMessage(WM_KT_SHOW_ERROR, 2000));
    EXPECT_TRUE(otherThreadCanEnter(g_crashLock)) << "the crashed thread's locks were given back";
    EXPECT_FALSE(g_crashLock.held);

    ASSERT_TRUE(startTask(0x20016, returnArgument, reinterpret_cast<void*>(5))) << "the slot works again";
    joinTask(22, &code);
    EXPECT_EQ(code, 5u);

    setCrashFilter(nullptr);
    setMainWindowHandle(nullptr);
    DestroyWindow(window);
}

TEST(Tasks, PumpingJoinRunsQueuedTasksWhileItWaits)
{
    struct Counting : ktQueuedTask {
        explicit Counting(std::atomic<int>& runs) : runs(runs) {}
        void run() override { ++runs; }
        std::atomic<int>& runs;
    };
    std::atomic<int> runs{0};
    static std::atomic<int>* s_runs;
    s_runs = &runs;
    const int passesBefore = g_modalPasses;
    ASSERT_TRUE(startTask(
        0x2000b,
        [](void*) -> std::uint32_t {
            for (int i = 0; i < 5; ++i) {
                mainThreadQueue().push(new Counting(*s_runs));
                Sleep(120);
            }
            return 1;
        },
        nullptr));
    std::uint32_t code = 0;
    joinTaskPumping(11, &code);
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(runs, 5) << "the last push is drained before the thread's end is seen, or right after";
    EXPECT_GE(g_modalPasses - passesBefore, 5);
    s_runs = nullptr;
}

TEST(CrashGuard, ReturnsAfterACrashAndPassesOnWhatTheFilterDeclines)
{
    setCrashFilter(nullptr);
    int value = 0;
    EXPECT_TRUE(runGuarded([&] { value = 1; }));
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(runGuarded([] { writeIntoTheFirstPage(2); }));

    // A guard inside a guard: the filter declines the first time it is asked, so the outer guard handles it.
    static std::atomic<int> asked;
    asked = 0;
    setCrashFilter([](EXCEPTION_POINTERS*) -> LONG {
        return asked++ == 0 ? EXCEPTION_CONTINUE_SEARCH : EXCEPTION_EXECUTE_HANDLER;
    });
    bool innerReturned = true;
    const bool outer =
        runGuarded([&] { innerReturned = runGuarded([] { RaiseException(0xE0000001, 0, 0, nullptr); }); });
    EXPECT_FALSE(outer);
    EXPECT_TRUE(innerReturned) << "the inner guard's caller never ran on";
    EXPECT_EQ(asked, 2);
    setCrashFilter(nullptr);
}

TEST(CrashGuard, AnExceptionLeavingTheBodyTakesTheCrashPathAndLeavesTheChainIntact)
{
    const auto chainHead = [] {
        void* head;
        __asm__ volatile("movl %%fs:0, %0" : "=r"(head));
        return head;
    };
    static std::atomic<DWORD> seen;
    setCrashFilter([](EXCEPTION_POINTERS* pointers) -> LONG {
        seen = pointers->ExceptionRecord->ExceptionCode;
        return EXCEPTION_EXECUTE_HANDLER;
    });
    void* const before = chainHead();
    const struct {
        void (*body)();
        DWORD code;
    } cases[] = {
        {[] { throw std::runtime_error("through"); }, kEscapedExceptionCode},
        {[] { throw 7; }, kEscapedExceptionCode},
        {[] { throw std::bad_alloc(); }, 0xC0000017},
        {[] { writeIntoTheFirstPage(3); }, EXCEPTION_ACCESS_VIOLATION},
    };
    for (const auto& c : cases) {
        seen = 0;
        bool returned = true;
        EXPECT_NO_THROW(returned = runGuarded([&c] { c.body(); }));
        EXPECT_FALSE(returned) << std::hex << c.code;
        EXPECT_EQ(seen, c.code) << "the filter was not asked";
        EXPECT_EQ(chainHead(), before) << "the guard's record left the chain with it";
    }
    setCrashFilter(nullptr);
}

// A thread that went deep into its stack gives the pages back, keeps its own frame, and can go as deep again.
TEST(Stack, TheWrittenPagesBelowTheFrameAreGivenBack)
{
    constexpr size_t kDepth = 512 * 1024;
    std::thread thread([&] {
        const unsigned expected = writeDeepIntoTheStack(kDepth, 7);
        volatile unsigned mine = 0x5EEDu;
        const auto* frame = static_cast<const unsigned char*>(__builtin_frame_address(0));
        const auto* bottom = frame - kDepth;
        const auto* below = frame - 128 * 1024;
        EXPECT_GT(residentPages(bottom, below), 64) << "the deep pages were never held, so nothing is shown";
        releaseUnusedStack();
        EXPECT_LT(residentPages(bottom, below), 4);
        EXPECT_EQ(mine, 0x5EEDu);
        EXPECT_EQ(writeDeepIntoTheStack(kDepth, 7), expected);
        releaseUnusedStack();
        releaseUnusedStack();
        EXPECT_EQ(writeDeepIntoTheStack(kDepth, 7), expected);
    });
    thread.join();
}
