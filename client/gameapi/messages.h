// The byte layout of everything that crosses the game pipes and the exchange mapping: the read cursor that decodes a
// game's request and the reply record that the client writes back. Little-endian fields without padding; a string is
// a u32 count of UTF-16 units and the units, a blob a u32 byte count and the bytes. One thread per object.
#pragma once

#include "client/base/strings.h"

#include <cstdint>

// Reads a buffer that outlives it. A read that would pass the end fails; a failed u32 leaves the position alone, a
// string or blob whose count announces more than remains fails after its count has been consumed. Nothing is
// allocated for a count before the bytes behind it are known to be there.
class ktBufferReader {
public:
    explicit ktBufferReader(const ktByteBuffer& buffer);
    ktBufferReader(const std::uint8_t* first, std::size_t size);

    bool readU32(std::uint32_t& out);
    bool readI64(std::int64_t& out);
    bool readWString(ktWString& out);
    bool readBlob(ktByteBuffer& out);

    std::size_t remaining() const { return static_cast<std::size_t>(m_last - m_position); }
    // True when `count` elements of at least `size` bytes each could still follow; guards a count before a loop.
    bool canHold(std::uint32_t count, std::size_t size) const { return count <= remaining() / size; }

private:
    const std::uint8_t* m_position;
    const std::uint8_t* m_last;
};

// One reply or event: request id, reply code and status, then the payload. Appends chain.
class ktReplyMessage {
public:
    ktReplyMessage(std::uint32_t requestId, std::uint32_t code, std::uint32_t status);

    ktReplyMessage& writeU32(std::uint32_t value);
    ktReplyMessage& writeI64(std::int64_t value);
    ktReplyMessage& writeF32(float value);
    ktReplyMessage& writeWString(const ktWString& text);
    // Up to the first zero unit; null is the empty string.
    ktReplyMessage& writeWString(const wchar_t* text);
    ktReplyMessage& writeBlob(const ktByteBuffer& bytes);
    ktReplyMessage& writeBlob(const std::uint8_t* bytes, std::size_t count);

    void setStatus(std::uint32_t status);
    std::uint32_t status() const;
    const ktByteBuffer& bytes() const { return m_bytes; }

private:
    std::uint32_t wordAt(std::size_t offset) const;

    ktByteBuffer m_bytes;
};

// The same appends on a plain buffer, for the blocks that go into the exchange mapping.
void appendU32(ktByteBuffer& out, std::uint32_t value);
void appendI64(ktByteBuffer& out, std::int64_t value);
void appendWString(ktByteBuffer& out, const wchar_t* units, std::size_t count);
inline void appendWString(ktByteBuffer& out, const ktWString& text)
{
    appendWString(out, text.data(), text.size());
}
