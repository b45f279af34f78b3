#include <windows.h>

#include "prog/velkaInclude/util/vel_string.h"

namespace {

unsigned char g_upper[256];
unsigned char g_lower[256];

void fill()
{
    for (int c = 0; c < 256; ++c) {
        g_upper[c] = static_cast<unsigned char>(uintptr_t(CharUpperA(reinterpret_cast<LPSTR>(uintptr_t(c)))));
        g_lower[c] = static_cast<unsigned char>(uintptr_t(CharLowerA(reinterpret_cast<LPSTR>(uintptr_t(c)))));
    }
}

void ensureTables()
{
    static const bool ready = (fill(), true);
    (void)ready;
}

} // namespace

void init_case_tables()
{
    ensureTables();
    fill();
}

const unsigned char* upper_case_table()
{
    ensureTables();
    return g_upper;
}

const unsigned char* lower_case_table()
{
    ensureTables();
    return g_lower;
}

char* str_to_lower(char* text)
{
    if (!text)
        return text;
    const unsigned char* lower = lower_case_table();
    for (char* p = text; *p; ++p)
        *p = char(lower[static_cast<unsigned char>(*p)]);
    return text;
}

int str_compare_nocase(const char* a, const char* b)
{
    const unsigned char* upper = upper_case_table();
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    for (;; ++x, ++y) {
        const int d = int(upper[*x]) - int(upper[*y]);
        if (d != 0 || *x == 0)
            return d;
    }
}
