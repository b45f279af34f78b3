// The launcher's own trace: one line to the debugger output per call. Any thread.
#pragma once

namespace launcher {

void outDebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes the text as it is, never as a format.
void outDebugText(const char* text);

// Tests see the trace lines through a sink; it replaces the one before and is called on the tracing thread.
using DebugSink = void (*)(const char* line);
DebugSink setDebugSink(DebugSink sink);

} // namespace launcher
