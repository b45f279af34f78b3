/*
 * Checks the engine's name maps in memory and in their saved form. Names go in through addNameId,
 * which hands out ids from 0 upwards, and MemorySaveCB and MemGeneralLoadCB carry the bytes of
 * save and load. Both byte orders are compared with exact bytes, as the saved layout is part of
 * what the tests hold fixed. HashNameMap and NameMap differ in how they save a text that begins
 * with the byte 0xFF.
 */
#include "prog/velkaInclude/ioSys/vel_memIo.h"
#include "prog/velkaInclude/util/vel_nameMap.h"
#include "tests/unit/prog/memStreams.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string savedHashMap(const char* const* names, int count, bool littleEndian)
{
    HashNameMap map;
    for (int i = 0; i < count; ++i)
        map.addNameId(names[i]);
    MemorySaveCB out;
    map.save(out, littleEndian);
    return out.bytes;
}

} // namespace

TEST(HashNameMap, GivesIdsInOrderAndFindsNamesExactly)
{
    HashNameMap map;
    EXPECT_EQ(map.addNameId("size"), 0);
    EXPECT_EQ(map.addNameId("caption"), 1);
    // Adding a known name returns its first id and uses up no new one, so the loop below can count
    // on 2 as the next id.
    EXPECT_EQ(map.addNameId("size"), 0);
    EXPECT_EQ(map.addNameId(nullptr), -1);
    // Lookup respects case, and a name that is not found gives -1.
    EXPECT_EQ(map.getNameId("Size"), -1);
    EXPECT_EQ(map.getNameId("caption"), 1);
    EXPECT_STREQ(map.getName(1), "caption");
    EXPECT_EQ(map.getName(-1), nullptr);
    EXPECT_EQ(map.getName(2), nullptr);
    EXPECT_STREQ(map.getClassName(), "HashNameMap");

    // Many names share each bucket; every one keeps its id.
    char name[16];
    for (int i = 0; i < 2000; ++i) {
        std::snprintf(name, sizeof(name), "n%d", i);
        ASSERT_EQ(map.addNameId(name), i + 2);
    }
    for (int i = 0; i < 2000; i += 37) {
        std::snprintf(name, sizeof(name), "n%d", i);
        ASSERT_EQ(map.getNameId(name), i + 2);
        ASSERT_STREQ(map.getName(i + 2), name);
    }
}

TEST(HashNameMap, SavesCountLengthsTextsAndPaddingInEitherOrder)
{
    const char* names[] = {"a", "bc"};
    // The count takes four bytes, each length two, and the texts follow without terminators. That
    // makes 4 + 4 + 3 = 11 bytes, and one zero pads them to a multiple of four.
    EXPECT_EQ(savedHashMap(names, 2, true), std::string("\x02\0\0\0\x01\0\x02\0abc\0", 12));
    // The literal is split because "abc" would otherwise be read as further digits of the escape
    // \x02.
    EXPECT_EQ(savedHashMap(names, 2, false), std::string("\0\0\0\x02\0\x01\0\x02"
                                                         "abc\0",
                                                         12));
    const char* marked[] = {"x", "\xFF"
                                 "settings.blk"};
    EXPECT_EQ(savedHashMap(marked, 2, true), std::string("\x02\0\0\0\x01\0\0\0x\0\0\0", 12))
        << "the file-name marker is saved as an empty name";

    for (bool littleEndian : {true, false}) {
        // The extra bytes let the position check below tell whether load reads past the padding.
        const std::string bytes = savedHashMap(names, 2, littleEndian) + "tail";
        MemGeneralLoadCB in(bytes.data(), int(bytes.size()));
        HashNameMap map;
        // Loading replaces what the map held, so this name must be gone afterwards and id 0 must
        // belong to "a".
        map.addNameId("old");
        map.load(in, littleEndian);
        EXPECT_EQ(map.nameCount(), 2);
        EXPECT_EQ(map.getNameId("a"), 0);
        EXPECT_EQ(map.getNameId("bc"), 1);
        EXPECT_EQ(map.getNameId("old"), -1);
        EXPECT_EQ(in.position(), 12) << "the stream stands right after the padding";
    }
}

TEST(BaseNameMap, KeepsStringValuesThatStartWithTheMarkerByte)
{
    NameMap strings;
    EXPECT_EQ(strings.addNameId("plain"), 0);
    EXPECT_EQ(strings.addNameId("\xFFp"), 1);
    EXPECT_EQ(strings.addNameId("plain"), 0);
    EXPECT_STREQ(strings.getClassName(), "NameMap");
    MemorySaveCB out;
    strings.save(out, true);
    // Here the marker byte is saved as ordinary text: 4 + 4 + 7 = 15 bytes, padded to 16.
    EXPECT_EQ(out.bytes, std::string("\x02\0\0\0\x05\0\x02\0plain\xFFp\0\0\0", 16));

    MemGeneralLoadCB in(out.bytes.data(), int(out.bytes.size()));
    NameMap back;
    back.load(in, true);
    EXPECT_STREQ(back.getName(1), "\xFFp");
}

TEST(NameMaps, RefuseCountsAndLengthsTheDataCannotHold)
{
    const std::string cases[] = {
        std::string("\xFF\xFF\xFF\x7F", 4),   // a count of two thousand million
        std::string("\x01\0\0\0\xFF\xFF", 6), // one name of 65535 bytes, none there
        std::string("\x02\0\0\0\x01\0", 6),   // lengths cut short
    };
    for (const std::string& bytes : cases) {
        MemGeneralLoadCB in(bytes.data(), int(bytes.size()));
        HashNameMap map;
        // The third argument tells load how many bytes there are, so a count or length beyond them
        // can be refused with an exception.
        EXPECT_THROW(map.load(in, true, int(bytes.size())), IGenLoad::LoadException);
        // The first load may have moved its stream, so the second map reads from a new one.
        MemGeneralLoadCB again(bytes.data(), int(bytes.size()));
        NameMap strings;
        EXPECT_THROW(strings.load(again, true, int(bytes.size())), IGenLoad::LoadException);
    }
}
