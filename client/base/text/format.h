// printf-style formatting through one process-wide 64 KB area under its own lock, and the small text operations
// beside it. The formats have the Microsoft meaning: in a UTF-16 format %s takes UTF-16 text and %S 8-bit text, and
// %I64i takes a 64-bit number. Results are exact-size copies, always terminated; any thread.
#pragma once

#include "client/base/strings.h"

#include <cstdarg>
#include <cstdint>

// A result longer than 65,535 characters (32,767 UTF-16 units) is cut there.
ktString formatString(const char* format, ...) __attribute__((format(ms_printf, 1, 2)));
ktString formatStringV(const char* format, va_list args);
ktWString formatWString(const wchar_t* format, ...);
ktWString formatWStringV(const wchar_t* format, va_list args);

// The target relative to the folder, canonicalised; empty when there is no common root.
ktWString relativePathEx(const wchar_t* target, const wchar_t* folder, std::uint32_t targetAttributes);
ktWString relativePath(const wchar_t* target, const wchar_t* folder);

// False when either text is missing, also when both are.
bool equalsNoCaseA(const char* a, const char* b);
bool equalsNoCase(const wchar_t* a, const wchar_t* b);
bool equalsExact(const wchar_t* a, const wchar_t* b);

// The local time as 07:04:09 and the local date as 05/03/2009 (day, month, year).
ktWString formatClockTime();
ktWString formatCalendarDate();

// Ctrl+Backspace in a text field: removes the word before the caret, or the selection from `start` to `end`.
// Returns the edited text; `caret` receives where the removal began.
ktWString wordAround(const ktWString& text, std::uint32_t start, std::uint32_t end, std::uint32_t& caret);

// Finds the printf conversions of a text (a doubled %% is none) and stores, for the first `capacity` of them, the
// address of the unit after the '%'. Returns how many there are, which may exceed `capacity`.
std::uint32_t findFormatSpecs(const wchar_t* text, const wchar_t** specs, std::int32_t capacity);

std::uint64_t totalFileSize(const ktWStringList& paths);
