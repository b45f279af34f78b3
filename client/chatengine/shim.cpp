/*
 * Converts text between UTF-8 and UTF-16 in two passes, one to measure and one to write.
 */
#include "client/chatengine/text.h"
ktString utf8FromWide(const wchar_t* text, int length)
{
    if (!text)
        return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    // The extra zero ends the text when an explicit length leaves it unterminated.
    std::string s(n + 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, s.data(), n, nullptr, nullptr);
    return ktString(s.c_str());
}
ktWString utf8ToWide(const char* text, int length)
{
    if (!text || !*text || !length)
        return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text, length, nullptr, 0);
    std::wstring s(n + 1, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, length, s.data(), n);
    return ktWString(s.c_str());
}
