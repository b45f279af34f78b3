// Call stacks for fatal reports and engine exceptions, through the debugging library.
#include <windows.h>

#include <dbghelp.h>

#include "prog/velkaInclude/kernel/vel_boundedText.h"
#include "prog/velkaInclude/kernel/vel_debug.h"

#include <cstdint>

namespace {

void* const kNoFrame = reinterpret_cast<void*>(intptr_t(-1));

char g_stackText[8192];

const char* skipLeadingDots(const char* file)
{
    while (*file == '.' || *file == '/' || *file == '\\')
        ++file;
    return file;
}

// Whether the symbol engine would find room for its tables. A report raised because the address space ran out
// must still end the process as it should, and the symbol engine may crash where it finds none.
bool roomForSymbols()
{
    constexpr size_t kRoom = size_t(16) << 20;
    void* probe = VirtualAlloc(nullptr, kRoom, MEM_RESERVE, PAGE_NOACCESS);
    if (!probe)
        return false;
    VirtualFree(probe, 0, MEM_RELEASE);
    return true;
}

// The symbol engine is started on the first report that wants names and has room for them; frames it cannot
// resolve stay addresses.
bool symbolsReady()
{
    static bool tried = false;
    static bool ready = false;
    if (!tried) {
        if (!roomForSymbols())
            return false;
        tried = true;
        SymSetOptions(SymGetOptions() | SYMOPT_UNDNAME | SYMOPT_LOAD_LINES | SYMOPT_FAIL_CRITICAL_ERRORS);
        ready = SymInitialize(GetCurrentProcess(), nullptr, TRUE) != FALSE;
    }
    return ready;
}

void describeFrame(BoundedText& text, void* address)
{
    text.printf("  %p", address);
    const HANDLE process = GetCurrentProcess();
    const DWORD64 pc = DWORD64(uintptr_t(address));
    bool known = false;
    if (symbolsReady()) {
        IMAGEHLP_MODULE64 module{};
        module.SizeOfStruct = sizeof(module);
        if (SymGetModuleInfo64(process, pc, &module))
            text.printf(" %s!", module.ModuleName);

        alignas(SYMBOL_INFO) char symbolStorage[sizeof(SYMBOL_INFO) + 256];
        auto* symbol = reinterpret_cast<SYMBOL_INFO*>(symbolStorage);
        symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
        symbol->MaxNameLen = 255;
        DWORD64 displacement = 0;
        const bool haveSymbol = SymFromAddr(process, pc, &displacement, symbol) != FALSE;

        IMAGEHLP_LINE64 line{};
        line.SizeOfStruct = sizeof(line);
        DWORD lineDisplacement = 0;
        const bool haveLine = SymGetLineFromAddr64(process, pc, &lineDisplacement, &line) != FALSE;

        if (haveSymbol) {
            char undecorated[256];
            const char* name = symbol->Name;
            if (UnDecorateSymbolName(symbol->Name, undecorated, sizeof(undecorated), 650))
                name = undecorated;
            if (haveLine)
                text.printf(" %s  +%u/%u\n      %s(%d)    +%d", name, unsigned(displacement), unsigned(symbol->Size),
                            skipLeadingDots(line.FileName), int(line.LineNumber), int(lineDisplacement));
            else
                text.printf(" %s  +%u/%u", name, unsigned(displacement), unsigned(symbol->Size));
            known = true;
        } else if (haveLine) {
            text.printf("    File=%s\n in Line=%d,Col=%d", line.FileName, int(line.LineNumber), int(lineDisplacement));
            known = true;
        }
    }
    if (!known)
        text.append(" --unknown--");
    text.append("\n");
}

} // namespace

void capture_stack(void** frames, int count, int skip)
{
    for (int i = 0; i < count; ++i)
        frames[i] = kNoFrame;

    // The system's walk of the frame chain is quick and needs no symbols; the debugging library's walk serves
    // where it finds nothing.
    void* walked[64];
    const int n = RtlCaptureStackBackTrace(DWORD(skip), DWORD(count < 64 ? count : 64), walked, nullptr);
    for (int i = 0; i < n; ++i)
        frames[i] = walked[i];
    if (n > 0 || !symbolsReady())
        return;

    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    RtlCaptureContext(&context);
    STACKFRAME64 frame{};
    frame.AddrPC.Offset = context.Eip;
    frame.AddrPC.Mode = AddrModeFlat;
    frame.AddrStack.Offset = context.Esp;
    frame.AddrStack.Mode = AddrModeFlat;
    frame.AddrFrame.Offset = context.Ebp;
    frame.AddrFrame.Mode = AddrModeFlat;
    const HANDLE process = GetCurrentProcess();
    const HANDLE thread = GetCurrentThread();
    int stored = 0;
    for (int step = 0; stored < count && step < count + skip + 8; ++step) {
        if (!StackWalk64(IMAGE_FILE_MACHINE_I386, process, thread, &frame, &context, nullptr, SymFunctionTableAccess64,
                         SymGetModuleBase64, nullptr) ||
            frame.AddrPC.Offset == 0)
            break;
        if (step >= skip)
            frames[stored++] = reinterpret_cast<void*>(uintptr_t(frame.AddrPC.Offset));
    }
}

const char* format_call_stack(void* const* frames, int count)
{
    int n = 0;
    while (n < count && frames[n] != kNoFrame)
        ++n;
    BoundedText text(g_stackText, sizeof(g_stackText));
    text.printf("Call stack (%d frames):\n", n);
    for (int i = 0; i < n; ++i)
        describeFrame(text, frames[i]);
    return g_stackText;
}
