// The foundation's pieces that every part of the engine uses: its strings, text conversion and locked containers.
#pragma once

#include "client/base/strings.h"
#include "client/base/text/convert.h"
#include "client/base/threads/lockedcontainer.h"
