// The table of readers that the fuzz driver feeds: each takes one input's bytes, which end right before a page that
// cannot be read, and hands them to one reader of outside bytes the way the program does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct FuzzReader {
    const char* name; // also the folder of its seeds and kept cases
    void (*read)(std::span<const std::uint8_t> input);
    std::size_t maxSize;                 // mutations never grow an input beyond this
    std::span<const char* const> tokens; // pieces of the format that mutations insert
    void (*prepare)() = nullptr;         // once, before the first input
};

std::span<const FuzzReader> fuzzReaders();
