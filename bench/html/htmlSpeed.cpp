// Speed figures of the HTML engine, as ratios measured within one run so that the machine's speed cancels out:
//   append: adding a line to a 300-line log against a 10-line log (at most 2)
//   input:  a keystroke, and a hover, against loading a dialog's page (at most 0.1); both include the repaint
//   repaint: the area a hover repaints against the two tabs it leaves and enters (at most 1.5)
//   scale:  loading ten times the document against once (at most 12)
//   fill:   setting 1,000 options into a list, and 2,000 paragraphs into a news box, against loading a page that
//           holds them (at most 1.5 each); both to the painted frame
//   pictures: the layouts that 1,000 pictures arriving together cost against one picture (at most 2)
//   tiles:  painting a 540 pixel box tiled with a 1 by 1 picture against the box in one colour (at most 3)
// Prints one ROW line per figure for scripts/bench; HTMLBENCH_DETAIL adds a breakdown on stderr.
#include <windows.h>

#include "platform/html/api/view.h"
#include "platform/html/include/htmlayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Returns seconds as a double, so a difference of two calls is a duration. The counter's frequency
// is fixed while the system runs, so it is asked for once and kept; zero marks it as not yet
// asked.
double now()
{
    static LARGE_INTEGER frequency{};
    if (!frequency.QuadPart)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Messages go to the engine first, and DefWindowProcW gets what the engine leaves with handled
// still FALSE. The mouse and key messages that main sends straight to the window reach the page by
// this way.
LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    BOOL handled = FALSE;
    const LRESULT r = HTMLayoutProcND(hwnd, msg, wParam, lParam, &handled);
    return handled ? r : DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The flag keeps a second call from registering the class name again, which would fail. The window
// has to be visible, since Windows sends no WM_PAINT to a hidden one and the timings count the
// painting; it is shown without taking the activation from the user's window.
HWND makeWindow()
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"KestraHtmlBench";
        RegisterClassW(&wc);
        registered = true;
    }
    HWND hwnd = CreateWindowW(L"KestraHtmlBench", L"bench", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    return hwnd;
}

// Empties this thread's queue and returns without waiting. Windows hands out WM_PAINT when nothing
// else is queued, so invalid parts of the window are painted before this returns. There is no
// TranslateMessage, so key presses do not turn into characters here; main sends WM_CHAR itself.
void pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

bool load(HWND hwnd, const std::string& html)
{
    return HTMLayoutLoadHtmlEx(hwnd, reinterpret_cast<LPCBYTE>(html.data()), static_cast<UINT>(html.size()), L"");
}

// Returning TRUE ends the enumeration, so the handle stored is that of the first match. Going on
// would let each later match overwrite it.
BOOL CALLBACK keepFirst(HELEMENT he, LPVOID param)
{
    *static_cast<HELEMENT*>(param) = he;
    return TRUE;
}

// Gives nullptr when nothing matches, because found is then never written. No use count is taken
// on the element, so the handle belongs to the page now loaded: after another load, look it up
// again, as fillVsLoad does in each round.
HELEMENT find(HWND hwnd, const char* selector)
{
    HELEMENT root = nullptr, found = nullptr;
    HTMLayoutGetRootElement(hwnd, &root);
    HTMLayoutSelectElements(root, selector, keepFirst, &found);
    return found;
}

// What the chat window does for every message: drop the oldest line at the limit, add one, scroll to the end.
double g_parts[6];

// Splits one append into five consecutive stages and adds the seconds of each to g_parts. The sums
// grow over all calls, so a caller that wants the figures of one batch has to zero them first.
void appendLine(HELEMENT area, const std::string& html, UINT limit)
{
    double t = now();
    // Charges the time since the previous lap to stage i and moves the mark on, so the stages join
    // without gaps or overlaps.
    auto lap = [&](int i) {
        const double n = now();
        g_parts[i] += n - t;
        t = n;
    };
    UINT count = 0;
    HTMLayoutGetChildrenCount(area, &count);
    // Makes room before the insertion, so the log never exceeds the limit. With limit 10 and 10
    // lines, one goes and count becomes 9; while the log is still filling up, the loop does not
    // run.
    while (count >= limit) {
        HELEMENT first = nullptr;
        HTMLayoutGetNthChild(area, 0, &first);
        HTMLayoutDeleteElement(first);
        --count;
    }
    lap(0);
    HELEMENT line = nullptr;
    HTMLayoutCreateElement("text", nullptr, &line);
    // After the loop count is the number of lines left, which is also the index behind the last
    // one: with 9 left the new line goes in at 9.
    HTMLayoutInsertElement(line, area, count);
    // Gives up the use count that came with the creation. The handle is used further down all the
    // same, which relies on the tree holding the element from the insertion on.
    HTMLayout_UnuseElement(line);
    lap(1);
    HTMLayoutSetElementHtml(line, reinterpret_cast<LPCBYTE>(html.data()), static_cast<DWORD>(html.size()), 0);
    lap(2);
    // Brings the layout up to date before the scroll information is read, so that the content
    // height below counts the new line.
    HTMLayoutUpdateElement(line, TRUE);
    lap(3);
    POINT pos{};
    RECT view{};
    SIZE content{};
    // The last line is in view when the position is the content's height less the view's: 4500
    // pixels of lines in a 400 pixel view give 4100. Without valid scroll information the position
    // is left alone.
    if (HTMLayoutGetScrollInfo(area, &pos, &view, &content) == HLDOM_OK)
        HTMLayoutSetScrollPos(area, POINT{0, content.cy - (view.bottom - view.top)}, TRUE);
    lap(4);
}

// The log takes the height that the bar and the input leave, and scrolls inside itself, so its
// length does not change the size of the page around it. appendCost finds it by its id.
const char kChat[] = R"(<html><head><style>
  html, body { height: 100%; } body { margin: 0; flow: vertical; }
  #top { height: 30px; background: #2b3a55; color: white; }
  #AREA { height: *; overflow-y: auto; padding: 4px; }
  text { padding: 1px 0; } .nick { font-weight: bold; color: #2f6fd8; } .time { color: #8a919c; }
</style></head><body><div id=top>Channel</div><widget type=htmlarea id=AREA></widget>
<input type=text id=INPUT style="width:100%"></body></html>)";

// Returns the mean seconds of one append with its repaint, on a log that is already full. As the
// limit equals the number of lines filled in, each timed append deletes one line and adds one, so
// the log keeps its length throughout the measurement.
double appendCost(HWND hwnd, UINT lines)
{
    load(hwnd, kChat);
    HELEMENT area = find(hwnd, "#AREA");
    auto message = [](int i) {
        return "<span class=time>[12:" + std::to_string(10 + i % 50) + "]</span> <span class=nick>user" +
               std::to_string(i % 7) + "</span>: message number " + std::to_string(i) + " with some words in it";
    };
    for (UINT i = 0; i < lines; ++i)
        appendLine(area, message(static_cast<int>(i)), lines);
    // Paints the filled log now, so that the first timed round does not pay for it.
    pump();
    const int rounds = 200;
    const double start = now();
    for (int i = 0; i < rounds; ++i) {
        // Numbers from 1000 to 1199 all have four digits, so the timed messages differ little in
        // length, whatever the size of the log.
        appendLine(area, message(1000 + i), lines);
        pump();
    }
    // Taken before the detail part, so the extra work there does not enter the returned figure.
    const double total = (now() - start) / rounds;
    if (getenv("HTMLBENCH_DETAIL")) {
        // The filling and the timed rounds have already added to the sums; from here they cover
        // the next 200 appends, by which they are divided.
        for (double& p : g_parts)
            p = 0;
        double t0 = now();
        for (int i = 0; i < rounds; ++i)
            appendLine(area, message(2000 + i), lines);
        double t1 = now();
        std::fprintf(stderr, "delete %.3f insert %.3f html %.3f update %.3f scroll %.3f\n", g_parts[0] / rounds * 1000,
                     g_parts[1] / rounds * 1000, g_parts[2] / rounds * 1000, g_parts[3] / rounds * 1000,
                     g_parts[4] / rounds * 1000);
        for (int i = 0; i < rounds; ++i) {
            InvalidateRect(GetParent(nullptr), nullptr, FALSE);
            pump();
        }
        std::fprintf(stderr, "lines %u: append %.3fms, with paint %.3fms\n", lines, (t1 - t0) / rounds * 1000,
                     total * 1000);
    }
    return total;
}

// A dialog of the client's kind: fields, choices, a list, tabs and buttons.
const char kDialog[] = R"(<html><head><style>
  body { margin: 0; padding: 12px; background: #f7f8fa; }
  fieldset { margin-bottom: 8px; background: white; }
  .row { margin: 3px 0; } .row span { display: inline-block; width: 90px; }
  .buttons { text-align: right; } #OK { background: #3b82f6; color: white; }
  .tabs [panel] { display: inline-block; padding: 4px 10px; } .tabs [panel]:hover { background: #e3e7ec; }
</style></head><body>
<div class=tabs><div panel=a>General</div><div panel=b>Advanced</div><div panel=c>Network</div></div>
<fieldset><legend>Account</legend>
<div class=row><span>Login</span><input type=text id=f1></div>
<div class=row><span>Password</span><input type=password id=f2></div>
<div class=row><span>Nick</span><input type=text id=f3 value="kestra"></div>
<div class=row><span>Age</span><input type=number id=f4></div>
<textarea rows=3>Notes about the account</textarea></fieldset>
<fieldset><legend>Options</legend>
<button type=checkbox checked>Start with Windows</button><button type=checkbox>Show popups</button>
<button type=radio name=r checked>Top</button><button type=radio name=r>Bottom</button>
<div class=row><span>Language</span><select><option>English</option><option>Polski</option></select></div>
<select size=4><option>Anna</option><option>Bob</option><option>Carl</option><option>Dora</option></select>
<table><tr><th>Game</th><th>Size</th></tr><tr><td>Harrow</td><td>4.2 GB</td></tr></table></fieldset>
<div class=panel name=b style="display:none"><fieldset><legend>Proxy</legend>
<div class=row><span>Mode</span><select><option>None</option><option>System</option><option>Custom</option></select></div>
<div class=row><span>Host</span><input type=text></div><div class=row><span>Port</span><input type=number></div>
<div class=row><span>User</span><input type=text></div><div class=row><span>Password</span><input type=password></div>
</fieldset></div>
<div class=panel name=c style="display:none"><fieldset><legend>Chat</legend>
<button type=checkbox>Connect at start</button><button type=checkbox>Show joins</button>
<div class=row><span>Lines</span><input type=number value=300></div>
<div class=row><span>Nick colour</span><select><option>Blue</option><option>Green</option></select></div>
</fieldset></div>
<div class=buttons><button id=OK>OK</button> <button id=CANCEL>Cancel</button></div>
</body></html>)";

// Each block brings a border, a link, a table, an input and a hover style under the same short
// head, so the work grows with the number of blocks: page(1000) holds ten times the elements of
// page(100).
std::string page(int blocks)
{
    std::string html = "<html><head><style>.c { border: 1px solid #ccc; padding: 4px; margin: 2px } "
                       "td { padding: 2px } .c:hover { background: #eef }</style></head><body>";
    for (int i = 0; i < blocks; ++i)
        html += "<div class=c id=b" + std::to_string(i) + "><b>Item " + std::to_string(i) +
                "</b> some text <a href=#>link</a><table><tr><td>cell</td><td>" + std::to_string(i * 7) +
                "</td></tr></table><input type=text id=f" + std::to_string(i) + "></div>";
    return html + "</body></html>";
}

// Mean seconds from markup to painted page. UpdateWindow paints before it returns, so each round
// includes its own frame and leaves no painting to the next. The last page stays loaded, and main
// goes on to measure in it.
double loadCost(HWND hwnd, const std::string& html, int rounds)
{
    const double start = now();
    for (int i = 0; i < rounds; ++i) {
        load(hwnd, html);
        UpdateWindow(hwnd);
    }
    return (now() - start) / rounds;
}

// The first factor is widened before the multiplication, so the product is computed in 64 bits.
long long areaOf(const RECT& r)
{
    return static_cast<long long>(r.right - r.left) * (r.bottom - r.top);
}

// What a hover makes the window repaint: the update region that moving the pointer from one button onto the other
// leaves, against the area of the two elements. Painting limited to what changed keeps it near 1; a page repainted
// whole gives the window's area over theirs.
double hoverRepaint(HWND hwnd, const RECT& from, const RECT& to)
{
    // Puts the pointer on the first element and paints, which empties the update region. What the
    // second move adds is then the effect of that one change, so no UpdateWindow may come between
    // it and GetUpdateRgn.
    SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(from.left + 5, from.top + 5));
    UpdateWindow(hwnd);
    SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(to.left + 5, to.top + 5));
    // GetUpdateRgn copies into a region that exists already, so an empty one is made for it. The
    // results above NULLREGION are those with something to repaint; an error and an empty region
    // both leave the sum at 0.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    long long repainted = 0;
    if (GetUpdateRgn(hwnd, region, FALSE) > NULLREGION) {
        // The first call of GetRegionData returns the size needed, the second fills the buffer.
        // The rectangles of a region do not overlap, so their areas can simply be added.
        std::vector<char> bytes(GetRegionData(region, 0, nullptr));
        auto* data = reinterpret_cast<RGNDATA*>(bytes.data());
        if (!bytes.empty() && GetRegionData(region, DWORD(bytes.size()), data)) {
            const auto* rects = reinterpret_cast<const RECT*>(data->Buffer);
            for (DWORD i = 0; i < data->rdh.nCount; ++i)
                repainted += areaOf(rects[i]);
        }
    }
    DeleteObject(region);
    UpdateWindow(hwnd);
    // A hover that repaints nothing has lost its feedback: not a number, so the row is short.
    if (repainted == 0)
        return std::nan("");
    // Two tabs of 70 by 26 are 3640 pixels together: repainting just these gives 1.0, while 5460
    // pixels would give the limit of 1.5.
    return static_cast<double>(repainted) / static_cast<double>(areaOf(from) + areaOf(to));
}

// The friends window's list and the news window's box, empty and filled by the page itself.
std::string friendsPage(int options)
{
    // With 0 options this is the empty list that fillVsLoad starts from, with the same styles as
    // the filled page. One option in three is online, so both colours occur in the list.
    std::string html = "<html><head><style>body { margin: 0; width: 200px; height: 400px; } "
                       "widget { display: block; height: 300px; overflow-y: auto; } "
                       ".chat_online_user { color: green; } .chat_offline_user { color: black; }"
                       "</style></head><body><widget type=select id=FRIENDS_LIST>";
    for (int i = 0; i < options; ++i)
        html += "<option value='u" + std::to_string(1000 + i) + "' class='" +
                (i % 3 ? "chat_offline_user" : "chat_online_user") + "'>friend_" + std::to_string(i) + "</option>";
    return html + "</widget></body></html>";
}

// The same text serves as the content to set and as the body of the page to load, so both sides of
// the comparison handle equal markup.
std::string paragraphs(int n)
{
    std::string html;
    for (int i = 0; i < n; ++i)
        html += "<p>Paragraph " + std::to_string(i) + " of the news item, with a <a href='http://example.invalid/" +
                std::to_string(i) + "'>link</a> and some words after it.</p>";
    return html;
}

std::string newsPage(const std::string& item)
{
    return "<html><head><style>body { margin: 0; width: 540px; height: 460px; } a { color: #688996; } "
           ".frame { margin: 10px; height: 95%; } .browser { height: 100%; overflow: auto; }</style></head><body>"
           "<div class=frame><div class=browser id=BROWSER>" +
           item + "</div></div><button id=GO_BACK>Back</button><button id=CLOSE>Close</button></body></html>";
}

// Setting markup into an element of a loaded page, to the painted frame, against loading a page that holds it.
double fillVsLoad(HWND hwnd, const std::string& empty, const char* selector, const std::string& content,
                  const std::string& full)
{
    // Both sides are summed over the rounds and divided once, so a single short round weighs less
    // than it would in a mean of ratios. Sums of 300 ms for setting and 250 ms for loading give
    // 1.2.
    const int rounds = 3;
    double set = 0, loaded = 0;
    for (int i = 0; i < rounds; ++i) {
        // The empty page is loaded and painted before the clock starts, and again in each round,
        // since the round before left the full page in the window.
        load(hwnd, empty);
        UpdateWindow(hwnd);
        HELEMENT e = find(hwnd, selector);
        const double t0 = now();
        HTMLayoutSetElementHtml(e, reinterpret_cast<LPCBYTE>(content.data()), static_cast<DWORD>(content.size()),
                                HL_SIH_REPLACE_CONTENT);
        const double t1 = now();
        if (getenv("HTMLBENCH_DETAIL")) {
            RECT r{};
            // Asking for the element's place needs a finished layout, so the layout is done and
            // timed here. This falls between t1 and t2 and is therefore part of the frame time
            // printed below.
            HTMLayoutGetElementLocation(e, &r, HL_BORDER_BOX);
            std::fprintf(stderr, "layout %.2fms\n", (now() - t1) * 1000);
        }
        HTMLayoutUpdateElement(e, TRUE);
        UpdateWindow(hwnd);
        const double t2 = now();
        load(hwnd, full);
        const double t3 = now();
        UpdateWindow(hwnd);
        const double t4 = now();
        set += t2 - t0;
        loaded += t4 - t2;
        if (getenv("HTMLBENCH_DETAIL"))
            std::fprintf(stderr, "%s: set %.2fms + frame %.2fms, load %.2fms + frame %.2fms\n", selector,
                         (t1 - t0) * 1000, (t2 - t1) * 1000, (t3 - t2) * 1000, (t4 - t3) * 1000);
    }
    return set / loaded;
}

// Answers each data request alike, whatever its address, and lets the other notifications pass.
// pictureLayouts later hands in the data under the same addresses.
UINT CALLBACK keepHttp(UINT, WPARAM, LPARAM lParam, LPVOID)
{
    const auto* header = reinterpret_cast<NMHL_HEADER*>(lParam);
    if (header->code != HL_LOAD_DATA)
        return HL_LOAD_OK;
    // The pictures come later, as a host's fetch delivers them.
    return HL_LOAD_DISCARD;
}

// The layouts a page of n pictures costs from their arrival to the painted frame.
unsigned pictureLayouts(HWND hwnd, int n)
{
    HTMLayoutSetCallback(hwnd, keepHttp, nullptr);
    std::string html = "<html><body>";
    for (int i = 0; i < n; ++i)
        html += "<img src='http://pictures.invalid/" + std::to_string(i) + ".bmp'>";
    // The page is laid out and painted without its pictures first, so this work lies before the
    // counter is read.
    load(hwnd, html + "</body></html>");
    pump();
    // A 2 by 2 picture as a BMP file.
    std::vector<BYTE> bmp(54 + 2 * 2 * 4, 0x80);
    // Zeroes the header, so the fields not written below are 0, and leaves 0x80 in the 16 pixel
    // bytes. A row of two 4-byte pixels is 8 bytes and needs no padding; the whole file has 54 +
    // 16 = 70 bytes.
    std::fill(bmp.begin(), bmp.begin() + 54, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    *reinterpret_cast<DWORD*>(&bmp[2]) = static_cast<DWORD>(bmp.size());
    *reinterpret_cast<DWORD*>(&bmp[10]) = 54;
    *reinterpret_cast<DWORD*>(&bmp[14]) = 40;
    *reinterpret_cast<LONG*>(&bmp[18]) = 2;
    *reinterpret_cast<LONG*>(&bmp[22]) = 2;
    *reinterpret_cast<WORD*>(&bmp[26]) = 1;
    *reinterpret_cast<WORD*>(&bmp[28]) = 32;
    // The counter runs on from page to page, so only the difference counts. Reading it any earlier
    // would include the layouts of the load above.
    const unsigned before = hl::layoutsDone();
    for (int i = 0; i < n; ++i) {
        // Has to spell the address exactly as the page's img does, for the address is what ties
        // the data to its picture.
        const std::wstring url = L"http://pictures.invalid/" + std::to_wstring(i) + L".bmp";
        HTMLayoutDataReadyAsync(hwnd, url.c_str(), bmp.data(), static_cast<DWORD>(bmp.size()), HL_RT_DATA_IMAGE);
    }
    // Lets the deliveries be worked off and paints what is still open; only then is the counter
    // read, so layouts put off until the painting are counted too.
    pump();
    UpdateWindow(hwnd);
    const unsigned layouts = hl::layoutsDone() - before;
    HTMLayoutSetCallback(hwnd, nullptr, nullptr);
    return layouts;
}

// Answers the request for local:dot.bmp on the spot, from within the notification, so the picture
// is there when the page is first painted. Other requests and notifications go their normal way.
UINT CALLBACK serveDot(UINT, WPARAM, LPARAM lParam, LPVOID)
{
    auto* request = reinterpret_cast<NMHL_LOAD_DATA*>(lParam);
    if (request->hdr.code != HL_LOAD_DATA || std::wstring(request->uri) != L"local:dot.bmp")
        return HL_LOAD_OK;
    // A 1 by 1 picture as a BMP file.
    BYTE bmp[54 + 4] = {'B', 'M'};
    // The fields are little-endian and their values fit in one byte (the size is 54 + 4 = 58), so
    // writing the lowest byte is enough: the initializer has zeroed the rest.
    bmp[2] = sizeof bmp;
    bmp[10] = 54;
    bmp[14] = 40;
    bmp[18] = 1;
    bmp[22] = 1;
    bmp[26] = 1;
    bmp[28] = 32;
    // The pixel is stored as blue, green, red: it is the #c03020 that tiledVsColour uses for the
    // plain box, so both boxes show the same colour.
    bmp[54] = 0x20;
    bmp[55] = 0x30;
    bmp[56] = 0xC0;
    bmp[57] = 0xFF;
    HTMLayoutDataReady(request->hdr.hwndFrom, request->uri, bmp, sizeof bmp);
    return HL_LOAD_OK;
}

// Painting a 540 pixel box tiled with a 1 by 1 picture against painting it in one colour.
double tiledVsColour(HWND hwnd)
{
    HTMLayoutSetCallback(hwnd, serveDot, nullptr);
    // At a height of 480 the window would cut off part of the 540 pixel box, and the figure would
    // cover less than it says. The old size is put back at the end.
    SetWindowPos(hwnd, nullptr, 0, 0, 640, 640, SWP_NOZORDER | SWP_NOACTIVATE);
    auto paintCost = [&](const char* background) {
        load(hwnd, std::string("<html><body style='margin:0'><div style='width:540px; height:540px; background:") +
                       background + "'></div></body></html>");
        // The first paint stays outside the timing, so the rounds measure repainting alone. Each
        // round invalidates the whole window, as UpdateWindow does nothing without an update
        // region.
        UpdateWindow(hwnd);
        const int rounds = 20;
        const double start = now();
        for (int i = 0; i < rounds; ++i) {
            InvalidateRect(hwnd, nullptr, FALSE);
            UpdateWindow(hwnd);
        }
        return (now() - start) / rounds;
    };
    // This result is dropped: the run takes the one-time costs, such as the first decoding of the
    // picture, so that they do not fall on the figures below.
    paintCost("url(local:dot.bmp) repeat");
    const double colour = paintCost("#c03020");
    const double tiled = paintCost("url(local:dot.bmp) repeat");
    HTMLayoutSetCallback(hwnd, nullptr, nullptr);
    SetWindowPos(hwnd, nullptr, 0, 0, 640, 480, SWP_NOZORDER | SWP_NOACTIVATE);
    return tiled / colour;
}

// One row of the output. The value should be at most the limit; it is not a number when the effect
// to be measured did not occur. The name ends at a blank in the printed row, hence the rule for
// it.
struct Figure {
    const char* name; // no blanks
    double value;
    double limit;
};

} // namespace

int main()
{
    HWND hwnd = makeWindow();
    std::vector<Figure> figures;

    appendCost(hwnd, 10); // warm the caches
    // The shorter log is measured first, then the longer one. 0.25 ms against 0.30 ms per append
    // would give 1.2.
    const double small = appendCost(hwnd, 10), large = appendCost(hwnd, 300);
    figures.push_back({"html_append_300_lines_vs_10", large / small, 2.0});

    // Serves as the divisor of the keystroke and hover figures, and leaves the dialog loaded for
    // them.
    const double loading = loadCost(hwnd, kDialog, 5);
    HELEMENT field = find(hwnd, "#f3");
    // Characters go to the element with the focus, so the field needs it before the first WM_CHAR.
    // The repaint this causes is done before the clock starts.
    HTMLayoutSetElementState(field, HL_STATE_FOCUS, 0, TRUE);
    UpdateWindow(hwnd);
    double start = now();
    const int keys = 50;
    // Typing and taking back in turn, so the field keeps a name's length, as in a dialog.
    for (int i = 0; i < keys; ++i) {
        // Even rounds type, odd ones delete: round 0 adds an "a" to "kestra", round 1 takes it
        // away. After 50 keys the field has its six characters again.
        if (i % 2)
            SendMessageW(hwnd, WM_KEYDOWN, VK_BACK, 1);
        else
            SendMessageW(hwnd, WM_CHAR, L'a' + i % 26, 1);
        // Painting after each key keeps Windows from merging the repaints of several keys into
        // one.
        UpdateWindow(hwnd);
    }
    // With 50 keys in 25 ms and a load of 20 ms this is 0.5 / 20 = 0.025.
    figures.push_back({"html_keystroke_vs_load", (now() - start) / keys / loading, 0.1});
    // Two tabs with a hover style, at the top of the page where the window shows them: a pointer over a part that
    // lies outside the window would repaint nothing.
    RECT a{}, b{};
    HTMLayoutGetElementLocation(find(hwnd, "[panel=a]"), &a, HL_VIEW_RELATIVE | HL_BORDER_BOX);
    HTMLayoutGetElementLocation(find(hwnd, "[panel=b]"), &b, HL_VIEW_RELATIVE | HL_BORDER_BOX);
    start = now();
    for (int i = 0; i < keys; ++i) {
        // Starts with b and alternates, so the moves go from one tab to the other and change the
        // hover state of both. The last round, 49, ends on a, where hoverRepaint begins.
        const RECT& r = i % 2 ? a : b;
        SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(r.left + 5, r.top + 5));
        UpdateWindow(hwnd);
    }
    figures.push_back({"html_hover_vs_load", (now() - start) / keys / loading, 0.1});
    figures.push_back({"html_hover_repaint_vs_changed", hoverRepaint(hwnd, a, b), 1.5});
    // Runs after the dialog's figures are taken, so the characters typed and the field blanked
    // here do not touch them; the next loadCost replaces the page.
    if (getenv("HTMLBENCH_DETAIL")) {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), 640, 480, 1, 24};
        void* bits = nullptr;
        HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        double t0 = now();
        for (int i = 0; i < 50; ++i)
            HTMLayoutRender(hwnd, dib, a);
        double t1 = now();
        for (int i = 0; i < 50; ++i) {
            InvalidateRect(hwnd, &a, FALSE);
            UpdateWindow(hwnd);
        }
        double t2 = now();
        for (int i = 0; i < 50; ++i) {
            // Without UpdateWindow this times the change of state alone; the typing loop below
            // does the same for a character.
            SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM((i % 2 ? a : b).left + 5, (i % 2 ? a : b).top + 5));
        }
        double t3 = now();
        for (int i = 0; i < 50; ++i)
            SendMessageW(hwnd, WM_CHAR, L'a' + i % 26, 1);
        double t4 = now();
        for (int i = 0; i < 50; ++i)
            GetKeyState(VK_CONTROL);
        double t5 = now();
        RECT fr{};
        HTMLayoutGetElementLocation(field, &fr, HL_VIEW_RELATIVE | HL_BORDER_BOX);
        for (int i = 0; i < 50; ++i) {
            InvalidateRect(hwnd, &fr, FALSE);
            UpdateWindow(hwnd);
        }
        double t6 = now();
        for (int i = 0; i < 50; ++i)
            HTMLayoutRender(hwnd, dib, fr);
        double t7 = now();
        std::fprintf(stderr, "field paint %.3fms field render %.3fms\n", (t6 - t5) / 50 * 1000, (t7 - t6) / 50 * 1000);
        // An area 40 pixels wide and as high as the field, 200 pixels to its right: it shows what
        // a render call costs apart from drawing the field.
        RECT empty{fr.right + 200, fr.top, fr.right + 240, fr.bottom};
        double t8 = now();
        for (int i = 0; i < 50; ++i)
            HTMLayoutRender(hwnd, dib, empty);
        double t9 = now();
        HL_VALUE blank{HL_T_STRING, 0, reinterpret_cast<UINT_PTR>(L""), 0};
        // With the text gone, the distance to the field render measured before is what drawing the
        // text costs.
        HTMLayoutControlSetValue(field, &blank);
        for (int i = 0; i < 50; ++i)
            HTMLayoutRender(hwnd, dib, fr);
        double t10 = now();
        std::fprintf(stderr, "empty area render %.3fms, blank field render %.3fms\n", (t9 - t8) / 50 * 1000,
                     (t10 - t9) / 50 * 1000);
        std::fprintf(stderr, "char without paint %.3fms, GetKeyState %.3fms\n", (t4 - t3) / 50 * 1000,
                     (t5 - t4) / 50 * 1000);
        std::fprintf(stderr, "render block %.3fms, window paint %.3fms, hover without paint %.3fms, load %.3fms\n",
                     (t1 - t0) / 50 * 1000, (t2 - t1) / 50 * 1000, (t3 - t2) / 50 * 1000, loading * 1000);
    }

    const double once = loadCost(hwnd, page(100), 3);
    const double tenfold = loadCost(hwnd, page(1000), 1);
    figures.push_back({"html_load_10x_vs_1x", tenfold / once, 12.0});

    const std::string friends = friendsPage(1000);
    // Cuts the options out of the full page, from the first one to the end of the list, so the
    // markup set is exactly what the loaded page holds.
    const std::string options =
        friends.substr(friends.find("<option"), friends.find("</widget>") - friends.find("<option"));
    figures.push_back(
        {"html_set_1000_options_vs_load", fillVsLoad(hwnd, friendsPage(0), "#FRIENDS_LIST", options, friends), 1.5});
    const std::string item = paragraphs(2000);
    figures.push_back(
        {"html_set_2000_paragraphs_vs_load", fillVsLoad(hwnd, newsPage(""), "#BROWSER", item, newsPage(item)), 1.5});
    const unsigned one = pictureLayouts(hwnd, 1);
    const unsigned thousand = pictureLayouts(hwnd, 1000);
    // No layout for a single picture means its arrival went unnoticed, and there is nothing to
    // divide by. With one layout for the single picture, the thousand may cause two.
    figures.push_back(
        {"html_1000_pictures_vs_1_layouts", one ? static_cast<double>(thousand) / one : std::nan(""), 2.0});

    figures.push_back({"html_tiled_540px_box_vs_colour", tiledVsColour(hwnd), 3.0});

    // Printed after the last measurement, so writing the output disturbs no timing. A row reads
    // like "ROW html_load_10x_vs_1x 10.400 12".
    for (const Figure& f : figures)
        std::printf("ROW %s %.3f %g\n", f.name, f.value, f.limit);
    std::printf("NOTE html: the input figures include the repaint of what changed, on a dialog-sized page, typing into "
                "a field of a name's length\n");
    std::printf("NOTE html: the pictures figure counts layouts, not seconds: the pictures arrive together, as a host's "
                "fetch delivers them between two frames\n");
    std::printf("NOTE html: that painting goes through one buffer has no figure: it shows as the absence of flicker, "
                "which no timing catches\n");
    DestroyWindow(hwnd);
    return 0;
}
