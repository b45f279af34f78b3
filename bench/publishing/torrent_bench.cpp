// How fast the publisher makes a .torrent, and with how much memory, next to the simplest way of doing the same
// work: reading the files in 512 KiB pieces and hashing each piece with the system's own SHA-1, in this process.
//   torrent_bench speed FOLDER MB     makes MB megabytes of files in FOLDER and compares both, best of three
//   torrent_bench memory FOLDER MB    the extra memory that one torrent of MB megabytes needs
//   torrent_bench large FOLDER        a single file just over 4 GiB, checked in the torrent
// Each prints its figure as a row "ROW name value limit" for scripts/bench, and exits 1 when the claim does not
// hold.
#include <windows.h>

#include "client/base/files/files.h"
#include "client/base/text/format.h"
#include "client/publishing/bencode/codec.h"
#include "client/publishing/torrent/maketorrent.h"
#include "client/publishing/torrent/piecehasher.h"

#include <bcrypt.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <vector>

namespace {

constexpr std::uint64_t kMegabyte = std::uint64_t{1024} * 1024;

double now()
{
    LARGE_INTEGER counter;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Files of several sizes, so that pieces run across their borders.
std::vector<ktWString> makeContent(const ktWString& folder, std::uint64_t megabytes)
{
    CreateDirectoryW(folder.c_str(), nullptr);
    std::vector<ktWString> files;
    std::vector<std::uint8_t> block(kMegabyte);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i * 131 + i / 977);
    std::uint64_t left = megabytes;
    for (int index = 0; left > 0; ++index) {
        const std::uint64_t size = left < 100 ? left : 37 + (index * 29) % 90;
        const ktWString path = combinePath(folder, formatWString(L"part%03d.bin", index));
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        for (std::uint64_t m = 0; m < size; ++m) {
            block[0] = static_cast<std::uint8_t>(m + index);
            DWORD written = 0;
            WriteFile(file, block.data(), static_cast<DWORD>(block.size()), &written, nullptr);
        }
        // A few bytes more, so that no file ends on a piece border.
        DWORD written = 0;
        WriteFile(file, block.data(), 7 + index, &written, nullptr);
        CloseHandle(file);
        files.push_back(path);
        left -= size;
    }
    return files;
}

// The same reading and hashing as the torrent, done plainly with the system's SHA-1.
double readAndHash(const std::vector<ktWString>& files)
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA1_ALGORITHM, nullptr, 0);
    std::vector<std::uint8_t> piece(kTorrentPieceLength);
    std::uint8_t digest[20];
    std::uint32_t fill = 0;
    const auto hashPiece = [&] {
        BCRYPT_HASH_HANDLE hash = nullptr;
        BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0);
        BCryptHashData(hash, piece.data(), fill, 0);
        BCryptFinishHash(hash, digest, sizeof digest, 0);
        BCryptDestroyHash(hash);
        fill = 0;
    };
    const double start = now();
    for (const ktWString& path : files) {
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        for (;;) {
            DWORD count = 0;
            if (!ReadFile(file, piece.data() + fill, kTorrentPieceLength - fill, &count, nullptr) || count == 0)
                break;
            fill += count;
            if (fill == kTorrentPieceLength)
                hashPiece();
        }
        CloseHandle(file);
    }
    if (fill)
        hashPiece();
    const double seconds = now() - start;
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return seconds;
}

bool torrentOf(const ktWString& folder, ktByteBuffer& out, double* seconds = nullptr)
{
    ktTorrentFiles files;
    const double start = now();
    const bool made =
        makeTorrent(folder, L"bench", "http://tracker.kestra.example:27022/announce", out, files, nullptr, nullptr);
    if (seconds)
        *seconds = now() - start;
    return made;
}

void removeContent(const ktWString& folder, const std::vector<ktWString>& files)
{
    for (const ktWString& path : files)
        DeleteFileW(path.c_str());
    RemoveDirectoryW(folder.c_str());
}

int speed(const ktWString& folder, std::uint64_t megabytes)
{
    const std::vector<ktWString> files = makeContent(folder, megabytes);
    readAndHash(files); // both start with the files in the system's cache
    double baseline = 1e9;
    double torrent = 1e9;
    for (int round = 0; round < 3; ++round) {
        const double plain = readAndHash(files);
        baseline = plain < baseline ? plain : baseline;
        ktByteBuffer out;
        double seconds = 0;
        if (!torrentOf(folder, out, &seconds)) {
            std::fprintf(stderr, "torrent_speed: failed to make the torrent\n");
            return 1;
        }
        torrent = seconds < torrent ? seconds : torrent;
    }
    removeContent(folder, files);
    const unsigned long long size = megabytes;
    std::printf("ROW torrent_speed_%llumb %.3f %.3f\n", size, torrent, baseline);
    std::printf("NOTE torrent_speed_%llumb: seconds, against reading and hashing with the system's SHA-1\n", size);
    return torrent <= baseline ? 0 : 1;
}

int memory(const ktWString& folder, std::uint64_t megabytes)
{
    const std::vector<ktWString> files = makeContent(folder, megabytes);
    PROCESS_MEMORY_COUNTERS before{};
    GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before);
    ktByteBuffer out;
    const bool made = torrentOf(folder, out);
    PROCESS_MEMORY_COUNTERS after{};
    GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after);
    removeContent(folder, files);
    // Committed private memory at its peak, less what the process had before; the torrent itself is output.
    const double extra = (static_cast<double>(after.PeakPagefileUsage) - static_cast<double>(before.PagefileUsage) -
                          static_cast<double>(out.capacity())) /
                         static_cast<double>(kMegabyte);
    if (!made) {
        std::fprintf(stderr, "torrent_memory: failed to make the torrent\n");
        return 1;
    }
    const unsigned long long size = megabytes;
    std::printf("ROW torrent_memory_%llumb %.2f 4\n", size, extra);
    std::printf("NOTE torrent_memory_%llumb: megabytes of memory beyond the torrent itself\n", size);
    return extra <= 4.0 ? 0 : 1;
}

int large(const ktWString& folder)
{
    CreateDirectoryW(folder.c_str(), nullptr);
    const ktWString path = combinePath(folder, L"large.bin");
    const std::int64_t size = (std::int64_t{4} << 30) + 12345;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = size;
    SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    CloseHandle(file);

    ktByteBuffer out;
    const bool made = torrentOf(folder, out);
    ktBencodeRef torrent;
    parseBencode(torrent, out);
    const ktBencodeRef& info = bencodeFindKey(torrent, ktString("info"));
    const ktBencodeItems& entries = bencodeFindKey(info, ktString("files")).items();
    const std::int64_t length = entries.empty() ? -1 : bencodeFindKey(entries[0], ktString("length")).getInteger();
    const std::size_t pieces = bencodeFindKey(info, ktString("pieces")).bytes().size() / 20;
    const std::size_t wanted = static_cast<std::size_t>((size + kTorrentPieceLength - 1) / kTorrentPieceLength);
    DeleteFileW(path.c_str());
    RemoveDirectoryW(folder.c_str());
    const int wrong = int(!made) + int(length != size) + int(pieces != wanted);
    std::printf("ROW torrent_over_4gb %d 0\n", wrong);
    std::printf("NOTE torrent_over_4gb: wrong fields; length %lld of %lld, %u of %u pieces\n",
                static_cast<long long>(length), static_cast<long long>(size), static_cast<unsigned>(pieces),
                static_cast<unsigned>(wanted));
    return wrong == 0 ? 0 : 1;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
        return 2;
    const ktWString mode = argv[1];
    const ktWString folder = argv[2];
    const std::uint64_t megabytes = argc > 3 ? std::wcstoull(argv[3], nullptr, 10) : 0;
    if (mode == L"speed")
        return speed(folder, megabytes);
    if (mode == L"memory")
        return memory(folder, megabytes);
    if (mode == L"large")
        return large(folder);
    return 2;
}
