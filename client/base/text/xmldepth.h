// A bound on the nesting of XML that comes from outside, checked before the recursive parser sees it: the parser
// takes a stack frame per level, and a reply nested some ten thousand deep would overflow a worker's stack.
// Stateless; any thread.
#pragma once

#include <cstddef>
#include <string_view>

// Far deeper than any reply, manifest or menu the service writes.
inline constexpr int kOutsideXmlDepthLimit = 64;

// True when no element of `text` lies deeper than `limit` levels. Counts as the parser reads: comments, CDATA,
// declarations and "<" before a character that starts no name open nothing, and an end tag or "/>" closes one.
// A text that ends inside a tag is judged by what came before; the parser refuses it anyway.
bool xmlNestingWithin(std::string_view text, int limit = kOutsideXmlDepthLimit);
