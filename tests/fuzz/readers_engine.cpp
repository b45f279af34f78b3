// The game engine's formats as the launcher reads them: both forms of a data block and the localization CSV.
#include <windows.h>

#include "tests/fuzz/engine_readers.h"
#include "tests/fuzz/finding.h"

#include "prog/velkaInclude/coreUtil/vel_localization.h"
#include "prog/velkaInclude/ioSys/vel_dataBlock.h"
#include "prog/velkaInclude/ioSys/vel_memIo.h"
#include "prog/velkaInclude/kernel/vel_debug.h"
#include "tests/unit/prog/memStreams.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void fail(const char* what, const std::string& detail)
{
    reportFinding(what, detail.c_str());
}

// The engine's fatal path ends the process without a fault; its report is a finding like a crash.
void onEngineLog(int level, const char* text)
{
    if (level == LOGLEVEL_FATAL)
        reportFinding("the engine's fatal error", text);
}

std::string textOf(const DataBlock& block)
{
    MemorySaveCB out;
    block.saveText(out);
    return out.bytes;
}

// A tree that was read writes out in both forms, and each reads back: a saved file can always be loaded again.
void checkRoundTrip(const DataBlock& block)
{
    const std::string text = textOf(block);
    DataBlock fromText;
    if (!fromText.loadText(text.data(), static_cast<int>(text.size()), "again.blk"))
        fail("the text of a tree that was read does not read back", text);
    MemorySaveCB binary;
    block.saveToStream(binary, true);
    DataBlock fromBinary;
    MemGeneralLoadCB in(MemGeneralLoadCB::Borrow{}, binary.bytes.data(), static_cast<int>(binary.bytes.size()));
    if (!fromBinary.loadFromStream(in, "again.blk"))
        fail("the binary form of a tree does not read back", text);
}

} // namespace

void prepareEngine()
{
    set_log_destination(onEngineLog);
}

void readBlkText(std::span<const std::uint8_t> input)
{
    DataBlock block;
    if (block.loadText(reinterpret_cast<const char*>(input.data()), static_cast<int>(input.size()), "fuzz.blk"))
        checkRoundTrip(block);
}

void readBlkBinary(std::span<const std::uint8_t> input)
{
    DataBlock block;
    MemGeneralLoadCB in(MemGeneralLoadCB::Borrow{}, input.data(), static_cast<int>(input.size()));
    if (block.loadFromStream(in, "fuzz.blk"))
        checkRoundTrip(block);
}

void readCsv(std::span<const std::uint8_t> input)
{
    const auto* text = reinterpret_cast<const char*>(input.data());
    const int length = static_cast<int>(input.size());
    LocalizationTable::getColForLang(text, length, "Russian");
    MemGeneralLoadCB in(MemGeneralLoadCB::Borrow{}, input.data(), length);
    LocalizationTable table;
    table.loadCsvV2(in, "English");
    for (int i = 0; i < table.count(); ++i)
        if (table.find(table.table[i].key) < 0)
            fail("a key that was loaded is not found", table.table[i].key);
}
