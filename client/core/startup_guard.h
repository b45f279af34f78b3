// What keeps the client from starting: its own setup running, or its downloaded updater. Entry only.
#pragma once

// True while the setup holds its mutex or a process named "kupdate..." runs.
bool isSetupRunning();
// The updater's program name, alone or as the last part of a path; exact case.
bool isUpdaterName(const wchar_t* name);
