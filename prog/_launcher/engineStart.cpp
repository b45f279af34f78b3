/*
 * Sets the engine's global switches and the C locale for the whole process.
 */
#include "prog/_launcher/engineStart.h"

#include "prog/velkaInclude/ioSys/vel_dataBlock.h"
#include "prog/velkaInclude/ioSys/vel_fileIo.h"
#include "prog/velkaInclude/memory/vel_mem.h"
#include "prog/velkaInclude/util/vel_string.h"

#include <clocale>

namespace launcher {

void startEngineKernel()
{
    DataBlock::abortOnFileNotFound = false;
    DataBlock::abortOnLoadError = false;
    DataBlock::abortOnTypeConflict = false;
    set_memory_thread_safe(true);
    // The list keeps the pointer: a literal outlives it.
    add_base_path("");
    init_case_tables();
    setlocale(LC_ALL, "");
    // Must come after the LC_ALL call, which sets numbers too: under a decimal comma, strtod would
    // read "1.5" as 1.
    setlocale(LC_NUMERIC, "C");
}

} // namespace launcher
