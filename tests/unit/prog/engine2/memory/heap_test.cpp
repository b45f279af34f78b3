/*
 * Tests the allocators, every form of new, the statistics and the memory pools from which the heap
 * grows. The counters belong to the whole process, so the tests take a snapshot and compare
 * differences, and nothing else may allocate between the two readings. Helpers look into the pools
 * to tell where a block lies or how much a pool can still grow, and AddressSpaceTaken leaves the
 * system no room for a new pool. Errors that end the process are provoked in child processes.
 */
#include "prog/velkaInclude/memory/vel_mem.h"
#include "tests/unit/prog/engineTestLog.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <thread>
#include <vector>

namespace {

// Whether the bytes lie in memory that win32MoreCore has committed.
bool inCommittedPool(const void* block, size_t size)
{
    MoreCorePool pools[64];
    const int count = get_more_core_pools(pools, 64);
    // The whole range has to lie in one pool, between its base and next, where the committed part
    // ends. A block that merely starts inside does not count.
    const char* p = static_cast<const char*>(block);
    for (int i = 0; i < count; ++i) {
        if (p >= pools[i].base && p + size <= pools[i].next)
            return true;
    }
    return false;
}

// The largest reserve that a pool still holds.
size_t largestReserve()
{
    // A request larger than this result cannot be met by growing an existing pool and needs a new
    // one. Without pools the answer is 0.
    MoreCorePool pools[64];
    const int count = get_more_core_pools(pools, 64);
    size_t largest = 0;
    for (int i = 0; i < count; ++i)
        largest = std::max(largest, pools[i].reserve);
    return largest;
}

// Reserves the free address space in 16 MB pieces, leaving only smaller holes, and gives it back when it goes.
class AddressSpaceTaken {
public:
    // Stops at the first refusal or after 512 pieces. That is 8 GB, more than a 32-bit process can
    // address, so there the refusal comes first. The pieces are only reserved, not committed, and
    // so take up no memory.
    AddressSpaceTaken()
    {
        while (m_count < int(std::size(m_pieces))) {
            void* piece = VirtualAlloc(nullptr, kPiece, MEM_RESERVE, PAGE_NOACCESS);
            if (!piece)
                break;
            m_pieces[m_count++] = piece;
        }
    }
    ~AddressSpaceTaken()
    {
        // MEM_RELEASE requires the size 0 and the exact address that VirtualAlloc returned; it
        // gives back the whole piece.
        for (int i = 0; i < m_count; ++i)
            VirtualFree(m_pieces[i], 0, MEM_RELEASE);
    }
    // A copy would release the same pieces a second time.
    AddressSpaceTaken(const AddressSpaceTaken&) = delete;
    AddressSpaceTaken& operator=(const AddressSpaceTaken&) = delete;

private:
    static constexpr size_t kPiece = size_t(16) << 20;
    void* m_pieces[512] = {};
    int m_count = 0;
};

// Checks from the first index up to, but not including, the last. An empty range counts as
// matching.
bool allBytesAre(const void* block, size_t from, size_t to, unsigned char value)
{
    const auto* p = static_cast<const unsigned char*>(block);
    for (size_t i = from; i < to; ++i) {
        if (p[i] != value)
            return false;
    }
    return true;
}

} // namespace

TEST(Heap, FillsNewBlocksWithCdAndFreedBlocksWithDd)
{
    for (MemAllocator* m : {mem_temp, mem_default, mem_stream}) {
        char* block = static_cast<char*>(m->alloc(200));
        char* guard = static_cast<char*>(m->alloc(16)); // keeps the freed block out of the heap's top
        // The heap may round a request up, and the fill covers the whole usable size, so the
        // checks run to this size and not to 200.
        const size_t size = m->getSize(block);
        ASSERT_GE(size, 200u);
        EXPECT_TRUE(allBytesAre(block, 0, size, 0xCD));

        // Overwrites the first fill, so that the 0xDD found afterwards can only come from freeing.
        std::memset(block, 'x', size);
        m->free(block);
        // The heap keeps its own links in the first words of a free block and its size in the last.
        // NOLINTNEXTLINE(clang-analyzer-unix.Malloc): the fill of the freed block is what is looked at.
        EXPECT_TRUE(allBytesAre(block, 2 * sizeof(void*), size - sizeof(size_t), 0xDD));
        m->free(guard);
    }

    void* toFree = nullptr;
    // Two pointers come back: the aligned one to work with, and in toFree the one that has to be
    // passed to free.
    void* aligned = mem_temp->allocAligned(100, 64, toFree);
    EXPECT_EQ(uintptr_t(aligned) % 64, 0u);
    EXPECT_TRUE(allBytesAre(aligned, 0, mem_temp->getSize(aligned), 0xCD));
    mem_temp->free(toFree);

    // Reallocating null acts as a plain allocation, including the fill.
    char* grown = static_cast<char*>(mem_temp->realloc(nullptr, 40));
    EXPECT_TRUE(allBytesAre(grown, 0, mem_temp->getSize(grown), 0xCD));
    mem_temp->free(grown);
}

TEST(Heap, AnswersSizeAndInPlaceQueriesWithoutMovingBlocks)
{
    EXPECT_EQ(mem_default->getSize(nullptr), 0u);
    EXPECT_FALSE(mem_default->isPooled());
    char* block = static_cast<char*>(mem_default->alloc(100));
    const size_t size = mem_default->getSize(block);
    // The block's present size fits where it is. Growing by 4096 is refused, and a refusal leaves
    // the block and its size untouched.
    EXPECT_TRUE(mem_default->resizeInplace(block, size));
    EXPECT_FALSE(mem_default->resizeInplace(block, size + 4096));
    EXPECT_EQ(mem_default->getSize(block), size);

    char* big = static_cast<char*>(mem_default->alloc(4000));
    // Returns no pointer: the block stays at its address, so big remains valid and is freed as
    // usual.
    mem_default->shrink(big, 100);
    EXPECT_LT(mem_default->getSize(big), 4000u);
    mem_default->free(big);
    mem_default->free(block);
}

TEST(Heap, CountsCallsBytesAndBlocks)
{
    const MemoryStats before = get_memory_stats();
    void* a = mem_temp->alloc(1000);
    const size_t size = mem_temp->getSize(a);
    MemoryStats now = get_memory_stats();
    EXPECT_EQ(now.mallocCalls, before.mallocCalls + 1);
    EXPECT_EQ(now.blocksNow, before.blocksNow + 1);
    // Bytes are counted by the usable size that getSize reports, not by the 1000 requested.
    EXPECT_EQ(now.bytesNow, before.bytesNow + size);
    EXPECT_GE(now.bytesMax, now.bytesNow);
    EXPECT_GE(now.blocksMax, now.blocksNow);

    void* b = mem_temp->realloc(a, 5000);
    now = get_memory_stats();
    EXPECT_EQ(now.reallocCalls, before.reallocCalls + 1);
    EXPECT_EQ(now.freeCalls, before.freeCalls + 1) << "a reallocation also counts as one free";
    EXPECT_EQ(now.blocksNow, before.blocksNow + 1);
    EXPECT_EQ(now.bytesNow, before.bytesNow + mem_temp->getSize(b));

    mem_temp->free(b);
    memfree(nullptr);
    now = get_memory_stats();
    // The three are the one counted by realloc, the one for b, and the call with null, which
    // counts as a call although it releases nothing. The numbers of blocks and bytes therefore
    // return to where they were.
    EXPECT_EQ(now.freeCalls, before.freeCalls + 3);
    EXPECT_EQ(now.blocksNow, before.blocksNow);
    EXPECT_EQ(now.bytesNow, before.bytesNow);
}

TEST(Heap, DuplicatesTexts)
{
    // Null stays null, while an empty text gets a block of its own that has to be freed.
    EXPECT_EQ(str_dup(nullptr, mem_default), nullptr);
    char* empty = str_dup("", mem_default);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], 0);
    char* copy = str_dup("settings", mem_default);
    EXPECT_STREQ(copy, "settings");
    memfree(empty);
    memfree(copy);
}

TEST(Heap, ServesEveryFormOfNewAlignedForThisCompiler)
{
    // Wants more alignment than plain new promises, so the compiler picks the forms of new and
    // delete that take an alignment.
    struct alignas(64) Wide {
        char bytes[64];
    };
    const MemoryStats before = get_memory_stats();
    char* one = new char;
    char* many = new char[3];
    int* nothrow = new (std::nothrow) int(5);
    Wide* wide = new Wide;
    for (void* p : {static_cast<void*>(one), static_cast<void*>(many), static_cast<void*>(nothrow)})
        EXPECT_EQ(uintptr_t(p) % __STDCPP_DEFAULT_NEW_ALIGNMENT__, 0u);
    EXPECT_EQ(uintptr_t(wide) % 64, 0u);
    // One heap call for each of the four forms, so the aligned and the nothrow form must not
    // allocate twice.
    EXPECT_EQ(get_memory_stats().mallocCalls, before.mallocCalls + 4);
    delete one;
    delete[] many;
    delete nothrow;
    delete wide;
    EXPECT_EQ(get_memory_stats().blocksNow, before.blocksNow);
}

TEST(Heap, TakesItsMemoryThroughMoreCore)
{
    const MoreCoreStats before = get_more_core_stats();
    const size_t size = size_t(8) << 20; // more than the heap keeps free
    char* block = static_cast<char*>(mem_temp->alloc(size));
    const MoreCoreStats grown = get_more_core_stats();
    EXPECT_GT(grown.calls, before.calls);
    // At least the size of the block, because the heap also needs room for its own data and grows
    // in larger steps.
    EXPECT_GE(grown.committed, before.committed + size);
    EXPECT_TRUE(inCommittedPool(block, size));

    // Freed, the top of the heap goes back through the same routine.
    memfree(block);
    const MoreCoreStats trimmed = get_more_core_stats();
    EXPECT_GT(trimmed.calls, grown.calls);
    EXPECT_LT(trimmed.committed, grown.committed);

    // So do the small blocks, the blocks of new, and the runtime pool once it outgrows its start.
    void* small = mem_default->alloc(24);
    auto* array = new double[100000];
    EXPECT_TRUE(inCommittedPool(small, 24));
    EXPECT_TRUE(inCommittedPool(array, sizeof(double) * 100000));
    // Eight blocks of 16000 bytes, 128000 together. Only the last is looked up, because the first
    // ones may still come from the memory the runtime pool starts with.
    void* runtime[8];
    for (void*& p : runtime)
        p = runtime_pool_malloc(16000);
    EXPECT_TRUE(inCommittedPool(runtime[7], 16000));
    for (void* p : runtime)
        runtime_pool_free(p);
    delete[] array;
    memfree(small);
}

TEST(Heap, TryAllocReturnsNullWhenTheHeapCannotServe)
{
    // One megabyte less than 2 GB.
    const size_t huge = size_t(0x7FF00000);
    const MemoryStats before = get_memory_stats();
    EXPECT_EQ(mem_temp->tryAlloc(huge), nullptr);
    EXPECT_EQ(new (std::nothrow) char[huge], nullptr);
    const MemoryStats after = get_memory_stats();
    // A failed attempt still counts as a call, but must leave no trace in the blocks and bytes.
    EXPECT_EQ(after.mallocCalls, before.mallocCalls + 2);
    EXPECT_EQ(after.blocksNow, before.blocksNow);
    EXPECT_EQ(after.bytesNow, before.bytesNow);

    // With the address space taken, a request that no pool can hold finds no room for a new one.
    {
        // Measured before the address space is taken, and one megabyte larger than any pool can
        // still provide.
        const size_t request = largestReserve() + (size_t(1) << 20);
        AddressSpaceTaken taken;
        EXPECT_EQ(mem_temp->tryAlloc(request), nullptr);
        void* small = mem_temp->tryAlloc(64);
        EXPECT_NE(small, nullptr) << "what the pools hold still serves";
        memfree(small);
    }
    // The address space is free again, and the refused requests have left the heap usable.
    void* again = mem_temp->tryAlloc(64);
    EXPECT_NE(again, nullptr);
    memfree(again);
}

TEST(Heap, ReportsItsStatisticsInBoundedText)
{
    char text[2048];
    get_memory_stats_text(text, sizeof(text));
    const std::string report = text;
    // Searching backwards from position 0 can match only at the very beginning, so this tests how
    // the report starts.
    EXPECT_EQ(report.rfind("--- Mem stats ---\n  calls(malloc/realloc/free):  ", 0), 0u) << report;
    for (const char* line : {"  memory(max/now):             ", "  dlmalloc allocated(used/total/free):  ",
                             "  pointers(max/now):           ", "  commited(max/now):           "})
        EXPECT_NE(report.find(line), std::string::npos) << line;

    // Thirty bytes hold 29 characters and the closing zero, so the text ends inside "malloc". The
    // fill with "x" would show up in the comparison if the zero were missing.
    char small[30];
    std::memset(small, 'x', sizeof(small));
    get_memory_stats_text(small, sizeof(small));
    EXPECT_EQ(std::string(small), std::string("--- Mem stats ---\n  calls(mal"));
}

TEST(Heap, StaysConsistentUnderThreadsInLockedMode)
{
    // Switched on before the first thread starts and off after the last is joined, because the
    // heap takes no lock for threads otherwise.
    set_memory_thread_safe(true);
    std::vector<std::thread> threads;
    // Done before the snapshot, so that the vector's own block appears in both readings and
    // cancels out.
    threads.reserve(4);
    const MemoryStats before = get_memory_stats();
    std::atomic<int> damaged{0};
    constexpr int kRounds = 3000;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&damaged, t] {
            // Each thread uses an allocator of its own, while the counters compared at the end are
            // common to all of them.
            MemAllocator* const allocators[] = {mem_temp, mem_default, mem_app, mem_script};
            MemAllocator* m = allocators[t];
            void* held[16] = {};
            for (int i = 0; i < kRounds; ++i) {
                // 7 and 16 have no common factor, so 16 rounds visit each slot once: thread 0 goes
                // to 0, 7, 14, 5 and so on. A block is thus held for 16 rounds while the other
                // threads allocate.
                const int slot = (i * 7 + t) % 16;
                if (held[slot]) {
                    // The first byte names the owner, 0x42 for thread 2. Another value means that
                    // the block was handed out twice or overwritten.
                    if (static_cast<unsigned char*>(held[slot])[0] != 0x40 + t)
                        ++damaged;
                    m->free(held[slot]);
                }
                // Sizes run from 24 to 523 bytes, and every third block comes from realloc with
                // null, so both entries are mixed.
                held[slot] = i % 3 == 0 ? m->realloc(nullptr, 24 + i % 500) : m->alloc(24 + i % 500);
                static_cast<unsigned char*>(held[slot])[0] = static_cast<unsigned char>(0x40 + t);
            }
            for (void* p : held)
                m->free(p);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const MemoryStats after = get_memory_stats();
    set_memory_thread_safe(false);
    EXPECT_EQ(damaged.load(), 0);
    EXPECT_EQ(after.blocksNow, before.blocksNow);
    EXPECT_EQ(after.bytesNow, before.bytesNow);
}

TEST(HeapDeathTest, EndsTheProcessWhenItMustNotFail)
{
    // Turning the locked mode off more often than on.
    EXPECT_EXIT(
        {
            reportFatalsOnStderr();
            set_memory_thread_safe(true);
            set_memory_thread_safe(false);
            set_memory_thread_safe(false);
        },
        testing::ExitedWithCode(1),
        "assert failed in prog/engine2/memory/velmem.cpp:\\d+,set_memory_thread_safe\\(\\) "
        ":\\|\"memory_thread_safe_ref>0\"");
    // Running out of memory through an entry that never returns null: the pools give up first, where they feed
    // the heap.
    EXPECT_EXIT(
        {
            reportFatalsOnStderr();
            mem_temp->alloc(size_t(0x7FF00000));
        },
        testing::ExitedWithCode(-1), "cannot map another \\d+ bytes");
    // Here the size alone would not be refused; it is the missing room for a new pool that ends
    // the process. The reserve has to be read before the address space is taken.
    EXPECT_EXIT(
        {
            reportFatalsOnStderr();
            const size_t request = largestReserve() + (size_t(1) << 20);
            AddressSpaceTaken taken;
            mem_temp->alloc(request);
        },
        testing::ExitedWithCode(-1), "cannot map another \\d+ bytes");
    // A pointer that is no block.
    EXPECT_EXIT(
        {
            reportFatalsOnStderr();
            mem_temp->free(reinterpret_cast<void*>(16)); // NOLINT(clang-analyzer-unix.Malloc): refused, fatally
        },
        testing::ExitedWithCode(1), "IsBadReadPtr");
}

TEST(HeapDeathTest, ReportsAFatalErrorWithoutAllocating)
{
    // Static, so that the log callback can read it without a capture.
    static MemoryStats atFailure{};
    EXPECT_EXIT(
        {
            set_log_destination([](int level, const char* text) {
                // The fatal report arrives with level 0; other messages are neither counted nor
                // printed.
                if (level != 0)
                    return;
                // Read before anything is printed, so that only allocations made while the report
                // was put together are counted, and none made by the output.
                const MemoryStats now = get_memory_stats();
                logToStderr(level, text);
                std::fprintf(stderr, "allocations during the report: %d\n",
                             int(now.mallocCalls - atFailure.mallocCalls + now.reallocCalls - atFailure.reallocCalls));
            });
            set_fatal_source_pos("..\\..\\prog\\engine2\\x.cpp", 12);
            atFailure = get_memory_stats();
            fatal_error("disk %s is full", "C:");
        },
        testing::ExitedWithCode(1),
        "FATAL ERROR:\\|prog.engine2.x.cpp,12:\\|    disk C: is full\\|Call stack.*\nallocations during the report: 0");
}
