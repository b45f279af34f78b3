// What the chat engine needs of the program above it. The client defines these; a test defines its own.
#pragma once

#include <functional>

// Runs the body of an engine thread under the program's crash guard: a failure inside it goes to the crash report,
// and the main window is asked to show it. Returns the thread's exit code: 0 when the body returned, 1 after a
// failure, when the process was not ended.
unsigned chatHostRunGuarded(const std::function<void()>& body);
