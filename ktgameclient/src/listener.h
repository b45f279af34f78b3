// The reply listener: the game's server end of the outcome pipe, read one message at a time on the listener's
// thread, and the dispatcher that keeps the two client facts, calls the game and completes the pending request.
#pragma once

#include <windows.h>

#include "ktgameclient/src/reader.h"

#include <cstdint>

namespace ktgc {

// The listener's thread body; ends soon after the stop event is set. `ready` is an event handle, set once the
// outcome event and every pipe instance stand, so that a reply sent from then on is read.
DWORD WINAPI ktgcListenerThread(void* ready);

// Handles one message whose header has been read; the reader stands after it.
void ktgcDispatchReply(ktGcReader& reader, uint32_t request, int32_t code, int32_t kind);

} // namespace ktgc
