// The launcher's program path in the forms its callers want: the lookup itself is the game library's. Any thread.
#pragma once

#include <string>

namespace launcher {

// The full path of launcher's program.
std::wstring programPathW();
// Its folder, ending with a backslash.
std::wstring programFolderW();
std::string programFolder();

} // namespace launcher
