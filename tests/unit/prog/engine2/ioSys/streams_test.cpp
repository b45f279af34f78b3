/*
 * Checks the length-framed blocks that savers write and loaders read back, first in memory and
 * then through files. A block is a four-byte length, low byte first, followed by its content, and
 * each begin needs its matching end. Loaders remember the open block, so ending it can skip
 * whatever was not read. Exact reads and wrong block calls fail with exceptions, while readUpTo
 * answers with the number of bytes it got.
 */
#include "prog/velkaInclude/ioSys/vel_fileStreams.h"
#include "prog/velkaInclude/ioSys/vel_memIo.h"
#include "tests/unit/prog/memStreams.h"
#include "tests/unit/prog/tempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(StreamBlocks, FrameTheirContentWithItsLength)
{
    MemorySaveCB out;
    out.beginBlock();
    out.write("0123456789", 10);
    out.endBlock();
    // Four bytes of length and ten of content make 14, given explicitly because the text contains
    // zeros. The literal is in two parts because "\0" directly followed by "01" would be read as
    // the single character "\001".
    EXPECT_EQ(out.bytes, std::string("\x0A\0\0\0"
                                     "0123456789",
                                     14));

    MemorySaveCB nested;
    nested.beginBlock();
    nested.beginBlock();
    EXPECT_EQ(nested.blockDepth(), 2);
    nested.endBlock();
    nested.endBlock();
    // The inner block is empty and consists of its length 0 alone. Those four bytes are the
    // content of the outer block, whose length is therefore 4.
    EXPECT_EQ(nested.bytes, std::string("\x04\0\0\0\0\0\0\0", 8));
    EXPECT_THROW(nested.endBlock(), IGenSave::SaveException);

    MemorySaveCB tagged;
    // The tag is part of the content: a block with nothing but a tag has length 4, and nothing
    // remains once the tag is read.
    tagged.beginBlockWithTag(0x4B4C4221);
    tagged.endBlock();
    MemGeneralLoadCB in(tagged.bytes.data(), int(tagged.bytes.size()));
    EXPECT_EQ(in.beginBlockWithTag(), 0x4B4C4221);
    EXPECT_EQ(in.blockLength(), 4);
    EXPECT_EQ(in.blockRemaining(), 0);
    in.endBlock();
    EXPECT_THROW(in.endBlock(), IGenLoad::LoadException);
    EXPECT_THROW(in.blockLength(), IGenLoad::LoadException);

    // A reader that takes only part of a block still ends up behind it.
    const std::string framed = out.bytes + "after";
    MemGeneralLoadCB partial(framed.data(), int(framed.size()));
    EXPECT_EQ(partial.beginBlock(), 10);
    char three[3];
    partial.read(three, 3);
    EXPECT_EQ(partial.blockRemaining(), 7);
    partial.endBlock();
    // Of the ten bytes three were read; endBlock skips the other seven, which leads to 4 + 10 =
    // 14, where "after" begins.
    EXPECT_EQ(partial.position(), 14);

    // These four bytes are -1 as a signed length.
    const std::string negative("\xFF\xFF\xFF\xFF", 4);
    MemGeneralLoadCB bad(negative.data(), 4);
    try {
        bad.beginBlock();
        ADD_FAILURE() << "a negative length was taken";
    } catch (const IGenLoad::LoadException& e) {
        EXPECT_STREQ(e.description, "bad block header");
    }
}

TEST(MemGeneralLoadCB, ReadsSeeksAndResizesWithinItsData)
{
    MemGeneralLoadCB in("abcdef", 6);
    EXPECT_STREQ(in.targetName(), "(mem)");
    char buffer[8] = {};
    EXPECT_EQ(in.readUpTo(buffer, 4), 4);
    EXPECT_EQ(in.readUpTo(buffer, 4), 2);
    EXPECT_EQ(in.readUpTo(buffer, 4), 0);
    // The position right behind the last byte is valid, one further is not. From there moveBy(-2)
    // leads to 4, and moveBy(-5) would lead to -1.
    in.moveTo(6);
    EXPECT_THROW(in.moveTo(7), IGenLoad::LoadException);
    EXPECT_EQ(in.moveBy(-2), 4);
    EXPECT_THROW(in.moveBy(-5), IGenLoad::LoadException);

    try {
        // Two bytes are left at position 4 and three are asked for. Unlike readUpTo, read does not
        // settle for fewer.
        in.read(buffer, 3);
        ADD_FAILURE() << "read past the end";
    } catch (const IGenLoad::LoadException& e) {
        EXPECT_EQ(e.code, 2);
        EXPECT_STREQ(e.description, "read error");
        EXPECT_EQ(e.position, 4);
        // A copy has to keep the position and the call stack of the original failure, not those of
        // the place where it was copied.
        const IGenLoad::LoadException copy(e);
        EXPECT_EQ(copy.description, e.description);
        EXPECT_EQ(copy.position, 4);
        EXPECT_EQ(std::memcmp(copy.callStack, e.callStack, sizeof(e.callStack)), 0);
    }

    in.resize(2);
    EXPECT_EQ(in.size(), 2);
    EXPECT_EQ(in.position(), 2) << "a position beyond the new end moves to it";
    EXPECT_EQ(std::memcmp(in.data(), "ab", 2), 0);
    in.resize(0);
    EXPECT_EQ(in.data(), nullptr);
    EXPECT_EQ(in.size(), 0);
}

TEST(MemGeneralLoadCB, LeavesBorrowedBytesToTheirOwner)
{
    static const char text[] = "borrowed";
    // The loader lives in an inner scope, so its destructor has already run when the counts are
    // compared.
    const MemoryStats before = get_memory_stats();
    {
        // sizeof counts the closing zero too, so nine bytes are lent and eight of them are read.
        MemGeneralLoadCB in(MemGeneralLoadCB::Borrow{}, text, int(sizeof(text)));
        EXPECT_EQ(in.data(), reinterpret_cast<const unsigned char*>(text));
        EXPECT_FALSE(in.ownsData());
        char word[8];
        in.read(word, 8);
        EXPECT_EQ(std::string(word, 8), "borrowed");
    }
    EXPECT_EQ(get_memory_stats().freeCalls, before.freeCalls) << "nothing of the owner's was freed";
}

TEST(FileStreams, WriteAndReadThroughTheEngineFiles)
{
    TempFolder folder;
    useWorkingFolderAsBasePath();
    {
        NamedFileSaveCB out("stream.bin");
        ASSERT_NE(out.handle(), nullptr);
        out.beginBlock();
        out.writeInt(42);
        out.endBlock();
        // Four bytes of length and four of the integer.
        EXPECT_EQ(out.position(), 8);
        EXPECT_STREQ(out.targetName(), "");
        EXPECT_TRUE(out.close());
    }
    NamedFileLoadCB in("stream.bin");
    EXPECT_EQ(in.beginBlock(), 4);
    EXPECT_EQ(in.readInt(), 42);
    in.endBlock();
    char rest[4];
    EXPECT_EQ(in.readUpTo(rest, 4), 0);
    EXPECT_THROW(in.read(rest, 1), IGenLoad::LoadException);

    // A missing file does not fail on construction. readUpTo answers 0, just as at the end of a
    // file, and only an exact read reports that nothing is open.
    NamedFileLoadCB missing("missing.bin");
    EXPECT_EQ(missing.readUpTo(rest, 4), 0);
    try {
        missing.read(rest, 1);
        ADD_FAILURE() << "read from no file";
    } catch (const IGenLoad::LoadException& e) {
        EXPECT_STREQ(e.description, "file not open");
    }
    FileHandleSaveCB nowhere(nullptr);
    EXPECT_THROW(nowhere.write("x", 1), IGenSave::SaveException);
}
