/*
 * Checks the byte format of the game messages and the mapping from service results to statuses.
 * The reader tests feed ktBufferReader short, oversized and random input, and the reply test
 * compares ktReplyMessage with exact bytes. Numbers are little-endian 32-bit words, and texts and
 * blobs carry such a count in front, in UTF-16 units for text and in bytes for blobs.
 */
#include "client/gameapi/messages.h"
#include "client/gameapi/status.h"

#include <gtest/gtest.h>

#include <random>

namespace {

ktByteBuffer bytes(std::initializer_list<int> values)
{
    ktByteBuffer out;
    for (int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

TEST(BufferReader, FailsWithoutPassingTheEnd)
{
    const ktByteBuffer eleven(11, 1);
    ktBufferReader reader(eleven);
    std::uint32_t word = 0;
    EXPECT_TRUE(reader.readU32(word));
    EXPECT_TRUE(reader.readU32(word));
    // Two words take 8 of the 11 bytes; the failed third read must leave the other 3 unconsumed.
    EXPECT_FALSE(reader.readU32(word));
    EXPECT_EQ(reader.remaining(), 3u);

    // A string of 3 units with only 2 behind its count: the count is consumed, the text stays as it was.
    const ktByteBuffer shortString = bytes({3, 0, 0, 0, 'a', 0, 'b', 0});
    ktBufferReader strings(shortString);
    ktWString text = L"kept";
    EXPECT_FALSE(strings.readWString(text));
    EXPECT_EQ(text, L"kept");
    EXPECT_EQ(strings.remaining(), 4u);

    const ktByteBuffer empty = bytes({0, 0, 0, 0});
    ktBufferReader none(empty);
    // A count of zero is a valid text and replaces the "kept" from above, unlike the failed read.
    EXPECT_TRUE(none.readWString(text));
    EXPECT_EQ(text, L"");

    // A hostile count fails before any storage is taken for it.
    const ktByteBuffer huge = bytes({0xF0, 0xFF, 0xFF, 0xFF, 1, 2});
    ktByteBuffer blob;
    EXPECT_FALSE(ktBufferReader(huge).readBlob(blob));
    EXPECT_FALSE(ktBufferReader(huge).readWString(text));
}

TEST(BufferReader, RandomBytesNeverReadOutside)
{
    // The fixed seed gives the same inputs on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        ktByteBuffer input(random() % 64);
        for (auto& b : input)
            b = static_cast<std::uint8_t>(random());
        ktBufferReader reader(input);
        ktWString text;
        ktByteBuffer blob;
        std::uint32_t word = 0;
        std::int64_t wide = 0;
        for (int step = 0; step < 8; ++step) {
            // The results are ignored, since a read may rightly succeed or fail on random bytes;
            // only the bound below matters.
            switch (random() % 4) {
            case 0:
                reader.readU32(word);
                break;
            case 1:
                reader.readI64(wide);
                break;
            case 2:
                reader.readWString(text);
                break;
            default:
                reader.readBlob(blob);
                break;
            }
            // An unsigned remainder that went below zero would wrap to a huge value and fail here.
            ASSERT_LE(reader.remaining(), input.size());
        }
    }
}

TEST(ReplyMessage, LaysOutItsFields)
{
    EXPECT_EQ(ktReplyMessage(7, 5, 16).bytes(), bytes({7, 0, 0, 0, 5, 0, 0, 0, 0x10, 0, 0, 0}));
    ktReplyMessage reply(0, 1, 0);
    // Null and empty texts must both be written as a bare zero count.
    reply.writeWString(L"ab").writeWString(static_cast<const wchar_t*>(nullptr)).writeWString(ktWString());
    reply.writeBlob(ktByteBuffer(0x40000, 9));
    const ktByteBuffer& out = reply.bytes();
    // The header takes bytes 0 to 11. "ab" follows with a count and two units, 8 bytes in all,
    // then 4 bytes for each of the two empty texts, which ends at 28.
    EXPECT_EQ(ktByteBuffer(out.begin() + 12, out.begin() + 28),
              bytes({2, 0, 0, 0, 'a', 0, 'b', 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The blob's count, 0x40000, has its only set bit in the third byte.
    EXPECT_EQ(ktByteBuffer(out.begin() + 28, out.begin() + 32), bytes({0, 0, 4, 0}));
    reply.setStatus(18);
    EXPECT_EQ(reply.status(), 18u);
}

// Results 10, 1001 and 0xFFFF all share status 1 with result 1.
TEST(ApiStatus, FollowsTheResultWord)
{
    const struct {
        std::uint32_t result;
        std::uint32_t status;
    } cases[] = {{0, 0},   {1, 1},   {2, 4},   {3, 5},   {9, 20},   {10, 1},
                 {13, 13}, {14, 15}, {16, 19}, {17, 17}, {1001, 1}, {0xFFFF, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(apiStatusFromResult(c.result), c.status) << c.result;
}

} // namespace
