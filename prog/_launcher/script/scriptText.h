// Text rules of the script natives that need no page and no system: version comparison and the folding of a
// field's text to plain ASCII.
#pragma once

#include <string>
#include <string_view>

namespace launcher {

// -1, 0 or 1 over the dot-separated decimal fields; with equal common fields the text with more fields is greater,
// so 1.0 is lower than 1.0.0. Empty fields are skipped.
int compareStrVersion(const char* first, const char* second);

// Full-width digits and Latin letters become ASCII; everything else from 128 on becomes a space.
std::wstring foldToAscii(std::wstring_view text);

} // namespace launcher
