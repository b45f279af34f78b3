// Runs the launcher's Games Explorer and firewall steps by themselves, for end-to-end tests that need them before
// the whole launcher: "geprobe install", "geprobe uninstall", "geprobe store". Trace lines go to standard output.
#include <windows.h>

#include "prog/_launcher/debugOut.h"
#include "prog/_launcher/engineStart.h"
#include "prog/_launcher/gameExplorer/gameExplorer.h"

#include <cstdio>
#include <string>

namespace {

void printTrace(const char* line)
{
    printf("trace %s", line);
    fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    launcher::startEngineKernel();
    launcher::setDebugSink(printTrace);
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "install")
        launcher::ge_install(true);
    else if (command == "uninstall")
        launcher::ge_uninstall(true);
    else if (command == "store")
        launcher::storeUserPath();
    else
        return 2;
    return 0;
}
