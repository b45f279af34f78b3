// Helpers the kit's standard behaviours share; they call the engine through the kit's table.
#pragma once

#include "platform/htmlkit/engine.h"

#include <string>
#include <vector>

namespace htmlkit {

bool bound();
const wchar_t* attribute(HELEMENT he, const char* name);
std::string tagOf(HELEMENT he);
HELEMENT parentOf(HELEMENT he);
std::vector<HELEMENT> childrenOf(HELEMENT he);
std::vector<HELEMENT> select(HELEMENT root, const char* selector);
UINT stateOf(HELEMENT he);
UINT controlType(HELEMENT he);
// The nearest ancestor of he (he included) that carries a given behaviour name in its computed style.
HELEMENT ownerWithBehavior(HELEMENT he, const wchar_t* behavior);

} // namespace htmlkit
