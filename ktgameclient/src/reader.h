// Reading the client's replies: a bounded cursor over the received bytes, and the arena that owns what a decoded
// view points to. Every read takes all the bytes it needs or fails and leaves the cursor where it was; a count is
// checked against the bytes left before anything is allocated for it.
#pragma once

#include "ktgameclient/src/ktgameclient.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace ktgc {

enum class TextWidth : uint8_t { Utf16, Utf8 };

// Owns the storage of one decoded reply. Everything made here is zero-filled and trivially destructible.
class Arena {
public:
    template <typename T>
    T* make(size_t count = 1)
    {
        static_assert(std::is_trivially_destructible_v<T> && std::is_trivially_default_constructible_v<T>);
        if (count == 0)
            return nullptr;
        auto block = std::make_unique<std::byte[]>(sizeof(T) * count);
        T* items = reinterpret_cast<T*>(block.get());
        std::uninitialized_value_construct_n(items, count);
        m_blocks.push_back(std::move(block));
        return items;
    }

private:
    std::vector<std::unique_ptr<std::byte[]>> m_blocks;
};

class ktGcReader {
public:
    ktGcReader(const uint8_t* data, size_t size) : m_position(data), m_end(data + size) {}

    size_t remaining() const { return static_cast<size_t>(m_end - m_position); }

    bool readU32(uint32_t& value);
    bool readI32(int32_t& value);
    bool readF32(float& value);
    // Eight bytes, low half first.
    bool readU64Halves(int32_t& low, int32_t& high);
    // u32 count of UTF-16 units, then the units; stored terminated in the given width.
    bool readText(Arena& arena, TextWidth width, ktgcText& text);
    // u32 byte count, then the bytes.
    bool readBlob(Arena& arena, ktGcBlob& blob);
    // A count of records that each take at least `minRecordSize` bytes; fails when they cannot all be there.
    bool readCount(size_t minRecordSize, uint32_t& count);

private:
    const uint8_t* m_position;
    const uint8_t* m_end;
};

} // namespace ktgc
