#include "client/gameapi/messages.h"

#include <cstring>
#include <cwchar>

ktBufferReader::ktBufferReader(const ktByteBuffer& buffer)
    : m_position(buffer.data()), m_last(buffer.data() + buffer.size())
{}

ktBufferReader::ktBufferReader(const std::uint8_t* first, std::size_t size) : m_position(first), m_last(first + size) {}

bool ktBufferReader::readU32(std::uint32_t& out)
{
    if (remaining() < sizeof out)
        return false;
    std::memcpy(&out, m_position, sizeof out);
    m_position += sizeof out;
    return true;
}

bool ktBufferReader::readI64(std::int64_t& out)
{
    if (remaining() < sizeof out)
        return false;
    std::memcpy(&out, m_position, sizeof out);
    m_position += sizeof out;
    return true;
}

bool ktBufferReader::readWString(ktWString& out)
{
    std::uint32_t count = 0;
    if (!readU32(count))
        return false;
    if (!canHold(count, sizeof(wchar_t)))
        return false;
    ktWString text(count, L'\0');
    if (count)
        std::memcpy(text.data(), m_position, count * sizeof(wchar_t));
    m_position += count * sizeof(wchar_t);
    out = std::move(text);
    return true;
}

bool ktBufferReader::readBlob(ktByteBuffer& out)
{
    std::uint32_t count = 0;
    if (!readU32(count))
        return false;
    if (count > remaining())
        return false;
    out.assign(m_position, m_position + count);
    m_position += count;
    return true;
}

void appendU32(ktByteBuffer& out, std::uint32_t value)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

void appendI64(ktByteBuffer& out, std::int64_t value)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

void appendWString(ktByteBuffer& out, const wchar_t* units, std::size_t count)
{
    appendU32(out, static_cast<std::uint32_t>(count));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(units);
    if (count)
        out.insert(out.end(), bytes, bytes + count * sizeof(wchar_t));
}

ktReplyMessage::ktReplyMessage(std::uint32_t requestId, std::uint32_t code, std::uint32_t status)
{
    m_bytes.reserve(64);
    appendU32(m_bytes, requestId);
    appendU32(m_bytes, code);
    appendU32(m_bytes, status);
}

ktReplyMessage& ktReplyMessage::writeU32(std::uint32_t value)
{
    appendU32(m_bytes, value);
    return *this;
}

ktReplyMessage& ktReplyMessage::writeI64(std::int64_t value)
{
    appendI64(m_bytes, value);
    return *this;
}

ktReplyMessage& ktReplyMessage::writeF32(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return writeU32(bits);
}

ktReplyMessage& ktReplyMessage::writeWString(const ktWString& text)
{
    appendWString(m_bytes, text);
    return *this;
}

ktReplyMessage& ktReplyMessage::writeWString(const wchar_t* text)
{
    appendWString(m_bytes, text, text ? std::wcslen(text) : 0);
    return *this;
}

ktReplyMessage& ktReplyMessage::writeBlob(const ktByteBuffer& bytes)
{
    return writeBlob(bytes.data(), bytes.size());
}

ktReplyMessage& ktReplyMessage::writeBlob(const std::uint8_t* bytes, std::size_t count)
{
    appendU32(m_bytes, static_cast<std::uint32_t>(count));
    if (count)
        m_bytes.insert(m_bytes.end(), bytes, bytes + count);
    return *this;
}

void ktReplyMessage::setStatus(std::uint32_t status)
{
    std::memcpy(m_bytes.data() + 8, &status, sizeof status);
}

std::uint32_t ktReplyMessage::wordAt(std::size_t offset) const
{
    std::uint32_t value = 0;
    std::memcpy(&value, m_bytes.data() + offset, sizeof value);
    return value;
}

std::uint32_t ktReplyMessage::status() const
{
    return wordAt(8);
}
