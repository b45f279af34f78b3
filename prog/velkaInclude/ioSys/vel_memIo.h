// `MemGeneralLoadCB`: a load stream over bytes in memory, normally its own copy on `mem_stream`. A stream made
// over borrowed bytes leaves them to their owner.
#pragma once

#include "prog/velkaInclude/ioSys/vel_genIo.h"

class MemGeneralLoadCB : public IBaseLoad {
public:
    struct Borrow {};

    MemGeneralLoadCB() = default;
    // Copies the bytes.
    MemGeneralLoadCB(const void* data, int size);
    // Reads the caller's bytes in place; they must outlive the stream, which never frees them.
    MemGeneralLoadCB(Borrow, const void* data, int size);
    ~MemGeneralLoadCB() override;
    MemGeneralLoadCB(const MemGeneralLoadCB&) = delete;
    MemGeneralLoadCB& operator=(const MemGeneralLoadCB&) = delete;

    void clear();
    // Keeps min(old size, n) bytes in a new block of its own; the position stays within the data.
    void resize(int n);
    unsigned char* data() { return m_data; }
    const unsigned char* data() const { return m_data; }
    int size() const { return m_size; }
    bool ownsData() const { return m_owned; }

    void read(void* buffer, int size) override;
    int readUpTo(void* buffer, int size) override;
    int position() override;
    void moveTo(int offset) override;
    int moveBy(int offset) override;
    const char* targetName() override { return "(mem)"; }

private:
    unsigned char* m_data = nullptr;
    int m_size = 0;
    int m_position = 0;
    bool m_owned = true;
};
