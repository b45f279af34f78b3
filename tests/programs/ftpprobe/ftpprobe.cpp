// Drives the launcher's FTP client for end-to-end tests against a real server. The account comes from "ftp.blk"
// beside the program, as it does for the launcher.
//
//   ftpprobe list FOLDER                       the names the folder lists, one a line
//   ftpprobe get FOLDER NAME [CANCEL_AFTER_MS] downloads into the temporary folder: "progress N" lines, then
//                                              "saved PATH" and exit code 0, or exit code 1
//   ftpprobe cancel                            a cancel that no transfer notices
#include <windows.h>

#include "prog/_launcher/debugOut.h"
#include "prog/_launcher/engineStart.h"
#include "prog/_launcher/ftpClient/ftpClient.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

using namespace launcher;

namespace {

void printProgress(int percent)
{
    printf("progress %d\n", percent);
    fflush(stdout);
}

void printTrace(const char* line)
{
    printf("trace %s", line);
    fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    startEngineKernel();
    setDebugSink(printTrace);
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "list" && argc > 2) {
        const FtpAccount& account = ftpAccount();
        FtpClient client;
        if (!client.connect(account.host.c_str(), account.user.c_str(), account.password.c_str()) ||
            (*argv[2] && !client.setCurrentDir(argv[2])))
            return 1;
        std::vector<FtpClient::FileInfo> files;
        client.listDir(files, nullptr);
        for (const auto& file : files)
            printf("%s %lld\n", file.name.c_str(), static_cast<long long>(file.size));
        return 0;
    }
    if (command == "get" && argc > 3) {
        std::thread canceller;
        if (argc > 4) {
            const int after = std::atoi(argv[4]);
            canceller = std::thread([after] {
                Sleep(after);
                FtpClient::cancel();
            });
        }
        std::string local;
        const bool ok = ftpDownloadToTemp(argv[2], argv[3], local, printProgress);
        if (canceller.joinable())
            canceller.join();
        if (ok)
            printf("saved %s\n", local.c_str());
        else
            printf("failed %s\n", local.c_str());
        return ok ? 0 : 1;
    }
    if (command == "cancel") {
        FtpClient::cancel();
        std::string local;
        // The flag outlives the call that set it only until a worker starts.
        FtpClient::clearCancel();
        return 0;
    }
    return 2;
}
