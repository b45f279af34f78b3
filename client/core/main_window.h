// The client's main window: a hidden top-level window that only receives messages (the tray's callbacks, the
// workers' private messages, the games' registered message, the overlay's and the HTML engine's). Other processes
// find it by its class; bit 0 of its user data says whether the client accepts game requests. UI thread.
#pragma once

#include <windows.h>

class ktApplication;

bool createMainWindow(ktApplication& application, HINSTANCE instance);
bool registerMainWindowClass();
LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Shows the fatal report of the last crash.
void reportFatalError();
void onFriendsUpdated(ktApplication& application);
void onUpdateRequired(ktApplication& application);
// The shut-down work of WM_DESTROY; runs once, also when a crash path destroys the window.
void onMainWindowDestroy(ktApplication& application);
// The end of the Windows session: the settings are saved and the main window is destroyed, with the exit's goodbye.
void endWithWindowsSession(HWND window);
// True once the shut-down has begun.
bool isShutDownStarted();

HINSTANCE moduleInstance();
