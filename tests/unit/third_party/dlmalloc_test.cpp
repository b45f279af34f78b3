// dlmalloc's independent heaps, as the engine's allocators use them.
#include <dlmalloc.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

TEST(Dlmalloc, SpaceHandsOutAndTakesBackBlocks)
{
    const mspace space = create_mspace(0, 1);
    ASSERT_NE(space, nullptr);

    std::vector<unsigned char*> blocks;
    for (size_t i = 0; i < 200; ++i) {
        auto* block = static_cast<unsigned char*>(mspace_malloc(space, 16 + i * 37));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 8, 0u);
        std::memset(block, int(i), 16 + i * 37);
        blocks.push_back(block);
    }
    const size_t grown = mspace_footprint(space);
    EXPECT_GT(grown, 200u * 16);

    auto* moved = static_cast<unsigned char*>(mspace_realloc(space, blocks[5], 100000));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved[0], 5);
    EXPECT_EQ(moved[16 + 5 * 37 - 1], 5);
    blocks[5] = moved;
    for (size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(blocks[i][0], static_cast<unsigned char>(i)) << i;

    for (unsigned char* block : blocks)
        mspace_free(space, block);
    auto* zeroed = static_cast<unsigned char*>(mspace_calloc(space, 64, 4));
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(std::memcmp(zeroed, std::vector<unsigned char>(256).data(), 256), 0);
    mspace_free(space, zeroed);
    EXPECT_GT(destroy_mspace(space), 0u);
}

TEST(Dlmalloc, SpaceInACallersBufferStaysInside)
{
    static unsigned char buffer[64 * 1024];
    const mspace space = create_mspace_with_base(buffer, sizeof buffer, 0);
    ASSERT_NE(space, nullptr);
    void* block = mspace_malloc(space, 1000);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(static_cast<unsigned char*>(block), buffer);
    EXPECT_LT(static_cast<unsigned char*>(block), buffer + sizeof buffer);
    mspace_free(space, block);
    destroy_mspace(space);
}
