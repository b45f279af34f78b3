/*
 * Checks the DataBlock, Point3 and TMatrix script classes by running Squirrel snippets and then
 * comparing the globals they leave behind. The fixture switches off the abort flags first,
 * registers the classes and defines caught(), so a failure comes back to the script as a value
 * instead of ending the run. In the snippets a result to be checked is stored with the <-
 * operator, since a local is gone once the script returns. Refusals that raise no script error are
 * looked for in the captured log. Tests that touch files create a temporary folder and make it the
 * base path before the script runs.
 */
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
        // The switches are static members, so they stay off for whatever runs later in the same
        // process. A test that needs one on has to set it itself.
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
    // The text file and the binary file are written from the same tree, but only the binary one is
    // loaded back; the text one is compared byte for byte below.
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
    // Parameters come before blocks, with an empty line between them, and lines end in CRLF even
    // where the block is empty.
    EXPECT_EQ(TempFolder::read("script.blk"), "a:i=5\r\n\r\nb{\r\n}\r\n");
    EXPECT_EQ(script.global("loaded"), "true");
    EXPECT_EQ(script.global("a"), "5");
    EXPECT_EQ(script.global("count"), "1");
    EXPECT_EQ(script.global("name"), "b");
}

TEST_F(DataBlockScript, ReadsAndWritesMembers)
{
    // The length 1000 is far beyond the end of the text and is accepted. The text gives parameters
    // 0 to 3 (s, r, on, col); the first write to x appends number 4 and the second replaces its
    // value, so paramCount() is 5 and getParamValue(4) is 2. Assigning b.s to itself feeds the
    // block a string it has just handed out, which must survive the write.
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
    // Reading a member the block lacks gives null and raises nothing, unlike a missing member of a
    // Point3.
    EXPECT_EQ(script.global("missing"), "null");
    EXPECT_EQ(script.global("s"), "text");
    EXPECT_EQ(script.global("r"), "0.5");
    EXPECT_EQ(script.global("on"), "true");
    EXPECT_EQ(script.global("col"), "null") << "a colour does not cross";
    EXPECT_EQ(script.global("sub"), "3");
    EXPECT_EQ(script.global("xs"), "5") << "writing a member twice sets it";
    EXPECT_EQ(script.global("kinds"), "2,1.5,words,false");
    EXPECT_EQ(script.global("same"), "text");
    // Both assignments are refused with a log line that names the type code in hex, not with a
    // script error, which is why run() still returned true.
    EXPECT_TRUE(log.contains("Invalid type A000020 passed as value of 'table'")) << log.text();
    EXPECT_TRUE(log.contains("Invalid type 1000001 passed as value of 'nothing'"));
}

TEST_F(DataBlockScript, CopiesBlocksIntoMembersAndFromRelatives)
{
    // Assigning a block to a member stores a copy as a nested block. child.setFrom(target) then
    // copies a tree that contains the destination itself, so the source must not change under the
    // copy; afterwards the old child, name included, sits one level deeper as child.child. Null is
    // accepted by setParamsFrom and setFrom, and the child is still usable after its parent was
    // given null parameters.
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
    // Each misuse runs inside its own closure, so caught() turns the error into a string and the
    // script goes on to the next one. The root checks on child come before removeBlock, because a
    // removed block reports a different error. The text "a:i=1" is exactly 5 characters, so for
    // textChild nothing but the block being a child can be at fault.
    ASSERT_TRUE(script.run("local b = DataBlock();"
                           "local child = b.addBlock(\"child\");"
                           "wrongType <- caught(function() { b.getInt(5, 1); });"
                           "point <- caught(function() { b.getPoint3(\"p\", null); });"
                           "resetChild <- caught(function() { child.reset(); });"
                           "loadChild <- caught(function() { child.load(\"x.blk\"); });"
                           "textChild <- caught(function() { child.loadFromText(\"a:i=1\", 5); });"
                           "negative <- caught(function() { b.loadFromText(\"a:i=1\", -1); });"
                           "notInstance <- caught(function() { DataBlock.getInt.call({}, \"a\", 1); });"
                           "b.removeBlock(\"child\");"
                           "removed <- caught(function() { child.getInt(\"a\", 0); });"
                           "childStill <- b.blockCount();"))
        << ScriptVm::errors();
    EXPECT_EQ(script.global("wrongType"), "Incorrect function argument");
    EXPECT_EQ(script.global("point"), "Incorrect function argument");
    EXPECT_EQ(script.global("resetChild"), "reset, load and loadFromText need a root DataBlock");
    EXPECT_EQ(script.global("loadChild"), "reset, load and loadFromText need a root DataBlock");
    EXPECT_EQ(script.global("textChild"), "reset, load and loadFromText need a root DataBlock");
    // The same call on the root, but with length -1: a negative length counts as a wrong argument
    // and is not taken as "up to the end".
    EXPECT_EQ(script.global("negative"), "Incorrect function argument");
    // The method was called with a table as its this, so the instance check must come before any
    // use of a native block.
    EXPECT_EQ(script.global("notInstance"), "Invalid Instance Type");
    // The script still holds its handle after the block has left the tree; using it must give an
    // error, not reach the freed block.
    EXPECT_EQ(script.global("removed"), "the DataBlock was removed from its tree");
    EXPECT_EQ(script.global("childStill"), "0");
}

TEST_F(DataBlockScript, KeepsARootAliveWhileItsBlocksAreInUse)
{
    // When makeChild() returns, the child is the only thing that still refers to the tree, and
    // collectgarbage() gives the machine a chance to drop the root. The same holds for the block
    // taken from a temporary DataBlock(). The length 6 covers just "a:i=1;", so b is never parsed.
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
    // getBlockByNameEx gives an empty block for a name that is not there, so a script can call
    // methods on the result without testing for null.
    EXPECT_EQ(script.global("exCount"), "0");
    EXPECT_EQ(script.global("parsed"), "true");
    EXPECT_EQ(script.global("onlyA"), "1");
}

TEST_F(DataBlockScript, CarriesPointsAndMatricesAsCopies)
{
    TempFolder folder;
    useWorkingFolderAsBasePath();
    // Order matters in several places: read.x is changed before b.p is read again, and column 3 of
    // m is zeroed after setTm, so a binding that shared storage would show 100 in px and zeros in
    // offset. The final save lists the parameters in the order they were first set (p, q, i, m, n,
    // j), and reading the absent "none" with a fallback adds nothing to the file.
    ASSERT_TRUE(script.run("local b = DataBlock();"
                           "b.setPoint3(\"p\", Point3(1, 2.5, -3));"
                           "local got = b.getPoint3(\"p\", Point3());"
                           "py <- got.y;"
                           "fallback <- b.getPoint3(\"none\", Point3(7, 8, 9));"
                           "local read = b.p; read.x = 100;"
                           "px <- b.p.x;"
                           "b.q = Point3(4, 5, 6);"
                           "q <- b.getParamValue(b.findParam(\"q\"));"
                           "b.setIPoint3(\"i\", Point3(1.5, 2.5, -0.5));"
                           "rounded <- b.getIPoint3(\"i\", Point3());"
                           "local m = TMatrix();"
                           "m.setcol(3, Point3(10, 20, 30));"
                           "b.setTm(\"m\", m);"
                           "m.setcol(3, Point3());"
                           "offset <- b.getTm(\"m\", TMatrix()).getcol(3);"
                           "identity <- b.getTm(\"none\", TMatrix());"
                           "b.n = b.m;"
                           "b.addIPoint3(\"j\", Point3(-7, 0.25, 1e12));"
                           "local t = DataBlock();"
                           "t.loadFromText(\"i:ip3=1, -2, 3; m:m=[[1, 2, 3] [4, 5, 6] [7, 8, 9] [10, 11, 12]]\", 1000);"
                           "fromText <- t.i + \" \" + t.m;"
                           "local c = clone got; c.x = 9;"
                           "cloned <- got.x + \",\" + c.x;"
                           "saved <- b.saveToTextFile(\"points.blk\");"))
        << ScriptVm::errors();
    EXPECT_EQ(script.global("py"), "2.5");
    // The fallback comes back unchanged when the name is absent.
    EXPECT_EQ(script.global("fallback"), "(7, 8, 9)");
    EXPECT_EQ(script.global("px"), "1") << "a point read from a block is a copy";
    EXPECT_EQ(script.global("q"), "(4, 5, 6)");
    // 1.5 and 2.5 both become 2, and -0.5 becomes 0.
    EXPECT_EQ(script.global("rounded"), "(2, 2, 0)") << "ties go to the even integer";
    EXPECT_EQ(script.global("offset"), "(10, 20, 30)") << "a matrix set into a block is a copy";
    // TMatrix() starts as the identity with a zero fourth column, so it can serve as a neutral
    // fallback.
    EXPECT_EQ(script.global("identity"), "[[1, 0, 0] [0, 1, 0] [0, 0, 1] [0, 0, 0]]");
    EXPECT_EQ(script.global("fromText"), "(1, -2, 3) [[1, 2, 3] [4, 5, 6] [7, 8, 9] [10, 11, 12]]");
    // A clone has its own coordinates: setting x of the clone to 9 leaves 1 in the point it came
    // from.
    EXPECT_EQ(script.global("cloned"), "1,9");
    EXPECT_EQ(script.global("saved"), "true");
    // The last line shows the limits of the integer form: 0.25 rounds to 0, and 1e12 is held at
    // 2147483647, the largest 32-bit integer.
    EXPECT_EQ(TempFolder::read("points.blk"), "p:p3=1, 2.5, -3\r\n"
                                              "q:p3=4, 5, 6\r\n"
                                              "i:ip3=2, 2, 0\r\n"
                                              "m:m=[[1, 0, 0] [0, 1, 0] [0, 0, 1] [10, 20, 30]]\r\n"
                                              "n:m=[[1, 0, 0] [0, 1, 0] [0, 0, 1] [10, 20, 30]]\r\n"
                                              "j:ip3=-7, 0, 2147483647\r\n");
}

TEST_F(DataBlockScript, RefusesPointsAndMatricesOfTheWrongKind)
{
    // The eleven cases cover a number or a wrong class in place of a point or matrix, too many or
    // non-numeric constructor arguments, a column index past 3, and a string written to a
    // coordinate. Their results are joined with "|", so a case that passes by mistake shows up as
    // "no error" at its own position.
    ASSERT_TRUE(script.run("local b = DataBlock();"
                           "b.setInt(\"n\", 1);"
                           "class Other { x = 1; }"
                           "local cases = ["
                           "  function() { b.getPoint3(\"p\", 5); },"
                           "  function() { b.setPoint3(\"p\", TMatrix()); },"
                           "  function() { b.addTm(\"m\", Point3()); },"
                           "  function() { b.setIPoint3(\"i\", DataBlock()); },"
                           "  function() { b.getTm(\"m\", Other()); },"
                           "  function() { Point3(\"1\"); },"
                           "  function() { Point3(1, 2, 3, 4); },"
                           "  function() { TMatrix(1, 2, 3, 4); },"
                           "  function() { TMatrix().getcol(4); },"
                           "  function() { TMatrix().setcol(0, 5); },"
                           "  function() { local p = Point3(); p.x = \"far\"; },"
                           "];"
                           "errors <- \"\";"
                           "foreach (f in cases) errors += caught(f) + \"|\";"
                           "member <- caught(function() { return Point3().w; });"
                           "notPoint <- caught(function() { Point3.constructor.call(DataBlock(), 1); });"
                           "conflict <- b.setPoint3(\"n\", Point3());"
                           "b.other = Other();"
                           "others <- b.paramCount();"))
        << ScriptVm::errors();
    std::string expected;
    // The count must match the number of closures in the script's cases array; a new case there
    // needs a new turn here.
    for (int i = 0; i < 11; ++i)
        expected += "Incorrect function argument|";
    EXPECT_EQ(script.global("errors"), expected);
    // This is Squirrel's own message for a missing index, so the point class does not answer for
    // names it does not know.
    EXPECT_EQ(script.global("member"), "the index 'w' does not exist");
    // The constructor is called on a DataBlock instance, which must be refused before it could
    // write a point into it.
    EXPECT_EQ(script.global("notPoint"), "Invalid Instance Type");
    // n already holds an integer. With abortOnTypeConflict off, the setter logs the conflict and
    // returns -1 instead of an index.
    EXPECT_EQ(script.global("conflict"), "-1");
    EXPECT_TRUE(log.contains("BLK param 'n' already exists with type: ")) << log.text();
    EXPECT_TRUE(log.contains("Invalid instance type passed as value of 'other'")) << log.text();
    // Just n is left, so neither the refused calls nor the refused member assignment added a
    // parameter.
    EXPECT_EQ(script.global("others"), "1");
}
