/*
 * Tests the binary form of DataBlock trees: its exact bytes, round trips against the text form,
 * damaged input, and saving and loading by file name. BlkTest supplies the helpers that turn a
 * tree into bytes or text and back, along with the captured log. The damage cases start from a
 * good file, or from bytes built by hand, and alter one thing each, so the expected report can be
 * tied to that change. The death test stands outside the fixture because it turns a fatal switch
 * on. The last two tests go through unusual names and what each form does with them.
 */
#include "prog/velkaInclude/ioSys/vel_fileIo.h"
#include "tests/unit/prog/blkTestSupport.h"
#include "tests/unit/prog/tempFolder.h"

#include <string>
#include <vector>

namespace {

using DataBlockBinary = BlkTest;

// Every type, a duplicate name, a shared string, nested and empty blocks.
const char* const kAllTypes = "s:t=\"shared\"\r\n"
                              "i:i=-7\r\n"
                              "r:r=0.25\r\n"
                              "p2:p2=1, 2\r\n"
                              "p3:p3=1, 2, 3\r\n"
                              "p4:p4=1, 2, 3, 4\r\n"
                              "ip2:ip2=-1, 2\r\n"
                              "ip3:ip3=1, -2, 3\r\n"
                              "b:b=yes\r\n"
                              "f:b=no\r\n"
                              "c:c=1, 2, 3, 4\r\n"
                              "m:m=[[1, 0, 0] [0, 1, 0] [0, 0, 1] [7, 8, 9]]\r\n"
                              "i:i=8\r\n"
                              "again:t=\"shared\"\r\n"
                              "\r\n"
                              "inner{\r\n"
                              "  deeper{\r\n"
                              "    x:t=\"\xFFstarts with the marker byte\"\r\n"
                              "  }\r\n"
                              "}\r\n"
                              "\r\n"
                              "inner{\r\n"
                              "}\r\n";

} // namespace

TEST_F(DataBlockBinary, WritesTheExactBytesInBothByteOrders)
{
    DataBlock blk;
    blk.addInt("a", 5);
    // After the marker come the version and the number of bytes that follow the 12-byte header:
    // 0x18 is 24, and 12 + 24 is 36. Then come the name table with its count, a 16-bit length and
    // "a" padded to four bytes, and an empty string table. The root record holds 16-bit counts of
    // parameters and blocks, then one word with the name id below and the type in the top byte,
    // then the value 5. The explicit length is needed because the data contains zero bytes.
    const std::string little("\0BBF"
                             "\x01\0\0\0"
                             "\x18\0\0\0"
                             "\x01\0\0\0\x01\0a\0"
                             "\0\0\0\0"
                             "\x01\0\0\0"
                             "\0\0\0\x02"
                             "\x05\0\0\0",
                             36);
    // The version word keeps its little-endian order and marks the swapped form by its top bit;
    // the words and 16-bit counts after it are reversed. "a" begins a new literal because it is a
    // hex digit and would otherwise be read as part of the escape before it.
    const std::string big("\0BBF"
                          "\x01\0\0\x80"
                          "\0\0\0\x18"
                          "\0\0\0\x01\0\x01"
                          "a\0"
                          "\0\0\0\0"
                          "\0\x01\0\0"
                          "\x02\0\0\0"
                          "\0\0\0\x05",
                          36);
    EXPECT_EQ(bytesOf(blk, true), little);
    EXPECT_EQ(bytesOf(blk, false), big);
    for (const std::string* bytes : {&little, &big}) {
        DataBlock back;
        ASSERT_TRUE(loadBytes(back, *bytes));
        EXPECT_EQ(back.getInt("a", 0), 5);
        // The name given when loading is kept, although the bytes themselves do not contain it.
        EXPECT_STREQ(back.resolveFilename(), "test.blk");
    }

    DataBlock flags;
    flags.addBool("t", true);
    flags.addE3dcolor("c", E3DCOLOR(1, 2, 3, 4));
    flags.addStr("x", "same");
    flags.addStr("y", "same");
    const std::string bytes = bytesOf(flags, true);
    // Names t, c, x, y; one string; then the root record.
    const std::string strings("\x01\0\0\0\x04\0same", 10);
    EXPECT_NE(bytes.find(strings), std::string::npos) << "two equal strings share one entry";
    // Counts first: four parameters, no blocks. The boolean takes a single word, 0x89000000, which
    // is type 9 with bit 31 set for true, and has no value word. The colour follows as type 10
    // with its own word. The two strings are type 1, and both point to entry 0 of the string
    // table.
    const std::string record("\x04\0\0\0"
                             "\0\0\0\x89"
                             "\x01\0\0\x0A\x04\x03\x02\x01"
                             "\x02\0\0\x01\0\0\0\0"
                             "\x03\0\0\x01\0\0\0\0",
                             32);
    EXPECT_EQ(bytes.substr(bytes.size() - record.size()), record)
        << "a true boolean is only bit 31; a colour is its word rotated";
}

TEST_F(DataBlockBinary, TextToBinaryToTextKeepsEverything)
{
    DataBlock text;
    ASSERT_TRUE(loadText(text, kAllTypes)) << log.text();
    // Makes sure the text form alone is exact first, so that a later difference must come from the
    // binary step.
    ASSERT_EQ(textOf(text), kAllTypes);
    for (bool littleEndian : {true, false}) {
        DataBlock binary;
        ASSERT_TRUE(loadBytes(binary, bytesOf(text, littleEndian))) << log.text();
        EXPECT_EQ(textOf(binary), kAllTypes) << (littleEndian ? "little" : "big");
        // Written again, the marker of the first file is an empty name and nothing else changes.
        DataBlock twice;
        ASSERT_TRUE(loadBytes(twice, bytesOf(binary, littleEndian)));
        EXPECT_EQ(textOf(twice), kAllTypes);
    }
}

TEST_F(DataBlockBinary, FailsOnDamagedDataAndLivesOn)
{
    DataBlock source;
    ASSERT_TRUE(loadText(source, kAllTypes));
    const std::string good = bytesOf(source, true);

    std::string wrongVersion = good;
    // Byte 4 is the lowest byte of the version word.
    wrongVersion[4] = 2;
    std::string hugeCount = good;
    // Offset 12 is the first word after the header, the name count; it now claims 65535 names.
    hugeCount.replace(12, 4, "\xFF\xFF\x00\x00", 4);
    std::string badNameId = good;
    // The file ends with the last empty block: a word for its name and a word of zero counts. The
    // name word now holds an id far outside the table.
    badNameId.replace(badNameId.size() - 4 - 4, 4, "\x77\x77\0\x01", 4);
    // The size word promises four bytes more than the tree takes.
    std::string longer = good + "tail";
    // The four extra bytes are really there, so the read does not run short, and only the mismatch
    // between size word and tree can make it fail.
    const int promised = int(good.size()) - 12 + 4;
    longer.replace(8, 4, reinterpret_cast<const char*>(&promised), 4);
    std::string deep("\0BBF\x01\0\0\0\0\0\0\0"
                     "\x01\0\0\0\x01\0b\0"
                     "\0\0\0\0",
                     24);
    // Each turn adds a record with no parameters and one block, followed by that block's name id.
    // The zero counts after the loop close the innermost block, and the size word is then
    // corrected, so depth is all that is left to refuse.
    for (int i = 0; i < 1000; ++i)
        deep += std::string("\0\0\x01\0\0\0\0\0", 8);
    deep += std::string("\0\0\0\0", 4);
    const int deepSize = int(deep.size()) - 12;
    deep.replace(8, 4, reinterpret_cast<const char*>(&deepSize), 4);

    const struct {
        const char* what;
        std::string bytes;
        const char* report;
    } cases[] = {
        {"truncated", good.substr(0, good.size() - 3), "BLK read error: 'test.blk'"},
        {"cut after the header", good.substr(0, 14), "BLK read error: 'test.blk'"},
        {"wrong version", wrongVersion, "wrong format: 2, required 1, <test.blk>"},
        {"obsolete",
         std::string("blk \0"
                     "1.1"
                     "\0\0\0\0",
                     12),
         "obsolete binary BLK: format 1.1, <test.blk>"},
        {"huge name count", hugeCount, "BLK read error: 'test.blk'"},
        {"name id outside the table", badNameId, "BLK read error: 'test.blk'"},
        {"size word disagrees", longer, "BLK read error: 'test.blk'"},
        {"nested a thousand deep", deep, "BLK read error: 'test.blk'"},
    };
    for (const auto& c : cases) {
        // Cleared per case, so a report from an earlier one cannot satisfy the check below.
        log.clear();
        DataBlock blk;
        EXPECT_FALSE(loadBytes(blk, c.bytes)) << c.what;
        EXPECT_FALSE(blk.isValid()) << c.what;
        EXPECT_TRUE(log.contains(c.report)) << c.what << ": " << log.text();
    }
    DataBlock truncated;
    // Only the last three bytes are gone, so nearly the whole tree has been read when the failure
    // comes, and still none of it may remain.
    loadBytes(truncated, good.substr(0, good.size() - 3));
    EXPECT_EQ(truncated.paramCount(), 0) << "a failed read leaves the block empty";
    EXPECT_EQ(truncated.blockCount(), 0);
}

TEST_F(DataBlockBinary, TellsTextAndEmbeddedTextFromBinary)
{
    DataBlock blk;
    // Data that starts with no known marker is parsed as text.
    ASSERT_TRUE(loadBytes(blk, "a:i=1"));
    EXPECT_EQ(blk.getInt("a", 0), 1);

    const std::string text = "b:i=2; c:t=\"three\"";
    // Embedded text has a 12-byte header: a marker, the length of the text and a second marker.
    std::string embedded("\0\0SB", 4);
    const int length = int(text.size());
    embedded.append(reinterpret_cast<const char*>(&length), 4);
    embedded.append("\0blk", 4);
    ASSERT_TRUE(loadBytes(blk, embedded + text));
    EXPECT_STREQ(blk.getStr("c", nullptr), "three");
    EXPECT_FALSE(loadBytes(blk, embedded + text.substr(0, 5))) << "the embedded text is cut short";

    // The length is 2147483647 with five bytes behind it.
    std::string huge("\0\0SB\xFF\xFF\xFF\x7F\0blk", 12);
    EXPECT_FALSE(loadBytes(blk, huge + "x:i=1")) << "a length beyond the data allocates nothing for it";

    // The obsolete header also begins with "blk " but has a zero byte next, where this text has a
    // brace.
    ASSERT_TRUE(loadBytes(blk, "blk {x:i=4;} // a text that starts like the old header"));
    EXPECT_EQ(blk.getBlockByName("blk")->getInt("x", 0), 4);
}

TEST_F(DataBlockBinary, LoadsFilesByTheirUsualNames)
{
    TempFolder folder;
    useWorkingFolderAsBasePath();
    DataBlock blk;
    blk.addStr("caption", "Harrow");
    ASSERT_TRUE(blk.saveToBinaryFile("settings.blk", true));
    // Plain text under a binary-looking name: the content decides how it is read, not the
    // extension.
    TempFolder::write("plain.blk.bin", "v:i=3");

    DataBlock back;
    // A bare name is tried as it is, then with .blk, .bin and .blk.bin added. resolveFilename()
    // afterwards gives the name that was found.
    EXPECT_TRUE(back.load("settings"));
    EXPECT_STREQ(back.getStr("caption", nullptr), "Harrow");
    EXPECT_STREQ(back.resolveFilename(), "settings.blk");
    EXPECT_TRUE(back.load("plain"));
    EXPECT_EQ(back.getInt("v", 0), 3);

    log.clear();
    EXPECT_FALSE(back.load("absent"));
    EXPECT_TRUE(log.contains("3:Unable to load BLK from files \"absent\", \"absent.blk\", \"absent.bin\", "
                             "\"absent.blk.bin\""));
    EXPECT_TRUE(log.contains("1:BLK not found: 'absent'"));
    EXPECT_FALSE(back.isValid());
    log.clear();
    EXPECT_FALSE(back.load(""));
    EXPECT_TRUE(log.contains("invalid BLK filename: ''"));
    EXPECT_FALSE(blk.saveToBinaryFile("no/such/folder/x.blk", true));

    DataBlock tooLong;
    // 70000 characters are more than the 16-bit length of a string entry can count.
    tooLong.addStr("text", std::string(70000, 't').c_str());
    EXPECT_FALSE(tooLong.saveToBinaryFile("long.blk", true)) << "a length that does not fit fails the save";
    DataBlock longName;
    // 40000 would fit 16 unsigned bits and is still refused, so the limit for a name is lower than
    // that.
    longName.addInt(std::string(40000, 'n').c_str(), 1);
    EXPECT_FALSE(longName.saveToBinaryFile("long.blk", true));

    // A save that fails leaves the file it would have replaced as it was, and nothing beside it.
    ASSERT_TRUE(blk.saveToBinaryFile("kept.blk", true));
    // The good file already exists under this name, so a saver that wrote straight into it would
    // destroy it before noticing the bad length.
    EXPECT_FALSE(tooLong.saveToBinaryFile("kept.blk", true));
    DataBlock kept;
    EXPECT_TRUE(kept.load("kept.blk"));
    EXPECT_STREQ(kept.getStr("caption", nullptr), "Harrow");
    ASSERT_TRUE(blk.saveToTextFile("kept.blk"));
    DataBlock named;
    // The text saver refuses a name that begins with "@", which gives a failing save for the text
    // form as well.
    named.addInt("@x", 1);
    EXPECT_FALSE(named.saveToTextFile("kept.blk"));
    EXPECT_TRUE(kept.load("kept.blk"));
    EXPECT_STREQ(kept.getStr("caption", nullptr), "Harrow");
    WIN32_FIND_DATAA found;
    // A leftover temporary file would match this pattern, so the search has to find nothing.
    const HANDLE search = FindFirstFileA("kept.blk.~*", &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE);
    if (search != INVALID_HANDLE_VALUE)
        FindClose(search);
}

TEST(DataBlockBinaryDeathTest, LoadErrorsAreFatalOnlyUnderTheirSwitch)
{
    // The statement runs in a child process, so neither the switch nor the exit touches the other
    // tests. Fatal errors are sent to stderr first, because that is where the expected message is
    // matched.
    EXPECT_EXIT(
        {
            reportFatalsOnStderr();
            DataBlock::abortOnLoadError = true;
            DataBlock blk;
            MemGeneralLoadCB in("\0BBF\x07\0\0\0\0\0\0\0", 12);
            blk.loadFromStream(in, "addon.blk");
        },
        testing::ExitedWithCode(1), "wrong format: 7, required 1, <addon.blk>");
}

// Names as a script or a binary file may give them: empty, with control bytes, quotes and tildes, or beginning with
// the byte of the file-name marker (a letter in ANSI code pages).
TEST_F(DataBlockBinary, EveryNameOfATreeReadsBackFromBothForms)
{
    std::vector<std::string> names = {"", "include", "a b", "'q'", "~\"~", "\xFF", "\xFFname", "\x1A"};
    // Control bytes 1 to 31, each inside a name. Zero is left out, since names are passed as C
    // strings and would end there.
    for (int c = 1; c < 32; ++c)
        names.push_back(std::string("n") + char(c) + "m");
    for (const std::string& name : names) {
        DataBlock root;
        root.addInt("a", 1);
        root.addInt(name.c_str(), 2);
        // The same bytes serve as parameter name, block name and string value, so all three ways
        // of writing them are covered.
        root.addNewBlock(name.c_str())->addStr(name.c_str(), name.c_str());
        const std::string expected = textOf(root);
        // Printed with escapes, so that a failure message stays readable for names with control
        // bytes.
        const std::string shown = testing::PrintToString(name);

        DataBlock fromText;
        ASSERT_TRUE(loadText(fromText, expected)) << shown;
        EXPECT_EQ(textOf(fromText), expected) << shown;
        DataBlock fromBinary;
        ASSERT_TRUE(loadBytes(fromBinary, bytesOf(root, true))) << shown;
        EXPECT_EQ(textOf(fromBinary), expected) << shown;
        // Index 1 is the parameter added under this name, after "a". Comparing the name itself
        // catches a loss that two equal texts could hide.
        EXPECT_STREQ(fromBinary.getParamName(1), name.c_str()) << shown;
    }
}

// Such a name reads back from text as a directive, which could even delete another parameter; the binary form
// holds it.
TEST_F(DataBlockBinary, ANameStartingWithAtIsRefusedByTheTextSaversOnly)
{
    TempFolder folder;
    const std::string file = folder.path() + "/kept.blk";
    DataBlock kept;
    kept.addInt("a", 1);
    // Saved once before the loops; no later save may replace it, which the last lines confirm.
    ASSERT_TRUE(kept.saveToTextFile(file.c_str()));

    for (const char* name : {"@x", "@delete:a", "@override:a"}) {
        for (bool asBlock : {false, true}) {
            DataBlock root;
            root.addInt("a", 1);
            // The bad name sits one level down, so the savers have to look through the whole tree
            // and not just the root.
            DataBlock* inner = root.addNewBlock("inner");
            if (asBlock)
                inner->addNewBlock(name);
            else
                inner->addInt(name, 2);

            MemorySaveCB out;
            EXPECT_FALSE(root.saveText(out)) << name;
            // No byte has been written, so the names are checked before output begins.
            EXPECT_EQ(out.bytes, "") << name;
            EXPECT_FALSE(root.saveToTextFile(file.c_str())) << name;
            EXPECT_NE(log.text().find(name), std::string::npos) << name;

            DataBlock back;
            ASSERT_TRUE(loadBytes(back, bytesOf(root, true)));
            const DataBlock* backInner = back.getBlockByName("inner");
            // Checked with ASSERT because the pointer is used right after.
            ASSERT_NE(backInner, nullptr);
            EXPECT_EQ(back.getInt("a", 0), 1);
            EXPECT_STREQ(asBlock ? backInner->getBlock(0)->getBlockName() : backInner->getParamName(0), name);
        }
    }
    DataBlock reread;
    ASSERT_TRUE(reread.load(file.c_str()));
    EXPECT_EQ(reread.getInt("a", 0), 1) << "a refused save leaves the file as it was";
}
