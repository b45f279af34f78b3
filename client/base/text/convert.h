// Every change of text encoding: UTF-16 inside the client, UTF-8 at the service and chat borders, the ANSI code page
// for the few interfaces that take 8-bit text. No conversion reports an error: a failed one gives an empty text.
// Stateless; any thread.
#pragma once

#include "client/base/strings.h"

// A count of -1 means zero-terminated input, whose terminator is converted too.
inline constexpr int kZeroTerminated = -1;

ktString wideToAnsi(const wchar_t* text);
ktWString ansiToWide(const char* text);
ktWString utf8ToWide(const char* bytes, int count = kZeroTerminated);
// Keeps zero units of the input and adds no terminator.
ktWideBuffer utf8StringToWide(const ktByteBuffer& bytes);
ktString wideToUtf8(const wchar_t* text);
// Rewrites `out` with the UTF-8 bytes of the units; an empty input leaves it as it was.
void wideToUtf8Bytes(const wchar_t* units, int count, ktByteBuffer& out);

inline ktString wideToUtf8(const ktWString& text)
{
    return wideToUtf8(text.c_str());
}
inline ktWString utf8ToWide(const ktString& text)
{
    return utf8ToWide(text.data(), static_cast<int>(text.size()));
}
