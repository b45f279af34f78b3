// Stands in for the installers and downloaders that the service hands out: it appends one line to the file that
// KESTRA_RECORD names, "<its file name>|<its command line>", and ends with code 0. Started as the downloader's
// setup with /DIR="folder", it also installs itself there as downloader.exe.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    wchar_t record[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"KESTRA_RECORD", record, MAX_PATH))
        return 1;
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const wchar_t* name = std::wcsrchr(self, L'\\');
    std::wstring line = name ? name + 1 : self;
    line += L"|";
    line += GetCommandLineW();
    line += L"\n";
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, text.data(), bytes, nullptr, nullptr);
    text.resize(text.size() - 1);
    FILE* file = _wfopen(record, L"ab");
    if (!file)
        return 1;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);

    const std::wstring command = GetCommandLineW();
    const std::size_t folder = command.find(L"/DIR=\"");
    if (name && _wcsnicmp(name + 1, L"downloader_setup", 16) == 0 && folder != std::wstring::npos) {
        const std::size_t start = folder + 6;
        const std::wstring target = command.substr(start, command.find(L'"', start) - start) + L"\\downloader.exe";
        CopyFileW(self, target.c_str(), FALSE);
    }
    return 0;
}
