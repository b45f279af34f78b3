// The saved form shared by both name maps.
#pragma once

#include "prog/velkaInclude/ioSys/vel_genIo.h"

namespace name_map_io {

void writeCount(IGenSave& stream, int count, bool littleEndian);
void writeLength(IGenSave& stream, int length, bool littleEndian);
// Zero bytes that bring the lengths and texts to a multiple of 4.
void writePadding(IGenSave& stream, int bytesWritten);

// Reads the count and the lengths, checking them against what the stream may still give. Returns the count.
int readLengths(IGenLoad& stream, bool littleEndian, int bytesLeft, Tab<unsigned short>& lengths);
// A copy of the next name from the stream, on the default allocator.
char* readName(IGenLoad& stream, int length);
void skipPadding(IGenLoad& stream, int bytesRead);

} // namespace name_map_io
