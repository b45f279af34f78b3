// dlmalloc's general heap and independent heaps, as the engine uses them: every byte of system memory comes from
// win32MoreCore, which the program defines. Here it is a plain sbrk over one reserved range.
#include <windows.h>

#include <dlmalloc.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Bounds everything the heaps can get in this program, general heap and independent spaces
// together.
constexpr size_t kRange = size_t(64) << 20;
char* g_base = nullptr;
// The current break: memory from g_base up to here has been handed out.
char* g_end = nullptr;
int g_calls = 0;

bool inRange(const void* block)
{
    return block >= g_base && block < g_base + kRange;
}

} // namespace

// Keeps the contract of sbrk: a positive size returns the old end, where the new piece starts,
// zero only reports the end, and a failure is -1, not null.
extern "C" void* win32MoreCore(ptrdiff_t size)
{
    ++g_calls;
    if (!g_base) {
        g_base = g_end = static_cast<char*>(VirtualAlloc(nullptr, kRange, MEM_RESERVE, PAGE_READWRITE));
        if (!g_base)
            return reinterpret_cast<void*>(-1);
    }
    char* const old = g_end;
    if (size > 0) {
        // Compares with what is left of the range rather than adding to g_end first, so a huge
        // size cannot wrap past the check.
        if (size_t(size) > size_t(g_base + kRange - g_end) || !VirtualAlloc(g_end, size, MEM_COMMIT, PAGE_READWRITE))
            return reinterpret_cast<void*>(-1);
        g_end += size;
    } else if (size < 0) {
        // Only the end moves down. The pages stay committed, and VirtualAlloc accepts committing
        // them again when the heap regrows.
        g_end += size;
    }
    return old;
}

TEST(Dlmalloc, GeneralHeapGrowsThroughMoreCore)
{
    const int before = g_calls;
    std::vector<unsigned char*> blocks;
    for (size_t i = 0; i < 200; ++i) {
        auto* block = static_cast<unsigned char*>(dlmalloc(16 + i * 37));
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(inRange(block));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 8, 0u);
        // Sizes run from 16 to 7379 bytes, and each block is filled with its own number, so
        // overlapping blocks would show up in the check below.
        std::memset(block, int(i), 16 + i * 37);
        blocks.push_back(block);
    }
    void* big = dlmalloc(size_t(4) << 20);
    ASSERT_NE(big, nullptr);
    EXPECT_TRUE(inRange(big)) << "large blocks are not mapped apart";
    EXPECT_GT(g_calls, before);
    EXPECT_GE(dlmalloc_footprint(), size_t(4) << 20);
    for (size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(blocks[i][0], static_cast<unsigned char>(i)) << i;

    // The heap asks for nothing it cannot get: a refusal is a null block.
    EXPECT_EQ(dlmalloc(kRange), nullptr);
    dlfree(big);
    for (unsigned char* block : blocks)
        dlfree(block);
}

TEST(Dlmalloc, SpaceStartsInTheCallersBufferAndGrowsThroughMoreCore)
{
    EXPECT_EQ(create_mspace(0, 1), nullptr) << "this build maps nothing of its own";

    // The space keeps its own bookkeeping in this buffer, so the buffer must live until
    // destroy_mspace.
    static unsigned char buffer[64 * 1024];
    const mspace space = create_mspace_with_base(buffer, sizeof buffer, 1);
    ASSERT_NE(space, nullptr);
    void* first = mspace_malloc(space, 1000);
    ASSERT_NE(first, nullptr);
    EXPECT_GE(static_cast<unsigned char*>(first), buffer);
    EXPECT_LT(static_cast<unsigned char*>(first), buffer + sizeof buffer);

    // 100000 bytes cannot fit in the buffer of 65536, so the block has to move into memory from
    // win32MoreCore.
    auto* moved = static_cast<unsigned char*>(mspace_realloc(space, first, 100000));
    ASSERT_NE(moved, nullptr);
    EXPECT_TRUE(inRange(moved));
    EXPECT_GT(mspace_footprint(space), sizeof buffer);
    auto* zeroed = static_cast<unsigned char*>(mspace_calloc(space, 64, 4));
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(std::memcmp(zeroed, std::vector<unsigned char>(256).data(), 256), 0);
    mspace_free(space, zeroed);
    mspace_free(space, moved);
    destroy_mspace(space);
}
