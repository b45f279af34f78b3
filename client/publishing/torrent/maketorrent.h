// The .torrent metainfo of an item's content: every file read once in 512 KiB pieces that run on across file
// borders, each piece's SHA-1, and the bencoded result. Always the several-files form, files in the order the file
// system lists them. Runs on the calling thread, which also gets every progress call; it cannot be cancelled.
#pragma once

#include "client/base/files/folderwalk.h"
#include "client/base/strings.h"
#include "client/publishing/bencode/value.h"

#include <cstdint>

struct ktTorrentFileRecord {
    ktWString relativePath; // below the content's folder, starting with the content's own name: game\data\a.pak
    ktWString fullPath;
    std::int64_t size = 0; // at scan time; 0 when it could not be read
};

using ktTorrentFiles = ktVector<ktTorrentFileRecord>;

// A progress line and its percentage, 0 to 100.
using ktProgressTextFn = void (*)(const ktWString& text, std::int32_t percent);

inline constexpr const char* kTorrentCreatedBy = "Kestra torrents.dll/1.0.1";

// Why content was refused, with the file or folder at fault, for the publisher's message.
struct ktTorrentRefusal {
    enum class Kind { None, DeviceName, NoBytes, Unreadable }; // NoBytes is the publisher's: a torrent may be empty
    Kind kind = Kind::None;
    ktWString path;
};

// The state of one makeTorrent call, filled by the folder scan. A file whose name, or a folder's on its way, is one
// that Windows keeps for a device stops the scan: opening it reaches the device, which may never answer.
class ktTorrentHashJob final : public ktFolderScanVisitor {
public:
    ktTorrentHashJob(const ktWString& name, ktProgressTextFn progress) : name(name), progress(progress) {}

    bool onFile(const ktWString& fullPath, const ktWString& relativePath) override;
    bool onFolder(const ktWString& fullPath, const ktWString& relativePath) override;

    ktTorrentFiles files;
    ktWString name;
    ktProgressTextFn progress;
    ktTorrentRefusal refusal;
};

// Builds the metainfo of the file or folder at `contentPath` (a path with at least one separator) and appends it to
// `out`. `files` receives a record for each file hashed, also when a later step fails. The comment is left out when
// null or empty. False on an empty name, a folder that cannot be listed, a file or folder named like a device, a
// file that cannot be opened or read or changed size since the scan, or a failed write; `out` then holds what it held
// before, and `refusal` (when given) names the file of the device or read cases.
bool makeTorrent(const ktWString& contentPath, const ktWString& name, const char* announceUrl, ktByteBuffer& out,
                 ktTorrentFiles& files, const wchar_t* comment, ktProgressTextFn progress,
                 ktTorrentRefusal* refusal = nullptr);

// Reads and hashes the job's files into the info dictionary.
bool hashTorrentFiles(ktTorrentHashJob& job, ktBencodeRef& info, ktTorrentFiles& files);
