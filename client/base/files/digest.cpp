#include "client/base/files/digest.h"

#include <cstring>

namespace {

constexpr std::uint32_t rotl(std::uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

void writeHex(const std::uint8_t* bytes, int count, char* hex)
{
    static constexpr char digits[] = "0123456789abcdef";
    for (int i = 0; i < count; ++i) {
        hex[2 * i] = digits[bytes[i] >> 4];
        hex[2 * i + 1] = digits[bytes[i] & 15];
    }
    hex[2 * count] = 0;
}

// Runs `compress` over every whole block of the message and of its padding. The padding is 0x80, zeros up to 56
// bytes modulo 64, then the bit count in the byte order that `putLength` writes.
template <typename Compress, typename PutLength>
void hashBlocks(const std::uint8_t* data, std::uint32_t size, Compress compress, PutLength putLength)
{
    std::uint32_t done = 0;
    for (; size - done >= 64; done += 64)
        compress(data + done);
    std::uint8_t tail[128] = {};
    const std::uint32_t rest = size - done;
    if (rest)
        std::memcpy(tail, data + done, rest);
    tail[rest] = 0x80;
    const std::uint32_t tailSize = rest < 56 ? 64 : 128;
    putLength(tail + tailSize - 8, static_cast<std::uint64_t>(size) * 8);
    compress(tail);
    if (tailSize == 128)
        compress(tail + 64);
}

} // namespace

void computeMd5(ktMd5Digest& out, const void* data, std::int32_t count)
{
    static constexpr std::uint32_t k[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    static constexpr int shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
    std::uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

    const auto compress = [&](const std::uint8_t* block) {
        std::uint32_t m[16];
        for (int i = 0; i < 16; ++i)
            m[i] = block[4 * i] | block[4 * i + 1] << 8 | block[4 * i + 2] << 16 |
                   static_cast<std::uint32_t>(block[4 * i + 3]) << 24;
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        for (int i = 0; i < 64; ++i) {
            const int round = i / 16;
            std::uint32_t f;
            int g;
            if (round == 0) {
                f = (b & c) | (~b & d);
                g = i;
            } else if (round == 1) {
                f = (d & b) | (~d & c);
                g = (5 * i + 1) % 16;
            } else if (round == 2) {
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
            } else {
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
            }
            const std::uint32_t next = d;
            d = c;
            c = b;
            b = b + rotl(a + f + k[i] + m[g], shifts[round][i % 4]);
            a = next;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
    };
    const auto putLength = [](std::uint8_t* at, std::uint64_t bits) {
        for (int i = 0; i < 8; ++i)
            at[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    };
    const std::uint32_t size = count > 0 ? static_cast<std::uint32_t>(count) : 0;
    hashBlocks(size ? static_cast<const std::uint8_t*>(data) : nullptr, size, compress, putLength);
    for (int i = 0; i < 16; ++i)
        out.digest[i] = static_cast<std::uint8_t>(state[i / 4] >> (8 * (i % 4)));
    writeHex(out.digest, 16, out.hex);
}

void computeSha1(ktSha1Digest& out, const void* data, std::int32_t count)
{
    std::uint32_t state[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    const auto compress = [&](const std::uint8_t* block) {
        std::uint32_t w[80];
        for (int i = 0; i < 16; ++i)
            w[i] = static_cast<std::uint32_t>(block[4 * i]) << 24 | block[4 * i + 1] << 16 | block[4 * i + 2] << 8 |
                   block[4 * i + 3];
        for (int i = 16; i < 80; ++i)
            w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
        for (int i = 0; i < 80; ++i) {
            std::uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            const std::uint32_t next = rotl(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rotl(b, 30);
            b = a;
            a = next;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    };
    const auto putLength = [](std::uint8_t* at, std::uint64_t bits) {
        for (int i = 0; i < 8; ++i)
            at[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    };
    const std::uint32_t size = count > 0 ? static_cast<std::uint32_t>(count) : 0;
    hashBlocks(size ? static_cast<const std::uint8_t*>(data) : nullptr, size, compress, putLength);
    for (int i = 0; i < 20; ++i)
        out.digest[i] = static_cast<std::uint8_t>(state[i / 4] >> (24 - 8 * (i % 4)));
    writeHex(out.digest, 20, out.hex);
}
