// The script class "DataBlock" over the engine's settings tree. An instance made by the script's constructor owns a
// new root block; instances handed out for blocks inside a tree keep that tree's root alive.
#pragma once

#include <squirrel.h>

void register_datablock_class(HSQUIRRELVM vm);
