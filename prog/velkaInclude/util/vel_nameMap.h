// Name maps: texts to small integer ids and back, with a compact saved form. Names compare exactly, byte by byte.
// A map and its owners are used by one thread at a time.
#pragma once

#include "prog/velkaInclude/generic/vel_DObject.h"
#include "prog/velkaInclude/generic/vel_DynTab.h"
#include "prog/velkaInclude/ioSys/vel_genIo.h"

// The saved block: a 32-bit count, a 16-bit length per name in id order, the name bytes, and zero padding to a
// multiple of 4 counted from the first length. Numbers are written as they are when `littleEndian` is true and
// byte-swapped otherwise. `bytesLeft` bounds what a load may take from the stream: counts and lengths that do not
// fit are a LoadException.
class BaseNameMap : public DObject {
public:
    explicit BaseNameMap(MemAllocator* allocator = mem_temp);
    ~BaseNameMap() override;

    int nameCount() const { return m_names.count(); }
    // -1 for null or an absent name.
    int getNameId(const char* name) const;
    int addNameId(const char* name);
    // Appends a name the caller knows to be absent, without the search.
    int appendNewName(const char* name);
    // Null for an id out of range.
    const char* getName(int id) const;
    void clear();

    void save(IGenSave& stream, bool littleEndian) const;
    void load(IGenLoad& stream, bool littleEndian, int bytesLeft = 0x7FFFFFFF);

private:
    Tab<char*> m_names;
};

class NameMap : public BaseNameMap {
public:
    using BaseNameMap::BaseNameMap;
    const char* getClassName() const override { return "NameMap"; }
};

// Names spread over 64 buckets by a hash of their bytes. The code of a name is its position in its bucket times
// 64 plus the bucket; ids are kept in order of addition. The saved form leaves out a name whose first byte is
// 0xFF (the file-name marker of a DataBlock tree), writing it as empty, unless `named` holds a non-zero entry for
// its id: such a name is a real one that happens to begin with that byte.
class HashNameMap : public DObject {
public:
    static constexpr int kBuckets = 64;

    explicit HashNameMap(MemAllocator* allocator = mem_temp);
    ~HashNameMap() override;
    const char* getClassName() const override { return "HashNameMap"; }

    int nameCount() const { return m_ids.count(); }
    int getNameId(const char* name) const;
    int addNameId(const char* name);
    const char* getName(int id) const;
    void clear();

    void save(IGenSave& stream, bool littleEndian, const Tab<char>* named = nullptr) const;
    void load(IGenLoad& stream, bool littleEndian, int bytesLeft = 0x7FFFFFFF);

    static int bucketOf(const char* name);

private:
    struct Bucket {
        Tab<char*> names;
        Tab<int> ids; // the id of each name, beside it
        Bucket() : names(mem_temp), ids(mem_temp) {}
    };

    int find(const char* name, int bucket) const;
    int append(char* copy, int bucket);

    DynTab<Bucket> m_buckets;
    Tab<int> m_ids;
};

// Byte order for the saved forms of the engine's formats.
inline unsigned swap_bytes32(unsigned v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
inline unsigned short swap_bytes16(unsigned short v)
{
    return static_cast<unsigned short>((v >> 8) | (v << 8));
}
