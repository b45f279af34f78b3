/*
 * Makes fuzz inputs that can be made again: the run's seed, the reader's name and the input's
 * index give the starting state of one generator, and the random choices are drawn from it. A seed
 * is copied, put through one to twelve random edits and cut to the size limit. Since a draw moves
 * the shared state on, adding, removing or reordering draws gives other inputs for the same run
 * seed and index.
 */
#include "tests/fuzz/mutate.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint8_t kInterestingBytes[] = {0,   1,   0x7F, 0x80, 0xFF, '0', '9',  '-', ' ',  '\n', '\r',
                                              '"', '<', '>',  ';',  '=',  '&', '\\', 'e', 0xC0, 0xEF};
constexpr std::uint32_t kInterestingWords[] = {0,          1,          2,          0x7F,       0x80,      0xFF,
                                               0x100,      0x7FFF,     0x8000,     0xFFFF,     0x10000,   0x7FFFFFFF,
                                               0x80000000, 0xFFFFFFFF, 0xFFFFFFFE, 0x40000000, 0x3FFFFFFF};

void insertBytes(Bytes& data, std::size_t at, const std::uint8_t* bytes, std::size_t count)
{
    data.insert(data.begin() + static_cast<std::ptrdiff_t>(at), bytes, bytes + count);
}

void mutateOnce(Random& random, Bytes& data, std::span<const Bytes> seeds, std::span<const char* const> tokens)
{
    const std::size_t size = data.size();
    // May equal the size, so an insertion can also append, and works on empty data. It is drawn
    // even for the edits that do not use it.
    const std::size_t at = random.below(size + 1);
    switch (random.below(13)) {
    case 0: // one bit
        if (size)
            data[random.below(size)] ^= static_cast<std::uint8_t>(1u << random.below(8));
        break;
    case 1: // one byte, any value
        if (size)
            data[random.below(size)] = static_cast<std::uint8_t>(random.next());
        break;
    case 2: // one byte that formats care about
        if (size)
            data[random.below(size)] = kInterestingBytes[random.below(std::size(kInterestingBytes))];
        break;
    case 3: { // a count or length field: a word at a random place, either byte order
        std::uint32_t word = kInterestingWords[random.below(std::size(kInterestingWords))];
        if (random.below(2))
            word = __builtin_bswap32(word);
        // The last start is size - 4, so the word ends within the data: 10 bytes allow starts 0 to
        // 6. Below 4 the unsigned subtraction would leave no valid range.
        if (size >= 4) {
            std::memcpy(&data[random.below(size - 3)], &word, 4);
        }
        break;
    }
    case 4: { // a number nudged
        // Adds -16 to 16, wrapping modulo 256: a draw of 0 becomes 240, which takes 16 off the
        // byte.
        if (size)
            data[random.below(size)] += static_cast<std::uint8_t>(random.below(33) - 16);
        break;
    }
    case 5: // a run removed
        if (size) {
            const std::size_t from = random.below(size);
            // Bounded by what follows the start: with 10 bytes and a start of 7, at most 3 go.
            const std::size_t count = 1 + random.below(std::min<std::size_t>(size - from, 64));
            data.erase(data.begin() + static_cast<std::ptrdiff_t>(from),
                       data.begin() + static_cast<std::ptrdiff_t>(from + count));
        }
        break;
    case 6: { // a run repeated in place, sometimes many times: deep nesting and long lists
        if (!size)
            break;
        const std::size_t from = random.below(size);
        const std::size_t count = 1 + random.below(std::min<std::size_t>(size - from, 32));
        // A separate copy, because inserting may move the vector's storage and would leave a
        // pointer into it dangling.
        const Bytes piece(data.begin() + static_cast<std::ptrdiff_t>(from),
                          data.begin() + static_cast<std::ptrdiff_t>(from + count));
        // Three times in four a single copy; otherwise 1 to 300, so one edit adds at most 32 * 300
        // = 9600 bytes.
        const std::size_t times = random.below(4) ? 1 : 1 + random.below(300);
        for (std::size_t i = 0; i < times; ++i)
            insertBytes(data, from, piece.data(), piece.size());
        break;
    }
    case 7: { // random bytes inserted
        std::uint8_t bytes[16];
        const std::size_t count = 1 + random.below(sizeof bytes);
        for (std::size_t i = 0; i < count; ++i)
            bytes[i] = static_cast<std::uint8_t>(random.next());
        insertBytes(data, at, bytes, count);
        break;
    }
    case 8:
    case 9: // a piece of the format inserted
        if (!tokens.empty()) {
            const char* token = tokens[random.below(tokens.size())];
            insertBytes(data, at, reinterpret_cast<const std::uint8_t*>(token), std::strlen(token));
        }
        break;
    case 10: { // a piece of another seed spliced in
        const Bytes& other = seeds[random.below(seeds.size())];
        // The driver supplies one empty seed when a reader has none.
        if (other.empty())
            break;
        const std::size_t from = random.below(other.size());
        const std::size_t count = 1 + random.below(other.size() - from);
        insertBytes(data, at, other.data() + from, count);
        break;
    }
    case 11: // cut short
        // The new length is below the old one and may be 0; after that only the inserting edits
        // change the data.
        if (size)
            data.resize(random.below(size));
        break;
    default: { // a run copied over another place
        if (size < 2)
            break;
        const std::size_t from = random.below(size);
        const std::size_t to = random.below(size);
        const std::size_t count = 1 + random.below(std::min(size - from, size - to));
        // The two runs may overlap, which memcpy does not allow. The size stays the same.
        std::memmove(&data[to], &data[from], count);
        break;
    }
    }
}

} // namespace

std::uint64_t Random::next()
{
    // The SplitMix64 generator: the odd step takes the state through all 64-bit values before one
    // repeats.
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint64_t inputSeed(std::uint64_t runSeed, const char* reader, std::uint64_t index)
{
    // FNV-1a over the name, so readers sharing a run seed and index still get different inputs.
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (const char* c = reader; *c; ++c)
        hash = (hash ^ static_cast<std::uint8_t>(*c)) * 0x100000001B3ull;
    Random mix(runSeed ^ hash);
    // Multiplying by an odd number maps distinct indexes to distinct values, so within one reader
    // and run no two inputs start from the same state.
    return mix.next() ^ (index * 0xD6E8FEB86659FD93ull);
}

Bytes mutate(Random& random, std::span<const Bytes> seeds, std::span<const char* const> tokens, std::size_t maxSize)
{
    // Needs at least one seed, though that seed may be empty.
    Bytes data = seeds[random.below(seeds.size())];
    // Half the time 1 to 3 edits, otherwise 1 to 12.
    const std::size_t rounds = 1 + random.below(random.below(2) ? 3 : 12);
    for (std::size_t i = 0; i < rounds; ++i)
        mutateOnce(random, data, seeds, tokens);
    // Cut only after the last edit, so the data may outgrow the limit in between. The driver's
    // limit is no more than the guarded buffer's capacity, which the result must fit.
    if (data.size() > maxSize)
        data.resize(maxSize);
    return data;
}
