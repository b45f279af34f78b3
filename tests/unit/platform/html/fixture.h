// A hidden engine window for tests: loads a page, finds its elements and reads their boxes and pixels.
#pragma once

#include "platform/html/include/htmlayout.h"

#include <cstdint>
#include <string>
#include <vector>

class TestView {
public:
    TestView(int width, int height);
    ~TestView();
    TestView(const TestView&) = delete;
    TestView& operator=(const TestView&) = delete;

    // Loads the page; "local:" URLs are served from `files` (name -> content).
    bool load(const std::string& html);
    void serve(const std::string& name, const std::string& content);

    HWND hwnd() const { return m_hwnd; }
    HELEMENT root() const;
    HELEMENT find(const char* selector) const;
    std::vector<HELEMENT> all(const char* selector) const;
    RECT box(const char* selector, UINT areas = HL_ROOT_RELATIVE | HL_BORDER_BOX) const;
    std::wstring text(const char* selector) const;
    // The page rendered once, for checks that look at many pixels.
    struct Picture {
        int width = 0, height = 0;
        std::vector<COLORREF> pixels; // rows from the top
        COLORREF at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    };
    Picture picture();
    // The colour of a pixel of the rendered page.
    COLORREF pixel(int x, int y);
    void resize(int width, int height);
    // Sends a window message to the engine, as a host window procedure does.
    LRESULT send(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    void click(int x, int y, bool right = false);
    void key(UINT vk, bool ctrl = false, bool shift = false);
    void type(const std::wstring& text);
    void pump();

    std::vector<std::string> requests; // URLs the engine asked for
    std::vector<std::pair<std::string, std::string>> files;
    UINT answer = HL_LOAD_OK;

private:
    static LRESULT CALLBACK proc(HWND, UINT, WPARAM, LPARAM);
    static UINT CALLBACK notify(UINT, WPARAM, LPARAM, LPVOID);
    HWND m_hwnd = nullptr;
    int m_width, m_height;
};

std::string describe(const RECT& r);

// A picture of width by height pixels as a 32-bit BMP file, every pixel the given little-endian BGRA value.
std::string bmpFile(int width, int height, std::uint32_t pixel = 0);

// The number of GDI objects the process holds, also where the system does not count them: new objects fill the free
// slots of the handle table before they take unused ones, so after a burst of new objects the highest slot taken,
// less the burst, is the count of slots in use.
unsigned long gdiObjectLevel();
