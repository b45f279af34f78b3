// Keeping a page current: changes mark it, and it is laid out once for the next frame or for a call that needs
// its geometry, however many changes came before.
#include "tests/unit/platform/html/fixture.h"

#include "platform/html/api/view.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// The index is passed twice, so a format may hold one or two %d: i = 3 turns "friend %d" into
// "friend 3", and the spare argument is ignored. Any other conversion, or a third one, would read
// arguments that do not match.
std::string repeat(const char* format, int n)
{
    std::string out;
    char buffer[160];
    for (int i = 0; i < n; ++i) {
        // A piece longer than 159 characters is cut there, which would lose its closing tag, so
        // formats must stay short.
        std::snprintf(buffer, sizeof buffer, format, i, i);
        out += buffer;
    }
    return out;
}

// The ASSERT macros return from the function they stand in, so it must return void, and a failure
// ends this helper but not the test that called it.
void setHtml(HELEMENT e, const std::string& html, UINT where)
{
    ASSERT_EQ(
        HTMLayoutSetElementHtml(e, reinterpret_cast<LPCBYTE>(html.data()), static_cast<DWORD>(html.size()), where),
        HLDOM_OK);
}

// Every way markup comes into a page, n pieces at a time.
struct Insertion {
    const char* name;
    const char* page; // holds #box
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*insert)(HELEMENT box, int n);
    const char* last; // the selector of the last piece
    // Measured on the border box: the options are styled 10px high but count as 12.
    int height;       // the height of one piece
};

// The fixed height makes the list scroll: 500 options of 12px are 6000px of content in a 150px
// box.
const char kList[] = "<body style='margin:0'><widget type=select id=box style='height:150px'></widget></body>";
const char kNews[] = "<body style='margin:0'><div style='margin:10px; height:95%'><div id=box style='overflow:auto; "
                     "height:100%'></div></div></body>";
const char kPlain[] = "<body style='margin:0'><div id=box></div></body>";

const Insertion kInsertions[] = {
    {"options set as the list's content", kList,
     [](HELEMENT box, int n) {
         setHtml(box, repeat("<option value=u%d style='height:10px'>friend %d</option>", n), HL_SIH_REPLACE_CONTENT);
     },
     "option:last-child", 12},
    {"options appended one by one", kList,
     [](HELEMENT box, int n) {
         for (int i = 0; i < n; ++i)
             setHtml(box, "<option style='height:10px'>friend " + std::to_string(i) + "</option>",
                     HL_SIH_APPEND_AFTER_LAST);
     },
     "option:last-child", 12},
    {"paragraphs set into a news box", kNews,
     [](HELEMENT box, int n) {
         setHtml(box, repeat("<p style='margin:0; height:12px'>paragraph %d of item %d</p>", n),
                 HL_SIH_REPLACE_CONTENT);
     },
     "p:last-child", 12},
    {"created elements inserted", kPlain,
     [](HELEMENT box, int n) {
         for (int i = 0; i < n; ++i) {
             HELEMENT e = nullptr;
             HTMLayoutCreateElement("div", L"row", &e);
             HTMLayoutSetStyleAttribute(e, "height", L"7px");
             // Index i equals the number of rows already in the box, so each new row goes to the
             // end and the last one created is the one that :last-child finds.
             HTMLayoutInsertElement(e, box, static_cast<UINT>(i));
             // Gives up the reference that the create call handed out; the row stays in the page,
             // where the test looks it up afterwards.
             HTMLayout_UnuseElement(e);
         }
     },
     "div > div:last-child", 7},
    {"text set again and again", kPlain,
     [](HELEMENT box, int n) {
         for (int i = 0; i < n; ++i) {
             const std::wstring text = L"line " + std::to_wstring(i);
             HTMLayoutSetElementInnerText16(box, text.c_str(), static_cast<UINT>(text.size()));
         }
         // Replaces the last text with the pieces that the test measures.
         setHtml(box, repeat("<div style='height:3px'>%d %d</div>", n), HL_SIH_REPLACE_CONTENT);
     },
     "div > div:last-child", 3},
};

} // namespace

TEST(LayoutOnce, ManyInsertionsBeforeAQueryLayTheWholePageOutOnce)
{
    for (const Insertion& c : kInsertions) {
        for (int n : {1, 500}) {
            TestView view(300, 200);
            ASSERT_TRUE(view.load(c.page)) << c.name;
            // Asking for a box here gets the layout of the new page done before the count is read,
            // so the differences below come from the insertions alone.
            view.box("#box");
            HELEMENT box = view.find("#box");
            // The counter is not reset between cases, so only differences from this value mean
            // anything.
            const unsigned before = hl::layoutsDone();
            c.insert(box, n);
            EXPECT_EQ(hl::layoutsDone() - before, 0u) << c.name << ", " << n;
            // The first call that needs geometry lays it out, once, and rightly.
            HELEMENT last = view.find(c.last);
            RECT first{}, end{};
            // This first query may lay the page out; the one after it must be answered from the
            // same layout, which keeps the difference at 1 for 500 pieces as for one.
            HTMLayoutGetElementLocation(view.find("#box"), &first, HL_CONTENT_BOX | HL_VIEW_RELATIVE);
            HTMLayoutGetElementLocation(last, &end, HL_BORDER_BOX | HL_VIEW_RELATIVE);
            EXPECT_EQ(hl::layoutsDone() - before, 1u) << c.name << ", " << n;
            POINT scroll{};
            RECT shown{};
            SIZE content{};
            HTMLayoutGetScrollInfo(box, &scroll, &shown, &content);
            // At least, not exactly, because the box may hold more than the pieces. For 500
            // paragraphs the bound is 500 * 12 = 6000.
            EXPECT_GE(content.cy, n * c.height) << c.name << ", " << n;
            EXPECT_EQ(end.bottom - end.top, c.height) << c.name << ", " << n;
            EXPECT_EQ(hl::layoutsDone() - before, 1u) << c.name << ", " << n;
        }
    }
}

TEST(LayoutOnce, AShownWindowLaysOutOnceForItsNextPaint)
{
    TestView view(300, 200);
    ShowWindow(view.hwnd(), SW_SHOWNOACTIVATE);
    ASSERT_TRUE(view.load(kList));
    view.pump();
    // Clears what the load left to lay out and paint, so the count starts from a settled window.
    UpdateWindow(view.hwnd());
    HELEMENT box = view.find("#box");
    const unsigned before = hl::layoutsDone();
    for (int i = 0; i < 300; ++i) {
        setHtml(box, "<option>friend " + std::to_string(i) + "</option>", HL_SIH_APPEND_AFTER_LAST);
        // Asking for an update after each of the 300 insertions must still leave the layout to the
        // next frame.
        HTMLayoutUpdateElement(box, FALSE);
    }
    EXPECT_EQ(hl::layoutsDone() - before, 0u);
    view.pump();
    EXPECT_EQ(hl::layoutsDone() - before, 1u);
    // The frame painted what the layout placed: nothing is left to paint.
    EXPECT_FALSE(GetUpdateRect(view.hwnd(), nullptr, FALSE));
    RECT last{};
    HTMLayoutGetElementLocation(view.find("option:last-child"), &last, HL_BORDER_BOX | HL_VIEW_RELATIVE);
    EXPECT_GT(last.top, 0);
    EXPECT_EQ(hl::layoutsDone() - before, 1u);
}

namespace {} // namespace

TEST(LayoutOnce, PicturesArrivingTogetherLayThePageOutOnce)
{
    for (int n : {1, 400}) {
        TestView view(300, 200);
        ShowWindow(view.hwnd(), SW_SHOWNOACTIVATE);
        // The host turns the requests down, so the pictures are still absent after the load and
        // come in later through the asynchronous call.
        view.answer = HL_LOAD_DISCARD;
        ASSERT_TRUE(view.load(repeat("<img src='http://pictures.invalid/%d-%d.bmp'>", n)));
        view.pump();
        const unsigned before = hl::layoutsDone();
        std::string bmp = bmpFile(2, 3);
        std::thread fetcher([&] {
            for (int i = 0; i < n; ++i) {
                // Must spell the same address as the page: repeat puts the index in twice, so
                // picture 7 is "7-7.bmp" in both.
                const std::wstring url =
                    L"http://pictures.invalid/" + std::to_wstring(i) + L"-" + std::to_wstring(i) + L".bmp";
                HTMLayoutDataReadyAsync(view.hwnd(), url.c_str(), reinterpret_cast<BYTE*>(bmp.data()),
                                        static_cast<DWORD>(bmp.size()), HL_RT_DATA_IMAGE);
            }
        });
        // Joining before the pump means all n pictures have been handed over before this thread
        // handles any, which is what makes them arrive together. It also keeps bmp and n alive for
        // the thread, which uses them by reference.
        fetcher.join();
        view.pump();
        EXPECT_EQ(hl::layoutsDone() - before, 1u) << n;
        const RECT last = view.box("img:last-child");
        // The img elements give no size, so 2 by 3 can only come from the picture's own data.
        EXPECT_EQ(last.right - last.left, 2) << n;
        EXPECT_EQ(last.bottom - last.top, 3) << n;
    }
}
