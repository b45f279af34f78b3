#include "prog/velkaInclude/ioSys/vel_fileIo.h"

#include <cstring>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void eraseAt(char* path, size_t at, size_t n)
{
    std::memmove(path + at, path + at + n, std::strlen(path + at + n) + 1);
}

// Removes surrounding blanks and the first pair of double quotes until neither is left.
void unwrap(char* path)
{
    for (bool changed = true; changed;) {
        changed = false;
        size_t length = std::strlen(path);
        size_t lead = 0;
        while (lead < length && isBlank(path[lead]))
            ++lead;
        if (lead) {
            eraseAt(path, 0, lead);
            length -= lead;
            changed = true;
        }
        while (length > 0 && isBlank(path[length - 1])) {
            path[--length] = 0;
            changed = true;
        }
        if (char* first = std::strchr(path, '"')) {
            if (char* second = std::strchr(first + 1, '"')) {
                eraseAt(path, size_t(second - path), 1);
                eraseAt(path, size_t(first - path), 1);
                changed = true;
            }
        }
    }
}

bool endsPart(char c)
{
    return c == '/' || c == 0;
}

// The start of the part that ends just before `end` (a '/'), or of the path.
size_t partStart(const char* path, size_t end)
{
    size_t start = end;
    while (start > 0 && path[start - 1] != '/')
        --start;
    return start;
}

bool isDrive(const char* part, size_t length)
{
    return length >= 2 && part[length - 1] == ':';
}

} // namespace

void simplify_path(char* path)
{
    if (!path || !*path)
        return;
    unwrap(path);
    if (!*path)
        return;

    // Separators become '/', doubled ones single; the first character is left as it is.
    char* out = path + 1;
    for (const char* in = path + 1; *in; ++in) {
        const char c = *in == '\\' ? '/' : *in;
        if (c == '/' && out[-1] == '/' && out - 1 > path)
            continue;
        *out++ = c;
    }
    *out = 0;

    while (path[0] == '.' && path[1] == '/')
        eraseAt(path, 0, 2);

    // "." parts after a '/' or a drive colon.
    for (size_t i = 1; path[i];) {
        if (path[i] == '.' && (path[i - 1] == '/' || path[i - 1] == ':') && endsPart(path[i + 1]))
            eraseAt(path, i, path[i + 1] ? 2 : 1);
        else
            ++i;
    }

    // "..": the part before goes with it, unless it is empty, itself "..", or a drive. A part that goes from the
    // very start takes its '/' along, so "a/../b" becomes "b".
    for (size_t i = 0; path[i];) {
        if (!(path[i] == '/' && path[i + 1] == '.' && path[i + 2] == '.' && endsPart(path[i + 3]))) {
            ++i;
            continue;
        }
        const size_t start = partStart(path, i);
        const size_t length = i - start;
        const bool keep = length == 0 || (length == 2 && path[start] == '.' && path[start + 1] == '.') ||
                          isDrive(path + start, length);
        if (keep) {
            ++i;
            continue;
        }
        const size_t end = path[i + 3] ? i + 4 : i + 3;
        if (start == 0) {
            eraseAt(path, 0, end);
        } else {
            // Keeps the '/' before the part: "x/a/../b" becomes "x/b".
            eraseAt(path, start, end - start);
        }
        i = start > 0 ? start - 1 : 0;
    }
}
