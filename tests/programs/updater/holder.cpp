// Another program that holds a file open and lets nobody else read it, as an editor or a running game may: it opens
// the file without sharing, says "held", and keeps it until the time is up or it is ended.
//
//   holder FILE SECONDS
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3)
        return 2;
    const HANDLE file = CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    std::printf("held\n");
    std::fflush(stdout);
    Sleep(1000 * std::wcstoul(argv[2], nullptr, 10));
    CloseHandle(file);
    return 0;
}
