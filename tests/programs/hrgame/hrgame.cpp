// A stand-in for the game program that the launcher starts: it carries the game's version and writes the command
// line it was started with to "hrgame.log" beside it, one UTF-8 line per start, then ends.
#include <windows.h>

#include <cstdio>
#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring log(path);
    log.resize(log.find_last_of(L"\\/") + 1);
    log += L"hrgame.log";
    wchar_t folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    const std::wstring line = std::wstring(GetCommandLineW()) + L" | " + folder + L"\n";
    char utf8[8192];
    const int n = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, utf8, sizeof utf8, nullptr, nullptr);
    if (FILE* out = _wfopen(log.c_str(), L"ab")) {
        if (n > 1)
            fwrite(utf8, 1, static_cast<size_t>(n - 1), out);
        fclose(out);
    }
    return 0;
}
