/*
 * Moves a cursor through a received message and copies texts and blobs into the caller's arena, so
 * that decoded views do not point into the message buffer. Both variable-length reads go through
 * readCount, whose bound on the count also limits the allocation and the copy that follow.
 */
#include <windows.h>

#include "ktgameclient/src/reader.h"

#include <cstring>

namespace ktgc {

bool ktGcReader::readU32(uint32_t& value)
{
    if (remaining() < sizeof value)
        return false;
    std::memcpy(&value, m_position, sizeof value);
    m_position += sizeof value;
    return true;
}

bool ktGcReader::readI32(int32_t& value)
{
    uint32_t raw = 0;
    if (!readU32(raw))
        return false;
    value = static_cast<int32_t>(raw);
    return true;
}

bool ktGcReader::readF32(float& value)
{
    uint32_t raw = 0;
    if (!readU32(raw))
        return false;
    std::memcpy(&value, &raw, sizeof value);
    return true;
}

bool ktGcReader::readU64Halves(int32_t& low, int32_t& high)
{
    if (remaining() < 8)
        return false;
    // The check above covers both halves, so neither read can fail and leave the cursor between
    // them.
    readI32(low);
    readI32(high);
    return true;
}

bool ktGcReader::readCount(size_t minRecordSize, uint32_t& count)
{
    const uint8_t* start = m_position;
    uint32_t n = 0;
    if (!readU32(n))
        return false;
    // Dividing avoids the overflow that a product could have: with 10 bytes left and 4-byte
    // records, 10 / 4 = 2, so a count of 3 is refused.
    if (minRecordSize > 0 && n > remaining() / minRecordSize) {
        m_position = start;
        return false;
    }
    count = n;
    return true;
}

bool ktGcReader::readText(Arena& arena, TextWidth width, ktgcText& text)
{
    const uint8_t* start = m_position;
    uint32_t units = 0;
    if (!readCount(2, units))
        return false;
    // This copy is aligned for wchar_t, which the cursor's position in the message need not be.
    std::vector<wchar_t> wide(units + 1, L'\0');
    std::memcpy(wide.data(), m_position, size_t{units} * 2);
    m_position += size_t{units} * 2;

    if (width == TextWidth::Utf16) {
        wchar_t* stored = arena.make<wchar_t>(units + 1);
        std::memcpy(stored, wide.data(), size_t{units} * 2);
        text = stored;
        return true;
    }
    // WideCharToMultiByte fails on a length of zero, so an empty text skips it; the one-byte
    // allocation below then makes it "" and not null.
    const int bytes = units == 0 ? 0
                                 : WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(units), nullptr, 0,
                                                       nullptr, nullptr);
    if (bytes < 0 || (units > 0 && bytes == 0)) {
        m_position = start;
        return false;
    }
    char* stored = arena.make<char>(static_cast<size_t>(bytes) + 1);
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(units), stored, bytes, nullptr, nullptr);
    text = stored;
    return true;
}

bool ktGcReader::readBlob(Arena& arena, ktGcBlob& blob)
{
    uint32_t size = 0;
    if (!readCount(1, size))
        return false;
    // For a size of zero the arena returns null; such a blob still counts as read.
    uint8_t* bytes = arena.make<uint8_t>(size);
    if (size > 0)
        std::memcpy(bytes, m_position, size);
    m_position += size;
    blob.bytes = bytes;
    blob.size = static_cast<int32_t>(size);
    return true;
}

} // namespace ktgc
