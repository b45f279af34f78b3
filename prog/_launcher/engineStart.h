// The engine kernel as the launcher uses it. UI thread, first thing at start-up.
#pragma once

namespace launcher {

// A missing or bad .blk file and a parameter of the wrong type are logged, not fatal; the heap is locked for
// several threads; names resolve against the working folder; texts use the user's locale, numbers the C one.
void startEngineKernel();

} // namespace launcher
