// The one crash guard of the client, in place of a structured-exception block: the entry function and every guarded
// thread run their body through it. A crash that reaches the guard goes to the crash filter first, while the failing
// code is still on the stack; then the guard's caller carries on after the body, and every ktLock that the thread
// held is given back.
#pragma once

#include <windows.h>

// The filter's answer follows the structured-exception convention: EXCEPTION_EXECUTE_HANDLER ends the body,
// EXCEPTION_CONTINUE_SEARCH lets the crash go on to outer handlers, EXCEPTION_CONTINUE_EXECUTION resumes it.
using ktCrashFilter = LONG (*)(EXCEPTION_POINTERS* pointers);

// The crash report writer installs its filter once at start-up; without one the guard only ends the body.
void setCrashFilter(ktCrashFilter filter);

// The code under which a C++ exception that left a guarded body reaches the filter (std::bad_alloc comes as the
// system's out-of-memory code, 0xC0000017).
inline constexpr DWORD kEscapedExceptionCode = 0xE04B5445;

// Runs body(context). True when it returned, false when a crash ended it, a C++ exception that left the body
// included: no exception comes out of the guard.
bool runGuarded(void (*body)(void* context), void* context);

template <typename Body>
bool runGuarded(Body&& body)
{
    return runGuarded([](void* context) { (*static_cast<Body*>(context))(); }, &body);
}
