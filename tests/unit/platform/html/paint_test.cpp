#include "tests/unit/platform/html/fixture.h"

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
