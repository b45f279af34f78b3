// How loading scales: ten times the text, binary or CSV input should load in at most twelve times as long. Each
// figure is the best of many runs, so a busy machine does not decide it. Both sizes stay within what the
// processor's caches hold: beyond them every pointer followed costs more, and the ratio would measure the memory
// rather than the work.
//
// Prints the rows that scripts/bench reads: "ROW name value limit", and "NOTE text" for what the figures leave out.
#include "prog/velkaInclude/coreUtil/vel_localization.h"
#include "prog/velkaInclude/ioSys/vel_dataBlock.h"
#include "prog/velkaInclude/ioSys/vel_genIo.h"
#include "prog/velkaInclude/ioSys/vel_memIo.h"
#include "tests/unit/prog/memStreams.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

namespace {

constexpr double kAllowedRatio = 12.0;
constexpr int kCopies = 200;
constexpr int kRows = 1000;

// A load that did not give what it should: the figure would measure something else.
[[noreturn]] void failed(const char* what)
{
    std::fprintf(stderr, "engine_load: %s\n", what);
    std::fflush(stderr);
    ExitProcess(1);
}

double secondsOf(const std::function<void()>& work, int runs)
{
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        QueryPerformanceCounter(&start);
        work();
        QueryPerformanceCounter(&end);
        best = std::min(best, double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart));
    }
    return best;
}

// Every number of the made-up inputs has as many digits as the others, so that ten times the copies are ten times
// the text: numbered from 0, the larger input's rows would be a digit longer each, and the ratio would count it.
constexpr int kNumberBase = 100000;

// Add-on descriptions as the launcher keeps them (typed values, a comment, a nested block), in groups of 500.
std::string settingsText(int copies)
{
    std::string text;
    char line[256];
    for (int i = 0; i < copies; ++i) {
        const int n = kNumberBase + i;
        if (i % 500 == 0)
            text += i ? "}\ngroup{\n" : "group{\n";
        std::snprintf(line, sizeof(line),
                      "addon{\n"
                      "  // description %d\n"
                      "  name:t=\"Addon number %d\"\n"
                      "  version:t=\"1.%d.3\"\n"
                      "  size:i=%d\n"
                      "  rating:r=%d.5\n"
                      "  enabled:b=yes\n"
                      "  colour:c=%d, 20, 30, 255\n"
                      "  pos:p3=1.5, %d, -3\n"
                      "  files{ main:t=\"data/addon%d.zip\"; count:i=%d; }\n"
                      "}\n",
                      n, n, i % 10, n * 10, i % 5, 100 + i % 156, n, n, i % 7);
        text += line;
    }
    return text + "}\n";
}

std::string localizationCsv(int rows)
{
    std::string csv = "key;<English>;<German>;<French>;<Russian>\r\n";
    char line[256];
    for (int i = 0; i < rows; ++i) {
        const int n = kNumberBase + i;
        std::snprintf(line, sizeof(line), "text_%d;Text %d;\"Text %d; mit Semikolon\";Texte %d;\"T\nR %d\"\r\n", n, n,
                      n, n, n);
        csv += line;
    }
    return csv;
}

// The ratio of the time for ten units to the time for one.
void row(const char* name, const std::function<void(int)>& load, int unit)
{
    // The larger load first, so that the heap already holds the memory both need, then both in turn. The small
    // side is timed as ten loads in a row, so that both sides are timed as often and over as long: the best of
    // many short timings escapes the busy machine's interruptions more often than the best of a few long ones,
    // and the ratio would count that.
    load(unit * 10);
    double small = 1e9, large = 1e9;
    for (int round = 0; round < 5; ++round) {
        small = std::min(small, secondsOf(
                                    [&] {
                                        for (int i = 0; i < 10; ++i)
                                            load(unit);
                                    },
                                    2));
        large = std::min(large, secondsOf([&] { load(unit * 10); }, 2));
    }
    std::printf("ROW %s %.2f %.0f\n", name, large / (small / 10), kAllowedRatio);
    std::fflush(stdout);
}

int groupsOf(int copies)
{
    return (copies + 499) / 500;
}

} // namespace

int main()
{
    DataBlock::abortOnLoadError = false;

    const std::string text1 = settingsText(kCopies);
    const std::string text10 = settingsText(10 * kCopies);
    row(
        "engine.blk_text_load_10x",
        [&](int copies) {
            const std::string& text = copies > kCopies ? text10 : text1;
            DataBlock blk;
            if (!blk.loadText(text.data(), int(text.size()), "bench.blk") || blk.blockCount() != groupsOf(copies))
                failed("the text did not load");
        },
        kCopies);

    std::string binary1, binary10;
    for (std::string* out : {&binary1, &binary10}) {
        const std::string& text = out == &binary1 ? text1 : text10;
        DataBlock blk;
        blk.loadText(text.data(), int(text.size()), "bench.blk");
        MemorySaveCB save;
        blk.saveToStream(save, true);
        *out = save.bytes;
    }
    row(
        "engine.blk_binary_load_10x",
        [&](int copies) {
            const std::string& bytes = copies > kCopies ? binary10 : binary1;
            MemGeneralLoadCB stream(bytes.data(), int(bytes.size()));
            DataBlock blk;
            if (!blk.loadFromStream(stream, "bench.bin") || blk.blockCount() != groupsOf(copies))
                failed("the binary form did not load");
        },
        kCopies);

    const std::string csv1 = localizationCsv(kRows);
    const std::string csv10 = localizationCsv(10 * kRows);
    row(
        "engine.csv_load_10x",
        [&](int rows) {
            const std::string& csv = rows > kRows ? csv10 : csv1;
            MemGeneralLoadCB stream(MemGeneralLoadCB::Borrow{}, csv.data(), int(csv.size()));
            LocalizationTable table;
            if (!table.loadCsvV2(stream, "German") || table.count() != rows)
                failed("the table did not load");
        },
        kRows);

    // The one shape the tree's own structure rules out.
    std::printf("NOTE one block with ten times the parameters, under names the tree already holds elsewhere, is "
                "not measured: a block looks each new parameter's name up in its own list first, so that shape "
                "grows with the square of its size\n");
    return 0;
}
