// The fatal path. It allocates nothing, so it works when the heap is exhausted. The first thread to fail owns it;
// any other thread that fails meanwhile waits for the process to end.
#include <windows.h>

#include <dbghelp.h>

#include "prog/velkaInclude/kernel/vel_boundedText.h"
#include "prog/velkaInclude/kernel/vel_debug.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kStackFrames = 64;

const char* g_sourceFile = "<unknown>";
int g_sourceLine = 0;
void* g_frames[kStackFrames];

std::atomic<DWORD> g_fatalOwner{0};
int g_fatalDepth = 0;
char g_fatalText[4096];
char g_formatScratch[512];

// Returns only on the thread that owns the fatal path; a report raised while one is being written ends the process
// at once.
void enterFatalPath(int code)
{
    const DWORD self = GetCurrentThreadId();
    DWORD expected = 0;
    if (!g_fatalOwner.compare_exchange_strong(expected, self) && expected != self) {
        for (;;)
            Sleep(INFINITE);
    }
    if (++g_fatalDepth > 1)
        ExitProcess(UINT(code));
}

const char* skipLeadingDots(const char* file)
{
    while (*file == '.' || *file == '/' || *file == '\\')
        ++file;
    return file;
}

[[noreturn]] void fatalErrorV(int code, const char* format, va_list args)
{
    enterFatalPath(code);
    BoundedText text(g_fatalText, sizeof(g_fatalText));
    text.printf("%s,%d:\n    ", g_sourceFile, g_sourceLine);
    text.vprintf(preprocess_velka_format_str(g_formatScratch, sizeof(g_formatScratch), format), args);
    const char* stack = format_call_stack(g_frames, kStackFrames);
    log_printf(LOGLEVEL_FATAL, "FATAL ERROR:\n%s\n%s", g_fatalText, stack);
    exit_process_with_code(code);
}

// One "T = char" of the "[with ...]" list that the compiler puts behind a template's function name.
struct TemplateBinding {
    const char* name;
    int nameLength;
    const char* value;
    int valueLength;
};

// Reads the bindings of the list that `with` (" [with ") opens.
int readBindings(const char* with, TemplateBinding* bindings, int max)
{
    const char* p = with + std::strlen(" [with ");
    int n = 0;
    while (*p && n < max) {
        const char* equals = std::strstr(p, " = ");
        if (!equals)
            break;
        const char* value = equals + 3;
        const char* q = value;
        int depth = 0;
        for (; *q; ++q) {
            if (*q == '<' || *q == '(' || *q == '[')
                ++depth;
            else if ((*q == '>' || *q == ')' || *q == ']') && depth > 0)
                --depth;
            else if (depth == 0 && (*q == ';' || *q == ']'))
                break;
        }
        bindings[n++] = {p, int(equals - p), value, int(q - value)};
        if (*q != ';')
            break;
        p = q + 1;
        while (*p == ' ')
            ++p;
    }
    return n;
}

bool isIdentifierChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Copies [begin, end) with each template parameter replaced by its binding, without "{anonymous}::" and without
// the blank behind a comma: "Tab<T>::append" with T = "Pair<int, char>" becomes "Tab<Pair<int,char>>::append".
void appendName(BoundedText& out, const char* begin, const char* end, const TemplateBinding* bindings, int count)
{
    constexpr const char kAnonymous[] = "{anonymous}::";
    constexpr int kAnonymousLength = int(sizeof(kAnonymous)) - 1;
    for (const char* p = begin; p < end;) {
        if (end - p >= kAnonymousLength && std::strncmp(p, kAnonymous, kAnonymousLength) == 0) {
            p += kAnonymousLength;
            continue;
        }
        if (*p == ' ' && p > begin && p[-1] == ',') {
            ++p;
            continue;
        }
        if (!isIdentifierChar(*p) || (p > begin && isIdentifierChar(p[-1]))) {
            out.append(p, 1);
            ++p;
            continue;
        }
        const char* word = p;
        while (p < end && isIdentifierChar(*p))
            ++p;
        const int length = int(p - word);
        const TemplateBinding* bound = nullptr;
        for (int i = 0; i < count && !bound; ++i) {
            if (bindings[i].nameLength == length && std::strncmp(bindings[i].name, word, size_t(length)) == 0)
                bound = &bindings[i];
        }
        if (bound)
            appendName(out, bound->value, bound->value + bound->valueLength, nullptr, 0);
        else
            out.append(word, length);
    }
}

// "void Tab<T>::resize(int) [with T = char]" becomes "Tab<char>::resize": the function as its instance is named,
// without its return type and parameters.
const char* functionName(const char* pretty, char* out, int size)
{
    const char* end = pretty;
    const char* start = pretty;
    int depth = 0;
    for (const char* p = pretty; *p; ++p) {
        if (*p == '<')
            ++depth;
        else if (*p == '>')
            --depth;
        else if (depth == 0 && *p == ' ')
            start = p + 1;
        else if (depth == 0 && *p == '(') {
            end = p;
            break;
        }
    }
    BoundedText name(out, size);
    if (end <= start) {
        name.append(pretty);
        return out;
    }
    TemplateBinding bindings[8];
    const char* with = std::strstr(end, " [with ");
    const int count = with ? readBindings(with, bindings, 8) : 0;
    appendName(name, start, end, bindings, count);
    return out;
}

[[noreturn]] void checkFailed(const char* kind, const char* file, int line, const char* function,
                              const char* expression)
{
    static char nameBuffer[256];
    set_fatal_source_pos(file, line);
    fatal_error("%s failed in %s:%d,%s() :\n\"%s\"\n", kind, file ? skipLeadingDots(file) : "<unknown>", line,
                functionName(function ? function : "", nameBuffer, sizeof(nameBuffer)), expression);
}

} // namespace

void set_fatal_source_pos(const char* file, int line)
{
    if (file && line >= 0) {
        g_sourceFile = skipLeadingDots(file);
        g_sourceLine = line;
    }
    capture_stack(g_frames, kStackFrames, 2);
}

void fatal_error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    fatalErrorV(1, format, args);
}

void fatal_stop(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    fatalErrorV(-1, format, args);
}

void exit_process_with_code(int code)
{
    debug_printf("Exit with code %d\n", code);
    SymCleanup(GetCurrentProcess());
    std::fflush(stdout);
    std::fflush(stdin);
    std::fflush(stderr);
    ExitProcess(UINT(code));
}

void vel_assert_failed(const char* file, int line, const char* function, const char* expression)
{
    checkFailed("assert", file, line, function, expression);
}

void vel_verify_failed(const char* file, int line, const char* function, const char* expression)
{
    checkFailed("verify", file, line, function, expression);
}
