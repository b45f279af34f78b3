// Text that enters the page as markup: server-supplied names and descriptions become plain text in it.
#pragma once

#include <string>
#include <string_view>

namespace launcher {

// Escapes &, <, >, " and ' so that the text is shown as it is, inside element content and quoted attributes.
std::string escapeHtml(std::string_view text);

} // namespace launcher
