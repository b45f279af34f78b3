// The binary form of a DataBlock tree, and the recognition of what a stream or file holds.
#include "prog/engine2/ioSys/datablkInternal.h"
#include "prog/velkaInclude/ioSys/vel_fileStreams.h"
#include "prog/velkaInclude/util/vel_fileUtils.h"
#include "prog/velkaInclude/util/vel_nameMap.h"
#include "prog/velkaInclude/util/vel_string.h"

#include <climits>
#include <cstdint>

namespace {

// Compared and written without a byte swap in both byte orders, so the loader recognises the
// format before it knows the order of the rest.
constexpr uint32_t kBinaryMagic = 0x46424200; // 00 42 42 46
constexpr uint32_t kBigEndianBit = 0x80000000u;
// Largest step by which the text buffers in loadFromStream grow ahead of the bytes read.
constexpr int kTextChunk = 65536;

// The texts of a tree's string values, each once, in order of first appearance.
class StringTable {
public:
    StringTable() : m_slots(mem_temp) {}

    // Returns the id of the text, adding it on first sight; a null text has no entry and gives -1.
    // Open addressing with linear probing: a slot holds an id, or -1 when free.
    int add(const char* text)
    {
        if (!text)
            return -1;
        // Keeps at least half of the slots free, so the probe below always meets a free slot and
        // ends. With 64 slots the table doubles once it holds 32 names, since 64 < 2 * 33.
        if (m_slots.count() < 2 * (m_names.nameCount() + 1))
            rehash(m_slots.count() ? m_slots.count() * 2 : 64);
        // The slot count starts at 64 and only doubles, so it stays a power of two and the mask
        // can replace a modulo. It also clears the sign bit of the converted hash.
        const int mask = m_slots.count() - 1;
        for (int i = int(hashOf(text)) & mask;; i = (i + 1) & mask) {
            if (m_slots[i] < 0) {
                m_slots[i] = m_names.appendNewName(text);
                return m_slots[i];
            }
            if (std::strcmp(m_names.getName(m_slots[i]), text) == 0)
                return m_slots[i];
        }
    }
    const NameMap& names() const { return m_names; }

private:
    // FNV-1a over the bytes up to the closing zero. The value is never saved, only the ids are, so
    // the hash can change without touching the file format.
    static unsigned hashOf(const char* text)
    {
        unsigned h = 2166136261u;
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
            h = (h ^ *p) * 16777619u;
        return h;
    }
    // Rebuilds the slots from the names, which keep their ids. The size must be a power of two.
    // The names are already distinct, so a free slot is enough and no texts are compared.
    void rehash(int size)
    {
        m_slots.resize(size);
        for (int& slot : m_slots)
            slot = -1;
        const int mask = size - 1;
        for (int id = 0; id < m_names.nameCount(); ++id) {
            int i = int(hashOf(m_names.getName(id))) & mask;
            while (m_slots[i] >= 0)
                i = (i + 1) & mask;
            m_slots[i] = id;
        }
    }

    NameMap m_names;
    Tab<int> m_slots;
};

// Puts out 16- and 32-bit values in the chosen byte order. Little-endian output goes unswapped, so
// the host itself is taken to be little-endian. The stream is only referenced and must outlive the
// writer.
class BinaryWriter {
public:
    BinaryWriter(IGenSave& stream, bool littleEndian) : m_stream(stream), m_littleEndian(littleEndian) {}

    void word(uint32_t value)
    {
        if (!m_littleEndian)
            value = swap_bytes32(value);
        m_stream.write(&value, 4);
    }
    // Keeps the low 16 bits only; callers check the range first.
    void half(unsigned value)
    {
        unsigned short v = static_cast<unsigned short>(value);
        if (!m_littleEndian)
            v = swap_bytes16(v);
        m_stream.write(&v, 2);
    }
    // Swaps word by word, so the values must be made of 32-bit cells, as the ints and floats of
    // vectors and matrices are.
    void words(const void* values, int count)
    {
        const auto* p = static_cast<const uint32_t*>(values);
        for (int i = 0; i < count; ++i)
            word(p[i]);
    }

private:
    IGenSave& m_stream;
    bool m_littleEndian;
};

// Mirror of BinaryWriter. The end is an absolute stream position, and reads are not stopped there:
// DataBlockBinary::load tests its counts against left(), and loadFromStream compares the final
// position with the end.
class BinaryReader {
public:
    BinaryReader(IGenLoad& stream, bool littleEndian, int end)
        : m_stream(stream), m_littleEndian(littleEndian), m_end(end)
    {}

    uint32_t word()
    {
        uint32_t value = 0;
        m_stream.read(&value, 4);
        return m_littleEndian ? value : swap_bytes32(value);
    }
    unsigned half()
    {
        unsigned short value = 0;
        m_stream.read(&value, 2);
        return m_littleEndian ? value : swap_bytes16(value);
    }
    void words(void* values, int count)
    {
        auto* p = static_cast<uint32_t*>(values);
        for (int i = 0; i < count; ++i)
            p[i] = word();
    }
    // Turns negative once reading has passed the end, which makes the next count check in load
    // fail even for an empty block.
    int left() { return m_end - m_stream.position(); }
    [[noreturn]] void fail(const char* what) { throw IGenLoad::LoadException(what, m_stream.position()); }

private:
    IGenLoad& m_stream;
    bool m_littleEndian;
    int m_end;
};

// Colours are stored with their top byte moved to the bottom: 0x11223344 is saved as 0x22334411,
// and rotateRight8 turns it back on loading.
uint32_t rotateLeft8(uint32_t v)
{
    return (v << 8) | (v >> 24);
}
uint32_t rotateRight8(uint32_t v)
{
    return (v >> 8) | (v << 24);
}

// Number of 32-bit words a value takes in the stream. The writer and the reader both size vectors
// and matrices by this function, so a changed count changes the file format.
int complexWords(int type)
{
    switch (type) {
    case DataBlock::TYPE_POINT2:
    case DataBlock::TYPE_IPOINT2:
        return 2;
    case DataBlock::TYPE_POINT3:
    case DataBlock::TYPE_IPOINT3:
        return 3;
    case DataBlock::TYPE_POINT4:
        return 4;
    case DataBlock::TYPE_MATRIX:
        return 12;
    default:
        return 1;
    }
}

} // namespace

// The recursive reader and writer of block records.
class DataBlockBinary {
public:
    // Has to visit the whole tree before the string table is written, because that table precedes
    // the records. A text first met in save would get an id that the written table lacks.
    static void collectStrings(const DataBlock& block, StringTable& strings)
    {
        for (int i = 0; i < block.paramCount(); ++i) {
            if (block.getParamType(i) == DataBlock::TYPE_STRING)
                strings.add(block.getStr(i));
        }
        for (const DataBlock* child : block.m_blocks)
            collectStrings(*child, strings);
    }

    // Marks, in a table of one entry per name, the ids that the records of the block and its descendants use.
    static void collectNames(const DataBlock& block, Tab<char>& named)
    {
        // A nameless block has the id -1, which has no entry to mark. The name of the starting
        // block is not marked either, since its record does not hold it.
        auto mark = [&](int id) {
            if (id >= 0 && id < named.count())
                named[id] = 1;
        };
        for (int i = 0; i < block.paramCount(); ++i)
            mark(block.getParamNameId(i));
        for (const DataBlock* child : block.m_blocks) {
            mark(child->m_nameId);
            collectNames(*child, named);
        }
    }

    // A record is two 16-bit counts, the parameters, then for each sub-block its name id followed
    // by its own record. An empty block takes 4 bytes, an int parameter 8 and a matrix parameter 4
    // + 48 = 52.
    static void save(const DataBlock& block, BinaryWriter& out, StringTable& strings)
    {
        // The counts are 16 bits wide: 65536 would be written as 0 and the reader would lose its
        // place.
        if (block.paramCount() > 0xFFFF || block.blockCount() > 0xFFFF)
            throw IGenSave::SaveException("too many parameters or blocks for the binary form", 0);
        out.half(unsigned(block.paramCount()));
        out.half(unsigned(block.blockCount()));
        for (int i = 0; i < block.paramCount(); ++i) {
            const DataBlock::Param& p = block.m_params[i];
            const int type = p.type();
            VEL_ASSERT(p.nameId() <= 0xFFFFFF);
            VEL_ASSERT(type > DataBlock::TYPE_NONE && type <= DataBlock::TYPE_MATRIX);
            // Bits 0-23 hold the name id, bits 24-30 the type, and bit 31 the value of a bool.
            // Name id 5 with type number 2 gives 0x02000005.
            uint32_t header = (uint32_t(p.nameId()) & 0xFFFFFF) | (uint32_t(type) << 24);
            if (type == DataBlock::TYPE_BOOL && p.value.b)
                header |= 0x80000000u;
            out.word(header);
            switch (type) {
            case DataBlock::TYPE_STRING:
                // collectStrings has already entered the text, so this only looks up its id.
                out.word(uint32_t(strings.add(p.value.s)));
                break;
            case DataBlock::TYPE_BOOL:
                break;
            case DataBlock::TYPE_E3DCOLOR:
                out.word(rotateLeft8(p.value.c));
                break;
            case DataBlock::TYPE_INT:
            case DataBlock::TYPE_REAL:
                out.words(&p.value, 1);
                break;
            default:
                // The parameter holds an index into the m_complex array of its own block, where
                // the larger values are kept.
                out.words(&block.m_complex[p.value.complex], complexWords(type));
            }
        }
        for (const DataBlock* child : block.m_blocks) {
            // A nameless sub-block is written as 0xFFFFFFFF, which load accepts as -1.
            out.word(uint32_t(child->m_nameId));
            save(*child, out, strings);
        }
    }

    // Reads one record into the block, in the order save writes it. The name table must already be
    // loaded into the tree and the string table into strings, as the records hold only ids.
    // Failures leave by exception, with the block partly filled.
    static void load(DataBlock& block, BinaryReader& in, const NameMap& strings, int depth)
    {
        // The root is depth 0. The limit keeps deeply nested data from exhausting the call stack.
        if (depth > DataBlock::kMaxDepth)
            in.fail("blocks nested too deep");
        const unsigned params = in.half();
        const unsigned blocks = in.half();
        // A parameter takes at least 4 bytes and a sub-block 8: counts the data cannot hold are refused at once.
        if (int64_t(params) * 4 + int64_t(blocks) * 8 > in.left())
            in.fail("counts beyond the data");
        const HashNameMap& names = *block.m_nameMap;
        for (unsigned i = 0; i < params; ++i) {
            const uint32_t header = in.word();
            const char* name = names.getName(int(header & 0xFFFFFF));
            // Bit 31 is masked off because it carries the value of a bool and is no part of the
            // type.
            const int type = int((header >> 24) & 0x7F);
            if (!name)
                in.fail("name id outside the name table");
            switch (type) {
            case DataBlock::TYPE_STRING:
                block.addStr(name, strings.getName(int(in.word())));
                break;
            case DataBlock::TYPE_INT:
                block.addInt(name, int(in.word()));
                break;
            case DataBlock::TYPE_REAL: {
                const uint32_t bits = in.word();
                float value;
                // Copies the bit pattern unchanged; a cast would convert the integer to a float of
                // the same numeric value.
                std::memcpy(&value, &bits, 4);
                block.addReal(name, value);
                break;
            }
            case DataBlock::TYPE_BOOL:
                block.addBool(name, (header & 0x80000000u) != 0);
                break;
            case DataBlock::TYPE_E3DCOLOR:
                block.addE3dcolor(name, E3DCOLOR(rotateRight8(in.word())));
                break;
            case DataBlock::TYPE_POINT2:
            case DataBlock::TYPE_POINT3:
            case DataBlock::TYPE_POINT4:
            case DataBlock::TYPE_IPOINT2:
            case DataBlock::TYPE_IPOINT3:
            case DataBlock::TYPE_MATRIX: {
                DataBlock::ValueComplex value;
                in.words(&value, complexWords(type));
                block.addTyped(name, type, &value);
                break;
            }
            default:
                // The length of an unknown value cannot be told, so there is no way to skip it and
                // go on.
                in.fail("unknown parameter type");
            }
        }
        for (unsigned i = 0; i < blocks; ++i) {
            const int id = int(in.word());
            const char* name = names.getName(id);
            // Only -1 stands for a nameless block; another id that finds no name means damaged
            // data.
            if (!name && id != -1)
                in.fail("name id outside the name table");
            DataBlock* child = block.addNewBlock(name);
            load(*child, in, strings, depth + 1);
        }
    }
};

// Tells the formats apart by the first 12 bytes: the refused 1.1 form, the binary form, text
// behind a 12-byte header, or else plain text. Earlier contents are dropped first, whatever the
// outcome.
bool DataBlock::loadFromStream(IGenLoad& stream, const char* fileName, unsigned options)
{
    reset();
    recordFileName(fileName, "", 0);
    const char* name = fileName ? fileName : "";

    uint32_t header[3] = {};
    const int got = stream.readUpTo(header, sizeof(header));
    // Too short for a binary header, so the few bytes are read again and parsed as text.
    if (got < int(sizeof(header))) {
        stream.moveTo(0);
        char text[sizeof(header)];
        const int again = stream.readUpTo(text, sizeof(text));
        return loadText(text, again, fileName, options);
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(header);

    // The literal is split after the zero because "\01" would be read as a single octal escape.
    if (std::memcmp(bytes, "blk ", 4) == 0 && std::memcmp(bytes + 4,
                                                          "\0"
                                                          "1.1",
                                                          4) == 0) {
        setValid(false);
        blk_report(abortOnLoadError, "obsolete binary BLK: format 1.1, <%s>", name);
        return false;
    }

    if (header[0] == kBinaryMagic) {
        const uint32_t version = header[1];
        // The version word is stored unswapped like the magic, while the size follows the chosen
        // order. 0x80000001 means version 1 in big-endian order.
        const bool littleEndian = !(version & kBigEndianBit);
        const int size = int(littleEndian ? header[2] : swap_bytes32(header[2]));
        if ((version & 0xFFFF) != 1) {
            setValid(false);
            blk_report(abortOnLoadError, "wrong format: %d, required %d, <%s>", int(version & 0xFFFF), 1, name);
            return false;
        }
        bool complete = false;
        try {
            const int start = stream.position();
            // A size that cannot be reached from here reads as none: the load then fails.
            const bool reachable = size >= 0 && size <= INT_MAX - start;
            // The size counts the bytes after the 12-byte header: with start 12 and size 100 the
            // end is 112. An unreachable size gives an empty range.
            const int end = reachable ? start + size : start;
            setValid(true);
            m_nameMap->load(stream, littleEndian, end - start);
            NameMap strings(mem_temp);
            strings.load(stream, littleEndian, end - stream.position());
            BinaryReader in(stream, littleEndian, end);
            DataBlockBinary::load(*this, in, strings, 0);
            recordFileNameAfterLoad(fileName);
            // The records must stop exactly at the stated end; leftover bytes count as an error
            // just as missing ones do.
            complete = reachable && stream.position() == end;
        } catch (const VelkaException&) {
            reset();
        }
        setValid(complete);
        if (!complete)
            blk_report(abortOnLoadError, "BLK read error: '%s'", name);
        return complete;
    }

    // Header of wrapped text: 00 00 'S' 'B', a 32-bit length, then a zero and "blk". The text
    // itself follows.
    if (bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 'S' && bytes[3] == 'B' &&
        std::memcmp(bytes + 8,
                    "\0"
                    "blk",
                    4) == 0) {
        // The length is the file's word: the buffer grows with the bytes that arrive, never ahead of them.
        const int length = int(header[1]);
        Tab<char> text(mem_temp);
        while (length > 0 && text.count() < length) {
            const int want = length - text.count() < kTextChunk ? length - text.count() : kTextChunk;
            const int at = text.count();
            text.resize(at + want);
            const int read = stream.readUpTo(text.ptr() + at, want);
            // Cuts the buffer back to what arrived, so that count() is the true text length. A
            // length of 100000 is read as 65536 and then 34464 bytes.
            text.resize(at + (read > 0 ? read : 0));
            if (read < want)
                break;
        }
        if (length < 0 || text.count() < length) {
            setValid(false);
            return false;
        }
        return loadText(text, fileName, options);
    }

    // No signature matched, so the 12 bytes already taken are the start of the text and go in
    // front of the rest.
    Tab<char> text(mem_temp);
    text.append(reinterpret_cast<const char*>(header), sizeof(header));
    for (;;) {
        const int at = text.count();
        text.resize(at + kTextChunk);
        const int read = stream.readUpTo(text.ptr() + at, kTextChunk);
        text.resize(at + (read > 0 ? read : 0));
        // A short read marks the end. When the rest is exactly 65536 bytes, a second read that
        // returns nothing ends the loop.
        if (read < kTextChunk)
            break;
    }
    return loadText(text, fileName, options);
}

bool DataBlock::load(const char* fileName, unsigned options)
{
    reset();
    if (!fileName || !*fileName) {
        setValid(false);
        blk_report(abortOnFileNotFound, "invalid BLK filename: '%s'", fileName ? fileName : "");
        return false;
    }
    // Tried in this order, and the first that exists wins: "game" is looked for as game, game.blk,
    // game.bin and game.blk.bin.
    String candidates[4] = {String(fileName), String(64, "%s.blk", fileName), String(64, "%s.bin", fileName),
                            String(64, "%s.blk.bin", fileName)};
    const String* chosen = nullptr;
    for (const String& candidate : candidates) {
        if (base_file_exists(candidate.str())) {
            chosen = &candidate;
            break;
        }
    }
    if (!chosen) {
        debug_printf("Unable to load BLK from files \"%s\", \"%s.blk\", \"%s.bin\", \"%s.blk.bin\"", fileName, fileName,
                     fileName, fileName);
        setValid(false);
        blk_report(abortOnFileNotFound, "BLK not found: '%s'", fileName);
        return false;
    }
    recordFileName(chosen->str(), "", 0);
    NamedFileLoadCB stream(chosen->str());
    if (!stream.handle()) {
        setValid(false);
        blk_report(abortOnLoadError, "BLK not found: '%s'", chosen->str());
        return false;
    }
    if (file_length(stream.handle()) < 0) {
        setValid(false);
        blk_report(abortOnLoadError, "Bad BLK file: '%s'", chosen->str());
        return false;
    }
    // The name of the file found is passed on, not the one asked for, so error messages show the
    // real file.
    return loadFromStream(stream, chosen->str(), options);
}

// Writes the header, names, strings and records in the order loadFromStream reads them. The stream
// must support moving back, since the size is filled in last.
void DataBlock::saveToStream(IGenSave& stream, bool littleEndian) const
{
    StringTable strings;
    DataBlockBinary::collectStrings(*this, strings);
    // A name in use is written whole even when it begins like the file-name marker.
    Tab<char> named(mem_temp);
    named.resize(m_nameMap->nameCount());
    for (char& entry : named)
        entry = 0;
    DataBlockBinary::collectNames(*this, named);
    // The saved lengths are 16 bits wide; a longer name or text fails the save instead of the program.
    for (int id = 0; id < m_nameMap->nameCount(); ++id) {
        const char* name = m_nameMap->getName(id);
        const bool written = name && (name[0] != kBlkFileNameMarker || named[id]);
        if (written && std::strlen(name) >= (1u << 15))
            throw IGenSave::SaveException("name too long for the binary form", 0);
    }
    for (int id = 0; id < strings.names().nameCount(); ++id) {
        if (std::strlen(strings.names().getName(id)) >= (1u << 16))
            throw IGenSave::SaveException("text too long for the binary form", 0);
    }

    const uint32_t magic = kBinaryMagic;
    const uint32_t version = littleEndian ? 1u : (1u | kBigEndianBit);
    stream.write(&magic, 4);
    stream.write(&version, 4);
    // The size is known only after the records are out, so a zero holds its place.
    const int sizeAt = stream.position();
    const uint32_t placeholder = 0;
    stream.write(&placeholder, 4);

    m_nameMap->save(stream, littleEndian, &named);
    strings.names().save(stream, littleEndian);
    BinaryWriter out(stream, littleEndian);
    DataBlockBinary::save(*this, out, strings);

    const int end = stream.position();
    stream.moveTo(sizeAt);
    // Leaves out the size field itself: with the field at 8 and the end at 112, it stores 100. It
    // goes through the writer because the loader swaps this field.
    out.word(uint32_t(end - sizeAt - 4));
    // Returns to the end, so that whatever the caller writes next does not overwrite the data.
    stream.moveTo(end);
}

bool DataBlock::saveToBinaryFile(const char* fileName, bool littleEndian) const
{
    // Written beside the file and renamed over it once whole: a failed save leaves the old file as it was.
    ReplacingFileWriter replacing;
    file_ptr_t file = replacing.begin(fileName);
    if (!file)
        return false;
    FileHandleSaveCB stream(file);
    try {
        saveToStream(stream, littleEndian);
    } catch (const IGenSave::SaveException&) {
        return replacing.commit(false);
    }
    return replacing.commit(true);
}
