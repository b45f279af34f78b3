// lame.dll: runs the encoder's command-line front end inside the caller's process, as `main(argc, argv)`.
//
// A run never ends the process: where the encoder would exit, the run returns that exit code instead. Progress
// and messages go to the standard error handle that is set when `main` is called, and "-" reads from or writes to
// the standard input or output handle set then. Calls from several threads take turns.
#include <windows.h>

#include "platform/lame/frontend.h"
#include "platform/lame/std_streams.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex g_runLock;
std::jmp_buf g_exitTrap;
bool g_trapArmed = false;
int g_exitCode = 0;

// Holds no object with a destructor, so that the jump back from lame_frontend_exit skips no clean-up.
int runTrapped(int argc, char** argv)
{
    if (setjmp(g_exitTrap) != 0) {
        g_trapArmed = false;
        return g_exitCode;
    }
    g_trapArmed = true;
    const int code = lame_frontend_main(argc, argv);
    g_trapArmed = false;
    return code;
}

} // namespace

extern "C" void lame_frontend_exit(int code)
{
    // Only the front end calls this, and only during a run.
    if (!g_trapArmed)
        std::abort();
    g_exitCode = code;
    std::longjmp(g_exitTrap, 1);
}

extern "C" __declspec(dllexport) int __cdecl main(int argc, char** argv)
{
    const std::lock_guard lock(g_runLock);
    const CrtStreamsOnStdHandles streams;
    const int code = runTrapped(argc, argv);

    // The front end buffers stderr in its own storage; a run cut short leaves that buffer in place, and it
    // must not outlive the DLL.
    std::fflush(stderr);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    return code;
}
