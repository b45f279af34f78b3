// A stand-in for a downloaded update program: it appends "ran" and its command line to the file that the
// environment variable UPDATER_LOG names, then ends. Tests sign it, leave it unsigned or tamper with it.
#include <windows.h>

#include <cstdio>
#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    wchar_t log[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"UPDATER_LOG", log, MAX_PATH) == 0)
        return 1;
    if (FILE* out = _wfopen(log, L"ab")) {
        const std::wstring line = std::wstring(L"ran ") + GetCommandLineW() + L"\n";
        char utf8[4096];
        const int n = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, utf8, sizeof utf8, nullptr, nullptr);
        if (n > 1)
            fwrite(utf8, 1, static_cast<size_t>(n - 1), out);
        fclose(out);
    }
    return 0;
}
