/*
 * Writes and reads nested blocks, each with its length in front, so that a reader can leave a
 * block without reading all of it. Saving reserves a 4-byte header and fills it in when the block
 * ends; loading takes the length from there. Open blocks form a stack, so endBlock closes the
 * innermost one and every begin needs its end.
 */
#include "prog/velkaInclude/ioSys/vel_genIo.h"

void IBaseSave::beginBlock()
{
    const int zero = 0;
    write(&zero, sizeof(zero));
    const Block block{position()};
    m_blocks.append(&block, 1);
}

void IBaseSave::beginBlockWithTag(int tag)
{
    // The block opens first, so the tag lies inside it and counts in its length.
    beginBlock();
    write(&tag, sizeof(tag));
}

void IBaseSave::endBlock()
{
    if (m_blocks.count() == 0)
        throw SaveException("block not begun", position());
    const int end = position();
    const Block block = m_blocks[m_blocks.count() - 1];
    // The header sits just before start: a block begun at 10 starts at 14, and ending at 20 writes
    // 6 at 10.
    moveTo(block.start - 4);
    const int length = end - block.start;
    write(&length, sizeof(length));
    moveTo(end);
    m_blocks.erase(m_blocks.count() - 1);
}

int IBaseLoad::beginBlock()
{
    int length = 0;
    read(&length, sizeof(length));
    if (length < 0)
        throw LoadException("bad block header", position());
    const Block block{position(), length};
    m_blocks.append(&block, 1);
    return length;
}

int IBaseLoad::beginBlockWithTag()
{
    beginBlock();
    int tag = 0;
    read(&tag, sizeof(tag));
    return tag;
}

void IBaseLoad::endBlock()
{
    if (m_blocks.count() == 0)
        throw LoadException("endBlock without beginBlock", position());
    const Block block = m_blocks[m_blocks.count() - 1];
    // Goes to the block's end whether the reader stopped early or ran past it.
    moveTo(block.start + block.length);
    m_blocks.erase(m_blocks.count() - 1);
}

int IBaseLoad::blockLength()
{
    if (m_blocks.count() == 0)
        throw LoadException("block not begun", position());
    return m_blocks[m_blocks.count() - 1].length;
}

int IBaseLoad::blockRemaining()
{
    if (m_blocks.count() == 0)
        throw LoadException("block not begun", position());
    const Block& block = m_blocks[m_blocks.count() - 1];
    // Negative once reading has passed the block's end.
    return block.start + block.length - position();
}
