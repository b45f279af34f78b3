#include <windows.h>

#include "prog/velkaInclude/util/vel_string.h"

#include <cwchar>

void wide_to_ansi_string(const wchar_t* text, String& result)
{
    if (!text)
        text = L"";
    // Sized by the converted text: in double-byte code pages one character may take two bytes.
    const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) {
        result = "";
        return;
    }
    result.resize(size);
    std::memset(result.ptr(), 0, size_t(size));
    WideCharToMultiByte(CP_ACP, 0, text, -1, result.ptr(), size, nullptr, nullptr);
    result.ptr()[size - 1] = 0;
}

void ansi_to_wide_tab(const char* text, Tab<wchar_t>& result)
{
    if (!text)
        text = "";
    const int length = int(std::strlen(text));
    result.resize(length + 1);
    std::memset(result.ptr(), 0, size_t(length + 1) * sizeof(wchar_t));
    if (length > 0)
        MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, length, result.ptr(), length);
}
