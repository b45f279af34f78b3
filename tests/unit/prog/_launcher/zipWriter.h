// Writes small zip archives with stored entries, for tests of what reads them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

// Each add appends to two strings in step: the local header and data to the archive, and a
// matching entry to the directory. The finish method joins them and adds the end record, leaving
// the members unchanged.
class ZipWriter {
public:
    void add(const std::string& name, const std::string& data)
    {
        // The offset is taken before anything is appended, as the directory must point at the
        // start of the local header.
        const auto offset = std::uint32_t(m_archive.size());
        const std::uint32_t crc = crc32(data);
        header(m_archive, 0x04034b50, {20, 0, 0, 0, 0x21}, crc, data, name);
        m_archive += data;
        // A directory entry has one more version field in front than a local header, hence six
        // leading values instead of five. The 0x21 is the DOS date for the first day of 1980.
        header(m_directory, 0x02014b50, {20, 20, 0, 0, 0, 0x21}, crc, data, name, offset);
        ++m_count;
    }

    std::string finish() const
    {
        std::string end;
        put32(end, 0x06054b50);
        // Two disk numbers of zero come before the entry count, which the format wants twice. It
        // has 16 bits, so an archive holds at most 65535 entries here.
        for (const std::uint16_t field : {std::uint16_t(0), std::uint16_t(0), m_count, m_count})
            put16(end, field);
        put32(end, std::uint32_t(m_directory.size()));
        put32(end, std::uint32_t(m_archive.size()));
        put16(end, 0);
        return m_archive + m_directory + end;
    }

private:
    static std::uint32_t crc32(const std::string& data)
    {
        std::uint32_t crc = 0xFFFFFFFFu;
        for (const unsigned char byte : data) {
            crc ^= byte;
            // The subtraction gives a mask of all ones when the low bit is set and zero otherwise,
            // so the polynomial is applied without a branch.
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    }
    static void put16(std::string& out, std::uint16_t value)
    {
        out += char(value & 0xFF);
        out += char(value >> 8);
    }
    static void put32(std::string& out, std::uint32_t value)
    {
        put16(out, std::uint16_t(value & 0xFFFF));
        put16(out, std::uint16_t(value >> 16));
    }
    static void header(std::string& out, std::uint32_t signature, std::initializer_list<std::uint16_t> leading,
                       std::uint32_t crc, const std::string& data, const std::string& name,
                       std::int64_t localOffset = -1)
    {
        put32(out, signature);
        for (const std::uint16_t field : leading)
            put16(out, field);
        put32(out, crc);
        // Stored data is not compressed, so the packed and the full size are the same.
        put32(out, std::uint32_t(data.size()));
        put32(out, std::uint32_t(data.size()));
        put16(out, std::uint16_t(name.size()));
        put16(out, 0);
        // Only directory entries carry these fields. The default of -1 marks a local header,
        // because 0 is the valid offset of the first entry.
        if (localOffset >= 0) {
            for (int i = 0; i < 3; ++i)
                put16(out, 0);
            // A name that ends in a slash gets the DOS folder attribute.
            put32(out, name.empty() || name.back() != '/' ? 0 : 0x10);
            put32(out, std::uint32_t(localOffset));
        }
        out += name;
    }

    std::string m_archive;
    std::string m_directory;
    std::uint16_t m_count = 0;
};
