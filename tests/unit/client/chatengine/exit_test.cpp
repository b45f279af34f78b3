/*
 * Runs exit_probe as a process of its own against the fake server, because only a real process end
 * shows whether the engine lets go in time. The tests check the exit code, the time taken and, for
 * the sending case, the lines that arrived.
 */
#include "fake_irc_server.h"
#include "recording_listener.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the probe beside this test program and returns its exit code, or -1 when it did not end in time.
int runProbe(const std::string& arguments, DWORD wait)
{
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path = self;
    path = path.substr(0, path.find_last_of("\\/") + 1) + "exit_probe.exe";
    std::string command = "\"" + path + "\" " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // A probe that cannot be started gives -2, which keeps it apart from the -1 of a timeout.
    if (!CreateProcessA(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -2;
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, wait) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else
        TerminateProcess(process.hProcess, 9);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

} // namespace

TEST(ChatEngineExit, SendsWhatWasQueuedAndEndsWithinSeconds)
{
    FakeIrcServer server;
    // Runs on the server's reader thread while the test's own thread is blocked in runProbe, so
    // the welcome has to be sent from here.
    server.onLine([&](size_t client, const std::string& line) {
        if (line.rfind("USER ", 0) == 0)
            server.sendLine(":irc.test 001 probe1 :Welcome", client);
    });
    const DWORD start = GetTickCount();
    EXPECT_EQ(runProbe(std::to_string(server.port()) + " send probe1", 15000), 0);
    EXPECT_LT(GetTickCount() - start, 8000u);
    EXPECT_EQ(server.countLines("PRIVMSG #room :"), 5u) << "every queued piece left before the process ended";
}

TEST(ChatEngineExit, EndsAtOnceWhileConnecting)
{
    FakeIrcServer server;
    const DWORD start = GetTickCount();
    EXPECT_EQ(runProbe(std::to_string(server.port()) + " connecting probe2", 15000), 0);
    EXPECT_LT(GetTickCount() - start, 5000u);
}
