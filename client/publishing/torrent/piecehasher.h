// SHA-1 of a torrent's pieces on a few threads while the caller reads the next ones. The caller fills one buffer at a
// time and hands it over with the piece's number; the digests land at their place in the caller's array whatever
// order the threads finish in. One caller thread; the buffers and the threads live as long as the object.
#pragma once

#include <windows.h>

#include "client/base/strings.h"
#include "platform/win/handles.h"

#include <cstdint>
#include <memory>

inline constexpr std::uint32_t kTorrentPieceLength = 524288;
inline constexpr std::uint32_t kSha1Length = 20;

class ktPieceHasher {
public:
    // `digests` has room for kSha1Length bytes per piece; it must outlive the hasher or the last `finish`.
    explicit ktPieceHasher(std::uint8_t* digests);
    ~ktPieceHasher();
    ktPieceHasher(const ktPieceHasher&) = delete;
    ktPieceHasher& operator=(const ktPieceHasher&) = delete;

    // A buffer of kTorrentPieceLength bytes to fill, waiting while every buffer is being hashed.
    std::uint8_t* acquire();
    // The buffer that `acquire` gave, holding piece `index` in its first `length` bytes.
    void submit(std::uint8_t* buffer, std::uint32_t index, std::uint32_t length);
    // Returns once every submitted piece has its digest.
    void finish();

private:
    struct Slot;
    static DWORD WINAPI threadMain(void* self);
    void work();
    Slot* takeFilled();

    std::uint8_t* m_digests;
    std::unique_ptr<Slot[]> m_slots;
    std::uint32_t m_slotCount = 0;
    std::unique_ptr<UniqueHandle[]> m_threads;
    std::uint32_t m_threadCount = 0;
    SRWLOCK m_lock = SRWLOCK_INIT;
    CONDITION_VARIABLE m_changed = CONDITION_VARIABLE_INIT;
    std::uint32_t m_pending = 0; // submitted and not yet hashed
    bool m_stopping = false;
};
