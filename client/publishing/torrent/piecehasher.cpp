/*
 * Computes the SHA-1 of pieces on a few threads while the caller goes on reading. Each buffer sits
 * in a slot that goes from Free to Filling in acquire(), to Filled in submit(), and through
 * Hashing back to Free in work(). One lock guards the states, the pending count and the stop flag,
 * and one condition variable serves all waits. The digests are complete only once finish() has
 * returned after the last submit().
 */
#include "client/publishing/torrent/piecehasher.h"

#include "client/base/files/digest.h"
#include "client/base/threads/crashguard.h"

#include <cstring>

namespace {

// The reader needs a core of its own; more hashers than this gain nothing on a disk's pace.
constexpr std::uint32_t kMostHashThreads = 4;

// One core is left to the reader where there are several: 1 core gives 1 thread, 4 give 3, 16 give
// 4.
std::uint32_t hashThreadsWanted()
{
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    const std::uint32_t cores = system.dwNumberOfProcessors;
    const std::uint32_t wanted = cores > 1 ? cores - 1 : 1;
    return wanted < kMostHashThreads ? wanted : kMostHashThreads;
}

} // namespace

// The state says who may touch `bytes` without the lock: the reader while Filling, one hashing
// thread while Hashing.
struct ktPieceHasher::Slot {
    enum class State { Free, Filling, Filled, Hashing };

    std::unique_ptr<std::uint8_t[]> bytes;
    State state = State::Free;
    std::uint32_t index = 0;
    std::uint32_t length = 0;
};

ktPieceHasher::ktPieceHasher(std::uint8_t* digests) : m_digests(digests)
{
    const std::uint32_t wanted = hashThreadsWanted();
    // Two buffers beyond the threads' own: one being filled while another waits for a free thread.
    m_slotCount = wanted + 2;
    m_slots = std::make_unique<Slot[]>(m_slotCount);
    for (std::uint32_t i = 0; i < m_slotCount; ++i)
        m_slots[i].bytes.reset(new std::uint8_t[kTorrentPieceLength]);

    // The slots must be complete by now, since a thread searches them as soon as it starts.
    m_threads = std::make_unique<UniqueHandle[]>(wanted);
    for (std::uint32_t i = 0; i < wanted; ++i) {
        m_threads[i].reset(CreateThread(nullptr, 64 * 1024, &ktPieceHasher::threadMain, this, 0, nullptr));
        // The threads started so far do the work; with none at all, submit() hashes by itself.
        if (!m_threads[i])
            break;
        ++m_threadCount;
    }
}

ktPieceHasher::~ktPieceHasher()
{
    AcquireSRWLockExclusive(&m_lock);
    // Set under the lock, so that no thread can miss it between testing the flag and going to
    // sleep.
    m_stopping = true;
    ReleaseSRWLockExclusive(&m_lock);
    WakeAllConditionVariable(&m_changed);
    for (std::uint32_t i = 0; i < m_threadCount; ++i)
        WaitForSingleObject(m_threads[i].get(), INFINITE);
}

DWORD WINAPI ktPieceHasher::threadMain(void* self)
{
    runGuarded([self] { static_cast<ktPieceHasher*>(self)->work(); });
    return 0;
}

// The caller must hold the lock until it has changed the slot's state, or two threads could take
// the same piece.
ktPieceHasher::Slot* ktPieceHasher::takeFilled()
{
    for (std::uint32_t i = 0; i < m_slotCount; ++i)
        if (m_slots[i].state == Slot::State::Filled)
            return &m_slots[i];
    return nullptr;
}

void ktPieceHasher::work()
{
    AcquireSRWLockExclusive(&m_lock);
    for (;;) {
        Slot* slot = takeFilled();
        if (!slot) {
            // Tested only when no slot is filled, so submitted pieces are still hashed during
            // shutdown.
            if (m_stopping)
                break;
            SleepConditionVariableSRW(&m_changed, &m_lock, INFINITE, 0);
            continue;
        }
        slot->state = Slot::State::Hashing;
        ReleaseSRWLockExclusive(&m_lock);

        ktSha1Digest digest;
        computeSha1(digest, slot->bytes.get(), static_cast<std::int32_t>(slot->length));

        AcquireSRWLockExclusive(&m_lock);
        // The index fixes the place, so threads may finish in any order: piece 3 fills bytes 60 to
        // 79.
        std::memcpy(m_digests + std::size_t{slot->index} * kSha1Length, digest.digest, kSha1Length);
        slot->state = Slot::State::Free;
        --m_pending;
        WakeAllConditionVariable(&m_changed);
    }
    ReleaseSRWLockExclusive(&m_lock);
}

std::uint8_t* ktPieceHasher::acquire()
{
    AcquireSRWLockExclusive(&m_lock);
    for (;;) {
        for (std::uint32_t i = 0; i < m_slotCount; ++i) {
            if (m_slots[i].state == Slot::State::Free) {
                m_slots[i].state = Slot::State::Filling;
                ReleaseSRWLockExclusive(&m_lock);
                return m_slots[i].bytes.get();
            }
        }
        SleepConditionVariableSRW(&m_changed, &m_lock, INFINITE, 0);
    }
}

void ktPieceHasher::submit(std::uint8_t* buffer, std::uint32_t index, std::uint32_t length)
{
    Slot* slot = nullptr;
    // Needs no lock, as the buffer pointers stay unchanged after construction.
    for (std::uint32_t i = 0; i < m_slotCount && !slot; ++i)
        if (m_slots[i].bytes.get() == buffer)
            slot = &m_slots[i];
    if (!slot)
        return;

    if (m_threadCount == 0) {
        ktSha1Digest digest;
        computeSha1(digest, buffer, static_cast<std::int32_t>(length));
        std::memcpy(m_digests + std::size_t{index} * kSha1Length, digest.digest, kSha1Length);
        AcquireSRWLockExclusive(&m_lock);
        slot->state = Slot::State::Free;
        ReleaseSRWLockExclusive(&m_lock);
        return;
    }

    AcquireSRWLockExclusive(&m_lock);
    slot->index = index;
    slot->length = length;
    slot->state = Slot::State::Filled;
    // Raised together with the state, so finish() cannot see zero while this piece waits.
    ++m_pending;
    ReleaseSRWLockExclusive(&m_lock);
    WakeAllConditionVariable(&m_changed);
}

void ktPieceHasher::finish()
{
    AcquireSRWLockExclusive(&m_lock);
    while (m_pending != 0)
        SleepConditionVariableSRW(&m_changed, &m_lock, INFINITE, 0);
    ReleaseSRWLockExclusive(&m_lock);
}
