#include "prog/engine2/bindSquirrel/sqBindDataBlock.h"
#include "prog/velkaInclude/ioSys/vel_dataBlock.h"
#include "tests/unit/prog/engine2/bindSquirrel/scriptVm.h"
#include "tests/unit/prog/engineTestLog.h"
#include "tests/unit/prog/tempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class DataBlockScript : public testing::Test {
protected:
    DataBlockScript()
    {
        DataBlock::abortOnFileNotFound = false;
        DataBlock::abortOnLoadError = false;
        DataBlock::abortOnTypeConflict = false;
        register_datablock_class(script.vm());
        // What a script sees of a failure: the error it can catch, or "no error".
        script.run("function caught(f) { try { f(); return \"no error\"; } catch (e) { return e; } }");
    }

    ScriptVm script;
    CapturedLog log;
};

} // namespace

TEST_F(DataBlockScript, BuildsAndSavesATree)
{
    TempFolder folder;
    useWorkingFolderAsBasePath();
    ASSERT_TRUE(script.run("local b = DataBlock();"
                           "b.addInt(\"a\", 5);"
                           "b.addNewBlock(\"b\");"
                           "saved <- b.saveToTextFile(\"script.blk\");"
                           "binary <- b.saveToBinaryFile(\"script.bin\", true);"
                           "local back = DataBlock();"
                           "loaded <- back.load(\"script.bin\");"
                           "a <- back.a;"
                           "count <- back.blockCount();"
                           "name <- back.getBlock(0).getBlockName();"))
        << ScriptVm::errors();
    EXPECT_EQ(script.global("saved"), "true");
    EXPECT_EQ(TempFolder::read("script.blk"), "a:i=5\r\n\r\nb{\r\n}\r\n");
    EXPECT_EQ(script.global("loaded"), "true");
    EXPECT_EQ(script.global("a"), "5");
    EXPECT_EQ(script.global("count"), "1");
    EXPECT_EQ(script.global("name"), "b");
}

TEST_F(DataBlockScript, ReadsAndWritesMembers)
{
    ASSERT_TRUE(script.run("local b = DataBlock();"
                           "b.loadFromText(\"s:t=text; r:r=0.5; on:b=yes; col:c=1,2,3; sub{ v:i=3; }\", 1000);"
                           "missing <- b.nothing;"
                           "s <- b.s; r <- b.r; on <- b.on; col <- b.getParamValue(3);"
                           "sub <- b.sub.v;"
                           "b.x = 1; b.x = 2;"
                           "xs <- b.paramCount();"
                           "b.f = 1.5; b.t = \"words\"; b.yes = false;"
                           "kinds <- b.getParamValue(4) + \",\" + b.f + \",\" + b.t + \",\" + b.yes;"
                           "b.s = b.s;"
                           "same <- b.s;"
                           "b.table = {};"
                           "b.nothing = null;"))
        << ScriptVm::errors();
    EXPECT_EQ(script.global("missing"), "null");
    EXPECT_EQ(script.global("s"), "text");
    EXPECT_EQ(script.global("r"), "0.5");
    EXPECT_EQ(script.global("on"), "true");
    EXPECT_EQ(script.global("col"), "null") << "a colour does not cross";
    EXPECT_EQ(script.global("sub"), "3");
    EXPECT_EQ(script.global("xs"), "5") << "writing a member twice sets it";
    EXPECT_EQ(script.global("kinds"), "2,1.5,words,false");
    EXPECT_EQ(script.global("same"), "text");
    EXPECT_TRUE(log.contains("Invalid type A000020 passed as value of 'table'")) << log.text();
    EXPECT_TRUE(log.contains("Invalid type 1000001 passed as value of 'nothing'"));
}

TEST_F(DataBlockScript, CopiesBlocksIntoMembersAndFromRelatives)
{
    ASSERT_TRUE(script.run("local source = DataBlock();"
                           "source.setInt(\"v\", 1);"
                           "local target = DataBlock();"
                           "target.copy = source;"
                           "source.setInt(\"v\", 2);"
                           "copied <- target.copy.v;"
                           "local child = target.addNewBlock(\"child\");"
                           "child.addStr(\"name\", \"kid\");"
                           "child.setFrom(target);"
                           "nested <- child.child.name;"
                           "target.setParamsFrom(null);"
                           "child.setFrom(null);"
                           "emptied <- child.blockCount();"))
        << ScriptVm::errors();
    EXPECT_EQ(script.global("copied"), "1") << "a later change of the source does not show in the copy";
    EXPECT_EQ(script.global("nested"), "kid") << "a block takes a copy of its own ancestor";
    EXPECT_EQ(script.global("emptied"), "0");
}

TEST_F(DataBlockScript, ReportsMisuseAsErrorsTheScriptCanCatch)
{
    ASSERT_TRUE(script.run("local b = DataBlock();"
                           "local child = b.addBlock(\"child\");"
                           "wrongType <- caught(function() { b.getInt(5, 1); });"
                           "point <- caught(function() { b.getPoint3(\"p\", null); });"
                           "resetChild <- caught(function() { child.reset(); });"
                           "loadChild <- caught(function() { child.load(\"x.blk\"); });"
                           "textChild <- caught(function() { child.loadFromText(\"a:i=1\", 5); });"
                           "negative <- caught(function() { b.loadFromText(\"a:i=1\", -1); });"
                           "notInstance <- caught(function() { DataBlock.getInt.call({}, \"a\", 1); });"
                           "b.loadFromText(\"p:p3=1,2,3\", 100);"
                           "pushPoint <- caught(function() { return b.p; });"
                           "b.removeBlock(\"child\");"
                           "removed <- caught(function() { child.getInt(\"a\", 0); });"
                           "childStill <- b.blockCount();"))
        << ScriptVm::errors();
    EXPECT_EQ(script.global("wrongType"), "Incorrect function argument");
    EXPECT_EQ(script.global("point"), "Incorrect function argument");
    EXPECT_EQ(script.global("resetChild"), "reset, load and loadFromText need a root DataBlock");
    EXPECT_EQ(script.global("loadChild"), "reset, load and loadFromText need a root DataBlock");
    EXPECT_EQ(script.global("textChild"), "reset, load and loadFromText need a root DataBlock");
    EXPECT_EQ(script.global("negative"), "Incorrect function argument");
    EXPECT_EQ(script.global("notInstance"), "Invalid Instance Type");
    EXPECT_EQ(script.global("pushPoint"), "Push(): could not create INSTANCE copy of Point3");
    EXPECT_EQ(script.global("removed"), "the DataBlock was removed from its tree");
    EXPECT_EQ(script.global("childStill"), "0");
}

TEST_F(DataBlockScript, KeepsARootAliveWhileItsBlocksAreInUse)
{
    ASSERT_TRUE(script.run("function makeChild() {"
                           "  local root = DataBlock();"
                           "  local child = root.addNewBlock(\"c\");"
                           "  child.setInt(\"v\", 42);"
                           "  return child;"
                           "}"
                           "local kept = makeChild();"
                           "collectgarbage();"
                           "value <- kept.v;"
                           "local ex = DataBlock().getBlockByNameEx(\"none\");"
                           "exCount <- ex.paramCount();"
                           "local partial = DataBlock();"
                           "parsed <- partial.loadFromText(\"a:i=1; b:i=2\", 6);"
                           "onlyA <- partial.paramCount();"))
        << ScriptVm::errors();
    EXPECT_EQ(script.global("value"), "42");
    EXPECT_EQ(script.global("exCount"), "0");
    EXPECT_EQ(script.global("parsed"), "true");
    EXPECT_EQ(script.global("onlyA"), "1");
}
