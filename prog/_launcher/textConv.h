// Text conversions of the launcher: it works in the ANSI code page, the page engine in UTF-16 and HTML in UTF-8.
// Any thread; nothing is shared between calls.
#pragma once

#include <string>
#include <string_view>

namespace launcher {

std::wstring ansiToWide(std::string_view text);
std::string wideToAnsi(std::wstring_view text);
std::wstring utf8ToWide(std::string_view text);
std::string wideToUtf8(std::wstring_view text);
std::string ansiToUtf8(std::string_view text);
std::string utf8ToAnsi(std::string_view text);

} // namespace launcher
