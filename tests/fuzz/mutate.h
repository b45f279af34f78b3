// The mutations that turn seed inputs into new ones. Every choice comes from one generator seeded by the run's seed,
// the reader and the input's number, so that number alone gives the same input again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// splitmix64: small, fast to seed for every input, and good enough to pick mutations.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next();
    // Uniform in [0, bound); 0 for a bound of 0.
    std::size_t below(std::size_t bound) { return bound ? static_cast<std::size_t>(next() % bound) : 0; }

private:
    std::uint64_t m_state;
};

std::uint64_t inputSeed(std::uint64_t runSeed, const char* reader, std::uint64_t index);

// One new input: a seed picked at random, changed by a few stacked mutations, cut to `maxSize`.
Bytes mutate(Random& random, std::span<const Bytes> seeds, std::span<const char* const> tokens, std::size_t maxSize);
