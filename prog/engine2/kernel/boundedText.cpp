/*
 * Builds text in a caller's fixed buffer and cuts it short where it would overrun. The cursor
 * stands on the terminator, and m_left counts the bytes from there on, terminator included. A cut
 * sets m_left to 0, and later output is dropped.
 */
#include "prog/velkaInclude/kernel/vel_boundedText.h"

#include <cstdio>
#include <cstring>

BoundedText::BoundedText(char* buffer, int size) : m_cursor(buffer), m_left(size > 0 ? size : 0)
{
    if (m_left > 0)
        *m_cursor = 0;
}

void BoundedText::append(const char* data, int n)
{
    if (m_left <= 0 || n <= 0)
        return;
    // In 8 bytes, "abc" leaves 5; "defgh" needs 6 with its terminator, so only "defg" is kept.
    if (n + 1 > m_left) {
        std::memcpy(m_cursor, data, m_left - 1);
        m_cursor[m_left - 1] = 0;
        m_cursor += m_left - 1;
        m_left = 0;
        return;
    }
    std::memcpy(m_cursor, data, n);
    m_cursor += n;
    m_left -= n;
    *m_cursor = 0;
}

void BoundedText::append(const char* text)
{
    if (text)
        append(text, int(std::strlen(text)));
}

void BoundedText::printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
}

void BoundedText::vprintf(const char* format, va_list args)
{
    if (m_left <= 0)
        return;
    const int written = std::vsnprintf(m_cursor, m_left, format, args);
    // vsnprintf returns the full length wanted, so m_left or more means the text was cut.
    if (written < 0 || written >= m_left) {
        m_cursor[m_left - 1] = 0;
        m_cursor += m_left - 1;
        m_left = 0;
        return;
    }
    m_cursor += written;
    m_left -= written;
}
