// A save stream into memory, for tests that look at the bytes a writer produces.
#pragma once

#include "prog/velkaInclude/ioSys/vel_genIo.h"

#include <string>

class MemorySaveCB : public IBaseSave {
public:
    void write(const void* data, int size) override
    {
        if (m_position + size > int(bytes.size()))
            bytes.resize(size_t(m_position + size));
        bytes.replace(size_t(m_position), size_t(size), static_cast<const char*>(data), size_t(size));
        m_position += size;
    }
    int position() override { return m_position; }
    void moveTo(int offset) override { m_position = offset; }
    void moveToEnd(int offset) override { m_position = int(bytes.size()) + offset; }
    const char* targetName() override { return "(test)"; }

    std::string bytes;

private:
    int m_position = 0;
};
