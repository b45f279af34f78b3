// A stand-in "Kestra.exe" for end-to-end tests of games: the client's side of the game channels and nothing else.
// It reads its script from "peer.ini" beside it (lines nick=..., loggedIn=0|1, loginDelayMs=..., syncDelayMs=...) and
// appends what it receives to "peer.log" there. A WM_CLOSE to its window ends it as a client that stops; killing it
// ends it as a client that crashed.
#include <windows.h>

#include "tests/programs/kestrapeer/peer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::wstring besideMe(const wchar_t* name)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    folder.resize(folder.find_last_of(L"\\/") + 1);
    return folder + name;
}

std::wstring fromUtf8(const std::string& text)
{
    std::wstring wide(text.size(), L'\0');
    wide.resize(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                    static_cast<int>(wide.size())));
    return wide;
}

peer::KestraPeer::Script readScript()
{
    peer::KestraPeer::Script script;
    std::ifstream in(std::filesystem::path(besideMe(L"peer.ini")));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "nick")
            script.nick = fromUtf8(value);
        else if (key == "loggedIn")
            script.loggedIn = value == "1";
        else if (key == "loginDelayMs")
            script.loginDelayMs = std::stoi(value);
        else if (key == "syncDelayMs")
            script.syncDelayMs = std::stoi(value);
    }
    return script;
}

void appendLog(const std::string& line)
{
    FILE* log = _wfopen(besideMe(L"peer.log").c_str(), L"ab");
    if (!log)
        return;
    fprintf(log, "%s\n", line.c_str());
    fclose(log);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    peer::KestraPeer client(readScript());
    if (!client.start())
        return 1;
    appendLog("started");
    size_t logged = 0;
    size_t loggedSync = 0;
    // The window runs on the peer's own thread; this one reports what arrived until the window is gone.
    while (FindWindowW(L"Kestra_main_window_class__", nullptr)) {
        const auto requests = client.requests();
        for (; logged < requests.size(); ++logged)
            appendLog("request " + std::to_string(requests[logged].kind) + " " + std::to_string(requests[logged].id));
        const auto calls = client.syncCalls();
        for (; loggedSync < calls.size(); ++loggedSync)
            appendLog("sync " + std::to_string(calls[loggedSync].code) + " " +
                      std::to_string(calls[loggedSync].argument));
        Sleep(50);
    }
    client.stop(true);
    appendLog("stopped");
    return 0;
}
