// Pages and the boxes their elements must get, in root-relative border-box pixels of a 200 by 100 view.
#include "tests/unit/platform/html/fixture.h"

#include <gtest/gtest.h>

namespace {

// One page and the box that one of its elements must get. Several cases may share a page and look
// at different elements of it.
struct BoxCase {
    const char* name;
    const char* page;
    const char* selector;
    RECT expected; // left, top, right, bottom
    // Being last and having a default, this can be left out of a case; the cases that measure a
    // content or margin box name it.
    UINT areas = HL_ROOT_RELATIVE | HL_BORDER_BOX;
};

// Loads each case into a view of its own, so no layout or scroll state passes from one to the
// next. A page that fails to load ends this function, and with it the rest of the table, but not
// the calling test.
void expectBoxes(const BoxCase* cases, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const BoxCase& c = cases[i];
        TestView view(200, 100);
        // The body's margin is zeroed so that expected coordinates count from the view's corner.
        ASSERT_TRUE(view.load(std::string("<body style='margin:0'>") + c.page + "</body>")) << c.name;
        const RECT got = view.box(c.selector, c.areas);
        // RECT has no comparison operator, so both sides are compared as text, which also makes a
        // failure readable.
        EXPECT_EQ(describe(got), describe(c.expected)) << c.name << ": " << c.selector;
    }
}

} // namespace

TEST(BlockLayout, StacksBoxesWithTheirMarginsBordersAndPadding)
{
    // In the first case the border box runs from 10 to 200 - 10 = 190 across, and is 2 + 5 + 20 +
    // 5 + 2 = 34 high, so it ends at 44; the block after it starts past the 10px margin, at 54.
    // With content-box sizing, 100px of width becomes 100 + 20 + 10 = 130, while border-box sizing
    // keeps it at 100. 75pt is 75 * 96 / 72 = 100 pixels, and 2em uses the element's own 10px font
    // although font-size comes later in the style.
    const BoxCase cases[] = {
        {"margins, border and padding",
         "<div id=a style='margin:10px; padding:5px; border:2px solid; height:20px'>"
         "</div><div id=b style='height:30px'></div>",
         "#a",
         {10, 10, 190, 44}},
        {"the next block after the margin",
         "<div id=a style='margin:10px; padding:5px; border:2px solid; "
         "height:20px'></div><div id=b style='height:30px'></div>",
         "#b",
         {0, 54, 200, 84}},
        {"percent width, centred",
         "<div id=a style='width:50%; margin:0 auto; height:10px'></div>",
         "#a",
         {50, 0, 150, 10}},
        {"border-box sizing",
         "<div id=a style='box-sizing:border-box; width:100px; padding:10px; border:5px solid; "
         "height:40px'></div>",
         "#a",
         {0, 0, 100, 40}},
        {"content-box sizing",
         "<div id=a style='width:100px; padding:10px; border:5px solid; height:40px'></div>",
         "#a",
         {0, 0, 130, 70}},
        {"min and max widths", "<div id=a style='max-width:80px; height:5px'></div>", "#a", {0, 0, 80, 5}},
        {"min height", "<div id=a style='min-height:33px'></div>", "#a", {0, 0, 200, 33}},
        {"content box",
         "<div id=a style='margin:4px; padding:6px; border:1px solid; height:10px'></div>",
         "#a",
         {11, 11, 189, 21},
         HL_ROOT_RELATIVE | HL_CONTENT_BOX},
        {"margin box",
         "<div id=a style='margin:4px; padding:6px; border:1px solid; height:10px'></div>",
         "#a",
         {0, 0, 200, 32},
         HL_ROOT_RELATIVE | HL_MARGIN_BOX},
        {"not displayed", "<div id=a style='display:none; height:10px'></div>", "#a", {0, 0, 0, 0}},
        {"points and ems", "<div id=a style='width:75pt; height:2em; font-size:10px'></div>", "#a", {0, 0, 100, 20}},
    };
    expectBoxes(cases, std::size(cases));
}

TEST(InlineLayout, BreaksLinesAndAlignsThem)
{
    // The three items touch in the markup, since a space between them would add its own width to
    // the line. Two take 80 of the 100 pixels; the third would need 120 and goes to the next line,
    // at y 10.
    const char* three = "<div style='width:100px'><i id=a style='display:inline-block; width:40px; height:10px'></i>"
                        "<i id=b style='display:inline-block; width:40px; height:10px'></i>"
                        "<i id=c style='display:inline-block; width:40px; height:10px'></i></div>";
    // A 40px item leaves 160 of the 200 pixels free: half of that, 80, goes before it when
    // centred, and all of it when aligned or floated right. Without wrapping, the second item
    // stays at 40 to 80 even though its parent is only 60 wide. After the break the item is on the
    // second 20px line.
    const BoxCase cases[] = {
        {"first on the line", three, "#a", {0, 0, 40, 10}},
        {"second beside it", three, "#b", {40, 0, 80, 10}},
        {"third wraps", three, "#c", {0, 10, 40, 20}},
        {"centred",
         "<div style='text-align:center'><i id=a style='display:inline-block; width:40px; "
         "height:10px'></i></div>",
         "#a",
         {80, 0, 120, 10}},
        {"right aligned",
         "<div style='text-align:right'><i id=a style='display:inline-block; width:40px; "
         "height:10px'></i></div>",
         "#a",
         {160, 0, 200, 10}},
        {"floated right",
         "<div><i id=a style='float:right; width:40px; height:10px'></i></div>",
         "#a",
         {160, 0, 200, 10}},
        {"no wrapping",
         "<div style='width:60px; white-space:nowrap'><i style='display:inline-block; width:40px; "
         "height:10px'></i><i id=a style='display:inline-block; width:40px; height:10px'></i></div>",
         "#a",
         {40, 0, 80, 10}},
        {"line height of text", "<div id=a style='line-height:20px'>one two</div>", "#a", {0, 0, 200, 20}},
        {"a break starts a line",
         "<div style='line-height:20px'>one<br><i id=a style='display:inline-block; "
         "width:10px; height:10px'></i></div>",
         "#a",
         {0, 20, 10, 30}},
    };
    expectBoxes(cases, std::size(cases));
}

TEST(InlineLayout, WrapsLongTextIntoMoreLines)
{
    TestView view(200, 100);
    ASSERT_TRUE(view.load("<body style='margin:0'><div id=a style='width:60px; line-height:20px'>Zażółć gęślą jaźń "
                          "и ещё немного текста</div><div id=b style='width:60px; line-height:20px; "
                          "white-space:nowrap'>Zażółć gęślą jaźń</div></body>"));
    const RECT a = view.box("#a"), b = view.box("#b");
    // The number of lines depends on the font, so only a lower bound is checked: 60 pixels is
    // three lines of 20. The copy that may not wrap must be exactly one line.
    EXPECT_GE(a.bottom - a.top, 60) << describe(a);
    EXPECT_EQ(b.bottom - b.top, 20) << describe(b);
}

// A link sits in the line as any inline element does: the space before it, and after it, stays.
TEST(InlineLayout, KeepsTheSpacesAroundLinks)
{
    // Each X stands for a tag name and is replaced before loading, so a page must hold no other
    // capital X.
    const char* cases[] = {
        "<div>Read the <X id=t href=#>terms</X> now</div>",
        "<div><b>one</b> <X id=t href=#>two</X> <b>three</b></div>",
        "<div>one\n  <X id=t href=#>two</X></div>",
        "<div style='text-align:right'>one <X id=t href=#>two</X></div>",
        "one <X id=t href=#>two</X>",
        "<p>one <X id=t href=#>two</X></p>",
        "<table><tr><td>one <X id=t href=#>two</X></td></tr></table>",
        "<ul><li>one <X id=t href=#>two</X></li></ul>",
        "<widget type=htmlarea><text>one <X id=t href=#>two</X></text></widget>",
        "<div>one <X id=t href=# style='padding:0 2px'>two</X></div>",
        "<div><img style='width:5px;height:5px'> <X id=t href=#>two</X></div>",
        "<div><i>one </i><X id=t href=#>two</X></div>",
    };
    for (const char* page : cases) {
        // Builds the page with the given tag in place of each X and returns the box of the marked
        // element. Searching starts over after each replacement, which ends only because neither
        // tag name contains an X.
        auto with = [&](const std::string& tag) {
            std::string html = page;
            for (size_t at; (at = html.find('X')) != std::string::npos;)
                html.replace(at, 1, tag);
            TestView view(200, 100);
            // EXPECT rather than ASSERT, because the fatal form returns without a value and this
            // lambda returns a RECT.
            EXPECT_TRUE(view.load("<body style='margin:0'>" + html + "</body>"));
            return view.box("#t");
        };
        const RECT span = with("span"), link = with("a");
        // The element must start to the right of the line's beginning. Without this check, two
        // boxes that had both lost what precedes them could still match each other.
        EXPECT_GT(span.left, 0) << page;
        EXPECT_EQ(describe(link), describe(span)) << page;
    }
}

TEST(TableLayout, SharesTheWidthAmongColumnsAndSpans)
{
    // The fixed column takes 50 pixels and the other the remaining 150. The second row starts
    // below the 10px first row, and its cell covers both columns, 0 to 200.
    const char* table = "<table style='width:200px; border-spacing:0'><tr><td id=a style='width:50px; padding:0; "
                        "height:10px'></td><td id=b style='padding:0'></td></tr><tr><td id=c colspan=2 "
                        "style='padding:0; height:20px'></td></tr></table>";
    // In the last case the 4px spacing also lies between the table's edge and its first cell, so
    // that cell starts at 4, 4.
    const BoxCase cases[] = {
        {"fixed column", table, "#a", {0, 0, 50, 10}},
        {"the rest", table, "#b", {50, 0, 200, 10}},
        {"spanning cell", table, "#c", {0, 10, 200, 30}},
        {"spacing",
         "<table style='border-spacing:4px'><tr><td id=a style='width:20px; height:20px; "
         "padding:0'></td><td style='width:20px; padding:0'></td></tr></table>",
         "#a",
         {4, 4, 24, 24}},
    };
    expectBoxes(cases, std::size(cases));
}

// The service's news tables span rows as well as columns: a cell over rows takes their height, and the cells of the
// rows it covers move past its columns.
TEST(TableLayout, SpansRows)
{
    // The rows are 10 and 20 high, so the spanning cell is 30 high. The second row's only cell is
    // pushed to the second column, at 50, and the third row, free of the span, starts at 0 again.
    const char* table = "<table style='width:200px; border-spacing:0'>"
                        "<tr><td id=a rowspan=2 style='width:50px; padding:0'></td>"
                        "<td id=b style='padding:0; height:10px'></td></tr>"
                        "<tr><td id=c style='padding:0; height:20px'></td></tr>"
                        "<tr><td id=d style='padding:0; height:5px'></td><td id=e style='padding:0'></td></tr></table>";
    // Three gaps of 2 leave 94 pixels for two columns of 47, at 2 and 51. The first row takes 2 to
    // 12 and the second starts at 14; the spanning cell needs 60 pixels and ends at 62, so the
    // second row grows from 10 to 48. The third starts after another gap, at 64.
    const char* tall = "<table style='width:100px; border-spacing:2px'>"
                       "<tr><td id=a rowspan=2 style='padding:0; height:60px'></td>"
                       "<td id=b style='padding:0; height:10px'></td></tr>"
                       "<tr><td id=c style='padding:0; height:10px'></td></tr>"
                       "<tr><td id=d style='padding:0; height:5px'></td></tr></table>";
    // The first cell covers both 10px rows and is 20 high, so the second row's cell starts at its
    // right edge, 30.
    const char* toEnd = "<table style='width:100px; border-spacing:0'>"
                        "<tr><td id=a rowspan=0 style='padding:0; width:30px'></td><td style='padding:0; height:10px'>"
                        "</td></tr><tr><td id=b style='padding:0; height:10px'></td></tr></table>";
    const BoxCase cases[] = {
        {"the spanning cell over both rows", table, "#a", {0, 0, 50, 30}},
        {"the first row's other cell", table, "#b", {50, 0, 200, 10}},
        {"the covered row starts after the span", table, "#c", {50, 10, 200, 30}},
        {"the row below starts at the left again", table, "#d", {0, 30, 50, 35}},
        {"and has two cells", table, "#e", {50, 30, 200, 35}},
        {"a tall spanning cell stretches the last row it covers", tall, "#c", {51, 14, 98, 62}},
        {"the rows below follow it", tall, "#d", {2, 64, 49, 69}},
        {"a span of 0 reaches the last row", toEnd, "#a", {0, 0, 30, 20}},
        {"beside it", toEnd, "#b", {30, 10, 100, 20}},
    };
    expectBoxes(cases, std::size(cases));
}

// Adjacent blocks share the space between their margins: the larger margin, or the sum with a negative one.
TEST(BlockLayout, CollapsesTheMarginsBetweenAdjacentBlocks)
{
    // Makes a page of two 10px blocks with the given margins between them.
    auto two = [](const char* first, const char* second) {
        // Static so that the returned pointer outlives the call. The next call overwrites the
        // text, so a page must be used before another is made.
        static std::string page;
        page = std::string("<div style='height:10px; margin-bottom:") + first +
               "'></div><div id=b style='height:10px; margin-top:" + second + "'></div>";
        return page.c_str();
    };
    struct Pair {
        const char *bottom, *top;
        // The top of the second block: the first block's height of 10 plus the collapsed margin.
        int y;
    };
    // 20 and 10 give 10 + 20 = 30; 10 and -4 add up to 6, so 16. Of two negative margins only the
    // one further from zero counts: -2 and -6 give 10 - 6 = 4.
    const Pair pairs[] = {
        {"20px", "10px", 30}, {"5px", "15px", 25}, {"10px", "-4px", 16}, {"-2px", "-6px", 4}, {"0", "0", 10}};
    for (const Pair& p : pairs) {
        const BoxCase c{"sibling margins", two(p.bottom, p.top), "#b", {0, p.y, 200, p.y + 10}};
        expectBoxes(&c, 1);
    }
    // With a line of text between them the margins do not meet: 10 + 10 + 16 + 10 = 46. Past the
    // hidden block they do, and the larger gives 10 + 10 = 20. In the padded parent the child
    // starts at 1 + 8 = 9.
    const BoxCase cases[] = {
        {"text between blocks keeps both margins",
         "<div style='line-height:16px'><div style='height:10px; margin-bottom:10px'></div>x"
         "<div id=b style='height:10px; margin-top:10px'></div></div>",
         "#b",
         {0, 46, 200, 56}},
        {"a hidden block between does not separate them",
         "<div style='height:10px; margin-bottom:10px'></div><div style='display:none'></div>"
         "<div id=b style='height:10px; margin-top:6px'></div>",
         "#b",
         {0, 20, 200, 30}},
        {"the first child keeps its margin inside a padded parent",
         "<div style='padding:1px'><div id=b style='height:10px; margin-top:8px'></div></div>",
         "#b",
         {1, 9, 199, 19}},
    };
    expectBoxes(cases, std::size(cases));
}

TEST(FlowLayout, GivesSharesTheRemainingSpace)
{
    // The fixed item leaves 150 pixels for three shares of 50: one for the second item, 50 to 100,
    // and two for the third, 100 to 200.
    const char* row =
        "<div style='flow:horizontal; width:200px'><div id=a style='width:50px; height:10px'></div>"
        "<div id=b style='width:*; height:10px'></div><div id=c style='width:2*; height:10px'></div></div>";
    // The second item takes what the first leaves of the column's height, 100 - 20 = 80.
    const char* column = "<div style='flow:vertical; height:100px'><div id=a style='height:20px'></div>"
                         "<div id=b style='height:100%%'></div></div>";
    const BoxCase cases[] = {
        {"fixed item", row, "#a", {0, 0, 50, 10}},
        {"one share", row, "#b", {50, 0, 100, 10}},
        {"two shares", row, "#c", {100, 0, 200, 10}},
        {"column share", column, "#b", {0, 20, 200, 100}},
    };
    expectBoxes(cases, std::size(cases));
}

TEST(PositionedLayout, PlacesBoxesByTheirOffsets)
{
    // The first parent covers 10 to 110 across and 10 to 90 down, so offsets of 5 put the child's
    // right edge at 105 and its bottom at 85. Boxes without a positioned parent are measured
    // against the view: a bottom of 20px ends at 100 - 20 = 80. The fixed box sits at the view's
    // bottom although the page is 300 high, and the relative one keeps its width of 200 while
    // moving, so it ends at 207.
    const BoxCase cases[] = {
        {"right and bottom",
         "<div style='position:relative; width:100px; height:80px; margin:10px'><div id=p "
         "style='position:absolute; right:5px; bottom:5px; width:20px; height:10px'></div></div>",
         "#p",
         {85, 75, 105, 85}},
        {"stretched between sides",
         "<div id=p style='position:absolute; left:10px; right:10px; top:0; height:5px'>"
         "</div>",
         "#p",
         {10, 0, 190, 5}},
        {"stretched between top and bottom",
         "<div id=p style='position:absolute; top:10px; bottom:20px; left:0; "
         "width:5px'></div>",
         "#p",
         {0, 10, 5, 80}},
        {"fixed to the view",
         "<div style='height:300px'></div><div id=p style='position:fixed; bottom:0; left:0; "
         "width:10px; height:10px'></div>",
         "#p",
         {0, 90, 10, 100}},
        {"relative shift",
         "<div id=p style='position:relative; left:7px; top:3px; height:10px'></div>",
         "#p",
         {7, 3, 207, 13}},
    };
    expectBoxes(cases, std::size(cases));
}

TEST(ScrolledLayout, ScrollsContentAndReportsItsExtent)
{
    TestView view(200, 100);
    // Content of 200 in a box of 50 makes the automatic scroll bar appear.
    ASSERT_TRUE(view.load("<body style='margin:0'><div id=s style='height:50px; overflow:auto'>"
                          "<div id=a style='height:200px'></div></div></body>"));
    HELEMENT s = view.find("#s");
    POINT pos{};
    RECT viewRect{};
    SIZE content{};
    ASSERT_EQ(HTMLayoutGetScrollInfo(s, &pos, &viewRect, &content), HLDOM_OK);
    EXPECT_EQ(content.cy, 200);
    EXPECT_EQ(viewRect.right - viewRect.left, 200 - 12); // the scroll bar takes its room
    EXPECT_EQ(describe(view.box("#a")), describe(RECT{0, 0, 188, 200}));
    ASSERT_EQ(HTMLayoutSetScrollPos(s, POINT{0, 100}, FALSE), HLDOM_OK);
    // Measured against the view, the content's box moves up by the scroll position, so its top is
    // at -100.
    EXPECT_EQ(describe(view.box("#a", HL_VIEW_RELATIVE | HL_BORDER_BOX)), describe(RECT{0, -100, 188, 100}));
    // A position past the end is held to the last one that still fills the box, 200 - 50 = 150.
    ASSERT_EQ(HTMLayoutSetScrollPos(s, POINT{0, 1000}, FALSE), HLDOM_OK);
    HTMLayoutGetScrollInfo(s, &pos, &viewRect, &content);
    EXPECT_EQ(pos.y, 150);
}

TEST(DocumentSize, MinimumsIgnoreTheBodysOwnSizeAttributes)
{
    TestView view(300, 200);
    ASSERT_TRUE(view.load("<body width=400 height=300 style='margin:0'><div style='width:120px; height:40px'></div>"
                          "<div style='position:absolute; left:10px; right:10px; top:0; bottom:0'>"
                          "<div style='width:150px; height:10px'></div></div></body>"));
    // The positioned box asks for its offsets and its content, 10 + 150 + 10 = 170, which is more
    // than the 120 of the block in the flow; the body's width of 400 does not count.
    EXPECT_EQ(HTMLayoutGetMinWidth(view.hwnd()), 170u);
    // At that width the block in the flow needs 40 and the positioned box only 10, so the larger
    // decides.
    EXPECT_EQ(HTMLayoutGetMinHeight(view.hwnd(), 170), 40u);
    // Measuring leaves the window's own layout as it was.
    EXPECT_EQ(describe(view.box("body")), describe(RECT{0, 0, 300, 40}));
}

TEST(DocumentSize, BoxesHeldToTheBottomGetRoomBelowTheContent)
{
    // The window is much taller than the expected 178, so its own height cannot be mistaken for
    // the minimum.
    TestView view(300, 400);
    ASSERT_TRUE(view.load("<body style='margin:0'><div style='position:absolute; left:0; right:0; top:20px; "
                          "bottom:0; padding:10px'><div style='height:100px'></div><div style='position:absolute; "
                          "left:0; right:0; bottom:12px; height:26px'></div></div></body>"));
    // 20 above, 10 padding, 100 of content, then the 26 high box 12 above the bottom, and the bottom padding.
    EXPECT_EQ(HTMLayoutGetMinHeight(view.hwnd(), 300), 20u + 10 + 100 + 26 + 12 + 10);
}

// A word too long for its line breaks only where its style asks for it; the letters all stay.
TEST(InlineLayout, BreaksAWordTooLongForItsLineWhereTheStyleAsksForIt)
{
    // Long enough that its line count needs no exact letter width: to fit into three lines, 150
    // letters would have to share 200 pixels.
    const std::string word(450, 'w');
    struct Case {
        const char* name;
        const char* style;
        std::string text;
        bool broken; // whether the text takes more lines than its spaces give
    } const cases[] = {
        {"no request", "", word, false},
        {"overflow-wrap", "overflow-wrap:break-word", word, true},
        {"word-wrap, in pre-wrap text", "word-wrap:break-word; white-space:pre-wrap", word, true},
        {"word-break", "word-break:break-all", "ab " + word, true},
        {"short words are not broken", "overflow-wrap:break-word", "aaaa bbbb", false},
        {"no wrapping at all", "overflow-wrap:break-word; white-space:nowrap", word, false},
    };
    // Each page holds a one-letter block beside the text, whose height gives the line height in
    // whatever font is used.
    for (const Case& c : cases) {
        TestView view(300, 200);
        ASSERT_TRUE(view.load("<body style='margin:0'><div id=one style='width:200px'>w</div><div id=d "
                              "style='width:200px; " +
                              std::string(c.style) + "'><span id=s>" + c.text + "</span></div></body>"));
        const RECT one = view.box("#one"), d = view.box("#d"), s = view.box("#s");
        const int line = one.bottom - one.top;
        // Block height over line height gives the number of lines.
        const int lines = (d.bottom - d.top) / line;
        if (c.broken) {
            // A broken word must stay within its block's 200 pixels, not merely take more lines.
            EXPECT_LE(s.right - s.left, 200) << c.name;
            EXPECT_GE(lines, 4) << c.name;
        } else {
            // Unbroken text stays on one line, even where the long word runs out of its block.
            EXPECT_EQ(lines, 1) << c.name;
        }
        // Breaking must neither drop letters nor leave extra characters in the text. Widening it
        // byte by byte works because the cases hold only ASCII.
        EXPECT_EQ(view.text("#s"), std::wstring(c.text.begin(), c.text.end())) << c.name;
    }
}
