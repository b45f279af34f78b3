/*
 * Formats text in one shared area and copies the result out before the lock is released, so no
 * caller ever holds a pointer into it. The narrow and wide formatters and the relative path code
 * take turns in that area. The clock and date functions reach it through formatWString, while the
 * comparisons, the word removal and the conversion scan work on their arguments alone.
 */
#include <windows.h>

#include "client/base/text/format.h"

#include "client/base/files/files.h"
#include "client/base/threads/lock.h"

#include <shlwapi.h>

#include <cstdio>
#include <ctime>
#include <cwchar>
#include <cwctype>
#include <mutex>

namespace {

constexpr std::size_t kAreaBytes = 65536;

struct ktSharedFormatBuffer {
    // The same bytes serve as 65,536 chars or 32,768 wide units, hence the alignment.
    alignas(wchar_t) char text[kAreaBytes];
    ktLock lock;
};

// Built on first use and kept until the process ends, so formatting works in every static destructor too.
ktSharedFormatBuffer& sharedFormatBuffer()
{
    // The initialisation of a local static runs once even when threads race here, and the lock is
    // ready before the pointer can be seen.
    static ktSharedFormatBuffer* const buffer = [] {
        auto* created = new ktSharedFormatBuffer;
        created->lock.initLock();
        return created;
    }();
    return *buffer;
}

wchar_t* wideArea(ktSharedFormatBuffer& buffer)
{
    return reinterpret_cast<wchar_t*>(buffer.text);
}

} // namespace

ktString formatStringV(const char* format, va_list args)
{
    if (!format || !*format)
        return {};
    ktSharedFormatBuffer& buffer = sharedFormatBuffer();
    const ktLockGuard guard(buffer.lock);
    const int n = _vsnprintf(buffer.text, kAreaBytes, format, args);
    // The count leaves out the terminator, and the call writes none when the output fills the
    // area. A negative count, or one of 65,536, therefore becomes 65,535, which keeps the last
    // byte free for the zero.
    const std::size_t length = n < 0 || static_cast<std::size_t>(n) >= kAreaBytes ? kAreaBytes - 1 : n;
    buffer.text[length] = 0;
    return ktString(buffer.text, length);
}

ktString formatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ktString result = formatStringV(format, args);
    va_end(args);
    return result;
}

ktWString formatWStringV(const wchar_t* format, va_list args)
{
    if (!format || !*format)
        return {};
    constexpr std::size_t units = kAreaBytes / sizeof(wchar_t);
    ktSharedFormatBuffer& buffer = sharedFormatBuffer();
    const ktLockGuard guard(buffer.lock);
    wchar_t* text = wideArea(buffer);
    const int n = _vsnwprintf(text, units, format, args);
    // The limit counts wide units, not bytes: 32,768 of them, of which 32,767 can hold text.
    const std::size_t length = n < 0 || static_cast<std::size_t>(n) >= units ? units - 1 : n;
    text[length] = 0;
    return ktWString(text, length);
}

ktWString formatWString(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    ktWString result = formatWStringV(format, args);
    va_end(args);
    return result;
}

// The folder is passed as a directory, so its last component counts as a level of the path. Either
// call failing leaves the result empty.
ktWString relativePathEx(const wchar_t* target, const wchar_t* folder, std::uint32_t targetAttributes)
{
    ktWString result;
    ktSharedFormatBuffer& buffer = sharedFormatBuffer();
    const ktLockGuard guard(buffer.lock);
    wchar_t* text = wideArea(buffer);
    text[0] = 0;
    if (PathRelativePathToW(text, folder, FILE_ATTRIBUTE_DIRECTORY, target, targetAttributes)) {
        // The canonical form is written back into the shared area, so its input must first be
        // copied out.
        const ktWString relative(text);
        if (PathCanonicalizeW(text, relative.c_str()))
            result = text;
    }
    return result;
}

ktWString relativePath(const wchar_t* target, const wchar_t* folder)
{
    // The target is taken to be a file; callers with a directory use relativePathEx and pass its
    // attributes.
    return relativePathEx(target, folder, FILE_ATTRIBUTE_NORMAL);
}

bool equalsNoCaseA(const char* a, const char* b)
{
    return a && b && _stricmp(a, b) == 0;
}

bool equalsNoCase(const wchar_t* a, const wchar_t* b)
{
    return a && b && _wcsicmp(a, b) == 0;
}

bool equalsExact(const wchar_t* a, const wchar_t* b)
{
    return a && b && wcscmp(a, b) == 0;
}

namespace {

std::tm localNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The library owns the returned structure and may overwrite it on a later call, so it is
    // copied at once. A null return leaves all fields zero.
    if (const std::tm* converted = std::localtime(&now))
        local = *converted;
    return local;
}

} // namespace

ktWString formatClockTime()
{
    const std::tm t = localNow();
    return formatWString(L"%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
}

ktWString formatCalendarDate()
{
    const std::tm t = localNow();
    // Months count from 0 and years from 1900, so 5 March 2009 arrives as tm_mon 2 and tm_year
    // 109.
    return formatWString(L"%02d/%02d/%04d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
}

namespace {

bool isWordSeparator(wchar_t unit)
{
    return iswpunct(unit) || iswspace(unit);
}

} // namespace

ktWString wordAround(const ktWString& text, std::uint32_t start, std::uint32_t end, std::uint32_t& caret)
{
    ktWString result = text;
    const std::uint32_t size = static_cast<std::uint32_t>(text.size());
    // Positions past the end are clamped to it. If start then lies after end, nothing is removed
    // and the caret is set to start.
    start = start < size ? start : size;
    end = end < size ? end : size;
    std::uint32_t p = start;
    if (start == end) {
        // The caret stands after the unit it deletes back from; the word's first unit is the one after a separator.
        while (p > 0 && isWordSeparator(text[p - 1]))
            --p;
        // In "foo bar, " with the caret at 9, the first loop steps back over the blank and the
        // comma to 7, this one over "bar" to 4. Units 4 to 8 go, leaving "foo " with the caret at
        // 4.
        while (p > 0 && !isWordSeparator(text[p - 1]))
            --p;
    }
    if (p < end)
        result.erase(p, end - p);
    caret = p;
    return result;
}

std::uint32_t findFormatSpecs(const wchar_t* text, const wchar_t** specs, std::int32_t capacity)
{
    std::uint32_t count = 0;
    if (!text)
        return 0;
    for (const wchar_t* at = wcschr(text, L'%'); at; at = wcschr(at, L'%')) {
        if (at[1] == L'%') {
            at += 2;
            continue;
        }
        // The signed 64-bit comparison makes a negative capacity store nothing. With null specs
        // the conversions are only counted.
        if (specs && static_cast<std::int64_t>(count) < capacity)
            specs[count] = at + 1;
        // "50%% of %s" counts 1, as the doubled sign was skipped whole. A lone '%' at the end also
        // counts, and its stored address is that of the terminator.
        ++count;
        ++at;
    }
    return count;
}

std::uint64_t totalFileSize(const ktWStringList& paths)
{
    std::uint64_t total = 0;
    for (const ktWString& path : paths)
        total += fileSize(path);
    // A path listed twice is added twice.
    return total;
}
