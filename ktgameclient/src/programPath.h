// Where the running program lives, taken from its module: the command line's first word can be a bare name found
// through PATH, or relative to a folder that is no longer current. Any thread.
#pragma once

#include <string>

namespace ktgc {

// The full path of the running program; empty when the system cannot tell it.
std::wstring programPath();
// Its folder, without a trailing separator.
std::wstring programFolder();

} // namespace ktgc
