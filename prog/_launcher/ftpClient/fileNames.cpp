#include "prog/_launcher/ftpClient/fileNames.h"

#include <cctype>

namespace launcher {

bool isDeviceName(std::string_view name)
{
    // The system takes the part before the first dot, without trailing blanks, as the device's name.
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ')
        stem.remove_suffix(1);
    auto is = [&](std::string_view device) {
        if (stem.size() != device.size())
            return false;
        for (size_t i = 0; i < stem.size(); ++i)
            if (std::toupper(static_cast<unsigned char>(stem[i])) != device[i])
                return false;
        return true;
    };
    if (is("CON") || is("PRN") || is("AUX") || is("NUL"))
        return true;
    if (stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9') {
        const std::string_view port = stem.substr(0, 3);
        auto samePort = [&](std::string_view kind) {
            for (size_t i = 0; i < 3; ++i)
                if (std::toupper(static_cast<unsigned char>(port[i])) != kind[i])
                    return false;
            return true;
        };
        return samePort("COM") || samePort("LPT");
    }
    return false;
}

bool isPlainFileName(std::string_view name)
{
    if (name.find_first_not_of('.') == std::string_view::npos)
        return false;
    // The file system drops a trailing dot or blank, so such a name would be another file's.
    if (name.back() == '.' || name.back() == ' ')
        return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\' || c == ':' || c == '"')
            return false;
    }
    return !isDeviceName(name);
}

} // namespace launcher
