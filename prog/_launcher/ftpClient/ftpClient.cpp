#include "prog/_launcher/ftpClient/ftpClient.h"

#include "prog/_launcher/debugOut.h"
#include "prog/_launcher/ftpClient/fileNames.h"
#include "prog/_launcher/programPaths.h"
#include "prog/velkaInclude/ioSys/vel_dataBlock.h"
#include "prog/velkaInclude/ioSys/vel_fileIo.h"
#include "prog/velkaInclude/kernel/vel_debug.h"
#include "prog/velkaInclude/util/vel_fileUtils.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace launcher {

namespace {

constexpr char kAgent[] = "Velka Smart Game Launcher";
constexpr DWORD kBufferSize = 0x100000;
constexpr int kEmptyReadRetries = 1000;
constexpr DWORD kUncountedPiece = 0x10000;
constexpr DWORD kCancelPauseMs = 1000;
// A server that stops answering: the connection, each reply and each read of data wait this long at most.
constexpr DWORD kTimeoutMs = 15000;

std::atomic<LONG> g_cancel{0};
std::atomic<bool> g_aborted{false};

const char* orNull(const char* text)
{
    return text && *text ? text : nullptr;
}

bool writeAll(FILE* file, const std::vector<char>& buffer, size_t count)
{
    return count == 0 || fwrite(buffer.data(), 1, count, file) == count;
}

} // namespace

// Runs each blocking call of a transfer on a thread of its own and waits for it, so that the worker can give up on
// a server that stopped sending: the system gives a read of data no time-out, and closing a handle does not end a
// read that waits. A call given up on is a thread that waits in the system for the server; it is ended there.
class FtpClient::BlockingCalls {
public:
    enum class Outcome { Done, Stopped, TimedOut };

    BlockingCalls()
        : m_request(CreateEventW(nullptr, FALSE, FALSE, nullptr)), m_done(CreateEventW(nullptr, FALSE, FALSE, nullptr))
    {
        m_thread = CreateThread(nullptr, 0, &BlockingCalls::serve, this, 0, nullptr);
    }
    ~BlockingCalls()
    {
        if (m_thread && !m_ended) {
            m_quit = true;
            SetEvent(m_request);
            WaitForSingleObject(m_thread, INFINITE);
        }
        for (HANDLE handle : {m_thread, m_request, m_done})
            if (handle)
                CloseHandle(handle);
    }
    BlockingCalls(const BlockingCalls&) = delete;
    BlockingCalls& operator=(const BlockingCalls&) = delete;

    Outcome run(const std::function<void()>& call)
    {
        if (!m_thread || m_ended)
            return Outcome::Stopped;
        m_call = &call;
        SetEvent(m_request);
        const ULONGLONG start = GetTickCount64();
        for (;;) {
            if (WaitForSingleObject(m_done, kPollMs) == WAIT_OBJECT_0)
                return Outcome::Done;
            const bool stopped = g_cancel.load() != 0 || g_aborted.load();
            if (stopped || GetTickCount64() - start > kTimeoutMs) {
                TerminateThread(m_thread, 0);
                m_ended = true;
                return stopped ? Outcome::Stopped : Outcome::TimedOut;
            }
        }
    }

private:
    static constexpr DWORD kPollMs = 100;

    static DWORD WINAPI serve(void* self)
    {
        auto* calls = static_cast<BlockingCalls*>(self);
        for (;;) {
            WaitForSingleObject(calls->m_request, INFINITE);
            if (calls->m_quit)
                return 0;
            (*calls->m_call)();
            SetEvent(calls->m_done);
        }
    }

    HANDLE m_request;
    HANDLE m_done;
    HANDLE m_thread = nullptr;
    const std::function<void()>* m_call = nullptr;
    std::atomic<bool> m_quit{false};
    bool m_ended = false;
};

FtpClient::InternetLock::InternetLock()
    : m_handle(InternetOpenA(kAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0))
{
    HINTERNET internet = m_handle.get();
    VEL_ASSERT(internet);
    for (const DWORD option :
         {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT,
          INTERNET_OPTION_DATA_SEND_TIMEOUT, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, INTERNET_OPTION_CONTROL_SEND_TIMEOUT,
          INTERNET_OPTION_CONTROL_RECEIVE_TIMEOUT}) {
        DWORD timeout = kTimeoutMs;
        InternetSetOptionA(internet, option, &timeout, sizeof timeout);
    }
}

FtpClient::FtpClient(ProgressFn progress) : m_progress(progress) {}

FtpClient::~FtpClient()
{
    disconnect();
    // The internet handle would close the connection that a given-up call may still use.
    if (m_abandoned)
        m_internet.leave();
}

void FtpClient::cancel()
{
    g_cancel.exchange(1);
}

void FtpClient::clearCancel()
{
    g_cancel.exchange(0);
}

bool FtpClient::cancelPending()
{
    return g_cancel.load() != 0 || g_aborted.load();
}

void FtpClient::abort()
{
    g_aborted.store(true);
    g_cancel.exchange(1);
}

bool FtpClient::connect(const char* host, const char* user, const char* password)
{
    disconnect();
    if (g_aborted.load())
        return false;
    if (InternetAttemptConnect(0) != ERROR_SUCCESS)
        return false;
    HINTERNET connection = nullptr;
    if (!waitFor([&] {
            connection = InternetConnectA(m_internet.handle(), host, INTERNET_DEFAULT_FTP_PORT, orNull(user),
                                          orNull(password), INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0);
        }))
        return false;
    m_connection = connection;
    if (!m_connection)
        return false;
    return InternetSetStatusCallback(m_connection, statusCallback) != INTERNET_INVALID_STATUS_CALLBACK;
}

void FtpClient::disconnect()
{
    // Handles that a given-up call may still use are left to the exit.
    if (m_connection && !m_abandoned)
        InternetCloseHandle(m_connection);
    m_connection = nullptr;
}

bool FtpClient::connected() const
{
    return m_connection && !m_abandoned;
}

bool FtpClient::setCurrentDir(const char* folder)
{
    BOOL changed = FALSE;
    return connected() && waitFor([&] { changed = FtpSetCurrentDirectoryA(m_connection, folder); }) && changed;
}

bool FtpClient::listDir(std::vector<FileInfo>& list, const char* mask)
{
    if (!connected())
        return false;
    bool found = false;
    std::vector<FileInfo> entries;
    if (!waitFor([&] {
            WIN32_FIND_DATAA entry{};
            const UniqueInternet find(FtpFindFirstFileA(m_connection, mask, &entry, INTERNET_FLAG_RELOAD, 0));
            if (!find)
                return;
            found = true;
            do {
                entries.push_back({entry.cFileName, int64_t{entry.nFileSizeLow}});
            } while (InternetFindNextFileA(find.get(), &entry));
        }))
        return false;
    list.insert(list.end(), entries.begin(), entries.end());
    return found;
}

void CALLBACK FtpClient::statusCallback(HINTERNET, DWORD_PTR context, DWORD status, void* info, DWORD length)
{
    if (status != INTERNET_STATUS_RESPONSE_RECEIVED || !context || !info || length < sizeof(DWORD))
        return;
    auto* client = reinterpret_cast<FtpClient*>(context);
    client->m_statusReports = true;
    client->addReceived(*static_cast<const DWORD*>(info));
}

void FtpClient::addReceived(int64_t bytes)
{
    if (!m_progress)
        return;
    m_received += bytes;
    m_progress(m_expectedSize > 0 ? static_cast<int>(double(m_received) * 100.0 / double(m_expectedSize)) : 0);
}

bool FtpClient::downloadFile(const char* remoteName, const char* localPath)
{
    if (!connected())
        return false;
    m_statusReports = false;
    m_received = 0;
    // The server tells the file's size itself: no listing of the folder, and a size of 0 is a size too.
    m_expectedSize = sizeOnServer(remoteName);
    HINTERNET remote = nullptr;
    DWORD openError = 0;
    if (!waitFor([&] {
            remote = FtpOpenFileA(m_connection, remoteName, GENERIC_READ,
                                  INTERNET_FLAG_PASSIVE | INTERNET_FLAG_NO_CACHE_WRITE | FTP_TRANSFER_TYPE_BINARY,
                                  reinterpret_cast<DWORD_PTR>(this));
            openError = GetLastError();
        }))
        return false;
    if (!remote) {
        outDebugPrintf("couldn't open file %s on FTP, error #%d", remoteName, static_cast<int>(openError));
        return false;
    }
    FILE* local = fopen(localPath, "wb");
    bool ok = local && transfer(remote, local, remoteName);
    if (local)
        ok = fclose(local) == 0 && ok;
    // Closing the file reads the server's final reply, which says whether all of it was sent.
    if (!m_abandoned && !closeRemote(remote) && ok) {
        outDebugPrintf("couldn't read file %s. the server ended it with: %s", remoteName, m_lastReply.c_str());
        ok = false;
    }
    if (!ok && local)
        DeleteFileA(localPath);
    return ok;
}

bool FtpClient::waitFor(const std::function<void()>& call)
{
    if (!m_calls)
        m_calls = std::make_unique<BlockingCalls>();
    switch (m_calls->run(call)) {
    case BlockingCalls::Outcome::Done:
        return true;
    case BlockingCalls::Outcome::TimedOut:
        outDebugPrintf("the FTP server sent nothing for %u s", unsigned(kTimeoutMs / 1000));
        break;
    case BlockingCalls::Outcome::Stopped:
        if (g_cancel.exchange(0) && !g_aborted.load())
            Sleep(kCancelPauseMs);
        break;
    }
    m_abandoned = true;
    return false;
}

int64_t FtpClient::sizeOnServer(const char* remoteName)
{
    // The system's own size query answers 0 for every file here, so the server is asked directly; a server that
    // cannot tell leaves the size unknown.
    const std::string command = std::string("SIZE ") + remoteName;
    char reply[256] = {};
    bool answered = false;
    if (!waitFor([&] {
            DWORD code = 0;
            DWORD length = sizeof reply - 1;
            answered = FtpCommandA(m_connection, FALSE, FTP_TRANSFER_TYPE_BINARY, command.c_str(), 0, nullptr) &&
                       InternetGetLastResponseInfoA(&code, reply, &length);
        }) ||
        !answered)
        return -1;
    const char* text = std::strstr(reply, "213 ");
    if (!text)
        return -1;
    char* end = nullptr;
    const long long size = std::strtoll(text + 4, &end, 10);
    return end != text + 4 && size >= 0 ? size : -1;
}

bool FtpClient::closeRemote(HINTERNET remote)
{
    bool closed = false;
    char reply[512] = {};
    if (!waitFor([&] {
            closed = InternetCloseHandle(remote);
            DWORD code = 0;
            DWORD length = sizeof reply - 1;
            if (!InternetGetLastResponseInfoA(&code, reply, &length))
                reply[0] = 0;
        }))
        return false;
    m_lastReply = reply;
    while (!m_lastReply.empty() && (m_lastReply.back() == '\n' || m_lastReply.back() == '\r'))
        m_lastReply.pop_back();
    // The last reply of a transfer: 226 or 250 when complete; one of 4xx or 5xx tells of an error.
    const size_t lineStart = m_lastReply.rfind('\n');
    const std::string last = m_lastReply.substr(lineStart == std::string::npos ? 0 : lineStart + 1);
    const bool failed = !last.empty() && (last[0] == '4' || last[0] == '5');
    return closed && !failed;
}

bool FtpClient::transfer(HINTERNET remote, FILE* local, const char* remoteName)
{
    std::vector<char> buffer(kBufferSize);
    size_t buffered = 0;
    int64_t total = 0;
    for (;;) {
        DWORD available = 0;
        BOOL queried = FALSE;
        DWORD queryError = 0;
        if (!waitFor([&] {
                queried = InternetQueryDataAvailable(remote, &available, 0, 0);
                queryError = GetLastError();
            }))
            return false;
        if (!queried) {
            // Some systems cannot count bytes that have arrived but are not read yet; they are there all the same.
            // Any other failure is a broken transfer, not the end of the file.
            if (queryError != ERROR_IO_PENDING)
                return false;
            available = kUncountedPiece;
        }
        if (available == 0)
            break;
        if (buffered == buffer.size()) {
            if (!writeAll(local, buffer, buffered))
                return false;
            buffered = 0;
        }
        const DWORD want = std::min<DWORD>(available, static_cast<DWORD>(buffer.size() - buffered));
        DWORD read = 0;
        BOOL readOk = FALSE;
        DWORD readError = 0;
        const auto readPiece = [&] {
            readOk = InternetReadFile(remote, buffer.data() + buffered, want, &read);
            readError = GetLastError();
        };
        if (!waitFor(readPiece))
            return false;
        if (g_cancel.exchange(0) || g_aborted.load()) {
            if (!g_aborted.load())
                Sleep(kCancelPauseMs);
            return false;
        }
        for (int tries = 0; readOk && read == 0 && tries < kEmptyReadRetries; ++tries)
            if (!waitFor(readPiece))
                return false;
        if (!readOk || read == 0) {
            outDebugPrintf("couldn't read file %s. error #%d", remoteName, static_cast<int>(readError));
            return false;
        }
        buffered += read;
        total += read;
        if (!m_statusReports)
            addReceived(read);
    }
    // A data connection that the server dropped ends like a complete file; the size the server gave tells them
    // apart.
    if (m_expectedSize >= 0 && total != m_expectedSize) {
        outDebugPrintf("couldn't read file %s. error #%d", remoteName, static_cast<int>(ERROR_HANDLE_EOF));
        return false;
    }
    return writeAll(local, buffer, buffered);
}

const FtpAccount& ftpAccount()
{
    static const FtpAccount account = [] {
        FtpAccount loaded;
        DataBlock settings(mem_app);
        if (settings.load((programFolder() + "ftp.blk").c_str())) {
            loaded.host = settings.getStr("host", "");
            loaded.user = settings.getStr("user", "");
            loaded.password = settings.getStr("password", "");
        }
        return loaded;
    }();
    return account;
}

bool ftpDownloadToTemp(const char* remoteFolder, const char* fileName, std::string& localPath,
                       FtpClient::ProgressFn progress)
{
    if (!fileName || !isPlainFileName(fileName))
        return false;
    const FtpAccount& account = ftpAccount();
    FtpClient client(progress);
    if (!client.connect(account.host.c_str(), account.user.c_str(), account.password.c_str())) {
        outDebugPrintf("Couldn't connect to %s", account.host.c_str());
        return false;
    }
    if (remoteFolder && *remoteFolder && !client.setCurrentDir(remoteFolder))
        return false;
    char temp[2048] = {};
    GetTempPathA(sizeof temp, temp);
    localPath = combine_path(temp, fileName).str();
    return client.downloadFile(fileName, localPath.c_str()) && base_file_exists(localPath.c_str());
}

} // namespace launcher
