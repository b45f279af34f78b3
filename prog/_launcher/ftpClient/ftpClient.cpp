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

namespace launcher {

namespace {

constexpr char kAgent[] = "Velka Smart Game Launcher";
constexpr DWORD kBufferSize = 0x100000;
constexpr int kEmptyReadRetries = 1000;
constexpr DWORD kUncountedPiece = 0x10000;
constexpr DWORD kCancelPauseMs = 1000;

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

FtpClient::InternetLock::InternetLock()
    : m_handle(InternetOpenA(kAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0))
{
    HINTERNET internet = m_handle.get();
    VEL_ASSERT(internet);
}

FtpClient::FtpClient(ProgressFn progress) : m_progress(progress) {}

FtpClient::~FtpClient()
{
    disconnect();
}

void FtpClient::cancel()
{
    g_cancel.exchange(1);
}

void FtpClient::clearCancel()
{
    g_cancel.exchange(0);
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
    m_connection.reset(InternetConnectA(m_internet.handle(), host, INTERNET_DEFAULT_FTP_PORT, orNull(user),
                                        orNull(password), INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0));
    if (!m_connection)
        return false;
    return InternetSetStatusCallback(m_connection.get(), statusCallback) != INTERNET_INVALID_STATUS_CALLBACK;
}

void FtpClient::disconnect()
{
    m_connection.reset();
}

bool FtpClient::setCurrentDir(const char* folder)
{
    return m_connection && FtpSetCurrentDirectoryA(m_connection.get(), folder);
}

bool FtpClient::listDir(std::vector<FileInfo>& list, const char* mask)
{
    if (!m_connection)
        return false;
    WIN32_FIND_DATAA entry{};
    const UniqueInternet find(FtpFindFirstFileA(m_connection.get(), mask, &entry, INTERNET_FLAG_RELOAD, 0));
    if (!find)
        return false;
    do {
        list.push_back({entry.cFileName, int64_t{entry.nFileSizeLow}});
    } while (InternetFindNextFileA(find.get(), &entry));
    return true;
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
    if (!m_connection)
        return false;
    m_statusReports = false;
    m_received = 0;
    std::vector<FileInfo> found;
    m_expectedSize = listDir(found, remoteName) ? found.front().size : 0;
    const UniqueInternet remote(
        FtpOpenFileA(m_connection.get(), remoteName, GENERIC_READ,
                     INTERNET_FLAG_PASSIVE | INTERNET_FLAG_NO_CACHE_WRITE | FTP_TRANSFER_TYPE_BINARY,
                     reinterpret_cast<DWORD_PTR>(this)));
    if (!remote) {
        outDebugPrintf("couldn't open file %s on FTP, error #%d", remoteName, static_cast<int>(GetLastError()));
        return false;
    }
    FILE* local = fopen(localPath, "wb");
    if (!local)
        return false;
    bool ok = transfer(remote.get(), local, remoteName);
    ok = fclose(local) == 0 && ok;
    if (!ok)
        DeleteFileA(localPath);
    return ok;
}

bool FtpClient::transfer(HINTERNET remote, FILE* local, const char* remoteName)
{
    std::vector<char> buffer(kBufferSize);
    size_t buffered = 0;
    int64_t total = 0;
    for (;;) {
        DWORD available = 0;
        if (!InternetQueryDataAvailable(remote, &available, 0, 0)) {
            // Some systems cannot count bytes that have arrived but are not read yet; they are there all the same.
            // Any other failure is a broken transfer, not the end of the file.
            if (GetLastError() != ERROR_IO_PENDING)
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
        bool readOk = InternetReadFile(remote, buffer.data() + buffered, want, &read);
        if (g_cancel.exchange(0) || g_aborted.load()) {
            if (!g_aborted.load())
                Sleep(kCancelPauseMs);
            return false;
        }
        for (int tries = 0; readOk && read == 0 && tries < kEmptyReadRetries; ++tries)
            readOk = InternetReadFile(remote, buffer.data() + buffered, want, &read);
        if (!readOk || read == 0) {
            outDebugPrintf("couldn't read file %s. error #%d", remoteName, static_cast<int>(GetLastError()));
            return false;
        }
        buffered += read;
        total += read;
        if (!m_statusReports)
            addReceived(read);
    }
    // A data connection that the server dropped ends like a complete file; the listed size tells them apart.
    if (m_expectedSize > 0 && (total & 0xFFFFFFFF) != m_expectedSize) {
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
