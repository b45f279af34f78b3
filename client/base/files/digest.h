// MD5 and SHA-1 of a byte range, with the digest also as lower-case hexadecimal text. Stateless; any thread.
#pragma once

#include <cstdint>

struct ktMd5Digest {
    std::uint8_t digest[16] = {};
    char hex[33] = {};
};

struct ktSha1Digest {
    std::uint8_t digest[20] = {};
    char hex[41] = {};
};

// A count of 0 or less hashes the empty input and does not read `data`.
void computeMd5(ktMd5Digest& out, const void* data, std::int32_t count);
void computeSha1(ktSha1Digest& out, const void* data, std::int32_t count);
