// Squirrel with its standard library, as the launcher runs its script.
// The library's own headers need squirrel.h first.
#include <squirrel.h>

#include <sqstdblob.h>
#include <sqstdio.h>
#include <sqstdmath.h>
#include <sqstdstring.h>
#include <sqstdsystem.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Shared by collectError, which appends to it, and Vm::run, which clears it first. It therefore
// describes the latest compilation, whichever Vm ran it.
std::string g_errors;

void collectError(HSQUIRRELVM, const SQChar* description, const SQChar* source, SQInteger line, SQInteger column)
{
    g_errors += std::string(source) + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + description;
}

class Vm {
public:
    Vm() : vm_(sq_open(1024))
    {
        sq_setcompilererrorhandler(vm_, collectError);
        // The register functions add their names to the table on top of the stack, so the root
        // table has to be there during all five calls and is popped afterwards.
        sq_pushroottable(vm_);
        sqstd_register_bloblib(vm_);
        sqstd_register_iolib(vm_);
        sqstd_register_mathlib(vm_);
        sqstd_register_stringlib(vm_);
        sqstd_register_systemlib(vm_);
        sq_pop(vm_, 1);
    }
    ~Vm() { sq_close(vm_); }
    // A copy would close the same virtual machine twice.
    Vm(const Vm&) = delete;
    Vm& operator=(const Vm&) = delete;

    // Compiles and runs the script; the value it returns is left on the stack.
    bool run(const char* script)
    {
        g_errors.clear();
        // "test" is the source name that collectError receives. The last argument turns on error
        // reporting, without which the handler would not be called.
        if (SQ_FAILED(sq_compilebuffer(vm_, script, SQInteger(std::strlen(script)), "test", SQTrue)))
            return false;
        // The compiled closure is already on the stack. The root table goes above it as `this`,
        // the one argument counted in sq_call, whose first SQTrue keeps the return value.
        sq_pushroottable(vm_);
        return SQ_SUCCEEDED(sq_call(vm_, 1, SQTrue, SQTrue));
    }

    HSQUIRRELVM get() const { return vm_; }

private:
    HSQUIRRELVM vm_;
};

} // namespace

TEST(Squirrel, RunsAScriptWithTheStandardLibrary)
{
    // In the regexp case m[1] is the digit group, from 2 to 4 in "ab12". In the blob case
    // 0x64636261 is stored low byte first, as 61 62 63 64 or "abcd", and the seek is needed
    // because writing leaves the position at the end.
    const struct {
        const char* script;
        const char* result;
    } cases[] = {
        {"return format(\"%d-%s\", 6 * 7, \"x\")", "42-x"},
        {"local r = regexp(\"[a-z]+([0-9]+)\"); local m = r.capture(\"ab12\"); return \"ab12\".slice(m[1].begin, "
         "m[1].end)",
         "12"},
        {"local b = blob(4); b.writen(0x64636261, 'i'); b.seek(0); local s = \"\";"
         "while (!b.eos()) s += b.readn('c').tochar(); return s",
         "abcd"},
        {"return (sqrt(16) + abs(-1)).tostring()", "5"},
        {"return typeof stderr", "file"},
        {"local t = { a = [1, 2, 3] }; local s = 0; foreach (v in t.a) s += v; return s.tostring()", "6"},
    };
    for (const auto& c : cases) {
        // A new machine for each script keeps globals and stack values from reaching the next
        // case.
        Vm vm;
        ASSERT_TRUE(vm.run(c.script)) << c.script << ": " << g_errors;
        const SQChar* text = nullptr;
        ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(vm.get(), -1, &text))) << c.script;
        EXPECT_EQ(std::string(text).substr(0, std::strlen(c.result)), c.result) << c.script;
    }
}

TEST(Squirrel, ReportsCompileErrorsWithTheirLine)
{
    Vm vm;
    EXPECT_FALSE(vm.run("local a = 1;\nlocal = ;"));
    EXPECT_EQ(g_errors.rfind("test:2:", 0), 0u) << g_errors;
}
