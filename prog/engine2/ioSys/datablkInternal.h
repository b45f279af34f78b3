// Shared by the parts of the DataBlock code.
#pragma once

#include "prog/velkaInclude/ioSys/vel_dataBlock.h"

// Reports an error of one of the DataBlock classes: fatal when its switch is set, an error-level log line
// otherwise.
void blk_report(bool fatal, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The first byte of the file-name marker kept in a tree's name table.
constexpr char kBlkFileNameMarker = '\xFF';
