// How events travel, and what hosts may do inside them.
#include "tests/unit/platform/html/fixture.h"

#include "platform/htmlkit/eventhandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Gives the element's id for the log, or "?" when the query fails or the element has none. Each
// wide character is cut to one byte, so ids in these tests must be plain ASCII to compare
// correctly.
std::string idOf(HELEMENT he)
{
    LPCWSTR id = nullptr;
    if (HTMLayoutGetAttributeByName(he, "id", &id) != HLDOM_OK || !id)
        return "?";
    return std::string(id, id + wcslen(id));
}

// Records the behaviour events it sees as "name:code".
class Recorder : public htmlEventHandler {
public:
    // The log is held by reference, so several recorders can write to one vector and show the
    // order among them. That vector must outlive the recorder.
    Recorder(std::vector<std::string>& log, std::string name, bool handles = false)
        : htmlEventHandler(HL_HANDLE_ALL), m_log(log), m_name(std::move(name)), m_handles(handles)
    {}
    bool handleEvent(HELEMENT he, HL_BEHAVIOR_EVENT_PARAMS& p) override
    {
        // The code is logged in decimal with its phase flags still in it, so the sinking and the
        // bubbling pass of one event give two different entries.
        m_log.push_back(m_name + ":" + std::to_string(p.cmd) + ":" + idOf(p.target));
        return m_handles;
    }
    bool handleMouse(HELEMENT he, HL_MOUSE_PARAMS& p) override
    {
        // The low byte holds the kind of mouse event and the bits above it carry flags such as the
        // phase. Without the mask a flagged mouse-up would be missed.
        if ((p.cmd & 0xFF) == HL_MOUSE_UP)
            m_log.push_back(m_name + ":up:" + std::to_string(p.buttons));
        return false;
    }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
    bool m_handles;
};

// The handler's own address is the tag that elementProc gets back, and its subscription decides
// which event groups reach it.
void attach(HELEMENT he, htmlEventHandler& h)
{
    HTMLayoutAttachEventHandlerEx(he, &htmlEventHandler::elementProc, &h, h.subscription);
}

} // namespace

TEST(Events, SinkFromTheRootThenBubbleAndKeepTravellingWhenHandled)
{
    TestView view(200, 100);
    ASSERT_TRUE(view.load("<div id=outer><p id=inner>x</p></div>"));
    std::vector<std::string> log;
    // Only the target reports the event as handled, and it does so already on the sinking pass.
    Recorder rootOld(log, "rootOld"), rootNew(log, "rootNew"), target(log, "target", true);
    attach(view.root(), rootOld);
    attach(view.root(), rootNew);
    attach(view.root(), rootNew); // a second attachment of the same handler changes nothing
    attach(view.find("#inner"), target);
    BOOL handled = FALSE;
    HTMLayoutSendEvent(view.find("#inner"), 0x1234, nullptr, 0, &handled);
    const std::string sink = std::to_string(0x1234 | HL_SINKING), bubble = std::to_string(0x1234 | HL_HANDLED),
                      sinkHandled = std::to_string(0x1234 | HL_SINKING | HL_HANDLED);
    // Six entries, not eight, since the repeated attachment of rootNew adds none. On one element
    // the newest handler runs first. The roots see the sinking code before the target handled
    // anything, so it has no handled flag; from the target's answer on, the bubbling code carries
    // it, and the roots still get the event.
    const std::vector<std::string> expected = {
        "rootNew:" + sink + ":inner",   "rootOld:" + sink + ":inner",
        "target:" + sink + ":inner",    "target:" + sinkHandled.substr(0, 0) + bubble + ":inner",
        "rootNew:" + bubble + ":inner", "rootOld:" + bubble + ":inner"};
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(handled);
}

// A click is expected to give the codes 1, 2 and 0 in that order for the control that was hit, and
// the radio button that loses its check must not appear in the log at all.
TEST(Events, CheckBoxesToggleBeforeTheirClickAndRadiosReportOnlyTheNewChoice)
{
    TestView view(300, 100);
    ASSERT_TRUE(view.load("<button type=checkbox id=c>Accept the <a href=x>terms</a></button>"
                          "<button type=radio name=g id=r1 checked>One</button><button type=radio name=g id=r2>Two"
                          "</button>"));
    std::vector<std::string> log;
    Recorder root(log, "root");
    attach(view.root(), root);
    RECT c = view.box("#c", HL_VIEW_RELATIVE | HL_BORDER_BOX);
    view.click(c.left + 5, c.top + 5);
    UINT state = 0;
    HTMLayoutGetElementState(view.find("#c"), &state);
    EXPECT_TRUE(state & HL_STATE_CHECKED);
    RECT r2 = view.box("#r2", HL_VIEW_RELATIVE | HL_BORDER_BOX);
    view.click(r2.left + 5, r2.top + 5);
    // Keeps only the plain bubbling entries. Mouse lines have to be dropped before the number is
    // read, because stoul throws on "up". For "root:1:c" it starts after the five characters of
    // "root:" and stops at the next colon, giving 1; codes at or above HL_SINKING belong to the
    // other pass.
    std::vector<std::string> bubbled;
    for (const std::string& line : log)
        if (line.rfind("root:", 0) == 0 && line.find(":up:") == std::string::npos &&
            std::stoul(line.substr(5)) < HL_SINKING)
            bubbled.push_back(line);
    const std::vector<std::string> expected = {"root:1:c",  "root:2:c",  "root:0:c",
                                               "root:1:r2", "root:2:r2", "root:0:r2"};
    EXPECT_EQ(bubbled, expected);
    // Choosing r2 must clear r1, which the page loads as checked, since both carry the name g.
    HTMLayoutGetElementState(view.find("#r1"), &state);
    EXPECT_FALSE(state & HL_STATE_CHECKED);
}

TEST(Events, MouseUpReportsTheReleasedButton)
{
    TestView view(200, 100);
    ASSERT_TRUE(view.load("<div id=a style='height:50px'>x</div>"));
    std::vector<std::string> log;
    Recorder root(log, "root");
    attach(view.root(), root);
    // TestView::click sends the button-up message with no button flags, so the engine has to take
    // the released button from the message itself: 2 for the right one, 1 for the left.
    view.click(10, 10, true);
    view.click(10, 10, false);
    EXPECT_NE(std::find(log.begin(), log.end(), "root:up:2"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "root:up:1"), log.end());
}

namespace {

// Closes its window and deletes itself in the middle of a click, as a dialog's end does.
class Closer : public htmlEventHandler {
public:
    // Must be created with new, as handleEvent ends in delete this.
    explicit Closer(HWND hwnd) : htmlEventHandler(HL_HANDLE_BEHAVIOR_EVENT), m_hwnd(hwnd) {}
    bool handleEvent(HELEMENT he, HL_BEHAVIOR_EVENT_PARAMS& p) override
    {
        // An exact comparison: a code with a phase or handled flag does not match, so the window
        // closes on the unhandled bubbling pass.
        if (p.cmd != HL_BUTTON_CLICK)
            return false;
        // The window goes first (its handlers get their detach), then the handler deletes itself.
        DestroyWindow(m_hwnd);
        // No member may be touched from here on; the return below uses only a constant.
        delete this;
        return true;
    }

private:
    HWND m_hwnd;
};

// Subscribes to no event group and waits only for the detach call. Each call adds one entry, so
// the size counts the detaches and the value tells whether the element could still name its
// window.
struct DetachLog : htmlEventHandler {
    DetachLog() : htmlEventHandler(0) {}
    void detached(HELEMENT he) override
    {
        HWND hwnd = nullptr;
        answered.push_back(HTMLayoutGetElementHwnd(he, &hwnd, TRUE) == HLDOM_OK && hwnd);
    }
    std::vector<bool> answered;
};

} // namespace

TEST(Events, AHandlerMayDestroyItsWindowAndItselfMidDispatch)
{
    auto* view = new TestView(200, 100);
    ASSERT_TRUE(view->load("<button id=b>Close</button>"));
    // Taken while the window lives, because the handle is needed again after the page is gone.
    HELEMENT root = view->root();
    std::vector<std::string> log;
    Recorder later(log, "later");
    DetachLog detach;
    HTMLayoutAttachEventHandlerEx(view->find("#b"), &htmlEventHandler::elementProc, &detach, 0);
    // Attached before the Closer, so it runs after it on the same element: it is the next in line
    // at the moment the window disappears.
    attach(root, later);
    HTMLayoutAttachEventHandlerEx(root, &htmlEventHandler::elementProc, new Closer(view->hwnd()),
                                  HL_HANDLE_BEHAVIOR_EVENT);
    RECT b = view->box("#b", HL_VIEW_RELATIVE | HL_BORDER_BOX);
    // The window dies inside this call, but the view object must last until click has returned, as
    // click still pumps messages afterwards. That is why the Closer ends the window and not the
    // view.
    view->click(b.left + 3, b.top + 3);
    EXPECT_FALSE(IsWindow(view->hwnd()));
    // Detach came while the element still knew its window, and nothing runs on the gone page.
    ASSERT_EQ(detach.answered.size(), 1u);
    EXPECT_TRUE(detach.answered[0]);
    HWND hwnd = nullptr;
    EXPECT_NE(HTMLayoutGetElementHwnd(root, &hwnd, TRUE), HLDOM_OK);
    delete view;
}

TEST(Events, DetachComesOnContentReplacementAndDeletion)
{
    TestView view(200, 100);
    ASSERT_TRUE(view.load("<div id=a><span id=s>x</span></div><p id=p>y</p>"));
    DetachLog detach;
    HTMLayoutAttachEventHandlerEx(view.find("#s"), &htmlEventHandler::elementProc, &detach, 0);
    HTMLayoutAttachEventHandlerEx(view.find("#p"), &htmlEventHandler::elementProc, &detach, 0);
    const char html[] = "<b>new</b>";
    // The size leaves out the terminating zero: the array has 11 bytes and the markup 10.
    HTMLayoutSetElementHtml(view.find("#a"), reinterpret_cast<LPCBYTE>(html), sizeof html - 1, HL_SIH_REPLACE_CONTENT);
    HTMLayoutDeleteElement(view.find("#p"));
    // One comparison checks two things: exactly one detach for each of the two elements, and a
    // window that was still known at both.
    EXPECT_EQ(detach.answered, (std::vector<bool>{true, true}));
    EXPECT_EQ(view.text("#a"), L"new");
}

namespace {

struct Ticker : htmlEventHandler {
    explicit Ticker(bool keep) : htmlEventHandler(HL_HANDLE_TIMER), keep(keep) {}
    // The answer tells the engine whether this handler wants the timer to go on. The flag is
    // public so that a test can change it between ticks.
    bool onTimer(HELEMENT) override
    {
        ++ticks;
        return keep;
    }
    bool keep;
    int ticks = 0;
};

// Timer messages come over time, so emptying the queue once would miss them. This keeps
// dispatching until the time is up, with a short sleep between rounds so as not to spin.
void pumpFor(DWORD ms)
{
    const DWORD end = GetTickCount() + ms;
    while (GetTickCount() < end) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        Sleep(5);
    }
}

} // namespace

TEST(Events, ATimerLivesWhileAnyHandlerKeepsIt)
{
    TestView view(200, 100);
    ASSERT_TRUE(view.load("<p>x</p>"));
    Ticker keeper(true), quitter(false);
    HTMLayoutAttachEventHandlerEx(view.root(), &htmlEventHandler::elementProc, &keeper, HL_HANDLE_TIMER);
    HTMLayoutAttachEventHandlerEx(view.root(), &htmlEventHandler::elementProc, &quitter, HL_HANDLE_TIMER);
    HTMLayoutSetTimer(view.root(), 20);
    pumpFor(300);
    // 300 ms at 20 ms allow about 15 ticks; asking for 3 leaves room for a slow machine. The
    // quitter says no at its first tick and goes on ticking only because the keeper says yes.
    EXPECT_GE(quitter.ticks, 3);
    keeper.keep = false;
    // Gives the timer time for the tick at which both handlers say no. The count is read after
    // that, so a last tick cannot spoil the comparison.
    pumpFor(100);
    const int stopped = quitter.ticks;
    pumpFor(150);
    EXPECT_EQ(quitter.ticks, stopped);
}

TEST(Events, PostedEventsComeLaterAndSentOnesAtOnce)
{
    TestView view(200, 100);
    ASSERT_TRUE(view.load("<p id=p>x</p>"));
    std::vector<std::string> log;
    Recorder root(log, "root");
    attach(view.root(), root);
    HTMLayoutPostEvent(view.find("#p"), 0x1001, nullptr, 0);
    EXPECT_TRUE(log.empty());
    view.pump();
    // One posted event gives two entries at the root, one as it sinks and one as it bubbles.
    EXPECT_EQ(log.size(), 2u);
}

namespace {

// Takes a press of the main button, as the client's link behaviour does.
struct PressTaker : htmlEventHandler {
    PressTaker() : htmlEventHandler(HL_HANDLE_MOUSE) {}
    bool handleMouse(HELEMENT he, HL_MOUSE_PARAMS& p) override
    {
        // Only the press itself is taken, on the pass that carries no phase flag; moves and
        // releases go on as usual.
        return p.cmd == HL_MOUSE_DOWN && p.buttons == HL_MAIN_MOUSE_BUTTON;
    }
};

} // namespace

// A press that an element inside a control handled stays with that element: a link in a check box's or a button's
// label neither toggles nor clicks it, while the rest of the label still does.
TEST(Events, APressHandledInsideAControlDoesNotReachIt)
{
    TestView view(400, 100);
    ASSERT_TRUE(view.load("<button type=checkbox id=c>Accept <a href=x id=terms>the terms</a></button><br>"
                          "<button id=b>Read <a href=y id=more>more</a></button>"));
    PressTaker terms, more;
    attach(view.find("#terms"), terms);
    attach(view.find("#more"), more);
    std::vector<std::string> log;
    Recorder root(log, "root");
    attach(view.root(), root);
    // Counts the entries with the bare click code, so the flagged sinking pass of the same click
    // is not counted twice.
    auto clicks = [&](const char* id) { return std::count(log.begin(), log.end(), std::string("root:0:") + id); };
    auto checked = [&] {
        UINT state = 0;
        HTMLayoutGetElementState(view.find("#c"), &state);
        return (state & HL_STATE_CHECKED) != 0;
    };
    for (const char* link : {"#terms", "#more"}) {
        const RECT r = view.box(link, HL_VIEW_RELATIVE | HL_BORDER_BOX);
        view.click(r.left + 3, r.top + 3);
    }
    EXPECT_FALSE(checked());
    EXPECT_EQ(clicks("c") + clicks("b"), 0);
    for (const char* control : {"#c", "#b"}) {
        const RECT r = view.box(control, HL_VIEW_RELATIVE | HL_BORDER_BOX);
        // Three pixels in from the left edge, at half height, lies on the words before the link,
        // where no PressTaker sits.
        view.click(r.left + 3, (r.top + r.bottom) / 2);
    }
    EXPECT_TRUE(checked());
    // The log is never cleared, so a count of 1 covers both rounds: the clicks on the links added
    // nothing.
    EXPECT_EQ(clicks("c"), 1);
    EXPECT_EQ(clicks("b"), 1);
}
