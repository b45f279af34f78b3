// The code-signature check that every downloaded program passes before it is started. Any thread.
//
// A program is checked through a handle that stays open until it has been started: while the handle is held nobody
// can write, rename or delete the file, so the program that starts is the one that was checked.
#pragma once

#include <windows.h>

#include <string_view>

#include "platform/win/handles.h"

// Opens `path` for reading and denies everyone else writing, renaming and deleting it. Empty when the file does not
// open so (it is missing, or someone holds it open for writing).
UniqueFile holdProgramFile(const wchar_t* path);

// Gives up write access to a file that `writer` wrote and holds, without a moment in which the file could be renamed
// or deleted: the returned handle reads, and denies others writing, renaming and deleting. A write that another
// program got in as the hold changed hands leaves the new handle empty, or is checked with the rest.
UniqueFile keepWrittenProgram(UniqueFile writer, const wchar_t* path);

// True when the program in `file` (opened from `path`, held as above) is signed by a code-signing certificate whose
// chain ends in a trusted root without any error, and whose subject's name is exactly `publisher`. Nothing passes
// an empty name.
bool isSignedByPublisher(HANDLE file, const wchar_t* path, std::wstring_view publisher);
