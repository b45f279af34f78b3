// Text helpers of the engine: UTF-8 and UTF-16 conversion, ASCII case folding and number reading.
#pragma once

#include <string>
#include <string_view>

namespace hl {

std::wstring utf8ToWide(std::string_view bytes);
std::string wideToUtf8(std::wstring_view text);

char asciiLower(char c);
wchar_t asciiLower(wchar_t c);
std::string lowerAscii(std::string_view text);
std::wstring lowerAscii(std::wstring_view text);
bool equalsNoCase(std::string_view a, std::string_view b);
bool equalsNoCase(std::wstring_view a, std::wstring_view b);
bool startsWithNoCase(std::wstring_view text, std::wstring_view prefix);

std::string narrow(std::wstring_view text); // ASCII only; other units become '?'
std::wstring widen(std::string_view text);  // ASCII or Latin-1 bytes

bool isSpace(wchar_t c);
std::wstring_view trim(std::wstring_view text);
std::string_view trim(std::string_view text);

// Reads a leading decimal integer with an optional sign after white space; 0 when there is none.
int readInt(std::wstring_view text);

} // namespace hl
