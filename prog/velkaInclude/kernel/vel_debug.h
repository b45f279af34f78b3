// The engine's log, assertions and fatal errors. Any thread may call these at any time; a fatal error ends the
// process and an assertion never returns.
#pragma once

#include <cstdarg>

enum LogLevel : int {
    LOGLEVEL_FATAL = 0,
    LOGLEVEL_ERR = 1,
    LOGLEVEL_WARN = 2,
    LOGLEVEL_DEBUG = 3,
};

// Receives every log line, already formatted. The engine has no destination of its own: lines are dropped until
// one is set. Returns the destination it replaces.
using LogDestination = void (*)(int level, const char* text);
LogDestination set_log_destination(LogDestination destination);

// The compiler checks plain formats; one with the engine's "%~" extensions goes through log_vprintf.
void log_output(int level, bool add_newline, const char* format, ...) __attribute__((format(printf, 3, 4)));
void log_printf(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void log_vprintf(int level, const char* format, va_list args);
void debug_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logerr(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logwarn(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Rewrites the engine's "%~p3"-style extensions into plain printf conversions. With a null buffer the calling
// thread's 512-byte scratch buffer holds the result. A format without "%~" comes back as it is.
const char* preprocess_velka_format_str(char* buffer, int size, const char* format);

// Stores where the coming fatal report comes from and captures the call stack for it. Leading '.', '/' and '\'
// of the file name are skipped; a null file or a negative line keeps the stored position.
void set_fatal_source_pos(const char* file, int line);

// Report and end the process: fatal_error with exit code 1, fatal_stop with -1. They never allocate.
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void fatal_stop(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void exit_process_with_code(int code);

// Fills `count` slots with return addresses of the calling thread, after skipping `skip` frames; unused slots
// hold -1.
void capture_stack(void** frames, int count, int skip);
// The text of a captured stack, in a process-wide 8 KB buffer that the next call overwrites.
const char* format_call_stack(void* const* frames, int count);

[[noreturn]] void vel_assert_failed(const char* file, int line, const char* function, const char* expression);
[[noreturn]] void vel_verify_failed(const char* file, int line, const char* function, const char* expression);

// An engine check: a false expression is reported with its source position and ends the process.
#define VEL_ASSERT(expr) ((expr) ? (void)0 : vel_assert_failed(__FILE__, __LINE__, __PRETTY_FUNCTION__, #expr))
// The same check, reported under the engine's established wording of the expression, which stays put when the
// code that tests it is written another way.
#define VEL_ASSERT_AS(expr, text) ((expr) ? (void)0 : vel_assert_failed(__FILE__, __LINE__, __PRETTY_FUNCTION__, text))
#define VEL_VERIFY_FAILED(expr) vel_verify_failed(__FILE__, __LINE__, __PRETTY_FUNCTION__, expr)
