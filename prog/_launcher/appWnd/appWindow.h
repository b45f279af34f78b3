// The launcher's one top-level window: an HTML view of "main.html" from the data, shaped by a one-bit mask,
// without a sizing border, dragged by any point outside the controls, ticking the script every 3000 ms. UI thread.
#pragma once

#include <windows.h>

#include "prog/velkaInclude/ioSys/vel_memIo.h"

#include <string>

class FileManager;

namespace launcher {

class AppWindow {
public:
    // Records itself as the launcher's window object; the destructor forgets it.
    AppWindow(FileManager& files, bool localized);
    ~AppWindow();
    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;

    // The caption is UTF-8. The page's width and height and the mask are at 96 DPI and grow with the display's; the
    // window never outgrows the work area. A width or height below 1 lets Windows choose. True at once when the
    // window exists.
    bool create(HINSTANCE instance, const std::string& iconPath, const std::string& caption, int width, int height,
                MemGeneralLoadCB* bitmask);
    void show(int showCommand);
    HWND handle() const;

private:
    bool registerClass(const std::string& iconPath);
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static UINT CALLBACK htmlLayoutNotify(UINT message, WPARAM wParam, LPARAM lParam, LPVOID context);
    UINT onLoadData(NMHDR* request);

    FileManager& m_files;
    bool m_localized;
};

} // namespace launcher
