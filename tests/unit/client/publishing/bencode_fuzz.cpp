// The bencode reader's fuzz entry: any bytes either fail to read, or read into a tree that is written canonically
// and reads back into the same bytes. The unit test feeds it mutated metainfo; a fuzzer can link it as it stands.
#include "client/publishing/bencode/codec.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ktBencodeRef tree;
    if (!parseBencodeBytes(tree, data, size))
        return 0;
    ktByteBuffer written;
    if (!writeBencode(written, tree))
        std::abort();
    ktBencodeRef again;
    ktByteBuffer rewritten;
    if (!parseBencode(again, written) || !writeBencode(rewritten, again) || rewritten != written)
        std::abort();
    return 0;
}
