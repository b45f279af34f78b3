/*
 * Converts text in two system calls, the first measuring and the second writing into a buffer of
 * that size. The functions that return strings then copy up to the first zero, while those working
 * on buffers keep the full converted length. A measured length of zero or less ends the conversion
 * with an empty result.
 */
#include <windows.h>

#include "client/base/text/convert.h"

#include <climits>
#include <cwchar>

namespace {

ktString untilZero(const char* bytes)
{
    return bytes ? ktString(bytes) : ktString();
}

ktWString untilZero(const wchar_t* units)
{
    return units ? ktWString(units) : ktWString();
}

} // namespace

ktString wideToAnsi(const wchar_t* text)
{
    if (!text)
        return {};
    const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    // The measured length already counts the terminator, so "abc" gives n = 4 and a buffer of 5.
    // Its elements start as zeros, so a failed second call still reads as empty text.
    ktByteBuffer bytes(static_cast<std::size_t>(n) + 1);
    WideCharToMultiByte(CP_ACP, 0, text, -1, reinterpret_cast<char*>(bytes.data()), n + 1, nullptr, nullptr);
    bytes.back() = 0;
    return untilZero(reinterpret_cast<const char*>(bytes.data()));
}

ktWString ansiToWide(const char* text)
{
    if (!text || !*text)
        return {};
    const int n = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, -1, nullptr, 0);
    if (n <= 0)
        return {};
    ktWideBuffer units(static_cast<std::size_t>(n) + 1);
    MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, -1, units.data(), n);
    return untilZero(units.data());
}

ktWString utf8ToWide(const char* bytes, int count)
{
    if (!bytes || !*bytes || count == 0)
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, bytes, count, nullptr, 0);
    if (n <= 0)
        return {};
    // With an explicit count the system adds no terminator: 3 ASCII bytes give n = 3, and the
    // fourth, zero-filled unit ends the text.
    ktWideBuffer units(static_cast<std::size_t>(n) + 1);
    MultiByteToWideChar(CP_UTF8, 0, bytes, count, units.data(), n);
    // A zero byte inside the input ends the text there.
    return untilZero(terminatedWideUnits(units));
}

ktWideBuffer utf8StringToWide(const ktByteBuffer& bytes)
{
    ktWideBuffer units;
    // The system call takes its length as an int, so a larger buffer is refused before the cast
    // below could change its size.
    if (bytes.empty() || bytes.size() > INT_MAX)
        return units;
    const char* source = reinterpret_cast<const char*>(bytes.data());
    const int size = static_cast<int>(bytes.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, source, size, nullptr, 0);
    if (n <= 0)
        return units;
    units.resize(static_cast<std::size_t>(n));
    MultiByteToWideChar(CP_UTF8, 0, source, size, units.data(), n);
    return units;
}

void wideToUtf8Bytes(const wchar_t* units, int count, ktByteBuffer& out)
{
    if (!units || !*units)
        return;
    const int n = WideCharToMultiByte(CP_UTF8, 0, units, count, nullptr, 0, nullptr, nullptr);
    // The old contents give way to exactly n bytes; a failed measurement leaves the buffer empty.
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, units, count, reinterpret_cast<char*>(out.data()), n, nullptr, nullptr);
}

ktString wideToUtf8(const wchar_t* text)
{
    if (!text || !*text)
        return {};
    ktByteBuffer bytes;
    wideToUtf8Bytes(text, kZeroTerminated, bytes);
    // The terminator was converted with the text, so nothing is appended here. After a failed
    // conversion the buffer is empty, the view is null and the result is an empty string.
    return untilZero(terminatedBytesCopy(bytes));
}
