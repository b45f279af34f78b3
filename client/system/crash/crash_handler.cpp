#include "client/system/crash/crash_handler.h"

#include <dbghelp.h>

#include "client/base/threads/mainthread.h"
#include "platform/win/handles.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

constexpr size_t kCrashTextSize = 2048;
constexpr int kMaxFrames = 32;
constexpr DWORD kSymbolOptions = 0x215; // case-insensitive, deferred loads, line numbers, no error boxes

// Constant-initialised, so a crash before or during static construction still finds them.
char g_crashText[kCrashTextSize];
SRWLOCK g_crashLock = SRWLOCK_INIT;

// A thread whose stack is exhausted cannot run the dump writer and the stack walk: it hands its crash to this thread,
// started with the debugging library, and waits. Its wait is bounded, so that a writer stuck on a lock that the
// crashed thread holds leaves the crash undescribed rather than the process hung.
constexpr DWORD kWriterWaitMs = 30000;
constexpr DWORD kWriterStopMs = 2000;
struct CrashWriter {
    HANDLE thread = nullptr;
    HANDLE wake = nullptr; // auto-reset
    HANDLE done = nullptr; // auto-reset
    EXCEPTION_POINTERS* exception = nullptr;
    DWORD threadId = 0;
    volatile bool stop = false;
};
CrashWriter g_writer;

using SymSetOptionsFn = DWORD(WINAPI*)(DWORD);
using SymInitializeFn = BOOL(WINAPI*)(HANDLE, PCSTR, BOOL);
using SymCleanupFn = BOOL(WINAPI*)(HANDLE);
using StackWalk64Fn = BOOL(WINAPI*)(DWORD, HANDLE, HANDLE, LPSTACKFRAME64, PVOID, PREAD_PROCESS_MEMORY_ROUTINE64,
                                    PFUNCTION_TABLE_ACCESS_ROUTINE64, PGET_MODULE_BASE_ROUTINE64,
                                    PTRANSLATE_ADDRESS_ROUTINE64);
using SymGetLineFromAddr64Fn = BOOL(WINAPI*)(HANDLE, DWORD64, PDWORD, PIMAGEHLP_LINE64);
using SymGetSymFromAddr64Fn = BOOL(WINAPI*)(HANDLE, DWORD64, PDWORD64, PIMAGEHLP_SYMBOL64);
using MiniDumpWriteDumpFn = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                          PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);

// The debugging library and what the filter uses of it; all null while it is not loaded.
struct DbgHelp {
    HMODULE module = nullptr;
    HANDLE process = nullptr;
    bool symbolsBound = false; // every entry point of the stack walk is there
    bool symbolsReady = false; // the symbol handler runs for the process
    SymSetOptionsFn symSetOptions = nullptr;
    SymInitializeFn symInitialize = nullptr;
    SymCleanupFn symCleanup = nullptr;
    StackWalk64Fn stackWalk = nullptr;
    PFUNCTION_TABLE_ACCESS_ROUTINE64 functionTableAccess = nullptr;
    PGET_MODULE_BASE_ROUTINE64 moduleBase = nullptr;
    SymGetLineFromAddr64Fn lineFromAddr = nullptr;
    SymGetSymFromAddr64Fn symFromAddr = nullptr;
    MiniDumpWriteDumpFn miniDumpWriteDump = nullptr;
};
DbgHelp g_dbgHelp;

template <typename Fn>
bool bind(HMODULE module, const char* name, Fn& target)
{
    target = reinterpret_cast<Fn>(GetProcAddress(module, name));
    return target != nullptr;
}

// Appends text, cutting it at the end of the buffer; the buffer stays terminated.
void appendText(const char* text)
{
    const size_t used = strnlen(g_crashText, kCrashTextSize - 1);
    const size_t room = kCrashTextSize - 1 - used;
    const size_t length = strnlen(text, room);
    memcpy(g_crashText + used, text, length);
    g_crashText[used + length] = '\0';
}

struct CodeText {
    DWORD code;
    const char* text;
};

constexpr CodeText kDescriptions[] = {
    {0x80000002, "Misaligned data access"},
    {0xC000008C, "Out of bounds access"},
    {0xC000008E, "Floating point devision by zero"},
    {0xC0000090, "Floating point error"},
    {0xC0000091, "Floating point overflow"},
    {0xC0000092, "Floating point stack over/underflow"},
    {0xC0000093, "Floating point underflow"},
    {0xC0000094, "Integer devision by zero"},
    {0xC0000095, "Integer overflow"},
    {0xC0000096, "Priv instruction\n\n"},
    {0xC0000006, "Page is inaccessible"},
    {0xC000001D, "Illegal opcode"},
    {0xC0000025, "Attempt to continue after noncontinuable exception"},
    {0xC00000FD, "Stack overflow"},
    {0xC0000026, "Invalid disposition"},
    {0xC0000008, "Invalid handle"},
};

void appendDescription(const EXCEPTION_RECORD& record)
{
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION) {
        const bool write = record.NumberParameters > 0 && record.ExceptionInformation[0] != 0;
        const ULONG_PTR address = record.NumberParameters > 1 ? record.ExceptionInformation[1] : 0;
        char line[96];
        snprintf(line, sizeof line, "Access violation: try to %s memory at %08lX", write ? "write to" : "read",
                 static_cast<unsigned long>(address));
        appendText(line);
        return;
    }
    for (const CodeText& entry : kDescriptions) {
        if (entry.code == record.ExceptionCode) {
            appendText(entry.text);
            return;
        }
    }
    appendText("Unknown");
}

void appendFrame(HANDLE process, DWORD64 pc)
{
    // The name may hold 484 characters; the record is 512 bytes in all.
    union {
        IMAGEHLP_SYMBOL64 symbol;
        unsigned char bytes[512];
    } symbol{};
    symbol.symbol.SizeOfStruct = sizeof(IMAGEHLP_SYMBOL64);
    symbol.symbol.MaxNameLength = 484;
    symbol.symbol.Name[0] = '\0';
    DWORD64 symbolOffset = 0;
    const bool named = g_dbgHelp.symFromAddr(process, pc, &symbolOffset, &symbol.symbol) && symbol.symbol.Name[0];
    appendText(named ? symbol.symbol.Name : "<unknown>");
    appendText("   (");

    IMAGEHLP_LINE64 line{};
    line.SizeOfStruct = sizeof line;
    DWORD lineOffset = 0;
    if (g_dbgHelp.lineFromAddr(process, pc, &lineOffset, &line) && line.FileName && line.FileName[0]) {
        char number[16];
        snprintf(number, sizeof number, ":%lu", static_cast<unsigned long>(line.LineNumber));
        appendText(line.FileName);
        appendText(number);
    } else {
        appendText("<unknown>:<unknown>");
    }
    appendText(")\n");
}

// Reading the symbols of every module takes long and much memory, so it waits for the first crash that needs them.
bool startSymbols()
{
    if (!g_dbgHelp.symbolsReady && g_dbgHelp.symbolsBound) {
        g_dbgHelp.symSetOptions(kSymbolOptions);
        g_dbgHelp.symbolsReady = g_dbgHelp.symInitialize(g_dbgHelp.process, nullptr, TRUE) != FALSE;
    }
    return g_dbgHelp.symbolsReady;
}

void appendCallStack(const CONTEXT& context, DWORD threadId)
{
    if (!startSymbols())
        return;
    // The walker reads the stack through the process; the thread is the crashed one, on whichever thread this runs.
    const bool own = threadId == GetCurrentThreadId();
    const UniqueHandle opened(own ? nullptr
                                  : OpenThread(THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, threadId));
    const HANDLE thread = own ? GetCurrentThread() : opened.get();
#if defined(__i386__) || defined(_M_IX86)
    STACKFRAME64 frame{};
    frame.AddrPC.Offset = context.Eip;
    frame.AddrPC.Mode = AddrModeFlat;
    frame.AddrFrame.Offset = context.Ebp;
    frame.AddrFrame.Mode = AddrModeFlat;
    frame.AddrStack.Offset = context.Esp;
    frame.AddrStack.Mode = AddrModeFlat;
    constexpr DWORD machine = IMAGE_FILE_MACHINE_I386;
#else
    STACKFRAME64 frame{};
    frame.AddrPC.Offset = context.Rip;
    frame.AddrPC.Mode = AddrModeFlat;
    frame.AddrFrame.Offset = context.Rbp;
    frame.AddrFrame.Mode = AddrModeFlat;
    frame.AddrStack.Offset = context.Rsp;
    frame.AddrStack.Mode = AddrModeFlat;
    constexpr DWORD machine = IMAGE_FILE_MACHINE_AMD64;
#endif
    // The walker may change the record it is given.
    CONTEXT walked = context;
    const HANDLE process = g_dbgHelp.process;
    for (int i = 0; i < kMaxFrames; ++i) {
        if (!g_dbgHelp.stackWalk(machine, process, thread, &frame, &walked, nullptr, g_dbgHelp.functionTableAccess,
                                 g_dbgHelp.moduleBase, nullptr))
            break;
        if (frame.AddrPC.Offset == 0)
            break;
        appendFrame(process, frame.AddrPC.Offset);
    }
}

void writeMinidumpOf(EXCEPTION_POINTERS* exception, DWORD threadId)
{
    if (!g_dbgHelp.miniDumpWriteDump)
        return;
    wchar_t path[MAX_PATH + 16];
    const DWORD length = GetTempPathW(MAX_PATH, path);
    if (length == 0 || length >= MAX_PATH)
        return;
    if (path[length - 1] != L'\\' && path[length - 1] != L'/')
        wcscat(path, L"\\");
    wcscat(path, L"ktcrush.bin");

    const UniqueFile file(CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return;
    MINIDUMP_EXCEPTION_INFORMATION info{};
    info.ThreadId = threadId;
    info.ExceptionPointers = exception;
    info.ClientPointers = TRUE;
    g_dbgHelp.miniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file.get(), MiniDumpWithDataSegs,
                                exception ? &info : nullptr, nullptr, nullptr);
}

void describeCrash(EXCEPTION_POINTERS* exception, DWORD threadId)
{
    writeMinidumpOf(exception, threadId);
    g_crashText[0] = '\0';
    if (exception && exception->ExceptionRecord)
        appendDescription(*exception->ExceptionRecord);
    else
        appendText("Unknown");
    appendText("\n\nCall stack:\n");
    if (exception && exception->ContextRecord)
        appendCallStack(*exception->ContextRecord, threadId);
}

DWORD WINAPI crashWriterMain(void*)
{
    for (;;) {
        WaitForSingleObject(g_writer.wake, INFINITE);
        if (g_writer.stop)
            return 0;
        describeCrash(g_writer.exception, g_writer.threadId);
        SetEvent(g_writer.done);
    }
}

void startCrashWriter()
{
    g_writer.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g_writer.done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (g_writer.wake && g_writer.done)
        g_writer.thread = CreateThread(nullptr, 0, crashWriterMain, nullptr, 0, nullptr);
}

void stopCrashWriter()
{
    if (g_writer.thread) {
        g_writer.stop = true;
        SetEvent(g_writer.wake);
        // A writer still stuck in a crash's description keeps its handles; the process is ending.
        if (WaitForSingleObject(g_writer.thread, kWriterStopMs) != WAIT_OBJECT_0)
            return;
        CloseHandle(g_writer.thread);
    }
    if (g_writer.wake)
        CloseHandle(g_writer.wake);
    if (g_writer.done)
        CloseHandle(g_writer.done);
    g_writer = CrashWriter{};
}

} // namespace

void loadDbgHelp(HANDLE process)
{
    if (g_dbgHelp.module)
        return;
    DbgHelp loaded;
    loaded.module = LoadLibraryW(L"dbghelp.dll");
    if (!loaded.module)
        return;
    loaded.process = process;
    const HMODULE m = loaded.module;
    // Without the dump writer the crash text is still written; the dump is then left out.
    static_cast<void>(bind(m, "MiniDumpWriteDump", loaded.miniDumpWriteDump));
    const bool complete =
        bind(m, "SymSetOptions", loaded.symSetOptions) && bind(m, "SymInitialize", loaded.symInitialize) &&
        bind(m, "SymCleanup", loaded.symCleanup) && bind(m, "StackWalk64", loaded.stackWalk) &&
        bind(m, "SymFunctionTableAccess64", loaded.functionTableAccess) &&
        bind(m, "SymGetModuleBase64", loaded.moduleBase) && bind(m, "SymGetLineFromAddr64", loaded.lineFromAddr) &&
        bind(m, "SymGetSymFromAddr64", loaded.symFromAddr);
    loaded.symbolsBound = complete;
    g_dbgHelp = loaded;
    startCrashWriter();
}

void unloadDbgHelp()
{
    if (!g_dbgHelp.module)
        return;
    stopCrashWriter();
    if (g_dbgHelp.symbolsReady)
        g_dbgHelp.symCleanup(g_dbgHelp.process);
    FreeLibrary(g_dbgHelp.module);
    g_dbgHelp = DbgHelp{};
}

void writeMinidump(EXCEPTION_POINTERS* exception)
{
    writeMinidumpOf(exception, GetCurrentThreadId());
}

LONG crashFilter(EXCEPTION_POINTERS* exception)
{
    // Two crashes at once are described one after the other; the text then holds the later one.
    AcquireSRWLockExclusive(&g_crashLock);
    const bool overflow = exception && exception->ExceptionRecord &&
                          exception->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW;
    if (overflow && g_writer.thread) {
        g_writer.exception = exception;
        g_writer.threadId = GetCurrentThreadId();
        SignalObjectAndWait(g_writer.wake, g_writer.done, kWriterWaitMs, FALSE);
    } else {
        describeCrash(exception, GetCurrentThreadId());
    }
    ReleaseSRWLockExclusive(&g_crashLock);
    return 1;
}

const char* getCrashText()
{
    return g_crashText;
}

void onHttpThreadCrash()
{
    if (!postFatalReport())
        ExitProcess(1);
}
