// Whether reading bencoded data grows in step with its size: ten times the input may take at most twelve times as
// long. The input is a metainfo-like dictionary with many file entries, nested lists and long strings.
//   bencode_bench [ENTRIES]      prints the row "ROW bencode_scaling ratio 12" for scripts/bench, and exits 1 when
//                                the ratio is over its limit
#include <windows.h>

#include "client/base/text/format.h"
#include "client/publishing/bencode/codec.h"

#include <cstdio>
#include <cstdlib>

namespace {

double now()
{
    LARGE_INTEGER counter;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

ktByteBuffer sample(int entries)
{
    ktBencodeItems files;
    for (int i = 0; i < entries; ++i) {
        ktBencodeMembers file;
        setBencodeInteger(bencodeMember(file, ktString("length")), 1000003LL * i);
        ktBencodeItems path;
        for (int depth = 0; depth < 3; ++depth) {
            ktBencodeRef component;
            setBencodeText(component, formatString("folder_%d_%d", depth, i));
            path.push_back(std::move(component));
        }
        setBencodeList(bencodeMember(file, ktString("path")), std::move(path));
        setBencodeText(bencodeMember(file, ktString("md5sum")), ktString(32, static_cast<char>('a' + i % 26)));
        ktBencodeRef entry;
        setBencodeDictionary(entry, std::move(file));
        files.push_back(std::move(entry));
    }
    ktBencodeMembers info;
    setBencodeList(bencodeMember(info, ktString("files")), std::move(files));
    setBencodeText(bencodeMember(info, ktString("pieces")), ktString(static_cast<std::size_t>(entries) * 20, 'p'));
    ktBencodeMembers root;
    setBencodeDictionary(bencodeMember(root, ktString("info")), std::move(info));
    ktBencodeRef tree;
    setBencodeDictionary(tree, std::move(root));
    ktByteBuffer bytes;
    writeBencode(bytes, tree);
    return bytes;
}

// The best of several reads, to keep the machine's other work out of the figure.
double parseTime(const ktByteBuffer& bytes)
{
    double best = 1e9;
    for (int round = 0; round < 7; ++round) {
        ktBencodeRef tree;
        const double start = now();
        if (!parseBencode(tree, bytes))
            return -1;
        const double seconds = now() - start;
        best = seconds < best ? seconds : best;
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    const int entries = argc > 1 ? std::atoi(argv[1]) : 20000;
    const ktByteBuffer small = sample(entries);
    const ktByteBuffer large = sample(entries * 10);
    const double smallTime = parseTime(small);
    const double largeTime = parseTime(large);
    const double ratio = largeTime / smallTime;
    if (smallTime <= 0 || largeTime <= 0) {
        std::fprintf(stderr, "bencode_scaling: the sample did not parse\n");
        return 1;
    }
    std::printf("ROW bencode_scaling %.2f 12\n", ratio);
    std::printf("NOTE bencode_scaling: reading %u bytes against %u\n", static_cast<unsigned>(large.size()),
                static_cast<unsigned>(small.size()));
    return ratio <= 12.0 ? 0 : 1;
}
