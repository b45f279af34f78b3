// One FTP connection through WinINet: connect in passive mode, change folder, list, and download one file with
// progress and a process-wide cancel. A client lives for one operation on one worker thread; `cancel` may come
// from the UI thread.
#pragma once

#include <windows.h>

#include <wininet.h>

#include "platform/win/handles.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace launcher {

using UniqueInternet = UniqueResource<HINTERNET, InternetCloseHandle>;

class FtpClient {
public:
    using ProgressFn = void (*)(int percent);

    struct FileInfo {
        std::string name;
        int64_t size; // the listing's low 32 bits
    };

    explicit FtpClient(ProgressFn progress = nullptr);
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // An empty user or password sends none.
    bool connect(const char* host, const char* user, const char* password);
    bool setCurrentDir(const char* folder);
    // Appends the entries that match the mask (null: the whole folder); true when there was at least one.
    bool listDir(std::vector<FileInfo>& list, const char* mask);
    // True when the whole file was written; a failed or cancelled transfer leaves no local file. Nobody else may
    // write, rename or delete the file while it is written. With `held`, that stays so after the call: the file is
    // handed from the writing handle to `held` (read access) without a moment in which it could be swapped.
    bool downloadFile(const char* remoteName, const char* localPath, UniqueFile* held = nullptr);
    void disconnect();

    // Makes the running transfer fail at once, or the next one when none runs.
    static void cancel();
    // At exit: the running transfer fails at once, and so does every later one.
    static void abort();
    // A worker starts without a cancel that nobody noticed.
    static void clearCancel();
    // Whether a cancel or the exit waits to be noticed: what a worker does between transfers ends on it too.
    static bool cancelPending();

private:
    // Opens the internet handle that the client's connections belong to.
    class InternetLock {
    public:
        InternetLock();
        HINTERNET handle() const { return m_handle.get(); }
        // Keeps the handle open until the exit.
        void leave() { m_handle.release(); }

    private:
        UniqueInternet m_handle;
    };

    struct StatusTarget;
    static void CALLBACK statusCallback(HINTERNET, DWORD_PTR context, DWORD status, void* info, DWORD length);
    void addReceived(int64_t bytes);
    bool transfer(HINTERNET remote, HANDLE local, const char* remoteName);
    // The size the server gives for the file, or -1.
    int64_t sizeOnServer(const char* remoteName);
    // Closes the file's handle and reads the server's final reply; false when it tells of an error.
    bool closeRemote(HINTERNET remote);
    // Whether the connection is there and no call on it was given up.
    bool connected() const;
    class BlockingCalls;
    // Runs one blocking call with the time-out and the cancel; false, and the client given up with its handles
    // closed, when it did not end in time.
    bool waitFor(std::function<void()> call);
    // The same for a call that gives a result; it must hold what it uses, since it may end after its client.
    template <class Call>
    auto ask(Call call) -> std::optional<decltype(call())>;

    InternetLock m_internet;
    HINTERNET m_connection = nullptr;
    HINTERNET m_remote = nullptr; // the file being read, while `transfer` reads it
    std::string m_lastReply;
    std::unique_ptr<BlockingCalls> m_calls;
    bool m_abandoned = false;
    ProgressFn m_progress;
    int64_t m_expectedSize = -1; // -1 while the server tells no size
    int64_t m_received = 0;
    bool m_statusReports = false; // the system reports received bytes itself
    StatusTarget* m_status;       // the context of the system's reports on the file
};

// The account of the game's FTP server, from "ftp.blk" beside the launcher's program (host, user, password).
struct FtpAccount {
    std::string host;
    std::string user;
    std::string password;
};
const FtpAccount& ftpAccount();

// Downloads one file of the server folder into the temporary folder; `localPath` receives where. The name must be
// a plain file name. With `held`, the file stays held from its last byte on, as `FtpClient::downloadFile` says.
bool ftpDownloadToTemp(const char* remoteFolder, const char* fileName, std::string& localPath,
                       FtpClient::ProgressFn progress, UniqueFile* held = nullptr);

} // namespace launcher
