/*
 * Exercises the allocator behind the runtime_pool_ calls: contents survive growth, added memory
 * reads zero, and the engine heap's malloc counter stays still throughout. The pool is shared by
 * the whole process, so the test that overfills it does so in the child of a death test, and the
 * parent's pool keeps its size.
 */
#include "prog/velkaInclude/memory/vel_mem.h"
#include "tests/unit/prog/engineTestLog.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(RuntimePool, KeepsItsBlocksOffTheEngineHeap)
{
    const MemoryStats before = get_memory_stats();
    char* block = static_cast<char*>(runtime_pool_malloc(100));
    ASSERT_NE(block, nullptr);
    EXPECT_GE(runtime_pool_msize(block), 100u);
    std::memset(block, 'a', 100);
    block = static_cast<char*>(runtime_pool_realloc(block, 3000));
    EXPECT_EQ(block[99], 'a');
    runtime_pool_free(block);
    runtime_pool_free(nullptr);
    EXPECT_EQ(get_memory_stats().mallocCalls, before.mallocCalls);
    EXPECT_LE(runtime_pool_footprint(), size_t(0x40000));
}

TEST(RuntimePool, ZeroesWhatItAdds)
{
    int* numbers = static_cast<int*>(runtime_pool_calloc(10, sizeof(int)));
    ASSERT_NE(numbers, nullptr);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(numbers[i], 0);
        numbers[i] = i + 1;
    }
    // Items 0 to 9 must keep the values 1 to 10 set above; items 10 to 499 are new and must read
    // zero.
    numbers = static_cast<int*>(runtime_pool_recalloc(numbers, 500, sizeof(int)));
    ASSERT_NE(numbers, nullptr);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(numbers[i], i + 1);
    for (int i = 10; i < 500; ++i)
        ASSERT_EQ(numbers[i], 0) << i;
    // In a 32-bit size_t the product 2^32 wraps to 0, so an unchecked multiplication would ask for
    // an empty block and succeed.
    EXPECT_EQ(runtime_pool_calloc(0x10000, 0x10000), nullptr) << "the product overflows";
    runtime_pool_free(numbers);
}

TEST(RuntimePoolDeathTest, EndsTheProcessWhenItGrowsPast256K)
{
    // 33 blocks of 8000 bytes make 264000, already past 0x40000 (262144), so the loop of 100
    // cannot finish.
    EXPECT_EXIT(
        {
            reportFatalsOnStderr();
            for (int i = 0; i < 100; ++i)
                runtime_pool_malloc(8000);
        },
        testing::ExitedWithCode(1), "Too large footprint for CRT mempool: \\d+, last alloc:\\(8000\\)");
}
