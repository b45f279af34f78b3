// Outside bytes as HTML, CSS and pictures give some rendering or a failed call, never a crash or a hang.
#include "tests/unit/platform/html/fixture.h"

#include "platform/html/api/view.h"
#include "platform/html/layout/fonts.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Draws each character on its own and evenly, so one that stands twice in the alphabet comes up
// twice as often. The alphabet must not be empty, because size() - 1 would wrap round to the
// largest size_t. Each call moves the caller's engine on, so a result depends on the draws made
// before it.
std::string randomBytes(std::mt19937& rng, size_t size, const std::string& alphabet)
{
    std::string out;
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    for (size_t i = 0; i < size; ++i)
        out.push_back(alphabet[pick(rng)]);
    return out;
}

} // namespace

TEST(Robustness, AnyBytesLoadAndPaint)
{
    // The fixed seed gives the same engine output on each run, so a failing round can be repeated.
    // The style sheets below draw from the same engine: changing the number or size of the pages
    // changes them too.
    std::mt19937 rng(12345);
    std::string all;
    for (int c = 0; c < 256; ++c)
        all.push_back(static_cast<char>(c));
    const std::string markup = "<<>>//==\"\"''&;#x ab:[]{}*!-divspantablertdinputselectoptionstyle";
    TestView view(200, 150);
    for (int round = 0; round < 60; ++round) {
        // Pages grow from 200 bytes in round 0 to 200 + 59 * 40 = 2560 in the last. Even rounds
        // use characters that often form tags and attributes, odd rounds use all 256 byte values,
        // zero included.
        const std::string page = randomBytes(rng, 200 + round * 40, round % 2 ? all : markup);
        // The result is left unchecked on purpose, since a refused page is as good an outcome here
        // as a loaded one.
        view.load(page);
        view.pixel(10, 10);
    }
    // Random style sheets and inline styles.
    const std::string css = "{}:;#.,()%!pxem auto none block absolute 0123456789-";
    for (int round = 0; round < 40; ++round) {
        const std::string sheet = randomBytes(rng, 300, css);
        // The css alphabet has neither '<' nor a quote, so the random text cannot close the style
        // element or the attribute early.
        view.load("<style>" + sheet + "</style><div style='" + randomBytes(rng, 80, css) + "'>x<p>y</p></div>");
        view.pixel(10, 10);
    }
    SUCCEED();
}

TEST(Robustness, DeepNestingAndHugeTextStayBounded)
{
    TestView view(200, 150);
    std::string deep;
    // Nothing is closed, so this opens 40000 elements, each inside the one before if the parser
    // nests them as written.
    for (int i = 0; i < 20000; ++i)
        deep += "<div><span>";
    deep += "deep";
    ASSERT_TRUE(view.load(deep));
    view.pixel(5, 5);
    std::string table;
    for (int i = 0; i < 5000; ++i)
        table += "<table><tr><td>";
    view.load(table);
    view.pixel(5, 5);
    // One word of 200000 letters gives no space at which a line could break.
    ASSERT_TRUE(view.load("<p>" + std::string(200000, 'x') + "</p>"));
    view.pixel(5, 5);
    HTMLayoutGetMinWidth(view.hwnd());
}

TEST(Robustness, BrokenPicturesShowNothing)
{
    TestView view(100, 100);
    // A correct PNG signature followed by 40 bytes of 0x7f: the first chunk would claim a length
    // of 0x7f7f7f7f, far more than there is.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, '\x7f');
    view.serve("bad.png", png);
    // The text after \x02 must not begin with a hex digit, which the escape would take in; 'g' is
    // not one.
    view.serve("junk.gif", "GIF89a\x01\x02garbage");
    ASSERT_TRUE(view.load("<img id=a src='local:bad.png'><img id=b src='local:junk.gif'>"));
    view.pixel(1, 1);
    const RECT r = view.box("#a");
    EXPECT_EQ(r.right - r.left, 0);
}

TEST(Robustness, WindowsComeAndGoWithoutKeepingSystemObjects)
{
    const std::string page = "<style>.b { border-radius: 4px; background: #eef; }</style><div class=b>"
                             "<input type=text value=abc><button type=checkbox checked>c</button><select><option>1"
                             "</option></select><progress value=5></progress><img src='local:p.bmp'></div>";
    const std::string bmp = bmpFile(4, 4);
    // The view is local to the lambda, so its window is gone when a round returns, and the counts
    // taken between rounds see only what outlived it.
    auto round = [&] {
        TestView view(200, 100);
        view.serve("p.bmp", bmp);
        view.load(page + "<div style='background:url(local:p.bmp)' title=tip>x</div>");
        ShowWindow(view.hwnd(), SW_SHOWNOACTIVATE);
        UpdateWindow(view.hwnd());
        view.pixel(5, 5);
        view.click(20, 10);
        view.type(L"xy");
        view.send(WM_MOUSEMOVE, 0, MAKELPARAM(30, 60));
        HTMLayoutSetTimer(view.root(), 10);
        view.pump();
    };
    // One round runs before the counts are taken, so that objects made once on first use belong to
    // the starting level.
    round();
    const size_t views = hl::View::count();
    const unsigned long before = gdiObjectLevel();
    for (int i = 0; i < 30; ++i)
        round();
    const unsigned long after = gdiObjectLevel();
    // The margin of 5 is well below the 30 rounds: a single object left behind by each round would
    // add 30 and fail.
    EXPECT_LE(after, before + 5) << before << " -> " << after;
    // Every window's state goes with its window.
    EXPECT_EQ(hl::View::count(), views);
}

TEST(Robustness, AnyNumberOfFamiliesAndSizesHoldsFewFonts)
{
    // Family names are outside text, and sizes any number: neither may make a font that is kept.
    auto spans = [](int round) {
        std::string html = "<body>";
        // Each name is used once in the whole test, and sizes run from 6 to 405px: round 1, i = 0
        // gives 6 + 1500 % 400 = 306px.
        for (int i = 0; i < 1500; ++i)
            html += "<span style='font-family:\"Face " + std::to_string(round) + "-" + std::to_string(i) +
                    "\"; font-size:" + std::to_string(6 + (round * 1500 + i) % 400) + "px'>w</span>";
        return html + "</body>";
    };
    TestView view(300, 200);
    ASSERT_TRUE(view.load("<p>warm</p>"));
    view.pixel(1, 1);
    const unsigned long before = gdiObjectLevel();
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(view.load(spans(round)));
        view.pixel(1, 1);
    }
    // A small page replaces the 1500 spans first, so the checks measure what is kept and not what
    // a shown page is using.
    ASSERT_TRUE(view.load("<p>after</p>"));
    view.pixel(1, 1);
    EXPECT_LE(hl::fontsHeld(), 100u);
    const unsigned long after = gdiObjectLevel();
    EXPECT_LE(after, before + 120) << before << " -> " << after;
}

TEST(Robustness, AFamilyTheSystemLacksDrawsInTheDefaultFace)
{
    // In the last case the comma stands inside the quotes, so the list is one unknown name
    // followed by monospace.
    struct Case {
        const char* family;
        const char* same; // the family it must measure as
    } const cases[] = {
        {"\"No Such Face 1\"", "\"Segoe UI\""},
        {"NoSuchFace2, sans-serif", "Segoe UI"},
        {"No Such Face 3, monospace", "monospace"},
        {"\"No, Such\", monospace", "monospace"},
    };
    for (const Case& c : cases) {
        TestView view(600, 100);
        ASSERT_TRUE(view.load(std::string("<body style='margin:0'><span id=a style='font-family:") + c.family +
                              "'>Wide words WWW mmm</span><br><span id=b style='font-family:" + c.same +
                              "'>Wide words WWW mmm</span></body>"));
        // Both spans hold the same text, so their widths differ only if the faces do. Two faces
        // could match in width by chance, so the computed family is compared as well.
        const RECT a = view.box("#a"), b = view.box("#b");
        EXPECT_EQ(a.right - a.left, b.right - b.left) << c.family;
        LPCWSTR family = nullptr;
        HTMLayoutGetStyleAttribute(view.find("#a"), "font-family", &family);
        LPCWSTR expected = nullptr;
        HTMLayoutGetStyleAttribute(view.find("#b"), "font-family", &expected);
        // A std::wstring cannot be built from a null pointer, so a missing value is compared as an
        // empty string.
        EXPECT_EQ(std::wstring(family ? family : L""), std::wstring(expected ? expected : L"")) << c.family;
    }
}
