// The engine's format extensions: "%~p3" and its kin expand to the conversions of a vector's components.
#include "prog/velkaInclude/kernel/vel_boundedText.h"
#include "prog/velkaInclude/kernel/vel_debug.h"

#include <cstring>

namespace {

thread_local char t_scratch[512];

const char* expansion(const char* code)
{
    switch (code[0]) {
    case 'p':
        if (code[1] == '2')
            return "(%f, %f)";
        if (code[1] == '3')
            return "(%f, %f, %f)";
        if (code[1] == '4')
            return "(%f, %f, %f, %f)";
        VEL_ASSERT(!"invalid %~p");
        break;
    case 't':
        if (code[1] == 'm')
            return "\n(%f, %f, %f)\n(%f, %f, %f)\n(%f, %f, %f)\n(%f, %f, %f)\n";
        VEL_ASSERT(!"invalid %~t");
        break;
    case 'b':
        if (code[1] == '2')
            return "(%f, %f)..(%f, %f)";
        if (code[1] == '3')
            return "(%f,%f,%f)..(%f,%f,%f)";
        VEL_ASSERT(!"invalid %~b");
        break;
    default:
        VEL_ASSERT(!"unknown %~");
    }
    return "";
}

} // namespace

const char* preprocess_velka_format_str(char* buffer, int size, const char* format)
{
    if (!format || !std::strstr(format, "%~"))
        return format;
    if (!buffer) {
        buffer = t_scratch;
        size = sizeof(t_scratch);
    }
    BoundedText out(buffer, size);
    const char* p = format;
    while (*p && out.left() >= 2) {
        const char* tilde = std::strstr(p, "%~");
        if (!tilde) {
            out.append(p);
            break;
        }
        out.append(p, int(tilde - p));
        if (out.left() < 2)
            break;
        const char* code = tilde + 2;
        out.append(expansion(code));
        // The code may be cut short by the end of the format; never step past its terminator.
        p = code[0] == 0 ? code : code[1] == 0 ? code + 1 : code + 2;
    }
    return buffer;
}
