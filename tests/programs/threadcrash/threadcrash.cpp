// A peer for end-to-end tests that crashes one worker thread of another program from outside, as a fault in its code
// would: it finds the thread by what its stack holds, suspends it, points its instruction pointer at an address that
// is never mapped and lets it run on. The program itself is not changed in any way.
//
//   threadcrash [--overflow] CLASS RANGE...
//
// CLASS is the class of a top-level window of the program. Each RANGE is START-END, two hexadecimal offsets from the
// base of the program's image: a thread qualifies when its live stack (from its stack pointer to the stack's base)
// holds a return address inside every range. The thread that owns the window never qualifies. Prints the id of the
// crashed thread; exit code 0 when one was crashed, 1 when no thread qualified, 2 on a usage or system error. The
// thread faults when it next returns to its own code, so one that waits in the system faults when its wait ends.
// With --overflow the thread goes on instead at a few instructions written into the program's memory that take a page
// of its stack after another, as a recursion without end does, until the stack is exhausted.
#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>

#include "platform/win/handles.h"

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <vector>

namespace {

// Where the crashed thread goes on: below 64 KB, which no Windows process ever maps.
constexpr DWORD kNowhere = 0x00000BAD;
// sub esp, 4096; mov [esp], eax; jmp back to the sub.
constexpr unsigned char kOverflow[] = {0x81, 0xEC, 0x00, 0x10, 0x00, 0x00, 0x89, 0x04, 0x24, 0xEB, 0xF5};
constexpr size_t kMaxStackRead = 1 << 20;

struct Range {
    std::uintptr_t start;
    std::uintptr_t end;
};

struct ThreadBasicInformation {
    LONG exitStatus;
    void* tebBase;
    void* process;
    void* thread;
    ULONG_PTR affinity;
    LONG priority;
    LONG basePriority;
};

using QueryThread = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);

bool parseRange(const wchar_t* text, std::uintptr_t base, Range& range)
{
    wchar_t* rest = nullptr;
    const unsigned long start = wcstoul(text, &rest, 16);
    if (!rest || *rest != L'-')
        return false;
    const unsigned long end = wcstoul(rest + 1, &rest, 16);
    if (!rest || *rest || end <= start)
        return false;
    range = {base + start, base + end};
    return true;
}

std::uintptr_t imageBase(HANDLE process)
{
    HMODULE first[1] = {};
    DWORD needed = 0;
    if (!EnumProcessModules(process, first, sizeof first, &needed) || !first[0])
        return 0;
    return reinterpret_cast<std::uintptr_t>(first[0]);
}

// The top of the thread's stack, from its thread information block in the other process.
std::uintptr_t stackBase(HANDLE process, HANDLE thread)
{
    static const auto query =
        reinterpret_cast<QueryThread>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread"));
    ThreadBasicInformation info{};
    if (!query || query(thread, 0, &info, sizeof info, nullptr) != 0 || !info.tebBase)
        return 0;
    NT_TIB tib{};
    SIZE_T read = 0;
    if (!ReadProcessMemory(process, info.tebBase, &tib, sizeof tib, &read) || read != sizeof tib)
        return 0;
    return reinterpret_cast<std::uintptr_t>(tib.StackBase);
}

bool stackHoldsAll(HANDLE process, std::uintptr_t from, std::uintptr_t to, const std::vector<Range>& ranges)
{
    if (to <= from || to - from > kMaxStackRead)
        return false;
    std::vector<DWORD> words((to - from) / sizeof(DWORD));
    SIZE_T read = 0;
    if (!ReadProcessMemory(process, reinterpret_cast<void*>(from), words.data(), words.size() * sizeof(DWORD), &read))
        return false;
    words.resize(read / sizeof(DWORD));
    for (const Range& range : ranges) {
        bool found = false;
        for (DWORD word : words)
            found = found || (word >= range.start && word < range.end);
        if (!found)
            return false;
    }
    return true;
}

// The address of the overflowing instructions in the other process, or 0.
DWORD writeOverflow(HANDLE process)
{
    void* code = VirtualAllocEx(process, nullptr, sizeof kOverflow, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
    SIZE_T written = 0;
    if (!code || !WriteProcessMemory(process, code, kOverflow, sizeof kOverflow, &written) ||
        written != sizeof kOverflow)
        return 0;
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(code));
}

// Suspends the thread and, when its stack qualifies, sends it nowhere or into an overflow; the thread runs on in either
// case.
bool crashIfQualifies(HANDLE process, DWORD threadId, const std::vector<Range>& ranges, bool overflow)
{
    const UniqueHandle thread(OpenThread(THREAD_ALL_ACCESS, FALSE, threadId));
    if (!thread || SuspendThread(thread.get()) == static_cast<DWORD>(-1))
        return false;
    bool crashed = false;
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
    if (GetThreadContext(thread.get(), &context) &&
        stackHoldsAll(process, context.Esp, stackBase(process, thread.get()), ranges)) {
        context.ContextFlags = CONTEXT_CONTROL;
        context.Eip = overflow ? writeOverflow(process) : kNowhere;
        crashed = context.Eip != 0 && SetThreadContext(thread.get(), &context) != FALSE;
    }
    ResumeThread(thread.get());
    return crashed;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const bool overflow = argc > 1 && std::wcscmp(argv[1], L"--overflow") == 0;
    if (overflow) {
        --argc;
        ++argv;
    }
    if (argc < 3)
        return 2;
    const HWND window = FindWindowW(argv[1], nullptr);
    DWORD processId = 0;
    const DWORD windowThread = window ? GetWindowThreadProcessId(window, &processId) : 0;
    if (!processId)
        return 2;
    const UniqueHandle process(OpenProcess(
        PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_VM_OPERATION, FALSE, processId));
    const std::uintptr_t base = process ? imageBase(process.get()) : 0;
    if (!base)
        return 2;

    std::vector<Range> ranges(static_cast<size_t>(argc - 2));
    for (int i = 2; i < argc; ++i) {
        if (!parseRange(argv[i], base, ranges[static_cast<size_t>(i - 2)]))
            return 2;
    }

    const UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    if (!snapshot || !Thread32First(snapshot.get(), &entry))
        return 2;
    do {
        if (entry.th32OwnerProcessID != processId || entry.th32ThreadID == windowThread)
            continue;
        if (crashIfQualifies(process.get(), entry.th32ThreadID, ranges, overflow)) {
            std::printf("%lu\n", static_cast<unsigned long>(entry.th32ThreadID));
            return 0;
        }
    } while (Thread32Next(snapshot.get(), &entry));
    return 1;
}
