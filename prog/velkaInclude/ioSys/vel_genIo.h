// The engine's stream interfaces. Both nest blocks: a block is a 4-byte length (the machine's byte order) and then
// its content, which the length counts. Failures are thrown; a stream belongs to one thread at a time.
#pragma once

#include "prog/velkaInclude/generic/vel_tab.h"
#include "prog/velkaInclude/kernel/vel_exception.h"

class IGenSave {
public:
    class SaveException : public VelkaException {
    public:
        SaveException(const char* message, int position) : VelkaException(1, message), position(position) {}
        int position;
    };

    virtual ~IGenSave() = default;
    virtual void write(const void* data, int size) = 0;
    virtual int position() = 0;
    virtual void moveTo(int offset) = 0;
    virtual void moveToEnd(int offset = 0) = 0;
    virtual const char* targetName() = 0;
    virtual void beginBlock() = 0;
    virtual void beginBlockWithTag(int tag) = 0;
    virtual void endBlock() = 0;
    virtual int blockDepth() = 0;

    void writeInt(int value) { write(&value, sizeof(value)); }
};

class IGenLoad {
public:
    class LoadException : public VelkaException {
    public:
        LoadException(const char* message, int position) : VelkaException(2, message), position(position) {}
        int position;
    };

    virtual ~IGenLoad() = default;
    // Reads exactly `size` bytes or throws.
    virtual void read(void* buffer, int size) = 0;
    // Reads what there is, up to `size` bytes.
    virtual int readUpTo(void* buffer, int size) = 0;
    virtual int position() = 0;
    virtual void moveTo(int offset) = 0;
    virtual int moveBy(int offset) = 0;
    virtual const char* targetName() = 0;
    // Returns the block's length.
    virtual int beginBlock() = 0;
    // Returns the block's tag.
    virtual int beginBlockWithTag() = 0;
    // Moves to the block's end, whatever was read of it.
    virtual void endBlock() = 0;
    virtual int blockLength() = 0;
    virtual int blockRemaining() = 0;
    virtual int blockDepth() = 0;

    int readInt()
    {
        int value = 0;
        read(&value, sizeof(value));
        return value;
    }
};

class IBaseSave : public IGenSave {
public:
    struct Block {
        int start; // just after the block's length field
    };

    IBaseSave() : m_blocks(mem_temp) {}
    void beginBlock() override;
    void beginBlockWithTag(int tag) override;
    void endBlock() override;
    int blockDepth() override { return m_blocks.count(); }

private:
    Tab<Block> m_blocks;
};

class IBaseLoad : public IGenLoad {
public:
    struct Block {
        int start; // just after the block's length field
        int length;
    };

    IBaseLoad() : m_blocks(mem_temp) {}
    int beginBlock() override;
    int beginBlockWithTag() override;
    void endBlock() override;
    int blockLength() override;
    int blockRemaining() override;
    int blockDepth() override { return m_blocks.count(); }

private:
    Tab<Block> m_blocks;
};
