// HTML and CSS through the engine as a window uses it: the page is parsed, styled, laid out and painted into a
// bitmap, and its minimum sizes are asked for. The host fetches nothing, so no input reaches the network.
#include <windows.h>

#include "tests/fuzz/client_readers.h"

#include "platform/html/include/htmlayout.h"

#include <string>

namespace {

const wchar_t kClass[] = L"KestraFuzzView";
HWND g_view = nullptr;
HBITMAP g_bitmap = nullptr;

LRESULT CALLBACK viewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    BOOL handled = FALSE;
    const LRESULT result = HTMLayoutProcND(hwnd, msg, wParam, lParam, &handled);
    return handled ? result : DefWindowProcW(hwnd, msg, wParam, lParam);
}

UINT CALLBACK notify(UINT, WPARAM, LPARAM lParam, LPVOID)
{
    const auto* header = reinterpret_cast<const NMHL_HEADER*>(lParam);
    return header->code == HL_LOAD_DATA ? HL_LOAD_DISCARD : 0;
}

void show(const std::string& page)
{
    HTMLayoutLoadHtmlEx(g_view, reinterpret_cast<LPCBYTE>(page.data()), static_cast<UINT>(page.size()), L"");
    const UINT width = HTMLayoutGetMinWidth(g_view);
    HTMLayoutGetMinHeight(g_view, width < 2000 ? width : 2000);
    HTMLayoutRender(g_view, g_bitmap, RECT{0, 0, 320, 240});
    // Events that the page posted to itself run as they would in the window's loop.
    MSG msg;
    for (int i = 0; i < 64 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i)
        DispatchMessageW(&msg);
}

} // namespace

void prepareHtml()
{
    if (g_view)
        return;
    WNDCLASSW wc{};
    wc.lpfnWndProc = viewProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClass;
    RegisterClassW(&wc);
    g_view = CreateWindowExW(0, kClass, L"fuzz", WS_POPUP, 0, 0, 320, 240, nullptr, nullptr, wc.hInstance, nullptr);
    HTMLayoutSetCallback(g_view, notify, nullptr);
    const HDC screen = GetDC(nullptr);
    g_bitmap = CreateCompatibleBitmap(screen, 320, 240);
    ReleaseDC(nullptr, screen);
}

void readHtml(std::span<const std::uint8_t> input)
{
    show(std::string(reinterpret_cast<const char*>(input.data()), input.size()));
}

// A style sheet over a page that has something for most selectors and properties to apply to.
void readCss(std::span<const std::uint8_t> input)
{
    static const char kBody[] =
        "<body class=page><div id=main class='a b' lang=en><h1>Title</h1><p class=a>Text <b>bold</b> <a "
        "href='#x'>link</a></p><ul><li>one<li class=b>two</ul><table><tr><td>1<td colspan=2>2<tr><td>3</table>"
        "<form><input type=text value=x><input type=checkbox checked><select><option>o</select>"
        "<button disabled>b</button><textarea>t</textarea></form><img src='local:none.png' width=10>"
        "<span style='display:inline-block'>s</span></div></body>";
    std::string page = "<html><head><style>";
    page.append(reinterpret_cast<const char*>(input.data()), input.size());
    page += "</style></head>";
    page += kBody;
    page += "</html>";
    show(page);
}
