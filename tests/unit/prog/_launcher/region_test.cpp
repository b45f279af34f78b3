/*
 * Builds one-bit BMP files in memory and checks which window region createRegionFromBitmask makes
 * of them. The bitmask helper turns drawn rows into file bytes, the function under test turns
 * these into a region, and inside and rectsOf read the region back through GDI for comparison with
 * the drawing. Pictures of another kind, truncated files and pictures with no set pixel must give
 * null.
 */
#include <windows.h>

#include "prog/_launcher/appWnd/bitmaskRegion.h"

#include "platform/win/handles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace launcher;

namespace {

// A one-bit BMP whose rows are given top first as strings of '#' (set) and '.'; the pixels end the file.
std::vector<unsigned char> bitmask(const std::vector<std::string>& rows, int16_t bits = 1, bool topDown = false)
{
    const int width = int(rows.front().size());
    const int height = int(rows.size());
    // BMP rows fill whole groups of four bytes: 8 pixels take 4 bytes and 33 take 8. Widths that
    // divide by 32 need their own branch, as the other formula would give 32 pixels 8 bytes
    // instead of 4.
    const int rowSize = width % 32 == 0 ? width / 8 : width / 32 * 4 + 4;
    // The file header, the info header and a palette of two four-byte colours put the first pixel
    // at byte 62.
    const int offset = 14 + 40 + 8;
    std::vector<unsigned char> file(offset + rowSize * height, 0);
    auto put = [&](size_t at, auto value) { std::memcpy(file.data() + at, &value, sizeof value); };
    file[0] = 'B';
    file[1] = 'M';
    put(2, uint32_t(file.size()));
    put(10, uint32_t(offset));
    put(14, uint32_t(40));
    put(18, int32_t(width));
    put(22, int32_t(topDown ? -height : height));
    put(26, uint16_t(1));
    put(28, bits);
    // The last row is stored first and the leftmost pixel is the top bit, so x = 10 sets 0x20 in
    // the second byte of its row.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (rows[y][x] == '#')
                file[offset + rowSize * (height - 1 - y) + x / 8] |= uint8_t(0x80 >> (x % 8));
    return file;
}

std::vector<RECT> rectsOf(HRGN region)
{
    // Called without a buffer, GetRegionData returns the size that the second call needs.
    const DWORD size = GetRegionData(region, 0, nullptr);
    std::vector<unsigned char> data(size);
    GetRegionData(region, size, reinterpret_cast<RGNDATA*>(data.data()));
    const auto* header = reinterpret_cast<const RGNDATAHEADER*>(data.data());
    const auto* rects = reinterpret_cast<const RECT*>(data.data() + header->dwSize);
    return {rects, rects + header->nCount};
}

bool inside(HRGN region, int x, int y)
{
    return PtInRegion(region, x, y) != 0;
}

} // namespace

TEST(Bitmask, SetPixelsAreTheShapeAlsoWhenThePixelsEndTheFile)
{
    const std::vector<std::string> rows = {
        "..##....",
        ".######.",
        "########",
    };
    const std::vector<unsigned char> file = bitmask(rows);
    const UniqueRegion region(createRegionFromBitmask(file.data(), file.size()));
    ASSERT_TRUE(region) << "an ordinary BMP, whose pixels end exactly at the end of the file";
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(inside(region.get(), x, y), rows[y][x] == '#') << x << "," << y;
    RECT box{};
    GetRgnBox(region.get(), &box);
    EXPECT_EQ(box.right, 8) << "a run to the last pixel ends at the width";
}

TEST(Bitmask, RowsArePaddedToFourBytes)
{
    std::string wide(33, '.');
    wide[32] = '#';
    const std::vector<unsigned char> file = bitmask({wide, std::string(33, '#')});
    const UniqueRegion region(createRegionFromBitmask(file.data(), file.size()));
    ASSERT_TRUE(region);
    EXPECT_TRUE(inside(region.get(), 32, 0));
    EXPECT_FALSE(inside(region.get(), 31, 0));
    EXPECT_TRUE(inside(region.get(), 0, 1));
    // The lone pixel of the first row and the full second row give one rectangle each.
    EXPECT_EQ(rectsOf(region.get()).size(), 2u);
}

TEST(Bitmask, OtherPicturesGiveNoShape)
{
    const std::vector<unsigned char> good = bitmask({"#.", ".#"});
    // Each row is 4 bytes for 2 pixels, so the missing byte is only padding, and the file is
    // refused all the same.
    const std::vector<unsigned char> cut(good.begin(), good.end() - 1);
    const std::vector<unsigned char> colour = bitmask({"#.", ".#"}, 8);
    const std::vector<unsigned char> topDown = bitmask({"#.", ".#"}, 1, true);
    const std::vector<unsigned char> empty = bitmask({"..", ".."});
    // Twenty bytes end in the middle of the width field.
    const std::vector<unsigned char> header(good.begin(), good.begin() + 20);
    for (const auto* file : {&cut, &colour, &topDown, &empty, &header})
        EXPECT_EQ(createRegionFromBitmask(file->data(), file->size()), nullptr);
}
