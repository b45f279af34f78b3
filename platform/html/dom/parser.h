// The tolerant HTML parser: any bytes give a tree. Unknown tags are kept as elements, unclosed ones are closed where
// the structure demands it, and nesting is bounded so that no input can exhaust the stack of later walks.
#pragma once

#include <string>
#include <string_view>

namespace hl {

class Element;

// Parses UTF-8 HTML and appends what it holds to parent (a whole document to an "html" root).
void parseHtmlInto(std::string_view utf8, Element* parent);
// Serializes the children (inner) or the element itself (outer) as HTML text.
std::wstring serializeHtml(const Element* e, bool outer);
// Decodes character references in text ("&amp;", "&#1041;", "&#x41;").
std::wstring decodeEntities(std::wstring_view text);

constexpr int kMaxDepth = 256;

} // namespace hl
