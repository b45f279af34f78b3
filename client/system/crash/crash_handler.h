// The crash filter of the entry function and of every guarded thread: it writes the minidump "ktcrush.bin" into the
// temporary folder and describes the crash, with the call stack of the failing thread, in one process-wide text.
// The filter runs on the crashing thread; the text is read later on the UI thread by the fatal report.
#pragma once

#include <windows.h>

// Binds the debugging library for the process; called once at start-up. Its symbol handler starts with the first
// crash. Without the library, crashes are still described, only without their call stack.
void loadDbgHelp(HANDLE process);
void unloadDbgHelp();

// Always answers 1, so that the guard runs its handler. Never fails towards its caller.
LONG crashFilter(EXCEPTION_POINTERS* exception);

// The last crash's text: zero-terminated, ANSI code page, at most 2047 characters.
const char* getCrashText();

// Writes "ktcrush.bin" into the user's temporary folder; nothing when the folder or the file is not to be had.
void writeMinidump(EXCEPTION_POINTERS* exception);

// The handler of a crashed web-request thread: the main window shows the report; without one the process ends with 1.
void onHttpThreadCrash();
