#include "client/base/threads/crashguard.h"

#include "client/base/threads/lock.h"

#include <atomic>
#include <new>

namespace {

std::atomic<ktCrashFilter> g_filter{nullptr};

constexpr DWORD kOutOfMemoryCode = 0xC0000017; // STATUS_NO_MEMORY

// An exception registration record on the thread's chain, with what the guard needs to come back to its caller.
struct GuardFrame {
    GuardFrame* next;
    void* handler;
    void* resume[5]; // for __builtin_setjmp
};

GuardFrame* chainHead()
{
    GuardFrame* head;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(head));
    return head;
}

void setChainHead(GuardFrame* head)
{
    __asm__ volatile("movl %0, %%fs:0" : : "r"(head) : "memory");
}

extern "C" EXCEPTION_DISPOSITION __cdecl guardHandler(EXCEPTION_RECORD* record, void* establisher, CONTEXT* context,
                                                      void*)
{
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
        return ExceptionContinueSearch;
    EXCEPTION_POINTERS pointers{record, context};
    const ktCrashFilter filter = g_filter.load();
    const LONG answer = filter ? filter(&pointers) : EXCEPTION_EXECUTE_HANDLER;
    if (answer == EXCEPTION_CONTINUE_EXECUTION)
        return ExceptionContinueExecution;
    if (answer != EXCEPTION_EXECUTE_HANDLER)
        return ExceptionContinueSearch;
    // Unwind the frames between the crash and the guard, then jump back into runGuarded. The unwinder may not keep
    // the callee-saved registers, so the frame is read back from memory.
    GuardFrame* volatile frame = static_cast<GuardFrame*>(establisher);
    RtlUnwind(frame, nullptr, record, nullptr);
    __builtin_longjmp(frame->resume, 1);
}

// A C++ exception that leaves the body is a crash like any other: once it has unwound to here, it is raised again
// as a structured exception under the guard's own record, so that the filter reports it and the guard's caller
// carries on. Out of memory keeps the system's code for it; every other exception has one of its own.
__attribute__((noinline)) void callBody(GuardFrame* frame, void (*body)(void*), void* context)
{
    DWORD escaped = 0;
    try {
        body(context);
    } catch (const std::bad_alloc&) {
        escaped = kOutOfMemoryCode;
    } catch (...) {
        escaped = kEscapedExceptionCode;
    }
    if (escaped) {
        setChainHead(frame);
        RaiseException(escaped, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    }
}

// Kept out of line, so that the registers that __builtin_setjmp does not keep carry nothing across the jump.
__attribute__((noinline)) bool runInFrame(GuardFrame* frame, void (*body)(void*), void* context)
{
    if (__builtin_setjmp(frame->resume) == 0) {
        setChainHead(frame);
        callBody(frame, body, context);
        setChainHead(frame->next);
        return true;
    }
    setChainHead(frame->next);
    return false;
}

} // namespace

void setCrashFilter(ktCrashFilter filter)
{
    g_filter.store(filter);
}

bool runGuarded(void (*body)(void* context), void* context)
{
    volatile GuardFrame frame{};
    auto* f = const_cast<GuardFrame*>(&frame);
    f->next = chainHead();
    f->handler = reinterpret_cast<void*>(&guardHandler);
    if (runInFrame(f, body, context))
        return true;
    releaseLocksOfThisThread();
    return false;
}
