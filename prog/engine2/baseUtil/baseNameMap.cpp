#include "prog/engine2/baseUtil/nameMapIo.h"
#include "prog/velkaInclude/util/vel_nameMap.h"

BaseNameMap::BaseNameMap(MemAllocator* allocator) : m_names(allocator) {}

BaseNameMap::~BaseNameMap()
{
    clear();
}

int BaseNameMap::getNameId(const char* name) const
{
    if (!name)
        return -1;
    for (int i = 0; i < m_names.count(); ++i) {
        if (m_names[i] && std::strcmp(m_names[i], name) == 0)
            return i;
    }
    return -1;
}

int BaseNameMap::addNameId(const char* name)
{
    if (!name)
        return -1;
    const int existing = getNameId(name);
    if (existing >= 0)
        return existing;
    return appendNewName(name);
}

int BaseNameMap::appendNewName(const char* name)
{
    char* copy = str_dup(name, mem_default);
    return m_names.append(&copy, 1, 100);
}

const char* BaseNameMap::getName(int id) const
{
    return id >= 0 && id < m_names.count() ? m_names[id] : nullptr;
}

void BaseNameMap::clear()
{
    for (char* name : m_names) {
        if (name)
            mem_default->free(name);
    }
    m_names.clear();
}

void BaseNameMap::save(IGenSave& stream, bool littleEndian) const
{
    name_map_io::writeCount(stream, m_names.count(), littleEndian);
    int written = 0;
    for (const char* name : m_names) {
        const int length = name ? int(std::strlen(name)) : 0;
        VEL_ASSERT_AS(length < (1 << 16), "len<(1<<16)");
        name_map_io::writeLength(stream, length, littleEndian);
        written += 2;
    }
    for (const char* name : m_names) {
        const int length = name ? int(std::strlen(name)) : 0;
        if (length)
            stream.write(name, length);
        written += length;
    }
    name_map_io::writePadding(stream, written);
}

void BaseNameMap::load(IGenLoad& stream, bool littleEndian, int bytesLeft)
{
    clear();
    Tab<unsigned short> lengths(mem_temp);
    const int count = name_map_io::readLengths(stream, littleEndian, bytesLeft, lengths);
    m_names.resize(0);
    int read = count * 2;
    for (int i = 0; i < count; ++i) {
        char* name = name_map_io::readName(stream, lengths[i]);
        m_names.append(&name, 1, 100);
        read += lengths[i];
    }
    name_map_io::skipPadding(stream, read);
}
