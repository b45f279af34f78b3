// Loading ten times the input takes at most twelve times as long, for the text and binary forms of settings
// trees and for localization tables. Each figure is the best of many runs, so a busy machine does not decide.
// Both sizes stay within what the processor's caches hold: beyond them every pointer followed costs more, and the
// ratio would measure the memory rather than the work.
#include "prog/velkaInclude/coreUtil/vel_localization.h"
#include "prog/velkaInclude/ioSys/vel_dataBlock.h"
#include "prog/velkaInclude/ioSys/vel_memIo.h"
#include "tests/unit/prog/memStreams.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

namespace {

constexpr double kAllowedRatio = 12.0;
constexpr int kCopies = 200;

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

// Add-on descriptions as the launcher keeps them (typed values, a comment, a nested block), in groups of 500.
std::string settingsText(int copies)
{
    std::string text;
    char line[256];
    for (int i = 0; i < copies; ++i) {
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
                      i, i, i % 10, i * 1000, i % 5, i % 256, i, i, i % 7);
        text += line;
    }
    return text + "}\n";
}

std::string localizationCsv(int rows)
{
    std::string csv = "key;<English>;<German>;<French>;<Russian>\r\n";
    char line[256];
    for (int i = 0; i < rows; ++i) {
        std::snprintf(line, sizeof(line), "text_%d;Text %d;\"Text %d; mit Semikolon\";Texte %d;\"T\nR %d\"\r\n", i, i,
                      i, i, i);
        csv += line;
    }
    return csv;
}

void expectScales(const char* what, const std::function<void(int)>& load, int unit)
{
    // The larger load first, so that the heap already holds the memory both need, then both in turn.
    load(unit * 10);
    double small = 1e9, large = 1e9;
    for (int round = 0; round < 5; ++round) {
        small = std::min(small, secondsOf([&] { load(unit); }, 8));
        large = std::min(large, secondsOf([&] { load(unit * 10); }, 2));
    }
    const double ratio = large / small;
    std::printf("%s: %.4f s for 1x, %.4f s for 10x, ratio %.1f\n", what, small, large, ratio);
    EXPECT_LE(ratio, kAllowedRatio) << what;
}

} // namespace

TEST(LoadSpeed, TenTimesTheInputTakesAtMostTwelveTimesAsLong)
{
    DataBlock::abortOnLoadError = false;
    const std::string text1 = settingsText(kCopies);
    const std::string text10 = settingsText(10 * kCopies);
    expectScales(
        "text",
        [&](int copies) {
            const std::string& text = copies > kCopies ? text10 : text1;
            DataBlock blk;
            ASSERT_TRUE(blk.loadText(text.data(), int(text.size()), "bench.blk"));
            ASSERT_EQ(blk.blockCount(), (copies + 499) / 500);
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
    expectScales(
        "binary",
        [&](int copies) {
            const std::string& bytes = copies > kCopies ? binary10 : binary1;
            MemGeneralLoadCB stream(bytes.data(), int(bytes.size()));
            DataBlock blk;
            ASSERT_TRUE(blk.loadFromStream(stream, "bench.bin"));
            ASSERT_EQ(blk.blockCount(), (copies + 499) / 500);
        },
        kCopies);

    const std::string csv1 = localizationCsv(1000);
    const std::string csv10 = localizationCsv(10000);
    expectScales(
        "csv",
        [&](int rows) {
            const std::string& csv = rows > 1000 ? csv10 : csv1;
            MemGeneralLoadCB stream(MemGeneralLoadCB::Borrow{}, csv.data(), int(csv.size()));
            LocalizationTable table;
            ASSERT_TRUE(table.loadCsvV2(stream, "German"));
            ASSERT_EQ(table.count(), rows);
        },
        1000);
}
