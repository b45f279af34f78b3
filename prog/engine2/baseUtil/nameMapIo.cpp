/*
 * Reads and writes the pieces of a saved name map: a 32-bit count, a 16-bit length for each name,
 * the texts without terminators, and padding. Writers and readers have to be called in that same
 * order, and the byte totals passed for the padding cover lengths and texts but not the count.
 * Numbers are swapped when little-endian order is not asked for.
 */
#include "prog/engine2/baseUtil/nameMapIo.h"

#include "prog/velkaInclude/util/vel_nameMap.h"

namespace name_map_io {

void writeCount(IGenSave& stream, int count, bool littleEndian)
{
    unsigned value = unsigned(count);
    if (!littleEndian)
        value = swap_bytes32(value);
    stream.write(&value, sizeof(value));
}

void writeLength(IGenSave& stream, int length, bool littleEndian)
{
    unsigned short value = static_cast<unsigned short>(length);
    if (!littleEndian)
        value = swap_bytes16(value);
    stream.write(&value, sizeof(value));
}

void writePadding(IGenSave& stream, int bytesWritten)
{
    static const char zeroes[4] = {};
    // Ten bytes leave a rest of 2 and get two zeroes; a multiple of 4 gets none.
    if (const int rest = bytesWritten % 4)
        stream.write(zeroes, 4 - rest);
}

int readLengths(IGenLoad& stream, bool littleEndian, int bytesLeft, Tab<unsigned short>& lengths)
{
    unsigned count = 0;
    stream.read(&count, sizeof(count));
    if (!littleEndian)
        count = swap_bytes32(count);
    bytesLeft -= int(sizeof(count));
    // Every name takes at least its two length bytes, so a count the data cannot hold is refused before anything
    // is allocated for it. The announced size may itself exceed the stream: the table grows only with the lengths
    // that arrive.
    if (bytesLeft < 0 || count > unsigned(bytesLeft) / 2)
        throw IGenLoad::LoadException("name count beyond the data", stream.position());
    constexpr unsigned kChunk = 4096;
    lengths.resize(0);
    for (unsigned done = 0; done < count;) {
        const unsigned chunk = count - done < kChunk ? count - done : kChunk;
        lengths.resize(int(done + chunk));
        stream.read(lengths.ptr() + done, int(chunk * 2));
        done += chunk;
    }
    long long total = 0;
    for (unsigned short& length : lengths) {
        if (!littleEndian)
            length = swap_bytes16(length);
        total += length;
    }
    // With 20 bytes left, 16 remain after the count; three names take 6 for their lengths, so
    // their texts may add up to 10.
    if (total > bytesLeft - int(count * 2))
        throw IGenLoad::LoadException("name lengths beyond the data", stream.position());
    return int(count);
}

char* readName(IGenLoad& stream, int length)
{
    char* name = static_cast<char*>(mem_default->alloc(size_t(length) + 1));
    // A failed read must not leave the new block without an owner; on success the caller owns it.
    try {
        if (length)
            stream.read(name, length);
    } catch (...) {
        mem_default->free(name);
        throw;
    }
    name[length] = 0;
    return name;
}

void skipPadding(IGenLoad& stream, int bytesRead)
{
    if (const int rest = bytesRead % 4)
        stream.moveBy(4 - rest);
}

} // namespace name_map_io
