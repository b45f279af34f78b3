// The game engine's formats as the launcher reads them: both forms of a data block and the localization CSV.
#include <windows.h>

#include "tests/fuzz/engine_readers.h"
#include "tests/fuzz/finding.h"

#include "prog/_launcher/ftpClient/serverDescription.h"
#include "prog/velkaInclude/coreUtil/vel_localization.h"
#include "prog/velkaInclude/ioSys/vel_dataBlock.h"
#include "prog/velkaInclude/ioSys/vel_memIo.h"
#include "prog/velkaInclude/kernel/vel_debug.h"
#include "tests/unit/prog/memStreams.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

namespace {

// A folder the text reader may include from: files that include each other, one that includes itself, one in a
// sub-folder that includes a file beside it. Each holds "included", which no seed does.
std::string g_includeFolder;

void writeText(const std::filesystem::path& path, const char* text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

} // namespace

void prepareEngine()
{
    set_log_destination(onEngineLog);
    const std::filesystem::path folder = std::filesystem::absolute(std::filesystem::path("build/fuzz/work") /
                                                                   ("blk-" + std::to_string(GetCurrentProcessId())));
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    writeText(folder / "a.blk", "included:i=1\ninclude \"sub/b.blk\"\n");
    writeText(folder / "sub" / "b.blk", "included:i=2\nb{ x:t=\"y\" }\ninclude 'c.blk'");
    writeText(folder / "sub" / "c.blk", "included:i=3\n");
    writeText(folder / "self.blk", "included:i=4\n\"include\" \"self.blk\"\n");
    writeText(folder / "loop1.blk", "include loop2.blk\n");
    writeText(folder / "loop2.blk", "included:i=5\ninclude \"loop1.blk\"");
    g_includeFolder = folder.string() + "\\";
}

void readBlkText(std::span<const std::uint8_t> input)
{
    // Named as a file of the include folder, so that its includes are found there.
    const std::string name = g_includeFolder + "fuzz.blk";
    DataBlock block;
    if (block.loadText(reinterpret_cast<const char*>(input.data()), static_cast<int>(input.size()), name.c_str()))
        checkRoundTrip(block);
}

void readAddonDescription(std::span<const std::uint8_t> input)
{
    // As the launcher takes a description from the server: a file in a folder beside others, read with includes
    // refused. One that loads has read nothing but itself.
    const std::string path = g_includeFolder + "server.blk";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size()));
    }
    DataBlock description;
    if (!launcher::loadServerDescription(path.c_str(), description))
        return;
    if (description.paramExists("included"))
        fail("a description from the server read another file", textOf(description));
    for (const char* text : {"caption", "description", "title"})
        description.getStr(text, "");
    checkRoundTrip(description);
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
