/*
 * Implements a growable string over a character array and a simpler one that owns a plain heap
 * copy. The array's count includes the terminating zero, so a string of three characters has a
 * count of 4, while an empty one may have a count of 0. Insertion and appending keep the
 * terminator last, and formatted appends go through a temporary string.
 */
#include "prog/velkaInclude/util/vel_string.h"

#include <cstdio>

String::String(const char* text) : Tab<char>(mem_default)
{
    *this = text;
}

String::String(const char* text, int length) : Tab<char>(mem_default)
{
    if (text && length > 0) {
        resize(length + 1);
        std::memcpy(data, text, size_t(length));
        data[length] = 0;
    }
}

String::String(int sizeHint, const char* format, ...) : Tab<char>(mem_default)
{
    va_list args;
    va_start(args, format);
    vprintf(sizeHint, format, args);
    va_end(args);
}

String& String::operator=(const char* text)
{
    if (!text || !*text) {
        num = 0;
        return *this;
    }
    const int size = int(std::strlen(text)) + 1;
    // The text may be this string's own.
    if (text >= data && text < data + num) {
        // Source and target overlap here, so memmove is needed; the tail is never longer than the
        // room already held.
        std::memmove(data, text, size_t(size));
        num = size;
        return *this;
    }
    if (capacity() < size)
        resize(size);
    std::memcpy(data, text, size_t(size));
    num = size;
    return *this;
}

int String::vprintf(int sizeHint, const char* format, va_list args)
{
    if (capacity() < sizeHint)
        resize(sizeHint);
    char scratch[512];
    const char* realFormat = preprocess_velka_format_str(scratch, sizeof(scratch), format);

    va_list again;
    // The first pass uses up args, so a second pass after growing needs its own copy.
    va_copy(again, args);
    // With no room yet this only measures. A capacity of 4 and the text "hello" give 5, so the
    // block grows to 6 and the text is formatted again.
    int length = std::vsnprintf(capacity() > 0 ? data : nullptr, size_t(capacity()), realFormat, args);
    if (length >= 0 && length + 1 <= capacity()) {
        num = length + 1;
        data[length] = 0;
        shrinkBlock(length + 1);
        va_end(again);
        return length;
    }
    if (length >= 0) {
        resize(length + 1);
        length = std::vsnprintf(data, size_t(length + 1), realFormat, again);
        if (length < 0)
            data[0] = 0;
    } else if (num > 0) {
        data[0] = 0;
    }
    va_end(again);
    return length;
}

int String::printf(int sizeHint, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = vprintf(sizeHint, format, args);
    va_end(args);
    return result;
}

int String::insert(int at, const char* text, int n)
{
    if (n <= 0)
        return at;
    if (num <= 0) {
        num = 0;
        Tab<char>::insert(0, text, n);
        if (!text)
            std::memset(data, ' ', size_t(n));
        const char terminator = 0;
        Tab<char>::append(&terminator, 1);
        return 0;
    }
    if (at < 0)
        at = 0;
    // For "abc" the count is 4, so a position above 3 becomes 3 and the text lands before the
    // terminator.
    if (at > num - 1)
        at = num - 1;
    const int pos = Tab<char>::insert(at, text, n);
    if (!text)
        std::memset(data + pos, ' ', size_t(n));
    return pos;
}

int String::append(const char* text, int n)
{
    if (n < 1)
        return num - 1;
    return insert(num > 0 ? num - 1 : 0, text, n);
}

int String::append(const char* text)
{
    return append(text, text ? int(std::strlen(text)) : 0);
}

int String::appendPrintf(int sizeHint, const char* format, ...)
{
    // A separate string lets the arguments point into this string's own text, which stays
    // unchanged while they are formatted.
    String formatted(allocator());
    va_list args;
    va_start(args, format);
    formatted.vprintf(sizeHint, format, args);
    va_end(args);
    return append(formatted.str(), formatted.length());
}

SimpleString& SimpleString::operator=(const char* text)
{
    if (text == m_text)
        return *this;
    // Copy first: the text may be part of the one being replaced.
    char* copy = text && *text ? str_dup(text, mem_default) : nullptr;
    if (m_text)
        mem_default->free(m_text);
    m_text = copy;
    return *this;
}

SimpleString::~SimpleString()
{
    if (m_text)
        mem_default->free(m_text);
}
