#include "prog/_launcher/ftpClient/fileNames.h"

namespace launcher {

bool isPlainFileName(std::string_view name)
{
    if (name.find_first_not_of('.') == std::string_view::npos)
        return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\' || c == ':' || c == '"')
            return false;
    }
    return true;
}

} // namespace launcher
