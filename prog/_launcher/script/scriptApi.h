// The launcher's natives and integer constants in the script's root table: the contract between the launcher and
// its script files. Registered once, before the script is compiled.
#pragma once

#include <squirrel.h>

namespace launcher {

void registerScriptApi(HSQUIRRELVM vm);

} // namespace launcher
