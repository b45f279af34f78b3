#include "prog/velkaInclude/memory/vel_mem.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr size_t kStep = 64 * 1024;

} // namespace

// The heap draws on the same pools. These tests call the routine between the heap's own calls, on its one thread,
// and leave the top where the heap last saw it.
TEST(MoreCore, CommitsIn64KStepsAndGivesBackFromTheTop)
{
    // A piece that stays, so that giving back what follows never empties the pool.
    ASSERT_NE(win32MoreCore(1), reinterpret_cast<void*>(-1));
    const MoreCoreStats before = get_more_core_stats();

    char* first = static_cast<char*>(win32MoreCore(100));
    char* second = static_cast<char*>(win32MoreCore(kStep + 1));
    char* end = static_cast<char*>(win32MoreCore(0));
    const MoreCoreStats grown = get_more_core_stats();
    // Both pieces come from one pool, one after the other.
    std::memset(first, 1, kStep);
    std::memset(second, 2, 2 * kStep);
    EXPECT_EQ(second, first + kStep);
    EXPECT_EQ(end, second + 2 * kStep);
    EXPECT_EQ(grown.committed, before.committed + 3 * kStep);
    EXPECT_GE(grown.committedMax, grown.committed);

    EXPECT_EQ(win32MoreCore(-ptrdiff_t(2 * kStep)), second);
    const MoreCoreStats trimmed = get_more_core_stats();
    EXPECT_EQ(trimmed.committed, before.committed + kStep);
    EXPECT_EQ(trimmed.committedMax, grown.committedMax);
    EXPECT_EQ(win32MoreCore(-ptrdiff_t(kStep)), first);
    EXPECT_EQ(get_more_core_stats().committed, before.committed);
}

TEST(MoreCore, GivesARequestBeyondEveryReserveAPoolOfItsOwnSize)
{
    win32MoreCore(0);
    MoreCorePool pools[64];
    const int before = get_more_core_pools(pools, 64);
    ASSERT_GE(before, 1);
    // Leave the newest pool less than the request; committing costs no memory until it is touched.
    const size_t request = (size_t(130) << 20) + 12345;
    const size_t rounded = (request + kStep - 1) / kStep * kStep;
    const size_t filler =
        pools[before - 1].reserve > (size_t(100) << 20) ? pools[before - 1].reserve - (size_t(100) << 20) : 0;
    if (filler) {
        ASSERT_NE(win32MoreCore(ptrdiff_t(filler)), reinterpret_cast<void*>(-1));
    }
    get_more_core_pools(pools, 64);
    for (int i = 0; i < before; ++i)
        ASSERT_LE(pools[i].reserve, rounded) << "pool " << i << " could still serve the request";

    char* block = static_cast<char*>(win32MoreCore(ptrdiff_t(request)));
    ASSERT_NE(block, reinterpret_cast<char*>(-1));
    const int after = get_more_core_pools(pools, 64);
    ASSERT_EQ(after, before + 1);
    EXPECT_EQ(pools[after - 1].base, block);
    EXPECT_EQ(pools[after - 1].next, block + rounded);
    EXPECT_EQ(pools[after - 1].reserve, 0u) << "the pool is exactly the rounded request";
    block[0] = 1;
    block[rounded - 1] = 2;

    // Giving the whole range back releases the new pool; the filler is decommitted.
    win32MoreCore(-ptrdiff_t(rounded));
    EXPECT_EQ(get_more_core_pools(pools, 64), before);
    if (filler)
        win32MoreCore(-ptrdiff_t(filler));
}
