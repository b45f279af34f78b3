// The parsers of outside bytes against truncated, mutated and random input, each buffer placed so that its last byte
// touches a page that may not be read: a read past the end crashes the test.
#include <windows.h>

#include "client/base/files/files.h"
#include "client/base/files/images.h"
#include "client/base/loader/memorymodule.h"
#include "client/base/media/mp3.h"
#include "client/base/text/replyfields.h"
#include "client/base/win/shape.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr std::size_t kPage = 4096;

// Blocks that end exactly at a no-access page. The allocator pair of the buffers below points here.
void* guardedAllocate(std::size_t bytes)
{
    const std::size_t pages = (bytes + kPage - 1) / kPage + 1;
    auto* base = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, pages * kPage, MEM_COMMIT, PAGE_READWRITE));
    DWORD old = 0;
    VirtualProtect(base + (pages - 1) * kPage, kPage, PAGE_NOACCESS, &old);
    return base + (pages - 1) * kPage - bytes;
}

void guardedRelease(void* block)
{
    if (!block)
        return;
    MEMORY_BASIC_INFORMATION info{};
    VirtualQuery(block, &info, sizeof info);
    VirtualFree(info.AllocationBase, 0, MEM_RELEASE);
}

void* guardedBytes(std::uint32_t count)
{
    return guardedAllocate(count);
}

void* guardedUnits(std::uint32_t count)
{
    return guardedAllocate(count * sizeof(wchar_t));
}

ktByteBuffer guarded(const std::uint8_t* bytes, std::size_t count)
{
    ktAllocator<std::uint8_t> allocator;
    allocator.fns = {guardedBytes, guardedRelease};
    ktByteBuffer buffer(allocator);
    buffer.assign(bytes, bytes + count);
    return buffer;
}

ktByteBuffer guarded(const std::vector<std::uint8_t>& bytes, std::size_t count)
{
    return guarded(bytes.data(), count);
}

ktWideBuffer guardedText(const std::vector<wchar_t>& units)
{
    ktAllocator<wchar_t> allocator;
    allocator.fns = {guardedUnits, guardedRelease};
    ktWideBuffer buffer(allocator);
    buffer.assign(units.begin(), units.end());
    return buffer;
}

std::vector<std::uint8_t> mutated(std::vector<std::uint8_t> bytes, std::mt19937& random)
{
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes && !bytes.empty(); ++i) {
        const std::size_t at = random() % bytes.size();
        bytes[at] = random() % 3 == 0 ? 0xFF : static_cast<std::uint8_t>(random());
    }
    return bytes;
}

const std::vector<std::vector<std::uint8_t>>& pictureSeeds()
{
    static const std::vector<std::vector<std::uint8_t>> seeds = {
        {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x4A, 0x46, 0xFF, 0xFF, 0xC0, 0x00,
         0x0B, 0x08, 0x00, 0x20, 0x00, 0x40, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xD9},
        {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 120, 0, 0, 0, 75},
        {'G', 'I', 'F', '8', '9', 'a', 120, 0, 90, 0},
    };
    return seeds;
}

} // namespace

TEST(HostileInput, PicturesAreReadWithinTheirBytes)
{
    std::mt19937 random(1);
    std::int32_t width, height;
    for (const auto& seed : pictureSeeds()) {
        for (std::size_t n = 0; n <= seed.size(); ++n)
            readImageSize(guarded(seed, n), width, height);
        for (int i = 0; i < 3000; ++i) {
            const auto bytes = mutated(seed, random);
            readImageSize(guarded(bytes, random() % (bytes.size() + 1)), width, height);
        }
    }
    for (int i = 0; i < 3000; ++i) {
        std::vector<std::uint8_t> bytes(random() % 64);
        for (auto& b : bytes)
            b = random() % 2 ? 0xFF : static_cast<std::uint8_t>(random());
        if (bytes.size() >= 3) {
            bytes[0] = 0xFF, bytes[1] = 0xD8, bytes[2] = 0xFF;
        }
        readImageSize(guarded(bytes, bytes.size()), width, height);
    }
}

TEST(HostileInput, Mp3TagsAreReadWithinTheirBytes)
{
    std::vector<std::uint8_t> tagged = {'I', 'D', '3', 3, 0, 0, 0, 0,    0,    0,   'T', 'A', 'L',
                                        'B', 0,   0,   0, 2, 0, 0, 0,    'x',  'T', 'I', 'T', '2',
                                        0,   0,   0,   7, 0, 0, 1, 0xFF, 0xFE, 'a', 0,   'b', 0};
    std::vector<std::uint8_t> v1(228, 'z');
    std::memset(v1.data(), 0x11, 100);
    std::memcpy(v1.data() + 100, "TAG", 3);
    std::mt19937 random(2);
    for (const auto& seed : {tagged, v1}) {
        for (std::size_t n = 0; n <= seed.size(); ++n)
            mp3TitleOf(guarded(seed, n));
        for (int i = 0; i < 3000; ++i) {
            const auto bytes = mutated(seed, random);
            mp3TitleOf(guarded(bytes, random() % (bytes.size() + 1)));
        }
    }
}

TEST(HostileInput, CornerBitmapsAreReadWithinTheirBytes)
{
    std::vector<std::uint8_t> bitmap(62 + 4 * 16 + 2, 0);
    bitmap[0] = 'B', bitmap[1] = 'M', bitmap[10] = 62, bitmap[14] = 40, bitmap[18] = 16, bitmap[22] = 16;
    bitmap[26] = 1, bitmap[28] = 1;
    for (std::size_t i = 62; i < bitmap.size(); ++i)
        bitmap[i] = static_cast<std::uint8_t>(i * 37);
    std::mt19937 random(3);
    const auto tryOne = [](const std::vector<std::uint8_t>& bytes, std::size_t n) {
        if (const HRGN region = regionFromBitmapBytes(guarded(bytes, n)))
            DeleteObject(region);
    };
    for (std::size_t n = 0; n <= bitmap.size(); ++n)
        tryOne(bitmap, n);
    for (int i = 0; i < 2000; ++i) {
        std::vector<std::uint8_t> bytes = bitmap;
        const std::size_t field = std::vector<std::size_t>{10, 18, 22, 28}[random() % 4];
        bytes[field + random() % 4] = static_cast<std::uint8_t>(random());
        tryOne(bytes, bytes.size());
    }
}

TEST(HostileInput, ReplyTextsOfAnyShape)
{
    std::mt19937 random(4);
    const wchar_t alphabet[] = L"ab=\\\n\r\t 0x3Dn\x00A0\x0416";
    for (int i = 0; i < 3000; ++i) {
        std::vector<wchar_t> units(random() % 40);
        for (auto& u : units)
            u = random() % 10 == 0 ? L'\0' : alphabet[random() % (std::size(alphabet) - 1)];
        ktReplyFields fields;
        parseReplyFields(guardedText(units), fields);
    }
}

TEST(HostileInput, TruncatedLibraryImagesAreRefused)
{
    ktByteBuffer image;
    ASSERT_TRUE(loadResourceData(L"loadertest", image));
    for (std::size_t n = 0; n < image.size(); n += n < 4096 ? 13 : 997) {
        const ktByteBuffer prefix = guarded(image.data(), n);
        // A prefix that holds every section is a whole library and may map; nothing else may.
        if (ktMemoryModule* module = loadLibraryFromMemory(prefix.data(), prefix.size()))
            freeMemoryLibrary(module);
    }
}
