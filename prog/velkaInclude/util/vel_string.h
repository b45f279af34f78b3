// The engine's two string types, the case tables and the code-page conversions.
// `String` is a `Tab<char>` whose count includes the terminator (a three-letter text has count 4; an empty one 0).
// `SimpleString` is one owned copy of a text on the default allocator.
#pragma once

#include "prog/velkaInclude/generic/vel_tab.h"

#include <cstdarg>

class String : public Tab<char> {
public:
    String() : Tab<char>(mem_default) {}
    explicit String(MemAllocator* allocator) : Tab<char>(allocator) {}
    String(const char* text);
    String(const char* text, int length);
    String(int sizeHint, const char* format, ...) __attribute__((format(printf, 3, 4)));
    String(const String& other) = default;

    String& operator=(const char* text);
    String& operator=(const String& other) { return *this = other.str(); }

    // Never null: "" for an empty string.
    const char* str() const { return num > 0 ? data : ""; }
    operator const char*() const { return str(); }
    int length() const { return num > 0 ? num - 1 : 0; }
    bool empty() const { return length() == 0; }

    // Formats into the string's own block, growing past the hint only when the text needs it. Returns the length,
    // or a negative number on failure.
    int vprintf(int sizeHint, const char* format, va_list args);
    int printf(int sizeHint, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // Inserts n characters (spaces when `text` is null) at `at`, clamped so that the terminator stays last.
    // Returns the position used; n <= 0 changes nothing.
    int insert(int at, const char* text, int n);
    // Inserts before the terminator; returns the position of the first inserted character.
    int append(const char* text, int n);
    int append(const char* text);
    int appendPrintf(int sizeHint, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // Path forms of the text, in place.
    void simplifyPath();
    void stripFileName();
};

class SimpleString {
public:
    SimpleString() = default;
    SimpleString(const char* text) { *this = text; }
    SimpleString(const SimpleString& other) { *this = other.m_text; }
    SimpleString& operator=(const SimpleString& other)
    {
        if (this != &other)
            *this = other.m_text;
        return *this;
    }
    SimpleString& operator=(const char* text);
    ~SimpleString();

    const char* str() const { return m_text ? m_text : ""; }
    operator const char*() const { return str(); }
    bool empty() const { return !m_text || !*m_text; }

private:
    char* m_text = nullptr;
};

// Fills both tables from the system's case mapping of every byte value in the current ANSI code page. The tables
// are filled on first use; a program that changes its locale calls this again.
void init_case_tables();
const unsigned char* upper_case_table();
const unsigned char* lower_case_table();
// Lowers the text in place and returns it; null stays null.
char* str_to_lower(char* text);
// The difference of the first two upper-cased bytes that differ, or 0.
int str_compare_nocase(const char* a, const char* b);

// Whole-text conversions between UTF-16 and the ANSI code page; the results are always terminated.
void wide_to_ansi_string(const wchar_t* text, String& result);
void ansi_to_wide_tab(const char* text, Tab<wchar_t>& result);
