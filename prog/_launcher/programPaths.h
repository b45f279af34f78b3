// Where the launcher's program lives, from the module itself: the command line's first word can be a bare name
// found through PATH, or relative to a folder that is no longer current. Any thread.
#pragma once

#include <string>

namespace launcher {

// The full path of launcher's program.
std::wstring programPathW();
std::string programPath();
// Its folder, ending with a backslash.
std::wstring programFolderW();
std::string programFolder();

} // namespace launcher
