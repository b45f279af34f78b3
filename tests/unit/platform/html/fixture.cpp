/*
 * Runs the engine in a real but hidden window, so that tests can drive it as a host would. A view
 * registers the window class once, creates its window and only then routes the messages through
 * the engine, which calls back for behaviours and for resources. Input is sent straight to the
 * window procedure, and the queue is emptied afterwards so that posted work is done before a
 * helper returns. Queries start from the root element and look it up anew each time, so they
 * follow whatever page is loaded. Free helpers build BMP files, print rectangles and estimate how
 * many GDI objects are in use.
 */
#include "tests/unit/platform/html/fixture.h"

#include "platform/html/base/text.h"
#include "platform/htmlkit/engine.h"
#include "platform/htmlkit/eventhandler.h"

#include <algorithm>
#include <cstring>

#include <cstdio>

namespace {

const wchar_t kClass[] = L"KestraEngineTest";

// The kit reaches the engine linked into the test by the export names, as hosts do with the DLL.
struct Export {
    const char* name;
    void* address;
};

// Only the functions listed here can be found by name. A kit function that needs another export
// gets a null address until a line is added.
const Export kExports[] = {
    {"HTMLayoutGetElementHwnd", reinterpret_cast<void*>(&HTMLayoutGetElementHwnd)},
    {"HTMLayoutGetAttributeByName", reinterpret_cast<void*>(&HTMLayoutGetAttributeByName)},
    {"HTMLayoutSetAttributeByName", reinterpret_cast<void*>(&HTMLayoutSetAttributeByName)},
    {"HTMLayoutGetStyleAttribute", reinterpret_cast<void*>(&HTMLayoutGetStyleAttribute)},
    {"HTMLayoutSetStyleAttribute", reinterpret_cast<void*>(&HTMLayoutSetStyleAttribute)},
    {"HTMLayoutGetParentElement", reinterpret_cast<void*>(&HTMLayoutGetParentElement)},
    {"HTMLayoutGetChildrenCount", reinterpret_cast<void*>(&HTMLayoutGetChildrenCount)},
    {"HTMLayoutGetNthChild", reinterpret_cast<void*>(&HTMLayoutGetNthChild)},
    {"HTMLayoutGetElementType", reinterpret_cast<void*>(&HTMLayoutGetElementType)},
    {"HTMLayoutGetRootElement", reinterpret_cast<void*>(&HTMLayoutGetRootElement)},
    {"HTMLayoutSelectElements", reinterpret_cast<void*>(&HTMLayoutSelectElements)},
    {"HTMLayoutGetElementState", reinterpret_cast<void*>(&HTMLayoutGetElementState)},
    {"HTMLayoutSetElementState", reinterpret_cast<void*>(&HTMLayoutSetElementState)},
    {"HTMLayoutIsElementEnabled", reinterpret_cast<void*>(&HTMLayoutIsElementEnabled)},
    {"HTMLayoutIsElementVisible", reinterpret_cast<void*>(&HTMLayoutIsElementVisible)},
    {"HTMLayoutSendEvent", reinterpret_cast<void*>(&HTMLayoutSendEvent)},
    {"HTMLayoutPostEvent", reinterpret_cast<void*>(&HTMLayoutPostEvent)},
    {"HTMLayoutUpdateElement", reinterpret_cast<void*>(&HTMLayoutUpdateElement)},
    {"HTMLayoutGetElementLocation", reinterpret_cast<void*>(&HTMLayoutGetElementLocation)},
    {"HTMLayoutSetCapture", reinterpret_cast<void*>(&HTMLayoutSetCapture)},
    {"HTMLayoutControlGetType", reinterpret_cast<void*>(&HTMLayoutControlGetType)},
    {"HTMLayoutTraverseUIEvent", reinterpret_cast<void*>(&HTMLayoutTraverseUIEvent)},
    {"HTMLayoutGetFocusElement", reinterpret_cast<void*>(&HTMLayoutGetFocusElement)},
};

void* lookupLinked(void*, const char* name)
{
    for (const Export& e : kExports)
        if (std::strcmp(e.name, name) == 0)
            return e.address;
    return nullptr;
}

void registerClass()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Has to happen before a handler reaches the engine through the kit. As each view's
    // constructor comes through here, having a view is enough.
    htmlKitBind(lookupLinked, nullptr);
    WNDCLASSW wc{};
    // Without this style the window would get no double-click messages.
    wc.style = CS_DBLCLKS;
    // The class starts with the default procedure; the constructor puts the engine's in place once
    // the window exists.
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClass;
    RegisterClassW(&wc);
}

BOOL CALLBACK keepFirst(HELEMENT he, LPVOID param)
{
    *static_cast<HELEMENT*>(param) = he;
    // TRUE ends the search, so the first match is the one that stays.
    return TRUE;
}

BOOL CALLBACK keepAll(HELEMENT he, LPVOID param)
{
    static_cast<std::vector<HELEMENT>*>(param)->push_back(he);
    // FALSE lets the search go on to the next match.
    return FALSE;
}

} // namespace

std::string bmpFile(int width, int height, std::uint32_t pixel)
{
    // 54 is the 14-byte file header plus the 40-byte info header. Pixels of 4 bytes need no
    // padding at the end of a row. The cast makes the product size_t, so large pictures do not
    // overflow int. Fields not written below stay zero, which for the compression field means
    // plain pixels.
    std::string bmp(54 + static_cast<size_t>(width) * height * 4, '\0');
    // Writes the value with its lowest byte first, as BMP wants: 600 in 4 bytes becomes 88, 2, 0,
    // 0.
    auto put = [&bmp](size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            bmp[at + i] = static_cast<char>(value >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put(2, static_cast<std::uint32_t>(bmp.size()), 4);
    // Where the pixels start, followed by the size of the info header, the width and the height. A
    // positive height means the bottom row comes first, which makes no difference here as all
    // pixels are equal.
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(width), 4);
    put(22, static_cast<std::uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, 32, 2);
    for (size_t at = 54; at < bmp.size(); at += 4)
        put(at, pixel, 4);
    return bmp;
}

// Gives the position and then the size, not the far corner: left 10, top 20, right 40, bottom 60
// reads "(10,20 30x40)".
std::string describe(const RECT& r)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "(%ld,%ld %ldx%ld)", r.left, r.top, r.right - r.left, r.bottom - r.top);
    return buffer;
}

unsigned long gdiObjectLevel()
{
    // Zero means that the system gives no count, and the estimate below takes over.
    if (const DWORD count = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS))
        return count;
    constexpr int kBurst = 2000;
    std::vector<HBRUSH> brushes;
    unsigned long highest = 0;
    for (int i = 0; i < kBurst; ++i) {
        brushes.push_back(CreateSolidBrush(RGB(1, 2, 3)));
        // The low 16 bits of a GDI handle are its slot in the table. The brushes must all stay
        // alive until the burst is over, or a freed slot would be used again and the level would
        // come out too low.
        highest = std::max(highest, static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(brushes.back()) & 0xFFFF));
    }
    for (HBRUSH brush : brushes)
        DeleteObject(brush);
    // With 150 slots in use the burst reaches 2150 and the result is 150. The comparison keeps the
    // unsigned subtraction from wrapping below zero.
    return highest > kBurst ? highest - kBurst : 0;
}

TestView::TestView(int width, int height) : m_width(width), m_height(height)
{
    registerClass();
    // A popup has no frame, so the page area is exactly width by height, and very small sizes are
    // possible. It is never shown.
    m_hwnd = CreateWindowExW(0, kClass, L"test", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // Replaced only after creation, so the messages sent during CreateWindowExW do not reach the
    // engine.
    SetWindowLongPtrW(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    // The engine keeps the address of this view for its callbacks, which is why the class cannot
    // be copied.
    HTMLayoutSetCallback(m_hwnd, notify, this);
}

// The window goes while the members still exist, so a callback during its destruction can still
// use them.
TestView::~TestView()
{
    if (m_hwnd)
        DestroyWindow(m_hwnd);
}

LRESULT CALLBACK TestView::proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    BOOL handled = FALSE;
    const LRESULT result = HTMLayoutProcND(hwnd, msg, wParam, lParam, &handled);
    // The result counts only when the engine says it handled the message; everything else gets the
    // default treatment.
    if (handled)
        return result;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

UINT CALLBACK TestView::notify(UINT, WPARAM, LPARAM lParam, LPVOID context)
{
    auto* self = static_cast<TestView*>(context);
    auto* header = reinterpret_cast<NMHL_HEADER*>(lParam);
    if (header->code == HL_ATTACH_BEHAVIOR) {
        attachNamedBehavior(reinterpret_cast<NMHL_ATTACH_BEHAVIOR*>(lParam));
        return 0;
    }
    if (header->code != HL_LOAD_DATA)
        return 0;
    auto* request = reinterpret_cast<NMHL_LOAD_DATA*>(lParam);
    const std::string url = hl::wideToUtf8(request->uri);
    // Noted before the lookup, so requests that no file answers are listed too.
    self->requests.push_back(url);
    // A file can be served under its bare name or its full address: "local:a.png" is looked up as
    // "a.png", any other address as it stands.
    const std::string name = url.rfind("local:", 0) == 0 ? url.substr(6) : url;
    for (auto& [file, content] : self->files)
        if (file == name)
            HTMLayoutDataReady(self->m_hwnd, request->uri, reinterpret_cast<LPBYTE>(content.data()),
                               static_cast<DWORD>(content.size()));
    return self->answer;
}

bool TestView::load(const std::string& html)
{
    return HTMLayoutLoadHtmlEx(m_hwnd, reinterpret_cast<LPCBYTE>(html.data()), static_cast<UINT>(html.size()), L"");
}

// Has to come before the load that needs the file, as the list is searched at the moment of the
// request.
void TestView::serve(const std::string& name, const std::string& content)
{
    files.emplace_back(name, content);
}

HELEMENT TestView::root() const
{
    HELEMENT r = nullptr;
    HTMLayoutGetRootElement(m_hwnd, &r);
    return r;
}

HELEMENT TestView::find(const char* selector) const
{
    // Stays null when nothing matches, and box and text test for that.
    HELEMENT found = nullptr;
    HTMLayoutSelectElements(root(), selector, keepFirst, &found);
    return found;
}

std::vector<HELEMENT> TestView::all(const char* selector) const
{
    std::vector<HELEMENT> found;
    HTMLayoutSelectElements(root(), selector, keepAll, &found);
    return found;
}

RECT TestView::box(const char* selector, UINT areas) const
{
    // With no match all four sides stay at -1, so the width and height come out as 0. A test that
    // expects 0 should be sure that its selector is right.
    RECT r{-1, -1, -1, -1};
    if (HELEMENT e = find(selector))
        HTMLayoutGetElementLocation(e, &r, areas);
    return r;
}

// Returns an empty string both for an element without text and for a selector that matches
// nothing.
std::wstring TestView::text(const char* selector) const
{
    LPWSTR text = nullptr;
    if (HELEMENT e = find(selector))
        HTMLayoutGetElementInnerText16(e, &text);
    return text ? text : L"";
}

TestView::Picture TestView::picture()
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = m_width;
    info.bmiHeader.biHeight = m_height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HTMLayoutRender(m_hwnd, dib, RECT{0, 0, m_width, m_height});
    // Rows of a bitmap are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and become 16.
    const int stride = (m_width * 3 + 3) & ~3;
    Picture picture{m_width, m_height, {}};
    picture.pixels.reserve(static_cast<size_t>(m_width) * m_height);
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) {
            // The positive height makes the bitmap start with its bottom row, so y is turned round
            // to give rows from the top. The bytes lie as blue, green, red, hence the reversed
            // order for RGB.
            const BYTE* p = static_cast<BYTE*>(bits) + (m_height - 1 - y) * stride + x * 3;
            picture.pixels.push_back(RGB(p[2], p[1], p[0]));
        }
    // The bitmap owns the pixel memory, so it can go only after everything has been copied.
    DeleteObject(dib);
    return picture;
}

// Renders the whole page for each call; a test that looks at many pixels should take one picture
// and read from that.
COLORREF TestView::pixel(int x, int y)
{
    return picture().at(x, y);
}

void TestView::resize(int width, int height)
{
    // The new size is stored as well, because picture renders with these values and does not ask
    // the window.
    m_width = width;
    m_height = height;
    SetWindowPos(m_hwnd, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT TestView::send(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return SendMessageW(m_hwnd, msg, wParam, lParam);
}

void TestView::click(int x, int y, bool right)
{
    const LPARAM at = MAKELPARAM(x, y);
    // The pointer moves there first, as it would with a real mouse, so the press does not come out
    // of nowhere. The button-up carries no button flag, since the flags name the buttons that are
    // still down.
    send(WM_MOUSEMOVE, 0, at);
    send(right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, right ? MK_RBUTTON : MK_LBUTTON, at);
    send(right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, at);
    pump();
}

void TestView::key(UINT vk, bool ctrl, bool shift)
{
    // Messages do not carry the state of Ctrl and Shift, so it is set in the thread's keyboard
    // table, where 0x80 marks a key as down. Both are written each time, so a key really held at
    // the machine does not disturb the test.
    BYTE state[256];
    GetKeyboardState(state);
    BYTE saved[256];
    memcpy(saved, state, sizeof state);
    state[VK_CONTROL] = ctrl ? 0x80 : 0;
    state[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(state);
    send(WM_KEYDOWN, vk, 1);
    // The two top bits say that the key was down and is now released; the 1 is the repeat count.
    send(WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001u));
    // Restored before the pump, so whatever was posted runs with the old state. No characters
    // arise from these messages, as they are sent and never translated; text goes through type.
    SetKeyboardState(saved);
    pump();
}

void TestView::type(const std::wstring& text)
{
    for (wchar_t c : text)
        send(WM_CHAR, c, 1);
    pump();
}

// Empties the queue of the whole thread, including what is posted while it runs, and returns as
// soon as nothing is left. It does not wait for timers or other threads.
void TestView::pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}
