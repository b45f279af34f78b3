// readywatch PROGRAM CLASS RESULT: starts the program and writes to RESULT the milliseconds until a window of that
// class has bit 0 of its user data set. Polls every millisecond; a child's output never reaches a pipe of ours.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4)
        return 2;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    LARGE_INTEGER frequency;
    LARGE_INTEGER start;
    LARGE_INTEGER ready;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    if (!CreateProcessW(argv[1], nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return 3;
    const DWORD deadline = GetTickCount() + 60000;
    for (;;) {
        const HWND window = FindWindowW(argv[2], nullptr);
        if (window && (GetWindowLongPtrW(window, GWLP_USERDATA) & 1))
            break;
        if (GetTickCount() > deadline)
            return 4;
        Sleep(1);
    }
    QueryPerformanceCounter(&ready);
    FILE* out = _wfopen(argv[3], L"w");
    if (!out)
        return 5;
    fprintf(out, "%.1f\n",
            static_cast<double>(ready.QuadPart - start.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart));
    fclose(out);
    return 0;
}
