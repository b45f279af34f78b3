// The script class "DataBlock" over the engine's settings tree. An instance made by the script's constructor owns a
// new root block; instances handed out for blocks inside a tree keep that tree's root alive.
#pragma once

#include <squirrel.h>

// Registers "DataBlock", and with it the classes "Point3" and "TMatrix" in which its points and matrices cross.
void register_datablock_class(HSQUIRRELVM vm);
