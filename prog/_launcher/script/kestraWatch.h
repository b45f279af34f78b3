// The Kestra client as the page sees it. The game-side library's calls wait seconds on a client whose window does
// not answer, so they all run on one thread of the launcher's own, which keeps the last answers; the page reads
// those and hands its requests over, and never waits for the client. The functions are called on the UI thread.
#pragma once

#include <string>

namespace launcher {

// The status before the client's first answer.
inline constexpr int kKestraStatusUnknown = -1;

// For the installer's switches, which ask the client once on their own thread and end: the library, set up here.
void initKestraLibrary();

// Starts the thread, which sets the library up, then asks for the client's status every second and for the nick
// once someone is logged in; the page's refreshKestra runs whenever an answer changes.
void startKestraWatch();
// At exit: ends the thread and shuts the library down. A thread still inside a call of the library, on a client
// that does not answer, is given a moment and then left to end with the process.
void stopKestraWatch();

// The last answers: a status of 0 to 3 (or unknown), and the nick, "" unless someone is logged in and the client
// told it.
int lastKestraStatus();
std::string lastKestraNick();

// Carried out on the thread, in order.
void requestKestraLogin();
void requestKestraForceLogin();
void requestKestraUpdateCheck(std::wstring gameId, std::wstring version);

} // namespace launcher
