// Finding and starting the client. The asynchronous side (status, login, requests) uses the stored program path;
// the synchronous side resolves its own, and they differ in the folder fallback, in quoting and in the parameter.
#pragma once

#include <string>

namespace ktgc {

// The program folder's "Kestra.exe" from the registry (per-user, then machine), else beside the game's program in
// `folder`; empty when none of them exists.
std::wstring ktgcResolveClientExe(const wchar_t* folder);
std::wstring ktgcSyncClientExePath();
bool ktgcClientExeExists();

// The client's mutex exists and its main window is ready.
bool ktgcIsClientRunning();

// Starts a detached thread that starts the client when needed and waits for it, and asks for a login when told.
void startClientThread(bool login);
// Starts the client when it is installed but does not run, and waits for its ready window.
bool ktgcStartClientAndWait(int timeoutMs);

// The base folder, given its default (the game's folder) first when it is empty.
const std::wstring& defaultedBaseDir();

} // namespace ktgc
