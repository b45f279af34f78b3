#include <windows.h>

#include <gtest/gtest.h>

// The engine's tests leave the process through TerminateProcess once the results are written: after a full run the
// process was seen to hang now and then in its exit under Wine, with every test passed, and a hang there would hide
// the results behind the time-out. A lone test, or a program using the engine, exits normally.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    fflush(stdout);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
    return result;
}
