/*
 * Maps names to consecutive integer ids and back. A name hashes to a bucket, whose two parallel
 * tables hold the name copies and their ids; a table indexed by id packs each name's bucket and
 * position into one code for the way back. Both adding and loading end in append, which hands out
 * the next id. The map owns the copies and frees them when it is cleared.
 */
#include "prog/engine2/baseUtil/nameMapIo.h"
#include "prog/velkaInclude/util/vel_nameMap.h"

namespace {

// The first byte of a DataBlock tree's file-name marker; such a name is not part of the saved form.
constexpr unsigned char kFileNameMarker = 0xFF;

// Gives 0 for a null or marked name, so its id keeps a place in the saved form while its text is
// left out.
int markerBlankedLength(const char* name)
{
    if (!name || static_cast<unsigned char>(name[0]) == kFileNameMarker)
        return 0;
    return int(std::strlen(name));
}

} // namespace

int HashNameMap::bucketOf(const char* name)
{
    unsigned h = 5;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        h = h * 33 + *p;
    return int(h % kBuckets);
}

HashNameMap::HashNameMap(MemAllocator* allocator) : m_buckets(allocator), m_ids(allocator)
{
    m_buckets.insertDefault(0, kBuckets);
}

HashNameMap::~HashNameMap()
{
    clear();
}

int HashNameMap::find(const char* name, int bucket) const
{
    const Tab<char*>& names = m_buckets[bucket].names;
    for (int i = 0; i < names.count(); ++i) {
        if (std::strcmp(names[i], name) == 0)
            return i;
    }
    return -1;
}

// Takes ownership of the copy, which must come from mem_default because clear frees it there. No
// search is made here; addNameId does one first.
int HashNameMap::append(char* copy, int bucket)
{
    Bucket& b = m_buckets[bucket];
    const int position = b.names.append(&copy, 1, 100);
    const int id = m_ids.count();
    b.ids.append(&id, 1, 100);
    // Position 2 in bucket 3 gives 2 * kBuckets + 3; getName takes the remainder for the bucket
    // and the quotient for the position, so positions must not shift while ids are in use.
    const int code = position * kBuckets + bucket;
    m_ids.append(&code, 1, 8);
    return id;
}

int HashNameMap::getNameId(const char* name) const
{
    if (!name)
        return -1;
    const int bucket = bucketOf(name);
    const int position = find(name, bucket);
    return position < 0 ? -1 : m_buckets[bucket].ids[position];
}

int HashNameMap::addNameId(const char* name)
{
    if (!name)
        return -1;
    const int bucket = bucketOf(name);
    const int position = find(name, bucket);
    if (position >= 0)
        return m_buckets[bucket].ids[position];
    return append(str_dup(name, mem_default), bucket);
}

const char* HashNameMap::getName(int id) const
{
    if (id < 0 || id >= m_ids.count())
        return nullptr;
    const int code = m_ids[id];
    const Tab<char*>& names = m_buckets[code % kBuckets].names;
    const int i = code / kBuckets;
    VEL_ASSERT_AS(i >= 0 && i < names.count(), "i>=0 && i<names.count()");
    return names[i];
}

void HashNameMap::clear()
{
    for (Bucket& bucket : m_buckets) {
        for (char* name : bucket.names)
            mem_default->free(name);
        bucket.names.clear();
        bucket.ids.clear();
    }
    m_ids.clear();
}

void HashNameMap::save(IGenSave& stream, bool littleEndian, const Tab<char>* named) const
{
    const int count = m_ids.count();
    auto savedLength = [&](int id) {
        const char* name = getName(id);
        // The flag table may be shorter than the map; an id past its end counts as not flagged, so
        // a marked name there is saved without its text.
        const bool kept = named && id < named->count() && (*named)[id];
        return kept ? int(std::strlen(name)) : markerBlankedLength(name);
    };
    name_map_io::writeCount(stream, count, littleEndian);
    // The count's own four bytes are left out, since they do not change the remainder by 4 that
    // the padding depends on.
    int written = 0;
    for (int id = 0; id < count; ++id) {
        const int length = savedLength(id);
        VEL_ASSERT_AS(length < (1 << 15), "len<(1<<15)");
        name_map_io::writeLength(stream, length, littleEndian);
        written += 2;
    }
    for (int id = 0; id < count; ++id) {
        const int length = savedLength(id);
        if (length)
            stream.write(getName(id), length);
        written += length;
    }
    name_map_io::writePadding(stream, written);
}

void HashNameMap::load(IGenLoad& stream, bool littleEndian, int bytesLeft)
{
    clear();
    Tab<unsigned short> lengths(mem_temp);
    const int count = name_map_io::readLengths(stream, littleEndian, bytesLeft, lengths);
    int read = count * 2;
    for (int i = 0; i < count; ++i) {
        char* name = name_map_io::readName(stream, lengths[i]);
        // Ids follow the saved order, so names are appended without a search.
        append(name, bucketOf(name));
        read += lengths[i];
    }
    name_map_io::skipPadding(stream, read);
}
