// The engine's format extensions: "%~p3" and its kin expand to the conversions of a vector's components.
#include "prog/velkaInclude/kernel/vel_boundedText.h"
#include "prog/velkaInclude/kernel/vel_debug.h"

#include <cstring>

namespace {

thread_local char t_scratch[512];

// The conversions a code stands for, or null for a code that is not one.
const char* expansion(const char* code)
{
    switch (code[0]) {
    case 'p':
        return code[1] == '2'   ? "(%f, %f)"
               : code[1] == '3' ? "(%f, %f, %f)"
               : code[1] == '4' ? "(%f, %f, %f, %f)"
                                : nullptr;
    case 't':
        return code[1] == 'm' ? "\n(%f, %f, %f)\n(%f, %f, %f)\n(%f, %f, %f)\n(%f, %f, %f)\n" : nullptr;
    case 'b':
        return code[1] == '2' ? "(%f, %f)..(%f, %f)" : code[1] == '3' ? "(%f,%f,%f)..(%f,%f,%f)" : nullptr;
    default:
        return nullptr;
    }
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
        const char* conversions = expansion(code);
        if (!conversions) {
            switch (code[0]) {
            case 'p':
                VEL_ASSERT(!"invalid %~p");
                break;
            case 't':
                VEL_ASSERT(!"invalid %~t");
                break;
            case 'b':
                VEL_ASSERT(!"invalid %~b");
                break;
            default:
                VEL_ASSERT(!"unknown %~");
            }
        }
        out.append(conversions);
        // The code may be cut short by the end of the format; never step past its terminator.
        p = code[0] == 0 ? code : code[1] == 0 ? code + 1 : code + 2;
    }
    return buffer;
}
