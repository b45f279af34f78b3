/*
 * Tests how native C++ functions are bound into a script machine: argument checks, conversion of
 * results, exceptions crossing into scripts, output, memory and values passed as points or
 * matrices. The small functions at the top are the natives; each test binds those it needs to a
 * fresh ScriptVm, runs a snippet and reads the globals it set. Most results are compared as text
 * through ScriptVm::global(). The last two tests differ in whether register_math_classes was
 * called, since a point can only be returned to a machine that has the class.
 */
#include "prog/velkaInclude/memory/vel_mem.h"
#include "tests/unit/prog/engine2/bindSquirrel/scriptVm.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Filled by remember() and never emptied, so only one test may compare it as a whole.
std::string g_seen;

int add(int a, int b)
{
    return a + b;
}
float half(float x)
{
    return x / 2;
}
const char* greet(const char* name, bool loud)
{
    // Static, so the pointer returned stays valid after the call; the next call overwrites the
    // text.
    static std::string text;
    text = std::string(loud ? "HELLO " : "hello ") + name;
    return text.c_str();
}
void remember(sqbind::ScriptValue value)
{
    switch (value.kind) {
    case sqbind::ScriptValue::Null:
        g_seen += "null,";
        break;
    case sqbind::ScriptValue::Text:
        // The text is copied during the call, so g_seen does not depend on how long the script
        // keeps its string.
        g_seen += std::string(value.s) + ",";
        break;
    default:
        g_seen += "number,";
    }
}
// Calls a script function with 20 and returns its integer result, or -1 if the call failed. For
// function(n) { return n + 1; } the result is 21.
int callBack(sqbind::ScriptObject closure)
{
    HSQUIRRELVM vm = closure.vm();
    closure.push(vm);
    // The root table goes in as the function's this and counts as a parameter, hence the 2 in
    // sq_call for a single argument.
    sq_pushroottable(vm);
    sq_pushinteger(vm, 20);
    int result = -1;
    if (SQ_SUCCEEDED(sq_call(vm, 2, SQTrue, SQFalse))) {
        SQInteger value = 0;
        sq_getinteger(vm, -1, &value);
        result = int(value);
        // sq_call has already removed the parameters, so this pop takes the return value and the
        // one after the block takes the closure. On failure there is no return value, and only the
        // closure is left to remove.
        sq_pop(vm, 1);
    }
    sq_pop(vm, 1);
    return result;
}
Point3 scaled(Point3 p, float by)
{
    return {p.x * by, p.y * by, p.z * by};
}
TMatrix shifted(TMatrix t, Point3 by)
{
    // Row 3 of m is the translation, which a script reads as getcol(3).
    t.m[3][0] += by.x;
    t.m[3][1] += by.y;
    t.m[3][2] += by.z;
    return t;
}
void failEngine()
{
    // The text of a SquirrelError reaches the script as it is, whereas another exception, like the
    // one thrown below, is reported as "native call failed".
    throw SquirrelError("sq_get*() failed (type error)");
}
void failOther()
{
    throw std::runtime_error("out of the blue");
}

} // namespace

TEST(ScriptBinding, ChecksReadsAndReturnsTypedArguments)
{
    ScriptVm script;
    sqbind::bind<&add>(script.vm(), "add");
    sqbind::bind<&half>(script.vm(), "half");
    sqbind::bind<&greet>(script.vm(), "greet");
    sqbind::bind<&remember>(script.vm(), "remember");
    sqbind::bind<&callBack>(script.vm(), "callBack");
    sqbind::bind_constant(script.vm(), "STATE_CHECKED", 0x40);
    // In add(2, 3.9) the second argument becomes 3, giving 5. half(5) takes an integer for a float
    // and gives 2.5. The constant is 0x40, or 64, and is read once by its bare name and once
    // through the root table, giving 128.
    ASSERT_TRUE(script.run("sum <- add(2, 3.9);"
                           "halved <- half(5);"
                           "hello <- greet(\"Harrow\", true);"
                           "remember(null); remember(\"x\"); remember(1.5);"
                           "called <- callBack(function(n) { return n + 1; });"
                           "flag <- STATE_CHECKED + ::STATE_CHECKED;"))
        << ScriptVm::errors();
    EXPECT_EQ(script.global("sum"), "5") << "a float passed for an integer is truncated";
    EXPECT_EQ(script.global("halved"), "2.5");
    EXPECT_EQ(script.global("hello"), "HELLO Harrow");
    EXPECT_EQ(g_seen, "null,x,number,");
    EXPECT_EQ(script.global("called"), "21");
    EXPECT_EQ(script.global("flag"), "128");
}

TEST(ScriptBinding, TurnsWrongArgumentsAndExceptionsIntoScriptErrors)
{
    ScriptVm script;
    sqbind::bind<&add>(script.vm(), "add");
    sqbind::bind<&greet>(script.vm(), "greet");
    sqbind::bind<&failEngine>(script.vm(), "failEngine");
    sqbind::bind<&failOther>(script.vm(), "failOther");
    // Numbers convert among themselves, but a string is not parsed into a number, a missing
    // argument is not filled in, and 1 does not pass for true.
    ASSERT_TRUE(script.run("function caught(f) { try { f(); return \"no error\"; } catch (e) { return e; } }"
                           "wrongKind <- caught(function() { add(\"1\", 2); });"
                           "tooFew <- caught(function() { add(1); });"
                           "notBool <- caught(function() { greet(\"x\", 1); });"
                           "engine <- caught(failEngine);"
                           "other <- caught(failOther);"));
    EXPECT_EQ(script.global("wrongKind"), "Incorrect function argument");
    EXPECT_EQ(script.global("tooFew"), "Incorrect function argument");
    EXPECT_EQ(script.global("notBool"), "Incorrect function argument");
    EXPECT_EQ(script.global("engine"), "sq_get*() failed (type error)");
    EXPECT_EQ(script.global("other"), "native call failed");
}

TEST(ScriptBinding, PrintsAndReportsThroughItsTwoFunctions)
{
    ScriptVm script;
    ASSERT_TRUE(script.run("print(\"line from the script\");"));
    EXPECT_EQ(ScriptVm::printed(), "line from the script");
    // A runtime error and a script that does not compile both make run() return false; both
    // reports land in the same string, which is searched and not compared.
    EXPECT_FALSE(script.run("local x = null; x.call();"));
    EXPECT_NE(ScriptVm::errors().find("AN ERROR HAS OCCURRED [the index 'call' does not exist]"), std::string::npos)
        << ScriptVm::errors();
    EXPECT_FALSE(script.run("this is not squirrel"));
    // The leading "t" is the script name that ScriptVm::run() passes.
    EXPECT_NE(ScriptVm::errors().find("t line = (1)"), std::string::npos) << ScriptVm::errors();
}

TEST(ScriptBinding, TakesItsMemoryFromTheEngineHeap)
{
    // Read before the machine exists. The inner scope then destroys the machine before the final
    // reading, so any block it failed to return would show as a difference.
    const MemoryStats before = get_memory_stats();
    {
        ScriptVm script;
        EXPECT_GT(get_memory_stats().blocksNow, before.blocksNow);
        ASSERT_TRUE(script.run("local t = []; for (local i = 0; i < 1000; ++i) t.append(\"item\" + i);"));
    }
    EXPECT_EQ(get_memory_stats().blocksNow, before.blocksNow) << "closing the machine gives everything back";
}

TEST(ScriptBinding, PassesPointsAndMatricesToNativesByValue)
{
    ScriptVm script;
    sqbind::register_math_classes(script.vm());
    sqbind::bind<&scaled>(script.vm(), "scaled");
    sqbind::bind<&shifted>(script.vm(), "shifted");
    // Named checks that a subclass is accepted where a Point3 is expected. Point3(1, 2) leaves z
    // at 0, so scaling by 3 gives (3, 6, 0), and p itself keeps its values. The global Point3 is
    // overwritten before the last call, which still has to build a Point3 for its result.
    ASSERT_TRUE(script.run("class Named extends Point3 { name = \"n\"; }"
                           "local p = Point3(1, 2);"
                           "big <- scaled(p, 3);"
                           "kept <- p;"
                           "derived <- scaled(Named(1, 1, 1), 2);"
                           "local moved = shifted(TMatrix(), Point3(5, 6, 7));"
                           "column <- moved.getcol(3);"
                           "Point3 <- null;"
                           "afterRename <- scaled(big, 0.5);"))
        << ScriptVm::errors();
    EXPECT_EQ(script.global("big"), "(3, 6, 0)");
    EXPECT_EQ(script.global("kept"), "(1, 2, 0)");
    EXPECT_EQ(script.global("derived"), "(2, 2, 2)");
    EXPECT_EQ(script.global("column"), "(5, 6, 7)");
    EXPECT_EQ(script.global("afterRename"), "(1.5, 3, 0)") << "the class is kept apart from its global name";
}

TEST(ScriptBinding, CannotHandBackAPointWithoutItsClass)
{
    ScriptVm script;
    sqbind::bind<&scaled>(script.vm(), "scaled");
    // register_math_classes is left out on purpose here, so the machine knows no Point3.
    ASSERT_TRUE(script.run("function caught(f) { try { f(); return \"no error\"; } catch (e) { return e; } }"
                           "withoutClass <- caught(function() { scaled(1, 2); });"));
    EXPECT_EQ(script.global("withoutClass"), "Incorrect function argument");

    // A native that hands a point to a machine with no Point3 class.
    sqbind::register_global(script.vm(), "origin", [](HSQUIRRELVM vm) {
        // guarded() turns the exception that push() throws into a script error; without it the
        // exception would pass through the interpreter. The 1 would tell Squirrel that one value
        // is on the stack.
        return sqbind::guarded(vm, [vm]() -> SQInteger {
            sqbind::push(vm, Point3{});
            return 1;
        });
    });
    ASSERT_TRUE(script.run("pushed <- caught(origin);"));
    EXPECT_EQ(script.global("pushed"), "Push(): could not create INSTANCE copy of Point3");
}
