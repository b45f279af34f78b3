// Cuts outgoing chat text into the pieces that the sender thread sends one per line, paced.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace chatengine {

// The longest run of bytes, counted from a piece's start, after which a piece is cut at the next sequence start.
constexpr size_t kPieceBytes = 400;

// The length of the sequence that a first byte starts, by the six-byte rule of the first UTF-8 definition: stray
// continuation bytes, 0xFE and 0xFF count as one byte. The bytes that follow are not checked.
size_t utf8SequenceLength(unsigned char first);

// Calls `piece` for every piece of `text`, in order. A CR or an LF ends a piece and is never sent: a pasted line
// break must not start a second IRC command. Empty pieces are skipped; no piece ends inside a UTF-8 sequence.
void splitMessage(std::string_view text, const std::function<void(std::string_view)>& piece);

} // namespace chatengine
