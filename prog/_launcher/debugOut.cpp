/*
 * Passes each trace text, ended with a newline if it lacks one, to the debugger and then to the
 * sink if one is set.
 */
#include <windows.h>

#include "prog/_launcher/debugOut.h"

#include "prog/velkaInclude/util/vel_string.h"

#include <atomic>
#include <cstdarg>

namespace launcher {

namespace {

std::atomic<DebugSink> g_sink{nullptr};

void writeLine(String& text)
{
    if (text.empty() || text.str()[text.length() - 1] != '\n')
        text.append("\n");
    OutputDebugStringA(text.str());
    // Loaded once, so a sink removed by another thread between test and call cannot lead to a null
    // call.
    if (const DebugSink sink = g_sink.load())
        sink(text.str());
}

} // namespace

void outDebugPrintf(const char* format, ...)
{
    String text(mem_temp);
    va_list args;
    va_start(args, format);
    text.vprintf(1024, format, args);
    va_end(args);
    writeLine(text);
}

void outDebugText(const char* text)
{
    String line(mem_temp);
    line = text ? text : "";
    writeLine(line);
}

DebugSink setDebugSink(DebugSink sink)
{
    return g_sink.exchange(sink);
}

} // namespace launcher
