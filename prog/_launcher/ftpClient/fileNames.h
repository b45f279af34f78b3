// Names that come from the FTP server and become local file or folder names.
#pragma once

#include <string_view>

namespace launcher {

// A name that stays in the folder it is joined to: not empty, not only dots, and without a path separator, a
// colon, a double quote or a control character.
bool isPlainFileName(std::string_view name);

} // namespace launcher
