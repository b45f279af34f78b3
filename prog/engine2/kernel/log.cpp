// The engine log: lines are formatted only when a destination has been set, so by default every call is cheap
// and has no effect.
#include "prog/velkaInclude/kernel/vel_debug.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

std::atomic<LogDestination> g_destination{nullptr};

// Fatal reports carry a call stack and are longer than ordinary lines; only the thread that owns the fatal path
// writes them.
char g_fatalLine[16384];

void output(int level, bool addNewline, const char* format, va_list args)
{
    const LogDestination destination = g_destination.load();
    if (!destination || !format)
        return;
    char local[4096];
    char* line = level == LOGLEVEL_FATAL ? g_fatalLine : local;
    const int size = level == LOGLEVEL_FATAL ? int(sizeof(g_fatalLine)) : int(sizeof(local));
    char scratch[512];
    int length = std::vsnprintf(line, size - 1, preprocess_velka_format_str(scratch, sizeof(scratch), format), args);
    if (length < 0 || length > size - 2)
        length = size - 2;
    line[length] = 0;
    if (addNewline && (length == 0 || line[length - 1] != '\n')) {
        line[length] = '\n';
        line[length + 1] = 0;
    }
    destination(level, line);
}

} // namespace

LogDestination set_log_destination(LogDestination destination)
{
    return g_destination.exchange(destination);
}

void log_output(int level, bool add_newline, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    output(level, add_newline, format, args);
    va_end(args);
}

void log_vprintf(int level, const char* format, va_list args)
{
    output(level, false, format, args);
}

void log_printf(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    output(level, false, format, args);
    va_end(args);
}

void debug_printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    output(LOGLEVEL_DEBUG, false, format, args);
    va_end(args);
}

void logerr(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    output(LOGLEVEL_ERR, false, format, args);
    va_end(args);
}

void logwarn(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    output(LOGLEVEL_WARN, false, format, args);
    va_end(args);
}
