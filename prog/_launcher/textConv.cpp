#include <windows.h>

#include "prog/_launcher/textConv.h"

namespace launcher {

namespace {

std::wstring toWide(UINT codePage, std::string_view text)
{
    if (text.empty())
        return {};
    const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(n > 0 ? n : 0, L'\0');
    if (n > 0)
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string fromWide(UINT codePage, std::wstring_view text)
{
    if (text.empty())
        return {};
    const int n =
        WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), narrow.data(), n, nullptr,
                            nullptr);
    return narrow;
}

} // namespace

std::wstring ansiToWide(std::string_view text)
{
    return toWide(CP_ACP, text);
}

std::string wideToAnsi(std::wstring_view text)
{
    return fromWide(CP_ACP, text);
}

std::wstring utf8ToWide(std::string_view text)
{
    return toWide(CP_UTF8, text);
}

std::string wideToUtf8(std::wstring_view text)
{
    return fromWide(CP_UTF8, text);
}

std::string ansiToUtf8(std::string_view text)
{
    return wideToUtf8(ansiToWide(text));
}

std::string utf8ToAnsi(std::string_view text)
{
    return wideToAnsi(utf8ToWide(text));
}

} // namespace launcher
