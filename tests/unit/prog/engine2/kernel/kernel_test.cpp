/*
 * Covers the engine's format extensions, bounded text, the log, exceptions, critical sections and
 * fatal errors. The log accepts the same extensions that preprocess_velka_format_str expands, so
 * one "%~p2" uses up two floating-point arguments. Log lines are collected by a CapturedLog and
 * searched once the writing threads are joined. Fatal errors end the process, so they are provoked
 * in child processes, which send their report to stderr for the pattern to match.
 */
#include "prog/velkaInclude/kernel/vel_boundedText.h"
#include "prog/velkaInclude/kernel/vel_debug.h"
#include "prog/velkaInclude/kernel/vel_exception.h"
#include "prog/velkaInclude/osApiWrappers/vel_critsec.h"
#include "tests/unit/prog/engineTestLog.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

TEST(FormatExtensions, ExpandIntoPlainConversions)
{
    // The number gives the components: "%~p3" becomes three "%f" in brackets and "%~b2" two
    // corners of two each. "%%" stays doubled, because the result is still a format for a
    // printf-like function.
    const struct {
        const char* format;
        const char* plain;
    } cases[] = {
        {"pos %~p3 end", "pos (%f, %f, %f) end"},
        {"%~p2%~p4", "(%f, %f)(%f, %f, %f, %f)"},
        {"box %~b2 / %~b3", "box (%f, %f)..(%f, %f) / (%f,%f,%f)..(%f,%f,%f)"},
        {"m=%~tm", "m=\n(%f, %f, %f)\n(%f, %f, %f)\n(%f, %f, %f)\n(%f, %f, %f)\n"},
        {"100%% plain %d", "100%% plain %d"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(preprocess_velka_format_str(nullptr, 0, c.format), c.plain) << c.format;
    // EXPECT_EQ compares addresses here: without an extension the caller's own pointer comes back,
    // so the result lives no longer than the format passed in.
    const char* plain = "no extension";
    EXPECT_EQ(preprocess_velka_format_str(nullptr, 0, plain), plain) << "returned as it is";

    // Twelve bytes hold eleven characters and the closing zero, so the text ends just before the
    // first closing bracket.
    char small[12];
    EXPECT_STREQ(preprocess_velka_format_str(small, sizeof(small), "%~p3%~p3"), "(%f, %f, %f");
}

TEST(BoundedText, CutsAndStopsAtTheEnd)
{
    // Room for nine characters and the closing zero. "abcd1234" takes eight, so of "xyz" only the
    // "x" fits; after that left() is 0 and further text is dropped.
    char buffer[10];
    BoundedText text(buffer, sizeof(buffer));
    text.append("abcd");
    text.printf("%d", 1234);
    EXPECT_STREQ(buffer, "abcd1234");
    text.append("xyz");
    EXPECT_STREQ(buffer, "abcd1234x");
    EXPECT_EQ(text.left(), 0);
    text.printf("more");
    EXPECT_STREQ(buffer, "abcd1234x");
}

namespace {

// The engine's extensions are outside what the compiler checks in a format.
void logExtended(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    log_vprintf(level, format, args);
    va_end(args);
}

} // namespace

TEST(Log, HasNoDestinationUntilOneIsSetFromAnyThread)
{
    debug_printf("dropped %d", 1);
    logerr("dropped");
    logwarn("dropped");
    CapturedLog log;
    std::vector<std::thread> threads;
    // The thread number is captured by value, because the loop changes t while the threads run.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
                logwarn("thread %d line %d", t, i);
        });
    for (std::thread& thread : threads)
        thread.join();
    log_output(LOGLEVEL_ERR, true, "with a newline");
    logExtended(LOGLEVEL_DEBUG, "at %~p2", 1.0, 2.0);
    const std::string text = log.text();
    // The digit in front is the level: 1 for errors, 2 for warnings, 3 for debug. Finding the line
    // complete with its newline shows that other threads did not write into it.
    EXPECT_NE(text.find("2:thread 3 line 49\n"), std::string::npos);
    EXPECT_NE(text.find("1:with a newline\n"), std::string::npos);
    EXPECT_NE(text.find("3:at (1.000000, 2.000000)\n"), std::string::npos);
}

TEST(EngineExceptions, CarryCodeTextAndStack)
{
    try {
        throw SquirrelError("sq_get*() failed (type error)");
    } catch (const VelkaException& e) {
        // SquirrelError is given only a text, and the code 1 comes from the type. Catching by
        // reference to the base keeps the object as it was thrown.
        EXPECT_EQ(e.code, 1);
        EXPECT_STREQ(e.description, "sq_get*() failed (type error)");
        EXPECT_NE(e.callStack[0], reinterpret_cast<void*>(intptr_t(-1))) << "the stack was captured";
    }
}

TEST(CritSec, LocksAndTriesFromAnotherThread)
{
    CritSecRecord section{};
    create_critical_section(section);
    {
        ScopedCritSecLock lock(&section);
        // Starts as true, so the check below passes only if the other thread really ran and was
        // refused. That thread is joined while the lock is still held.
        bool entered = true;
        std::thread([&] { entered = try_enter_critical_section(&section); }).join();
        EXPECT_FALSE(entered);
    }
    // The scoped lock is gone, so the section is free again. A successful try has to be paired
    // with a leave before the section is destroyed.
    EXPECT_TRUE(try_enter_critical_section(&section));
    leave_critical_section(&section);
    destroy_critical_section(section);
    EXPECT_EQ(section.opaque[0], 0);
    // The scoped lock accepts null and does nothing, while entering a null section directly is
    // fatal, as the last death test shows.
    ScopedCritSecLock none(nullptr);
}

TEST(FatalDeathTest, ReportsWhereAndEndsWithItsCode)
{
    EXPECT_EXIT(
        {
            reportFatalsOnStderr();
            VEL_ASSERT(1 + 1 == 3);
        },
        testing::ExitedWithCode(1),
        "FATAL ERROR:\\|tests/unit/prog/engine2/kernel/kernel_test.cpp,\\d+:\\|    assert failed in "
        "tests/unit/prog/engine2/kernel/kernel_test.cpp:\\d+,FatalDeathTest_ReportsWhereAndEndsWithItsCode_Test::"
        "TestBody\\(\\) :\\|\"1 \\+ 1 == 3\"");
    // The position set beforehand appears in the report in place of the caller's. The dots in the
    // pattern match either kind of separator. fatal_stop ends with -1, a failed assertion with 1.
    EXPECT_EXIT(
        {
            reportFatalsOnStderr();
            set_fatal_source_pos("..\\..\\prog\\x.cpp", 7);
            fatal_stop("stopped %s", "here");
        },
        testing::ExitedWithCode(-1), "prog.x.cpp,7:\\|    stopped here");
    // An unknown letter after "%~" and a number that "%~p" does not support end the process with
    // different messages.
    EXPECT_EXIT(
        {
            reportFatalsOnStderr();
            preprocess_velka_format_str(nullptr, 0, "%~q1");
        },
        testing::ExitedWithCode(1), "preprocess_velka_format_str\\(\\) :\\|\"!\"unknown %~\"\"");
    EXPECT_EXIT(
        {
            reportFatalsOnStderr();
            preprocess_velka_format_str(nullptr, 0, "%~p9");
        },
        testing::ExitedWithCode(1), "\"!\"invalid %~p\"\"");
    EXPECT_EXIT(
        {
            reportFatalsOnStderr();
            enter_critical_section(nullptr);
        },
        testing::ExitedWithCode(-1), "critical section is NULL!");
}
