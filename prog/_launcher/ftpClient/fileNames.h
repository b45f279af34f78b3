// Names that come from the FTP server and become local file or folder names.
#pragma once

#include <string_view>

namespace launcher {

// A name that stays in the folder it is joined to and names a file of its own: not empty, not only dots, not
// ending in a dot or a blank, not a device's name, and without a path separator, a colon, a double quote or a
// control character.
bool isPlainFileName(std::string_view name);

// A name that the system takes as a device whatever its extension: CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to
// LPT9, in any letter case ("nul.exe", "Com3.txt").
bool isDeviceName(std::string_view name);

} // namespace launcher
