// The UI thread's loops: the main loop with its second tick and overlay rendering, and the pump of the modal loops.
// Both end the program through one quit flag, set when either takes WM_QUIT. UI thread only.
#pragma once

// One pass: every waiting message, the main-thread queue after each one, then a 50 ms sleep.
void pumpMessages();
// The same pass without the sleep; also answers messages sent by other threads.
void pumpMessagesModal();

bool isQuitRequested();
// For a loop of its own that took WM_QUIT: the main loop ends as soon as it gets control back.
void requestQuit();

// Runs until the quit flag is set.
void runMainLoop();
