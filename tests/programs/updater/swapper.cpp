// A program of the same user that tries to swap a downloaded program for its own, in a loop: it renames a fresh
// copy of one of its two sources over the target, turn about, until the time is up, and then prints how many of
// its renames took. It says "started" once it runs.
//
//   swapper TARGET SOURCE_A SOURCE_B SECONDS
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 5)
        return 2;
    const std::wstring target = argv[1];
    const std::wstring copy = target + L".swap";
    const ULONGLONG end = GetTickCount64() + 1000ull * std::wcstoul(argv[4], nullptr, 10);
    unsigned tries = 0, swapped = 0;
    std::printf("started\n");
    std::fflush(stdout);
    for (unsigned turn = 0; GetTickCount64() < end; ++turn) {
        if (!CopyFileW(argv[2 + turn % 2], copy.c_str(), FALSE))
            continue;
        ++tries;
        if (MoveFileExW(copy.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
            ++swapped;
    }
    DeleteFileW(copy.c_str());
    std::printf("%u %u\n", tries, swapped);
    return 0;
}
