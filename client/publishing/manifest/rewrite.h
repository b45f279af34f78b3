// Recording a newly created item in the manifest's own bytes, so that the next run updates it instead of creating
// it again, and saving those bytes without risking the file. Only the inserted bytes change; everything else,
// comments, encoding and line ends included, stays as the publisher wrote it. UI thread.
#pragma once

#include "client/base/strings.h"

#include <cstdint>

// The position of the root's child element of that index (0 for the first, counting elements only) among the
// manifest's bytes: where its start tag begins and where it ends. False when the bytes hold no such element.
struct ktElementSpan {
    std::size_t start = 0;
    std::size_t startTagEnd = 0; // just past the '>' of the start tag
};
bool findRootChildElement(const ktString& text, std::uint32_t childIndex, ktElementSpan& span);

// The line of the manifest on which a byte lies, counted from 1 as the XML parser counts them: CR LF, a lone CR and
// a lone LF each end one.
int manifestLineOf(const ktString& text, std::size_t at);

// Gives the root's child element of that index a first child "<guid>GUID</guid>" on lines of its own (two line
// breaks more), and turns a real <path> child of it (never one inside a comment) into a comment. Sets `modified`
// when the text changed.
// With `name` and `line` (the parser's own name and line of the element just published) the element found must have
// both, or nothing is written and the result is false: a guid never goes into another element.
bool commentOutManifestPath(std::uint32_t childIndex, const ktWString& guid, ktString& text, bool& modified,
                            const char* name = nullptr, int line = 0);

// Writes the bytes beside the file and then puts them in its place, so a failed write leaves the file as it was.
bool saveManifestText(const ktWString& path, const ktString& text);
