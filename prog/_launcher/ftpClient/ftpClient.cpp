#include "prog/_launcher/ftpClient/ftpClient.h"

#include "platform/win/signature.h"
#include "prog/_launcher/debugOut.h"
#include "prog/_launcher/ftpClient/fileNames.h"
#include "prog/_launcher/programPaths.h"
#include "prog/_launcher/textConv.h"
#include "prog/velkaInclude/ioSys/vel_dataBlock.h"
#include "prog/velkaInclude/ioSys/vel_fileIo.h"
#include "prog/velkaInclude/kernel/vel_debug.h"
#include "prog/velkaInclude/util/vel_fileUtils.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>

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

bool writeAll(HANDLE file, const std::vector<char>& buffer, size_t count)
{
    DWORD written = 0;
    return count == 0 ||
           (WriteFile(file, buffer.data(), static_cast<DWORD>(count), &written, nullptr) && written == count);
}

} // namespace

// Runs each blocking call of a transfer on a thread of its own and waits for it, so that the worker can give up on
// a server that stopped sending. Giving up closes the call's WinINet handles from outside, which ends a call that
// waits on the network where the system lets it, and waits a little for the thread. A thread still inside the
// system after that is let go, never ended there (that could leave the system's or the heap's locks held for the
// whole process): a call owns everything it touches, so the thread ends on its own whenever the call returns.
class FtpClient::BlockingCalls {
public:
    enum class Outcome { Done, Stopped, TimedOut };

    BlockingCalls() : m_shared(std::make_shared<Shared>())
    {
        auto* reference = new std::shared_ptr<Shared>(m_shared);
        m_thread.reset(CreateThread(nullptr, 0, &BlockingCalls::serve, reference, 0, nullptr));
        if (!m_thread)
            delete reference;
    }
    ~BlockingCalls()
    {
        m_shared->quit = true;
        SetEvent(m_shared->request.get());
        if (m_thread && !m_letGo)
            WaitForSingleObject(m_thread.get(), INFINITE);
    }
    BlockingCalls(const BlockingCalls&) = delete;
    BlockingCalls& operator=(const BlockingCalls&) = delete;

    // Whether a call was let go: what it may still touch must stay.
    bool letGo() const { return m_letGo; }

    // `call` holds what it uses; `closeHandles` closes every handle it may wait in, on the caller's thread.
    Outcome run(std::function<void()> call, const std::function<void()>& closeHandles)
    {
        if (!m_thread || m_letGo)
            return Outcome::Stopped;
        m_shared->call = std::move(call);
        SetEvent(m_shared->request.get());
        const ULONGLONG start = GetTickCount64();
        for (;;) {
            if (WaitForSingleObject(m_shared->done.get(), kPollMs) == WAIT_OBJECT_0)
                return Outcome::Done;
            const bool stopped = g_cancel.load() != 0 || g_aborted.load();
            if (!stopped && GetTickCount64() - start <= kTimeoutMs)
                continue;
            closeHandles();
            if (WaitForSingleObject(m_shared->done.get(), kCloseGraceMs) == WAIT_OBJECT_0) {
                outDebugPrintf("the FTP call ended once its handles were closed");
            } else {
                outDebugPrintf("the FTP call is still inside the system; its thread is let go");
                m_shared->quit = true;
                m_letGo = true;
            }
            return stopped ? Outcome::Stopped : Outcome::TimedOut;
        }
    }

private:
    static constexpr DWORD kPollMs = 100;
    static constexpr DWORD kCloseGraceMs = 1500;

    // Shared by the client and the thread, which releases its reference as its last act.
    struct Shared {
        UniqueHandle request{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
        UniqueHandle done{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
        std::function<void()> call;
        std::atomic<bool> quit{false};
    };

    static DWORD WINAPI serve(void* argument)
    {
        const std::unique_ptr<std::shared_ptr<Shared>> reference(static_cast<std::shared_ptr<Shared>*>(argument));
        Shared& shared = **reference;
        for (;;) {
            WaitForSingleObject(shared.request.get(), INFINITE);
            if (shared.quit)
                return 0;
            shared.call();
            shared.call = nullptr;
            SetEvent(shared.done.get());
        }
    }

    std::shared_ptr<Shared> m_shared;
    UniqueHandle m_thread;
    bool m_letGo = false;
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

// Where the system's status reports on a client's file go. A call that was let go may still report after its
// client is gone: the target then stays behind, with no client.
struct FtpClient::StatusTarget {
    std::mutex lock;
    FtpClient* client;
};

FtpClient::FtpClient(ProgressFn progress) : m_progress(progress), m_status(new StatusTarget{{}, this}) {}

FtpClient::~FtpClient()
{
    disconnect();
    // A client given up on closed its handles then.
    if (m_abandoned)
        m_internet.leave();
    {
        const std::lock_guard lock(m_status->lock);
        m_status->client = nullptr;
    }
    if (!m_calls || !m_calls->letGo())
        delete m_status;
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

template <class Call>
auto FtpClient::ask(Call call) -> std::optional<decltype(call())>
{
    // The result lives with the call, which may end after this client gave up on it.
    auto result = std::make_shared<std::optional<decltype(call())>>();
    if (!waitFor([result, call = std::move(call)] { *result = call(); }))
        return std::nullopt;
    return std::move(*result);
}

bool FtpClient::connect(const char* host, const char* user, const char* password)
{
    disconnect();
    if (g_aborted.load())
        return false;
    if (InternetAttemptConnect(0) != ERROR_SUCCESS)
        return false;
    const std::optional<HINTERNET> connection =
        ask([internet = m_internet.handle(), host = std::string(host ? host : ""), user = std::string(user ? user : ""),
             password = std::string(password ? password : "")] {
            return InternetConnectA(internet, host.c_str(), INTERNET_DEFAULT_FTP_PORT, orNull(user.c_str()),
                                    orNull(password.c_str()), INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0);
        });
    if (!connection || !*connection)
        return false;
    m_connection = *connection;
    return InternetSetStatusCallback(m_connection, statusCallback) != INTERNET_INVALID_STATUS_CALLBACK;
}

void FtpClient::disconnect()
{
    // A client given up on closed its handles then.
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
    if (!connected())
        return false;
    const std::optional<BOOL> changed = ask([connection = m_connection, folder = std::string(folder ? folder : "")] {
        return FtpSetCurrentDirectoryA(connection, folder.c_str());
    });
    return changed && *changed;
}

bool FtpClient::listDir(std::vector<FileInfo>& list, const char* mask)
{
    if (!connected())
        return false;
    const auto listing =
        ask([connection = m_connection, mask = mask ? std::optional<std::string>(mask) : std::nullopt] {
            std::optional<std::vector<FileInfo>> entries;
            WIN32_FIND_DATAA entry{};
            const UniqueInternet find(
                FtpFindFirstFileA(connection, mask ? mask->c_str() : nullptr, &entry, INTERNET_FLAG_RELOAD, 0));
            if (!find)
                return entries;
            entries.emplace();
            do {
                entries->push_back({entry.cFileName, int64_t{entry.nFileSizeLow}});
            } while (InternetFindNextFileA(find.get(), &entry));
            return entries;
        });
    if (!listing || !*listing)
        return false;
    list.insert(list.end(), (*listing)->begin(), (*listing)->end());
    return true;
}

void CALLBACK FtpClient::statusCallback(HINTERNET, DWORD_PTR context, DWORD status, void* info, DWORD length)
{
    if (status != INTERNET_STATUS_RESPONSE_RECEIVED || !context || !info || length < sizeof(DWORD))
        return;
    auto* target = reinterpret_cast<StatusTarget*>(context);
    const std::lock_guard lock(target->lock);
    if (!target->client)
        return;
    target->client->m_statusReports = true;
    target->client->addReceived(*static_cast<const DWORD*>(info));
}

void FtpClient::addReceived(int64_t bytes)
{
    if (!m_progress)
        return;
    m_received += bytes;
    m_progress(m_expectedSize > 0 ? static_cast<int>(double(m_received) * 100.0 / double(m_expectedSize)) : 0);
}

bool FtpClient::downloadFile(const char* remoteName, const char* localPath, UniqueFile* held)
{
    if (!connected())
        return false;
    m_statusReports = false;
    m_received = 0;
    // The server tells the file's size itself: no listing of the folder, and a size of 0 is a size too.
    m_expectedSize = sizeOnServer(remoteName);
    const auto opened = ask([connection = m_connection, name = std::string(remoteName), status = m_status] {
        const HINTERNET file =
            FtpOpenFileA(connection, name.c_str(), GENERIC_READ,
                         INTERNET_FLAG_PASSIVE | INTERNET_FLAG_NO_CACHE_WRITE | FTP_TRANSFER_TYPE_BINARY,
                         reinterpret_cast<DWORD_PTR>(status));
        return std::pair(file, GetLastError());
    });
    if (!opened)
        return false;
    const HINTERNET remote = opened->first;
    if (!remote) {
        outDebugPrintf("couldn't open file %s on FTP, error #%d", remoteName, static_cast<int>(opened->second));
        return false;
    }
    m_remote = remote;
    // Shared only for reading: while it is written, nobody else may write, rename or delete the file.
    UniqueFile local(
        CreateFileA(localPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    const bool created = bool(local);
    bool ok = created && transfer(remote, local.get(), remoteName);
    // Closing the file reads the server's final reply, which says whether all of it was sent. From here the close
    // is the call's own; giving up on it closes the connection, which takes the file's handle with it.
    m_remote = nullptr;
    if (!m_abandoned && !closeRemote(remote) && ok) {
        outDebugPrintf("couldn't read file %s. the server ended it with: %s", remoteName, m_lastReply.c_str());
        ok = false;
    }
    if (ok && held) {
        *held = keepWrittenProgram(std::move(local), ansiToWide(localPath).c_str());
        ok = bool(*held);
        if (!ok)
            outDebugPrintf("couldn't keep hold of %s once written", localPath);
    }
    local.reset();
    if (!ok && created)
        DeleteFileA(localPath);
    return ok;
}

bool FtpClient::waitFor(std::function<void()> call)
{
    if (!m_calls)
        m_calls = std::make_unique<BlockingCalls>();
    const auto closeHandles = [this] {
        // Children first; the internet handle is this client's own.
        for (HINTERNET handle : {m_remote, m_connection, m_internet.handle()})
            if (handle)
                InternetCloseHandle(handle);
        m_remote = nullptr;
    };
    switch (m_calls->run(std::move(call), closeHandles)) {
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
    const auto reply = ask([connection = m_connection, command = std::string("SIZE ") + remoteName] {
        std::optional<std::string> text;
        char reply[256] = {};
        DWORD code = 0;
        DWORD length = sizeof reply - 1;
        if (FtpCommandA(connection, FALSE, FTP_TRANSFER_TYPE_BINARY, command.c_str(), 0, nullptr) &&
            InternetGetLastResponseInfoA(&code, reply, &length))
            text = reply;
        return text;
    });
    if (!reply || !*reply)
        return -1;
    const char* text = std::strstr((*reply)->c_str(), "213 ");
    if (!text)
        return -1;
    char* end = nullptr;
    const long long size = std::strtoll(text + 4, &end, 10);
    return end != text + 4 && size >= 0 ? size : -1;
}

bool FtpClient::closeRemote(HINTERNET remote)
{
    const auto result = ask([remote] {
        const bool closed = InternetCloseHandle(remote);
        char reply[512] = {};
        DWORD code = 0;
        DWORD length = sizeof reply - 1;
        if (!InternetGetLastResponseInfoA(&code, reply, &length))
            reply[0] = 0;
        return std::pair(closed, std::string(reply));
    });
    if (!result)
        return false;
    const bool closed = result->first;
    m_lastReply = result->second;
    while (!m_lastReply.empty() && (m_lastReply.back() == '\n' || m_lastReply.back() == '\r'))
        m_lastReply.pop_back();
    // The last reply of a transfer: 226 or 250 when complete; one of 4xx or 5xx tells of an error.
    const size_t lineStart = m_lastReply.rfind('\n');
    const std::string last = m_lastReply.substr(lineStart == std::string::npos ? 0 : lineStart + 1);
    const bool failed = !last.empty() && (last[0] == '4' || last[0] == '5');
    return closed && !failed;
}

bool FtpClient::transfer(HINTERNET remote, HANDLE local, const char* remoteName)
{
    // The reads fill it from the calls' thread, which may outlive this frame.
    const auto buffer = std::make_shared<std::vector<char>>(kBufferSize);
    size_t buffered = 0;
    int64_t total = 0;
    for (;;) {
        const auto query = ask([remote] {
            DWORD available = 0;
            const BOOL queried = InternetQueryDataAvailable(remote, &available, 0, 0);
            return std::tuple(queried, available, GetLastError());
        });
        if (!query)
            return false;
        auto [queried, available, queryError] = *query;
        if (!queried) {
            // Some systems cannot count bytes that have arrived but are not read yet; they are there all the same.
            // Any other failure is a broken transfer, not the end of the file.
            if (queryError != ERROR_IO_PENDING)
                return false;
            available = kUncountedPiece;
        }
        if (available == 0)
            break;
        if (buffered == buffer->size()) {
            if (!writeAll(local, *buffer, buffered))
                return false;
            buffered = 0;
        }
        const DWORD want = std::min<DWORD>(available, static_cast<DWORD>(buffer->size() - buffered));
        const auto readPiece = [remote, buffer, buffered, want] {
            DWORD read = 0;
            const BOOL readOk = InternetReadFile(remote, buffer->data() + buffered, want, &read);
            return std::tuple(readOk, read, GetLastError());
        };
        auto piece = ask(readPiece);
        if (!piece)
            return false;
        if (g_cancel.exchange(0) || g_aborted.load()) {
            if (!g_aborted.load())
                Sleep(kCancelPauseMs);
            return false;
        }
        for (int tries = 0; std::get<0>(*piece) && std::get<1>(*piece) == 0 && tries < kEmptyReadRetries; ++tries)
            if (!(piece = ask(readPiece)))
                return false;
        const auto [readOk, read, readError] = *piece;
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
    return writeAll(local, *buffer, buffered);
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
                       FtpClient::ProgressFn progress, UniqueFile* held)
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
    return client.downloadFile(fileName, localPath.c_str(), held) && base_file_exists(localPath.c_str());
}

} // namespace launcher
