// A writer of several pieces of text into one caller's buffer that never runs past it. The text in the buffer is
// always terminated; once a piece did not fit, the rest is dropped.
#pragma once

#include <cstdarg>

class BoundedText {
public:
    BoundedText(char* buffer, int size);

    // Copies n bytes; when they do not all fit, copies what does and stops taking text.
    void append(const char* data, int n);
    void append(const char* text);
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void vprintf(const char* format, va_list args);

    int left() const { return m_left; }

private:
    char* m_cursor;
    int m_left;
};
