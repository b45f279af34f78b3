// A program of the same user that tries to swap a downloaded program for its own, in a loop: it renames a fresh
// copy of one of its two sources over the target, turn about, until the time is up. A rename that fails is tried
// again at once with the same copy, so that even a short moment in which the target is free is met. It says
// "started" once it runs, and prints how many renames it tried and how many took ("TRIES SWAPPED") for each line
// that arrives on its input and once at the end.
//
//   swapper TARGET SOURCE_A SOURCE_B SECONDS
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::atomic<unsigned> g_tries{0}, g_swapped{0};

void printCounts()
{
    std::printf("%u %u\n", g_tries.load(), g_swapped.load());
    std::fflush(stdout);
}

DWORD WINAPI reportOnEachLine(void*)
{
    char byte = 0;
    DWORD read = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &read, nullptr) && read == 1)
        if (byte == '\n')
            printCounts();
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 5)
        return 2;
    const std::wstring target = argv[1];
    const std::wstring copy = target + L".swap";
    const ULONGLONG end = GetTickCount64() + 1000ull * std::wcstoul(argv[4], nullptr, 10);
    std::printf("started\n");
    std::fflush(stdout);
    if (HANDLE reporter = CreateThread(nullptr, 0, reportOnEachLine, nullptr, 0, nullptr))
        CloseHandle(reporter);
    bool copied = false;
    for (unsigned turn = 0; GetTickCount64() < end;) {
        if (!copied && !(copied = CopyFileW(argv[2 + turn % 2], copy.c_str(), FALSE)))
            continue;
        ++g_tries;
        if (MoveFileExW(copy.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            ++g_swapped;
            copied = false;
            ++turn;
        }
    }
    DeleteFileW(copy.c_str());
    printCounts();
    return 0;
}
