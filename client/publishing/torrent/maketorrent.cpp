/*
 * Turns a file or folder into bencoded torrent metainfo. makeTorrent scans the content into a
 * job's file list, hashTorrentFiles streams the listed files through one ktPieceReader and fills
 * the info dictionary, and makeTorrent then wraps that dictionary and appends the encoded bytes to
 * the caller's buffer. The sizes noted during the scan fix the room for the digests before a byte
 * is read, so the reader checks what it reads against their total. The job carries the list, the
 * progress callback and the refusal from one step to the next.
 */
#include <windows.h>

#include "client/publishing/torrent/maketorrent.h"

#include "client/base/files/files.h"
#include "client/base/text/convert.h"
#include "client/base/text/format.h"
#include "client/base/text/metainfo.h"
#include "client/base/text/texttable.h"
#include "client/publishing/bencode/codec.h"
#include "client/publishing/torrent/piecehasher.h"
#include "client/web/paths.h"
#include "platform/win/handles.h"

#include <shlwapi.h>

#include <ctime>

namespace {

// The "path" list of a file: its components without the content's own name, which the torrent's name replaces.
ktBencodeItems pathComponents(const ktWString& relativePath)
{
    ktBencodeItems components;
    std::size_t start = 0;
    // The loop goes one step past the last character, so the end of the string closes the last
    // component as a separator would.
    for (std::size_t i = 0; i <= relativePath.size(); ++i) {
        if (i == relativePath.size() || relativePath[i] == L'\\' || relativePath[i] == L'/') {
            ktBencodeRef component;
            setBencodeText(component, wideToUtf8(ktWString(relativePath, start, i - start)));
            components.push_back(std::move(component));
            start = i + 1;
        }
    }
    // "game\data\a.pak" leaves "data" and "a.pak". A path of one component keeps it, since the
    // list would otherwise be empty.
    if (components.size() >= 2)
        components.erase(components.begin());
    return components;
}

// The percentage of the bytes read so far, within 0 to 100 whatever the files did meanwhile.
std::int32_t percentOf(std::uint64_t done, std::uint64_t total)
{
    // Empty content counts as done, which also keeps the division below from a zero total.
    if (total == 0)
        return 100;
    if (done >= total)
        return 100;
    // The fraction is cut off, not rounded: 999 of 1000 bytes give 99.
    return static_cast<std::int32_t>(static_cast<double>(done) * 100.0 / static_cast<double>(total));
}

// Shortens a path to at most 46 characters; the 47 passed to the shell function includes the
// terminating zero. If that call fails, the path is simply cut after 46.
ktWString compactForDisplay(const ktWString& path)
{
    wchar_t shortened[47] = {};
    if (!PathCompactPathExW(shortened, path.c_str(), 47, 0))
        return ktWString(path, 0, path.size() < 46 ? path.size() : 46);
    return shortened;
}

// Reads the job's files piece by piece; the hasher fills `pieces` behind the reads.
class ktPieceReader {
public:
    // The hasher keeps a bare pointer into `pieces`, so the buffer must already have its final
    // size and must not be reallocated while the reader lives.
    ktPieceReader(ktTorrentHashJob& job, std::uint64_t totalSize, ktByteBuffer& pieces)
        : m_job(job), m_totalSize(totalSize), m_hasher(pieces.data())
    {}

    // A piece left partly filled stays in m_buffer when the file ends, and the next call goes on
    // filling it. The files must therefore come in the order in which the info dictionary lists
    // them.
    bool readFile(const ktTorrentFileRecord& record)
    {
        ktWString display;
        if (m_job.progress)
            display = compactForDisplay(record.relativePath);
        // Sharing for writing admits a file that another program has open for writing. Its length
        // may then change during the read, which the checks on the total have to allow for.
        const UniqueFile file(CreateFileW(record.fullPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        // A name can also open a pipe or a character device; only disk files are read.
        if (!file || GetFileType(file.get()) != FILE_TYPE_DISK)
            return unreadable(record);
        // No percentage equals -1, so each file is announced once under its own name even when the
        // number has not moved.
        std::int32_t reported = -1;
        for (;;) {
            if (m_job.progress) {
                const std::int32_t percent = percentOf(m_totalRead, m_totalSize);
                if (percent != reported) {
                    reported = percent;
                    m_job.progress(formatWString(L"%d%% [%s]", percent, display.c_str()), percent);
                }
            }
            // This waits when every buffer is still in use, which holds the reads to the pace of
            // the hashing and bounds the memory.
            if (!m_buffer)
                m_buffer = m_hasher.acquire();
            DWORD count = 0;
            // The read asks for no more than the room left in the piece. After a file of 300 KiB,
            // the next file's first read gets at most 212 KiB.
            if (!ReadFile(file.get(), m_buffer + m_fill, kTorrentPieceLength - m_fill, &count, nullptr))
                return unreadable(record);
            if (count == 0)
                return true; // a file that shrank since the scan ends here; the total then tells
            // A file that grew since the scan would run past the pieces reserved for it.
            if (count > m_totalSize - m_totalRead)
                return false;
            m_totalRead += count;
            m_fill += count;
            if (m_fill == kTorrentPieceLength)
                submit();
        }
    }

    // Hands over the last short piece and waits for every digest. False when the bytes read differ from the scan.
    bool finish()
    {
        // With m_fill at 0 there is nothing to hash. A buffer acquired but left empty was never
        // submitted, so the wait below does not count it.
        if (m_fill > 0)
            submit();
        m_hasher.finish();
        return m_totalRead == m_totalSize;
    }

private:
    bool unreadable(const ktTorrentFileRecord& record)
    {
        m_job.refusal = {ktTorrentRefusal::Kind::Unreadable, record.fullPath};
        return false;
    }

    // From here on the buffer belongs to the hasher. Clearing m_buffer makes the next read acquire
    // another one.
    void submit()
    {
        m_hasher.submit(m_buffer, m_pieceIndex++, m_fill);
        m_buffer = nullptr;
        m_fill = 0;
    }

    ktTorrentHashJob& m_job;
    const std::uint64_t m_totalSize;
    ktPieceHasher m_hasher;
    std::uint8_t* m_buffer = nullptr;
    std::uint32_t m_fill = 0;
    // Counts on across all files, because it decides where a piece's digest goes in `pieces`.
    std::uint32_t m_pieceIndex = 0;
    std::uint64_t m_totalRead = 0;
};

} // namespace

namespace {

// Tests every component, as a folder on the way can bear a device's name too: "game\con\a.pak" is
// tested as "game", "con" and "a.pak", up to the first hit.
bool namesADevice(const ktWString& relativePath)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i <= relativePath.size(); ++i) {
        if (i == relativePath.size() || relativePath[i] == L'\\' || relativePath[i] == L'/') {
            if (isDeviceName(ktWString(relativePath, start, i - start)))
                return true;
            start = i + 1;
        }
    }
    return false;
}

} // namespace

bool ktTorrentHashJob::onFolder(const ktWString& fullPath, const ktWString& relativePath)
{
    if (!namesADevice(relativePath))
        return true;
    refusal = {ktTorrentRefusal::Kind::DeviceName, fullPath};
    return false;
}

bool ktTorrentHashJob::onFile(const ktWString& fullPath, const ktWString& relativePath)
{
    // The name is tested before fileSize is asked about the path.
    if (namesADevice(relativePath)) {
        refusal = {ktTorrentRefusal::Kind::DeviceName, fullPath};
        return false;
    }
    const std::uint64_t size = fileSize(fullPath);
    files.push_back({relativePath, fullPath, static_cast<std::int64_t>(size)});
    return true;
}

bool hashTorrentFiles(ktTorrentHashJob& job, ktBencodeRef& info, ktTorrentFiles& files)
{
    if (job.name.empty())
        return false;

    std::uint64_t totalSize = 0;
    for (const ktTorrentFileRecord& record : job.files)
        totalSize += static_cast<std::uint64_t>(record.size);
    // Rounds up, so a short last piece counts: 1,300,000 bytes in pieces of 524,288 make 3. No
    // bytes make 0 pieces.
    const std::uint64_t pieceCount = (totalSize + kTorrentPieceLength - 1) / kTorrentPieceLength;
    // Keeps the digests' total length, and with it every piece index, within 32 bits.
    if (pieceCount > UINT32_MAX / kSha1Length)
        return false;
    ktByteBuffer pieces(static_cast<std::size_t>(pieceCount) * kSha1Length);

    ktBencodeItems fileItems;
    {
        // The inner block ends the reader, and so the hasher's threads, before `pieces` is moved
        // into the dictionary.
        ktPieceReader reader(job, totalSize, pieces);
        for (const ktTorrentFileRecord& record : job.files) {
            if (!reader.readFile(record))
                return false;
            ktBencodeMembers members;
            setBencodeInteger(bencodeMember(members, kMetainfoLength),
                              static_cast<std::int64_t>(fileSize(record.fullPath)));
            setBencodeList(bencodeMember(members, kMetainfoPath), pathComponents(record.relativePath));
            ktBencodeRef entry;
            setBencodeDictionary(entry, std::move(members));
            fileItems.push_back(std::move(entry));
            files.push_back(record);
        }
        if (!reader.finish())
            return false;
    }

    ktBencodeMembers members;
    setBencodeText(bencodeMember(members, kMetainfoName), wideToUtf8(job.name));
    setBencodeInteger(bencodeMember(members, kMetainfoPieceLength), kTorrentPieceLength);
    setBencodeBytes(bencodeMember(members, kMetainfoPieces), std::move(pieces));
    setBencodeList(bencodeMember(members, kMetainfoFiles), std::move(fileItems));
    setBencodeDictionary(info, std::move(members));
    return true;
}

bool makeTorrent(const ktWString& contentPath, const ktWString& name, const char* announceUrl, ktByteBuffer& out,
                 ktTorrentFiles& files, const wchar_t* comment, ktProgressTextFn progress, ktTorrentRefusal* refusal)
{
    // Stands in when the caller wants no refusal, so that the code below can assign through `why`
    // without a test.
    ktTorrentRefusal ignored;
    ktTorrentRefusal& why = refusal ? *refusal : ignored;
    if (progress)
        progress(lookupText("PROCESSING_FILES"_id), 0);

    ktTorrentHashJob job(name, progress);
    ktWString folder;
    ktWString lastName;
    splitFolderAndName(contentPath, folder, lastName);
    const bool scanned = scanFolderTree(folder, lastName, job);
    // Copied before the result is tested, so the caller learns the reason on the failing path too.
    // The same holds after hashing, which can add a refusal of its own.
    why = job.refusal;
    if (!scanned)
        return false;

    ktBencodeRef info;
    const bool hashed = hashTorrentFiles(job, info, files);
    why = job.refusal;
    if (!hashed)
        return false;

    ktBencodeMembers members;
    bencodeMember(members, kMetainfoInfo) = std::move(info);
    setBencodeText(bencodeMember(members, kMetainfoCreatedBy), ktString(kTorrentCreatedBy));
    setBencodeText(bencodeMember(members, kMetainfoAnnounce), ktString(announceUrl ? announceUrl : ""));
    setBencodeInteger(bencodeMember(members, kMetainfoCreationDate), static_cast<std::int64_t>(_time64(nullptr)));
    setBencodeText(bencodeMember(members, kMetainfoEncoding), ktString("UTF-8"));
    if (comment && comment[0])
        setBencodeString(bencodeMember(members, kMetainfoComment), ktWString(comment));
    ktBencodeRef root;
    setBencodeDictionary(root, std::move(members));

    // Encoding into a separate buffer keeps a half-written result out of `out`.
    ktByteBuffer encoded;
    if (!writeBencode(encoded, root))
        return false;
    out.insert(out.end(), encoded.begin(), encoded.end());
    return true;
}
