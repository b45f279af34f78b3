// A bound on the nesting of XML that comes from outside, checked before the recursive parser sees it: the parser
// takes a stack frame per level, and a reply nested some ten thousand deep would overflow a worker's stack.
// Stateless; any thread.
#pragma once

#include <cstddef>
#include <string_view>

// Far deeper than any reply, manifest or menu the service writes.
inline constexpr int kOutsideXmlDepthLimit = 64;

// True when no element of `text` lies deeper than `limit` levels. Comments, CDATA, declarations and processing
// instructions open nothing, an end tag or "/>" closes a level, and every other "<" opens one, also before a byte
// that starts no name: the count may be higher than the parser's, never lower. A text that ends inside a tag is
// judged by what came before; the parser refuses it anyway.
bool xmlNestingWithin(std::string_view text, int limit = kOutsideXmlDepthLimit);
