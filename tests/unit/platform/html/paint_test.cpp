#include "tests/unit/platform/html/fixture.h"

#include "platform/html/style/values.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

TEST(Painting, DrawsBackgroundsAndBordersWhereTheBoxesAre)
{
    TestView view(200, 100);
    ASSERT_TRUE(view.load(R"(<body style="margin:0; background:#102030">
        <div style="position:absolute; left:20px; top:10px; width:50px; height:30px; background:red"></div>
        <div style="position:absolute; left:100px; top:50px; width:40px; height:40px; border:2px solid #00ff00"></div>
        </body>)"));
    EXPECT_EQ(view.pixel(5, 5), RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(view.pixel(30, 20), RGB(255, 0, 0));
    EXPECT_EQ(view.pixel(100, 60), RGB(0, 255, 0));
    EXPECT_EQ(view.pixel(120, 70), RGB(0x10, 0x20, 0x30));
}
TEST(Painting, PositionedBoxesComeAboveLaterFlowContent)
{
    TestView view(200, 100);
    ASSERT_TRUE(view.load(R"(<body style="margin:0">
        <div style="position:relative; height:20px"><div style="position:absolute; left:0; top:10px; width:100px;
             height:60px; z-index:10; background:#0000ff"></div></div>
        <div style="height:60px; background:#ff0000"></div></body>)"));
    EXPECT_EQ(view.pixel(50, 40), RGB(0, 0, 255));
    EXPECT_EQ(view.pixel(150, 40), RGB(255, 0, 0));
}

TEST(Painting, ShowsOnScreenThroughTheWindowsOwnPaint)
{
    TestView view(200, 100);
    ASSERT_TRUE(view.load(R"(<body style="margin:0; background:#102030"></body>)"));
    ShowWindow(view.hwnd(), SW_SHOWNOACTIVATE);
    UpdateWindow(view.hwnd());
    HDC dc = GetDC(view.hwnd());
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(0x10, 0x20, 0x30));
    ReleaseDC(view.hwnd(), dc);
}

// A long scrolled log draws the lines in view, and only those, wherever it is scrolled to.
TEST(Painting, DrawsTheLinesAScrolledBoxShows)
{
    TestView view(200, 100);
    std::string lines;
    for (int i = 0; i < 60; ++i)
        lines += std::string("<div id=l") + std::to_string(i) +
                 " style='height:10px; background:" + (i % 2 ? "#00ff00" : "#0000ff") + "'></div>";
    ASSERT_TRUE(view.load("<body style='margin:0'><div id=log style='height:100px; overflow-y:auto; background:red'>" +
                          lines + "</div></body>"));
    for (int top : {0, 255, 500}) {
        HTMLayoutSetScrollPos(view.find("#log"), POINT{0, top}, FALSE);
        for (int y = 5; y < 100; y += 10) {
            const int line = (top + y) / 10;
            EXPECT_EQ(view.pixel(50, y), line % 2 ? RGB(0, 255, 0) : RGB(0, 0, 255)) << top << " " << y;
        }
    }
}

// What the window shows after a change matches the page drawn afresh, where a repaint moved pixels instead of
// drawing them again: a log that drops its oldest line, takes a new one and scrolls to its end.
TEST(Painting, RepaintsOnlyWhatChangedAndStaysRight)
{
    TestView view(200, 100);
    SetWindowPos(view.hwnd(), nullptr, 40, 40, 200, 100, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(view.hwnd(), SW_SHOWNOACTIVATE);
    const char* colours[] = {"#0000ff", "#00ff00", "#ff00ff", "#00ffff", "#ffff00"};
    std::string lines;
    for (int i = 0; i < 20; ++i)
        lines += std::string("<div style='height:10px; background:") + colours[i % 5] + "'></div>";
    ASSERT_TRUE(view.load("<body style='margin:0'><div id=log style='height:90px; overflow-y:auto; background:red'>" +
                          lines + "</div><div style='height:10px; background:#808080'></div></body>"));
    HELEMENT log = view.find("#log");
    auto toEnd = [&] {
        POINT pos{};
        RECT shown{};
        SIZE content{};
        HTMLayoutGetScrollInfo(log, &pos, &shown, &content);
        HTMLayoutSetScrollPos(log, POINT{0, content.cy - (shown.bottom - shown.top)}, TRUE);
    };
    toEnd();
    UpdateWindow(view.hwnd());
    for (int round = 0; round < 12; ++round) {
        HELEMENT first = nullptr;
        HTMLayoutGetNthChild(log, 0, &first);
        HTMLayoutDeleteElement(first);
        HELEMENT line = nullptr;
        HTMLayoutCreateElement("div", nullptr, &line);
        UINT count = 0;
        HTMLayoutGetChildrenCount(log, &count);
        HTMLayoutInsertElement(line, log, count);
        HTMLayout_UnuseElement(line);
        HTMLayoutSetStyleAttribute(line, "height", round % 2 ? L"10px" : L"17px");
        HTMLayoutSetStyleAttribute(line, "background", round % 3 ? L"#ffffff" : L"#000000");
        HTMLayoutUpdateElement(line, TRUE);
        toEnd();
        UpdateWindow(view.hwnd());
        HDC dc = GetDC(view.hwnd());
        for (int y = 1; y < 100; y += 3)
            EXPECT_EQ(GetPixel(dc, 60, y), view.pixel(60, y)) << "round " << round << ", y " << y;
        ReleaseDC(view.hwnd(), dc);
    }
}

// The space between a word and the inline element after it shows on screen, wherever the line is: also in a box
// that scrolls, which lays its content out twice, and in content put into the page after it loaded.
TEST(Painting, KeepsTheSpaceBeforeAnInlineElement)
{
    const char* boxes[] = {"", "height:40px; overflow:auto"};
    const char* tags[] = {"a href=#", "i", "b", "span"};
    for (const bool later : {false, true})
        for (const char* box : boxes)
            for (const char* tag : tags) {
                TestView view(300, 60);
                const std::string name(tag, std::strcspn(tag, " "));
                const std::string content = std::string("<p style='color:black'>Harrow season 3 has begun: <") + tag +
                                            " id=inner style='color:black'>the walls</" + name +
                                            ">.</p><div style='height:60px'></div>";
                ASSERT_TRUE(view.load(std::string("<body style='margin:0; background:white'><div id=box style='") +
                                      box + "'>" + (later ? "" : content) + "</div></body>"));
                if (later) {
                    HTMLayoutSetElementHtml(view.find("#box"), reinterpret_cast<LPCBYTE>(content.data()),
                                            static_cast<DWORD>(content.size()), HL_SIH_REPLACE_CONTENT);
                    HTMLayoutUpdateElement(view.find("#box"), TRUE);
                }
                const RECT inner = view.box("#inner");
                const TestView::Picture picture = view.picture();
                auto inked = [&](int x) {
                    for (int y = inner.top; y < inner.bottom; ++y)
                        if (GetGValue(picture.at(x, y)) < 128)
                            return true;
                    return false;
                };
                // The ink of the first word ends before the inner element's box, and a space lies between it and
                // the ink of the second word.
                int firstEnd = -1, secondStart = -1;
                for (int x = 0; x < inner.right && x < picture.width; ++x) {
                    if (!inked(x))
                        continue;
                    if (x < inner.left)
                        firstEnd = x;
                    else if (secondStart < 0)
                        secondStart = x;
                }
                const std::string what = std::string(tag) + " in '" + box + "'" + (later ? ", put in later" : "");
                EXPECT_GT(firstEnd, 0) << what;
                EXPECT_GE(secondStart - firstEnd, 3) << what << ", box " << describe(inner);
            }
}

// Options keep their own weight, in a list and among a drop-down's open choices: a bold option's text runs wider
// than the same text beside it in the normal weight.
TEST(Painting, OptionsKeepTheirFontWeight)
{
    for (const char* list : {"select size=2", "select"}) {
        TestView view(300, 160);
        const std::string tag(list, std::strcspn(list, " "));
        ASSERT_TRUE(view.load(std::string("<body style='margin:4px; background:white'><") + list +
                              " id=s style='color:black'><option>Mmmm Mmmm</option><option style='font-weight:bold'>"
                              "Mmmm Mmmm</option></" +
                              tag + "></body>"));
        const RECT box = view.box("#s", HL_VIEW_RELATIVE | HL_BORDER_BOX);
        int top = box.top;
        if (tag == list) {
            view.click(box.left + 5, box.top + 5);
            top = box.bottom;
        }
        const TestView::Picture picture = view.picture();
        // Bands of scan lines with black ink, one for each option's text, and how wide the ink runs in each.
        std::vector<std::pair<int, int>> bands;
        bool inBand = false;
        for (int y = top + 2; y < picture.height; ++y) {
            int left = -1, right = -1;
            for (int x = box.left + 2; x < box.right - 20; ++x) {
                const COLORREF c = picture.at(x, y);
                if (GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100) {
                    if (left < 0)
                        left = x;
                    right = x;
                }
            }
            if (left >= 0 && !inBand)
                bands.emplace_back(left, right);
            if (left >= 0) {
                bands.back().first = std::min(bands.back().first, left);
                bands.back().second = std::max(bands.back().second, right);
            }
            inBand = left >= 0;
        }
        ASSERT_GE(bands.size(), 2u) << list;
        const int regular = bands[0].second - bands[0].first, bold = bands[1].second - bands[1].first;
        EXPECT_GT(bold, regular) << list;
    }
}

// Typing shows in the window as soon as the key is handled, with nothing left for a repaint message, and what the
// window shows is the page as drawn afresh.
TEST(Painting, TypedTextShowsAtOnce)
{
    TestView view(200, 60);
    SetWindowPos(view.hwnd(), nullptr, 40, 40, 200, 60, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(view.hwnd(), SW_SHOWNOACTIVATE);
    ASSERT_TRUE(view.load("<body style='margin:0; background:white'><input type=text id=f style='width:180px; "
                          "color:black'></body>"));
    UpdateWindow(view.hwnd());
    HTMLayoutSetElementState(view.find("#f"), HL_STATE_FOCUS, 0, TRUE);
    UpdateWindow(view.hwnd());
    for (wchar_t c : std::wstring(L"MMMMMMMM"))
        view.send(WM_CHAR, c, 1);
    EXPECT_FALSE(GetUpdateRect(view.hwnd(), nullptr, FALSE));
    const RECT field = view.box("#f", HL_VIEW_RELATIVE | HL_CONTENT_BOX);
    const TestView::Picture picture = view.picture();
    HDC dc = GetDC(view.hwnd());
    int inked = 0;
    for (int y = field.top; y < field.bottom; y += 2)
        for (int x = field.left; x < field.right; x += 2) {
            EXPECT_EQ(GetPixel(dc, x, y), picture.at(x, y)) << x << "," << y;
            inked += GetGValue(picture.at(x, y)) < 100;
        }
    ReleaseDC(view.hwnd(), dc);
    EXPECT_GT(inked, 10);
}

namespace {

// A picture of w by h pixels in one colour, as a BMP file with alpha.
std::string bmpOf(int w, int h, COLORREF colour)
{
    return bmpFile(w, h, 0xFF000000u | (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour));
}

double seconds()
{
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

// The shortest of a few renderings of the view.
double renderTime(TestView& view)
{
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const double start = seconds();
        view.picture();
        best = std::min(best, seconds() - start);
    }
    return best;
}

} // namespace

// What a tiled background costs follows the area painted, not the number of its tiles in the box.
TEST(Painting, ATiledBackgroundCostsTheAreaDrawnNotItsTiles)
{
    struct Case {
        const char* name;
        int tile;
        int width, height; // the box
    } const cases[] = {
        {"a 1 by 1 picture over 540 pixels", 1, 540, 540},
        {"a 2 by 2 picture down a box far taller than the view", 2, 40, 19999},
    };
    for (const Case& c : cases) {
        TestView view(540, 540);
        view.serve("tile.bmp", bmpOf(c.tile, c.tile, RGB(0xC0, 0x30, 0x20)));
        const std::string box =
            "<body style='margin:0; background:white'><div style='width:" + std::to_string(c.width) +
            "px; height:" + std::to_string(c.height) + "px; ";
        ASSERT_TRUE(view.load(box + "background:#c03020'></div></body>"));
        const double solid = renderTime(view);
        ASSERT_TRUE(view.load(box + "background:url(local:tile.bmp) repeat'></div></body>"));
        const TestView::Picture picture = view.picture();
        for (POINT p : {POINT{0, 0}, POINT{c.width - 1, 0}, POINT{c.width / 2, 539}, POINT{c.width - 1, 539}})
            EXPECT_EQ(picture.at(p.x, p.y), RGB(0xC0, 0x30, 0x20)) << c.name << " at " << p.x << "," << p.y;
        if (c.width < 540) {
            EXPECT_EQ(picture.at(c.width, 10), RGB(255, 255, 255)) << c.name;
        }
        const double tiled = renderTime(view);
        EXPECT_LT(tiled, 6 * solid + 0.005) << c.name << ": " << tiled * 1000 << " ms against " << solid * 1000;
    }
}

// An outline goes around the box, outside its border and over what lies there, and takes no room.
TEST(Painting, DrawsOutlinesAroundBoxesAndTheirLines)
{
    const COLORREF red = RGB(255, 0, 0), white = RGB(255, 255, 255);
    struct Case {
        const char* name;
        const char* element; // placed at (20, 20), 40 by 20 where it is a block
        POINT on, off;       // a pixel of the outline, and one just past it
    } const cases[] = {
        {"solid", "<div style='width:40px; height:20px; outline:2px solid red'></div>", {18, 30}, {17, 30}},
        {"with an offset",
         "<div style='width:40px; height:20px; outline:1px solid red; outline-offset:3px'></div>",
         {16, 30},
         {15, 30}},
        {"by its parts",
         "<div style='width:40px; height:20px; outline-style:solid; outline-width:1px; "
         "outline-color:red'></div>",
         {19, 30},
         {18, 30}},
        {"the text's colour",
         "<div style='width:40px; height:20px; color:red; outline:1px solid'></div>",
         {40, 19},
         {40, 18}},
        {"an inline box", "<a style='outline:1px solid red'>link</a>", {19, 25}, {18, 25}},
    };
    for (const Case& c : cases) {
        TestView view(120, 80);
        ASSERT_TRUE(
            view.load(std::string("<body style='margin:0; padding:20px; background:white'>") + c.element + "</body>"));
        const TestView::Picture p = view.picture();
        EXPECT_EQ(p.at(c.on.x, c.on.y), red) << c.name;
        EXPECT_EQ(p.at(c.off.x, c.off.y), white) << c.name;
        EXPECT_EQ(view.box("body > *").left, 20) << c.name << ": the outline takes no room";
    }
}

// A focus mark drawn as an outline shows on the screen when the focus comes, and goes with it.
TEST(Painting, AFocusOutlineComesAndGoesOnTheScreen)
{
    TestView view(160, 80);
    ASSERT_TRUE(
        view.load("<style>button:focus { outline: 2px solid #0000ff; outline-offset: 2px }</style>"
                  "<body style='margin:0; padding:20px; background:white'><button id=a style='width:40px'>A</button>"
                  "<button id=b style='width:40px; margin-left:20px'>B</button></body>"));
    ShowWindow(view.hwnd(), SW_SHOWNOACTIVATE);
    UpdateWindow(view.hwnd());
    const RECT a = view.box("#a");
    auto onScreen = [&](int x, int y) {
        UpdateWindow(view.hwnd());
        HDC dc = GetDC(view.hwnd());
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(view.hwnd(), dc);
        return c;
    };
    const int x = a.left - 3, y = (a.top + a.bottom) / 2;
    EXPECT_EQ(onScreen(x, y), RGB(255, 255, 255));
    HTMLayoutSetElementState(view.find("#a"), HL_STATE_FOCUS, 0, TRUE);
    EXPECT_EQ(onScreen(x, y), RGB(0, 0, 255));
    EXPECT_EQ(view.pixel(x, y), RGB(0, 0, 255)) << x << "," << y;
    UINT state = 0;
    HTMLayoutGetElementState(view.find("#a"), &state);
    EXPECT_TRUE(state & HL_STATE_FOCUS);
    HTMLayoutSetElementState(view.find("#b"), HL_STATE_FOCUS, 0, TRUE);
    EXPECT_EQ(onScreen(x, y), RGB(255, 255, 255));
}

// Markup inside a box that clips stays in it: positioned and fixed content is cut to the box and drawn beneath what
// follows it, which also takes the clicks there.
TEST(Painting, PositionedContentStaysInsideTheBoxThatClipsIt)
{
    const char* inner[] = {
        "<div style='position:fixed; left:0; top:0; width:300px; height:200px; background:red'></div>",
        "<div style='position:absolute; left:-20px; top:-10px; width:300px; height:200px; background:red'></div>",
        "<div style='position:relative; z-index:99; width:300px; height:200px; background:red'></div>",
        "<div style='position:absolute'><div style='position:fixed; left:0; top:0; width:300px; height:200px; "
        "background:red'></div></div>",
    };
    for (const char* content : inner) {
        TestView view(200, 140);
        ASSERT_TRUE(view.load(std::string("<body style='margin:0; background:white'><div style='position:relative; "
                                          "margin:10px; width:100px; height:50px; overflow:auto'>") +
                              content +
                              "</div><div id=close style='width:80px; height:30px; background:#0000ff'>Close</div>"
                              "</body>"));
        const TestView::Picture p = view.picture();
        EXPECT_EQ(p.at(30, 30), RGB(255, 0, 0)) << content;
        EXPECT_EQ(p.at(5, 5), RGB(255, 255, 255)) << content;
        EXPECT_EQ(p.at(150, 30), RGB(255, 255, 255)) << content;
        const RECT close = view.box("#close");
        EXPECT_EQ(p.at(close.left + 5, close.top + 5), RGB(0, 0, 255)) << content;
        HELEMENT hit = nullptr;
        HTMLayoutFindElement(view.hwnd(), POINT{close.left + 5, close.top + 5}, &hit);
        EXPECT_EQ(hit, view.find("#close")) << content;
    }
}

namespace {

// The display's scale set for one test, the screen's again after it.
struct ScaleForTest {
    explicit ScaleForTest(float scale) { hl::setDisplayScale(scale); }
    ~ScaleForTest() { hl::setDisplayScale(0); }
};

int heightOf(const RECT& r)
{
    return r.bottom - r.top;
}
int widthOf(const RECT& r)
{
    return r.right - r.left;
}

} // namespace

// A page is written at 96 DPI: at a larger scale its pixels, points and pictures all grow by it, while a 1px rule
// stays one crisp pixel.
TEST(Painting, LengthsTextAndPicturesGrowWithTheDisplayScale)
{
    struct Measured {
        int lineHeight, boxWidth, boxHeight, pictureWidth, pictureHeight, ruleWidth;
        std::wstring width;
        COLORREF stretched;
    };
    auto measure = [](float scale) {
        ScaleForTest set(scale);
        TestView view(400, 300);
        view.serve("pic.bmp", bmpOf(20, 10, RGB(0x20, 0x80, 0x40)));
        EXPECT_TRUE(view.load(R"(<body style="margin:0; background:white">
            <div id=text style="font-size:9pt">Text</div>
            <div id=box style="width:100px; height:50px; border-top:1px solid black"></div>
            <img id=pic src="local:pic.bmp"></body>)"));
        const RECT pic = view.box("#pic");
        LPCWSTR width = nullptr;
        HTMLayoutGetStyleAttribute(view.find("#box"), "width", &width);
        const RECT box = view.box("#box", HL_ROOT_RELATIVE | HL_PADDING_BOX);
        return Measured{heightOf(view.box("#text")),
                        widthOf(box),
                        heightOf(box),
                        widthOf(pic),
                        heightOf(pic),
                        heightOf(view.box("#box")) - heightOf(box),
                        width ? width : L"",
                        view.pixel(pic.right - 2, pic.bottom - 2)};
    };
    const Measured at1 = measure(1.f), at15 = measure(1.5f);
    EXPECT_EQ(at1.boxWidth, 100);
    EXPECT_EQ(at1.boxHeight, 50);
    EXPECT_EQ(at1.pictureWidth, 20);
    EXPECT_EQ(at15.boxWidth, 150);
    EXPECT_EQ(at15.boxHeight, 75);
    EXPECT_NEAR(at15.lineHeight, at1.lineHeight * 1.5, 1.5) << at1.lineHeight << " -> " << at15.lineHeight;
    EXPECT_EQ(at15.pictureWidth, 30);
    EXPECT_EQ(at15.pictureHeight, 15);
    EXPECT_EQ(at15.stretched, RGB(0x20, 0x80, 0x40));
    EXPECT_EQ(at1.ruleWidth, 1);
    EXPECT_EQ(at15.ruleWidth, 1);
    // What a page reads back is in its own pixels.
    EXPECT_EQ(at15.width, L"100px");
}
