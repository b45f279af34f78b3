#include "prog/_launcher/ftpClient/serverDescription.h"

#include "prog/_launcher/debugOut.h"
#include "prog/velkaInclude/ioSys/vel_dataBlock.h"
#include "prog/velkaInclude/ioSys/vel_memIo.h"
#include "prog/velkaInclude/util/vel_fileUtils.h"

namespace launcher {

bool loadServerDescription(const char* path, DataBlock& description)
{
    Tab<char> bytes(mem_temp);
    if (!read_whole_file(path, bytes))
        return false;
    // A description from the server must not make the launcher read its own files: the reader itself refuses
    // every include, however it is written.
    MemGeneralLoadCB stream(bytes.ptr(), bytes.count());
    if (description.loadFromStream(stream, path, DataBlock::kLoadNoIncludes))
        return true;
    outDebugPrintf("description %s does not load", path);
    return false;
}

} // namespace launcher
