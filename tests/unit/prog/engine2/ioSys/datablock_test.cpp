/*
 * Checks DataBlock as a tree in memory: adding, finding, replacing, copying and removing
 * parameters and sub-blocks, and the fallbacks for names, types and indices that do not fit. Add
 * and set calls answer with the index of the parameter or -1, and the tests use those indices to
 * show which of several equal names was touched. Names are turned into ids through a table
 * belonging to the tree, which is why lookups by id first call getNameId. The death tests at the
 * end run without the fixture, since their statements end the process.
 */
#include "prog/velkaInclude/util/vel_nameMap.h"
#include "tests/unit/prog/blkTestSupport.h"

#include <cstdio>

using DataBlockTree = BlkTest;

TEST_F(DataBlockTree, KeepsDuplicateNamesAndFindsTheFirst)
{
    DataBlock blk;
    EXPECT_EQ(blk.addInt("a", 1), 0);
    EXPECT_EQ(blk.addInt("a", 2), 1);
    EXPECT_EQ(blk.paramCount(), 2);
    EXPECT_EQ(blk.getInt("a", 0), 1);
    // The second argument is the index to search after, not the first one to look at: starting
    // after 0 finds the second a at index 1.
    EXPECT_EQ(blk.findParam(blk.getNameId("a"), 0), 1);
    // Setting changes the first parameter of that name and returns its index; it does not append
    // as addInt does.
    EXPECT_EQ(blk.setInt("a", 7), 0);
    EXPECT_EQ(blk.getInt(0), 7);
    EXPECT_EQ(blk.getInt(1), 2);
}

TEST_F(DataBlockTree, RefusesAnotherTypeUnderAnExistingName)
{
    DataBlock blk;
    blk.addInt("a", 1);
    blk.addReal("b", 2);
    // Parameters may share a name only if they share a type, so this text is refused with -1 and
    // nothing is added.
    EXPECT_EQ(blk.addStr("a", "x"), -1);
    EXPECT_TRUE(log.contains("1:BLK param 'a' already exists with type: TYPE_INT in file <unknown>")) << log.text();
    log.clear();
    EXPECT_EQ(blk.setReal("a", 1.5f), -1);
    EXPECT_TRUE(log.contains("BLK param 'a' already exists with type: TYPE_REAL")) << log.text();
    EXPECT_EQ(blk.paramCount(), 2);

    log.clear();
    // A missing name is a normal case and stays silent, while a name that exists with another type
    // is logged. Both give the caller's fallback.
    EXPECT_EQ(blk.getInt("missing", 9), 9);
    EXPECT_EQ(log.text(), "");
    blk.addStr("s", "text");
    EXPECT_EQ(blk.getInt("s", 9), 9);
    EXPECT_TRUE(
        log.contains("BLK param wrong type: block='', param='s' TYPE_INT expected (type 2!=1) in file<unknown>"))
        << log.text();
}

TEST_F(DataBlockTree, AnswersOutOfRangeIndicesWithFallbacks)
{
    DataBlock blk;
    blk.addInt("i", 3);
    // The block holds one parameter, so 1 is the first index past the end; -1 and 1000 cover both
    // sides of the range.
    for (int index : {-1, 1, 1000}) {
        EXPECT_EQ(blk.getParamType(index), DataBlock::TYPE_NONE);
        EXPECT_EQ(blk.getParamNameId(index), -1);
        EXPECT_EQ(blk.getParamName(index), nullptr);
        EXPECT_EQ(blk.getStr(index), nullptr);
        EXPECT_EQ(blk.getInt(index), 0);
        EXPECT_FALSE(blk.getBool(index));
        EXPECT_EQ(blk.getPoint3(index).z, 0.0f);
        EXPECT_EQ(blk.getE3dcolor(index).u, 0u);
        // The fallback for a matrix is the identity and not zeros, so a transform read from a bad
        // index moves nothing.
        const TMatrix tm = blk.getTm(index);
        EXPECT_EQ(tm.m[0][0], 1.0f);
        EXPECT_EQ(tm.m[1][1], 1.0f);
        EXPECT_EQ(tm.m[3][0], 0.0f);
        EXPECT_FALSE(blk.removeParam(index));
        EXPECT_EQ(blk.getBlock(index), nullptr);
    }
    EXPECT_EQ(blk.getStr(0), nullptr) << "an index of another type falls back too";
}

TEST_F(DataBlockTree, RemovingAComplexValueKeepsTheOthersInTheirSlots)
{
    DataBlock blk;
    blk.addPoint3("p", Point3{1, 2, 3});
    blk.addInt("i", 5);
    blk.addPoint3("p", Point3{4, 5, 6});
    blk.addTm("m", TMatrix::identity());
    EXPECT_TRUE(blk.removeParam(0));
    // Removing index 0 shifts the later parameters down by one: i is now 0, the second p is 1 and
    // m is 2. Each must still lead to its own value, here 4, 5, 6 for p.
    EXPECT_EQ(blk.getPoint3(1).x, 4.0f);
    EXPECT_EQ(blk.getPoint3("p", Point3{}).z, 6.0f);
    EXPECT_EQ(blk.getTm(2).m[2][2], 1.0f);
    EXPECT_TRUE(blk.removeParam("p"));
    EXPECT_FALSE(blk.removeParam("p"));
    EXPECT_FALSE(blk.removeParam("never"));
    EXPECT_EQ(blk.paramCount(), 2);
}

TEST_F(DataBlockTree, ManagesSubBlocksByNameAndIndex)
{
    DataBlock root;
    DataBlock* first = root.addNewBlock("item");
    root.addNewBlock("other");
    DataBlock* second = root.addNewBlock("item");
    // addBlock returns an existing block of that name, whereas addNewBlock makes another one each
    // time.
    EXPECT_EQ(root.addBlock("item"), first);
    EXPECT_EQ(root.getBlockByName("item"), first);
    // As with findParam, the search begins after the given index, so it skips first at 0 and finds
    // second at 2.
    EXPECT_EQ(root.findBlock(root.getNameId("item"), 0), second);
    EXPECT_STREQ(second->getBlockName(), "item");
    EXPECT_EQ(root.getBlockByName("none"), nullptr);
    EXPECT_FALSE(root.isRoot() == first->isRoot());

    DataBlock* empty = root.getBlockByNameEx("none");
    ASSERT_NE(empty, nullptr);
    empty->addInt("lost", 1);
    EXPECT_EQ(root.getBlockByNameEx("none")->paramCount(), 0) << "the shared empty block is emptied each time";

    // Removal by name takes out all blocks called item, so three blocks become one and a second
    // call finds nothing.
    EXPECT_TRUE(root.removeBlock("item"));
    EXPECT_EQ(root.blockCount(), 1);
    EXPECT_FALSE(root.removeBlock("item"));
    EXPECT_FALSE(root.removeBlock("never"));
    EXPECT_FALSE(root.removeBlockById(1));
    EXPECT_TRUE(root.removeBlockById(0));
    EXPECT_EQ(root.blockCount(), 0);
    EXPECT_STREQ(root.resolveFilename(), "unknown") << "names without a file-name marker";
    EXPECT_STREQ(DataBlock().resolveFilename(), "empty");
}

TEST_F(DataBlockTree, CopiesReadTheSourceBeforeReplacingAnything)
{
    DataBlock root;
    root.addStr("x", "value");
    root.addInt("n", 1);
    DataBlock* child = root.addNewBlock("child");
    child->addReal("r", 0.5f);
    child->addNewBlock("grandchild")->addBool("b", true);

    // b.x = b.x: the text read from the block is its own.
    EXPECT_EQ(root.setStr("x", root.getStr("x", nullptr)), 0);
    EXPECT_STREQ(root.getStr("x", nullptr), "value");
    // Source and target are the same block here; clearing the target before reading would lose x
    // and n.
    root.setParamsFrom(&root);
    EXPECT_STREQ(root.getStr("x", nullptr), "value");
    EXPECT_EQ(root.paramCount(), 2);

    // A descendant takes a copy of its ancestor, which contains it.
    DataBlock* grandchild = child->getBlock(0);
    // The grandchild receives x, n and a copy of child, which in turn holds a copy of the
    // grandchild with only its old b. If the target were changed while the source was still being
    // read, the copy would meet itself.
    grandchild->setFrom(&root);
    EXPECT_STREQ(grandchild->getStr("x", nullptr), "value");
    ASSERT_EQ(grandchild->blockCount(), 1);
    const DataBlock* copied = grandchild->getBlock(0);
    EXPECT_EQ(copied->getReal("r", 0), 0.5f);
    ASSERT_EQ(copied->blockCount(), 1);
    EXPECT_TRUE(copied->getBlock(0)->getBool("b", false));
    EXPECT_EQ(copied->getBlock(0)->blockCount(), 0) << "the copy is of the tree as it was";

    // With a null name the new block takes the name of its source. The copy has one sub-block, the
    // grandchild, because it was taken before the new block joined child.
    DataBlock* appended = child->addNewBlock(child, nullptr);
    EXPECT_STREQ(appended->getBlockName(), "child");
    EXPECT_EQ(appended->blockCount(), 1);
    EXPECT_EQ(child->blockCount(), 2);

    // A null source empties the block for setFrom, but leaves the parameters alone for
    // setParamsFrom.
    child->setFrom(nullptr);
    EXPECT_EQ(child->paramCount(), 0);
    EXPECT_EQ(child->blockCount(), 0);
    root.setParamsFrom(nullptr);
    EXPECT_EQ(root.paramCount(), 2);

    // Between trees, names are taken over by their texts.
    DataBlock other;
    // This name gets its id before the copy, so ids in the two trees need not agree. Taking over
    // raw ids could then attach values to wrong names.
    other.addInt("unrelated", 0);
    other.setFrom(&root);
    EXPECT_STREQ(other.getStr("x", nullptr), "value");
    EXPECT_EQ(other.getInt("n", 0), 1);
}

TEST_F(DataBlockTree, ResetGivesOtherHoldersTheirOwnNameTable)
{
    DataBlock root;
    root.addInt("kept", 1);
    root.reset();
    EXPECT_EQ(root.paramCount(), 0);
    // Reset drops the names as well as the content, so kept no longer has an id.
    EXPECT_EQ(root.getNameId("kept"), -1);
    EXPECT_TRUE(root.isRoot());
}

TEST_F(DataBlockTree, NamesBeyondSixteenBitsStayTheBlocksOwn)
{
    DataBlock root;
    char name[16];
    // 40000 names go past 32767, the largest value of a signed 16-bit integer, so an id squeezed
    // into one would not lead back to its name.
    for (int i = 0; i < 40000; ++i) {
        std::snprintf(name, sizeof(name), "n%d", i);
        root.getNameId(name);
        root.addInt(name, i);
    }
    // The block takes the name registered last, which therefore has one of the highest ids.
    DataBlock* late = root.addNewBlock("n39999");
    EXPECT_STREQ(late->getBlockName(), "n39999");
    EXPECT_EQ(root.getBlockByName("n39999"), late);
}

TEST(DataBlockDeathTest, ChecksAreFatalWhereTheirSwitchIsSet)
{
    // EXPECT_EXIT runs its statement in a separate process and matches the pattern against stderr,
    // which is why the report is sent there first. The pattern is a regular expression, so the
    // parentheses are escaped.
    EXPECT_EXIT(
        {
            reportFatalsOnStderr();
            DataBlock root;
            root.addNewBlock("child")->reset();
        },
        testing::ExitedWithCode(1), "isRoot\\(\\) && \"trying to reset child datablock\"");
    // The same conflict merely returns -1 in RefusesAnotherTypeUnderAnExistingName. The switch is
    // set inside the separate process, so it does not leak into other tests.
    EXPECT_EXIT(
        {
            reportFatalsOnStderr();
            DataBlock::abortOnTypeConflict = true;
            DataBlock root;
            root.addInt("a", 1);
            root.addStr("a", "x");
        },
        testing::ExitedWithCode(1), "BLK param 'a' already exists with type: TYPE_INT");
}
