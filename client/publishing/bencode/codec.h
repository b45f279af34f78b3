// Bencoding (integers i42e, strings 4:spam, lists l...e, dictionaries d...e) to and from the value model. The writer
// is canonical: keys once each and in byte order, integers in their shortest form. The reader is lenient about
// leading zeros, negative zero, key order, repeated keys and bytes after the value, and strict about its bounds:
// it never reads past the given count, and refuses nesting deeper than kMaxBencodeDepth and lengths or integers
// that do not fit. Downloaded .torrent files come through here. Any thread, one tree per thread.
#pragma once

#include "client/publishing/bencode/value.h"

#include <cstddef>
#include <cstdint>

// Lists and dictionaries inside one another; a metainfo file needs four.
inline constexpr std::uint32_t kMaxBencodeDepth = 64;

// True when a complete value was read from the start of the input; `out` then holds it. On false `out` is
// exactly as it was.
bool parseBencode(ktBencodeRef& out, const ktByteBuffer& input);
bool parseBencodeBytes(ktBencodeRef& out, const std::uint8_t* bytes, std::size_t count);

// Appends the encoding of the value behind what the buffer holds. False when the ref, or any item or member below
// it, is empty; what was appended until then stays, and is no complete encoding.
bool writeBencode(ktByteBuffer& out, const ktBencodeRef& ref);
