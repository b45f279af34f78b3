// The element calls as hosts use them: attributes, searches, values of controls, access keys, tabs, data.
#include "tests/unit/platform/html/fixture.h"

#include "platform/html/controls/edit.h"
#include "platform/html/dom/element.h"
#include "platform/htmlkit/eventhandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Drives the engine through its C-style calls on pages loaded into a TestView, then compares what
// the calls report with literal values. A test usually loads markup, finds elements by selector,
// acts through calls or simulated keys and clicks, and reads back values, states, boxes or
// serialized HTML. Small helpers turn out-parameters into values that can be compared, and the
// handler structs log events as "code:id" strings, so that order and target are checked together.
// Handlers are attached to an element with their own subscription mask before the input they
// should see. The password test also shares a global hook and two globals, which it resets for
// each case.
std::wstring valueText(const HL_VALUE& v)
{
    // Any other kind, or a null pointer, reads as empty text, so a test that must tell an empty
    // string from no string has to check t as well.
    if (v.t != HL_T_STRING || !v.d)
        return L"";
    // For strings, d carries the address of the text and u its length in wide characters. Building
    // from both needs no terminator and makes a copy that no longer depends on the address.
    return std::wstring(reinterpret_cast<const wchar_t*>(v.d), v.u);
}

// Ignores the call's result: v starts zeroed, so a call that writes nothing yields a zeroed value.
// For a string the struct holds just an address, which is why callers pass it straight to
// valueText.
HL_VALUE valueOf(HELEMENT he)
{
    HL_VALUE v{};
    HTMLayoutControlGetValue(he, &v);
    return v;
}

UINT typeOf(HELEMENT he)
{
    // The start value shows through if the call writes nothing, so an equality check cannot pass
    // on a leftover zero.
    UINT t = 99;
    HTMLayoutControlGetType(he, &t);
    return t;
}

// Logs three kinds of event and can also act as a host that swallows Enter. The tests attach it to
// the root, so it hears events whose targets lie deeper in the page.
struct Clicks : htmlEventHandler {
    Clicks() : htmlEventHandler(HL_HANDLE_BEHAVIOR_EVENT | HL_HANDLE_KEY) {}
    bool handleEvent(HELEMENT he, HL_BEHAVIOR_EVENT_PARAMS& p) override
    {
        // The codes are compared whole, so the same event with the HL_SINKING bit added does not
        // match and a click is not logged twice. A click on the OK button is logged as "0:ok".
        if (p.cmd == HL_BUTTON_CLICK || p.cmd == HL_SELECT_SELECTION_CHANGED || p.cmd == HL_ELEMENT_EXPANDED) {
            LPCWSTR id = nullptr;
            HTMLayoutGetAttributeByName(p.target, "id", &id);
            events.push_back(std::to_wstring(p.cmd) + L":" + (id ? id : L""));
        }
        // Returning false leaves the event unclaimed, so listening does not change what the page
        // does.
        return false;
    }
    // Consumes Enter in the sinking phase, as the login dialog's key handler does.
    bool handleKey(HELEMENT he, HL_KEY_PARAMS& p) override
    {
        // The key-down code and the sinking flag must both be present, with nothing else: the
        // bubbling pass, the key-up and other keys go through even while consumeEnter is set.
        return consumeEnter && p.cmd == (HL_KEY_DOWN | HL_SINKING) && p.keyCode == VK_RETURN;
    }
    std::vector<std::wstring> events;
    bool consumeEnter = false;
};

} // namespace

// Covers two ways a handle can be bad: null, and once valid but belonging to a view that has gone.
// Both must give an error code rather than a crash or a success.
TEST(Elements, EveryCallFailsCleanlyOnANullOrStaleHandle)
{
    LPCWSTR text = nullptr;
    HELEMENT he = nullptr;
    UINT n = 0;
    RECT r{};
    HL_VALUE v{};
    EXPECT_EQ(HTMLayoutGetAttributeByName(nullptr, "id", &text), HLDOM_INVALID_HANDLE);
    EXPECT_EQ(HTMLayoutGetParentElement(nullptr, &he), HLDOM_INVALID_HANDLE);
    EXPECT_EQ(HTMLayoutGetChildrenCount(nullptr, &n), HLDOM_INVALID_HANDLE);
    EXPECT_EQ(HTMLayoutGetElementLocation(nullptr, &r, HL_ROOT_RELATIVE), HLDOM_INVALID_HANDLE);
    EXPECT_EQ(HTMLayoutControlGetValue(nullptr, &v), HLDOM_INVALID_HANDLE);
    EXPECT_EQ(HTMLayoutSetElementState(nullptr, HL_STATE_CHECKED, 0, TRUE), HLDOM_INVALID_HANDLE);
    EXPECT_EQ(HTMLayoutUpdateElement(nullptr, TRUE), HLDOM_INVALID_HANDLE);
    // This call takes a window rather than an element, hence the different error code.
    EXPECT_EQ(HTMLayoutGetRootElement(nullptr, &he), HLDOM_INVALID_HWND);
    // Declared outside the block so that the handle outlives the view it came from; the view is
    // destroyed at the closing brace.
    HELEMENT stale = nullptr;
    {
        TestView view(100, 100);
        ASSERT_TRUE(view.load("<p id=x>x</p>"));
        stale = view.find("#x");
    }
    EXPECT_EQ(HTMLayoutGetAttributeByName(stale, "id", &text), HLDOM_INVALID_HANDLE);
    // The root's parent walk ends with a failing call.
    TestView view(100, 100);
    ASSERT_TRUE(view.load("<p id=x>x</p>"));
    // The exact code is left open: a host climbing parents until a call stops returning HLDOM_OK
    // needs no more than a failure here.
    EXPECT_NE(HTMLayoutGetParentElement(view.root(), &he), HLDOM_OK);
}

// Hosts tell "not there" from "there without a value" by null against empty text, so the two must
// not be merged. A missing attribute is still a successful call.
TEST(Elements, AttributesReadNullWhenMissingAndEmptyWhenValueless)
{
    TestView view(100, 100);
    ASSERT_TRUE(view.load("<p id=x selected TITLE=\"T&amp;t\" data=a&#x42;c>x</p>"));
    HELEMENT p = view.find("#x");
    // Starts as a non-null dummy, so finding null afterwards proves that the call wrote it. The
    // pointer is never followed.
    LPCWSTR value = reinterpret_cast<LPCWSTR>(1);
    EXPECT_EQ(HTMLayoutGetAttributeByName(p, "missing", &value), HLDOM_OK);
    EXPECT_EQ(value, nullptr);
    HTMLayoutGetAttributeByName(p, "selected", &value);
    EXPECT_STREQ(value, L"");
    HTMLayoutGetAttributeByName(p, "title", &value);
    // Written as TITLE and asked for as title, so names match whatever their case; the entity is
    // already decoded.
    EXPECT_STREQ(value, L"T&t");
    HTMLayoutGetAttributeByName(p, "data", &value);
    // A character reference is decoded in an unquoted value too: hexadecimal 42 is the letter B,
    // so a&#x42;c reads as aBc.
    EXPECT_STREQ(value, L"aBc");
    // Setting null removes the attribute rather than emptying it, so the next read gives null, not
    // empty text.
    HTMLayoutSetAttributeByName(p, "title", nullptr);
    HTMLayoutGetAttributeByName(p, "title", &value);
    EXPECT_EQ(value, nullptr);
}

namespace {

// Appends the tag of each visited element to the vector passed through param, so both the matches
// and their order can be checked. Returning FALSE lets the walk go on.
BOOL CALLBACK countVisits(HELEMENT he, LPVOID param)
{
    LPCSTR tag = nullptr;
    HTMLayoutGetElementType(he, &tag);
    static_cast<std::vector<std::string>*>(param)->push_back(tag);
    return FALSE;
}

} // namespace

TEST(Elements, VisitIncludesTheRootAndFiltersByTagAndAttribute)
{
    TestView view(100, 100);
    ASSERT_TRUE(view.load("<div id=a><span id=b><i id=c>x</i></span></div><input id=d type=text><input2 id=e>"));
    std::vector<std::string> all, inputs, level;
    // The root takes part in the walk but carries no id, so this filter leaves it out. The others
    // come in document order, parents before their children.
    HTMLayoutVisitElements(view.root(), nullptr, "id", nullptr, countVisits, &all, 0);
    EXPECT_EQ(all, (std::vector<std::string>{"div", "span", "i", "input", "input2"}));
    // The trailing star matches any ending, including none: both input and input2 are found.
    HTMLayoutVisitElements(view.root(), "input*", nullptr, nullptr, countVisits, &inputs, 0);
    EXPECT_EQ(inputs, (std::vector<std::string>{"input", "input2"}));
    // The last argument limits the depth, with 0 above meaning no limit. Depth 1 from #a gives the
    // div itself and its child span, but not the i inside the span.
    HTMLayoutVisitElements(view.find("#a"), nullptr, nullptr, nullptr, countVisits, &level, 1);
    EXPECT_EQ(level, (std::vector<std::string>{"div", "span"}));
}

// Hosts branch on the kind of a value before they read it, so the kind is as much a part of the
// contract as the content.
TEST(Controls, GiveValuesOfTheKindsHostsCompare)
{
    TestView view(300, 200);
    ASSERT_TRUE(view.load("<input id=t type=text><input id=n type=number><input id=p type=password value=pw>"
                          "<textarea id=a>one\ntwo</textarea><select id=d><option value=4>Four</option>"
                          "<option value=7 selected>Seven</option></select><select id=s><option value=x>X</option>"
                          "</select><select id=l size=3><option value=12 selected>12</option></select>"
                          "<button type=checkbox id=c checked>c</button><progress id=g value=30></progress>"
                          "<widget type=htmlarea id=h><text>x</text></widget>"));
    EXPECT_EQ(valueOf(view.find("#t")).t, static_cast<UINT>(HL_T_STRING)); // also when empty
    // An empty number field has no number to give, so it reports undefined instead of 0 or empty
    // text.
    EXPECT_EQ(valueOf(view.find("#n")).t, static_cast<UINT>(HL_T_UNDEFINED));
    EXPECT_EQ(typeOf(view.find("#t")), static_cast<UINT>(HL_CTL_EDIT));
    EXPECT_NE(typeOf(view.find("#p")), static_cast<UINT>(HL_CTL_EDIT));
    EXPECT_EQ(typeOf(view.find("#a")), static_cast<UINT>(HL_CTL_TEXTAREA));
    // The single line feed of the markup comes back as a carriage return and line feed, the form
    // Windows text uses.
    EXPECT_EQ(valueText(valueOf(view.find("#a"))), L"one\r\ntwo");
    // A dropdown whose chosen option has a numeric value gives an integer, here 7. The dropdown #s
    // with value x gives a string, and so does the list box #l even though its value is 12.
    const HL_VALUE dropdown = valueOf(view.find("#d"));
    EXPECT_EQ(dropdown.t, static_cast<UINT>(HL_T_INT));
    EXPECT_EQ(static_cast<int>(dropdown.d), 7);
    // Setting goes by the option's value, not its position: 4 picks the first option, and reading
    // back gives 4 again.
    HL_VALUE four{HL_T_INT, 0, 4, 0};
    HTMLayoutControlSetValue(view.find("#d"), &four);
    EXPECT_EQ(static_cast<int>(valueOf(view.find("#d")).d), 4);
    EXPECT_EQ(valueOf(view.find("#s")).t, static_cast<UINT>(HL_T_STRING));
    EXPECT_EQ(valueOf(view.find("#l")).t, static_cast<UINT>(HL_T_STRING));
    EXPECT_EQ(valueText(valueOf(view.find("#l"))), L"12");
    EXPECT_EQ(valueOf(view.find("#c")).t, static_cast<UINT>(HL_T_BOOL));
    EXPECT_EQ(static_cast<int>(valueOf(view.find("#g")).d), 30);
    // The exact type is left open; what matters is that a host testing for a plain edit or a text
    // area does not take this control for one.
    const UINT area = typeOf(view.find("#h"));
    EXPECT_TRUE(area != HL_CTL_EDIT && area != HL_CTL_TEXTAREA) << area;
}

// Follows one field through a chain of edits, each building on the text the step before left:
// abcd, then abc, then Xbc.
TEST(Controls, FieldsTakeKeysButNeverTheWordDeletionCharacter)
{
    TestView view(300, 100);
    ASSERT_TRUE(view.load("<input id=t type=text value='ab' maxlength=4>"));
    HELEMENT t = view.find("#t");
    // Typed characters go to the focused element, so the field needs the focus before any are
    // sent.
    HTMLayoutSetElementState(t, HL_STATE_FOCUS, 0, TRUE);
    // The field holds ab with a limit of 4, so c and d fit after the existing text, and e and f
    // are dropped.
    view.type(L"cdef");
    EXPECT_EQ(valueText(valueOf(t)), L"abcd"); // maxlength
    // Windows sends character 0x7F for Ctrl+Backspace. It must not land in the text as an
    // invisible character. The field is full at this point, so the limit alone would also keep it
    // out.
    view.send(WM_CHAR, 0x7F, 1);
    EXPECT_EQ(valueText(valueOf(t)), L"abcd");
    view.key(VK_BACK, true);
    EXPECT_EQ(valueText(valueOf(t)), L"abcd"); // Ctrl+Backspace is the host's to handle
    view.key(VK_BACK);
    EXPECT_EQ(valueText(valueOf(t)), L"abc");
    // Selects from 0 to 1, that is the a of abc, so the X typed next replaces it instead of being
    // inserted.
    HL_SELECTION_PARAMS sel{HL_TEXT_EDIT_SET_SELECTION, 0, 1};
    HTMLayoutCallBehaviorMethod(t, reinterpret_cast<HL_METHOD_PARAMS*>(&sel));
    view.type(L"X");
    EXPECT_EQ(valueText(valueOf(t)), L"Xbc");
    // Starts at 9 and 9 so that the expected 1 and 1 can only come from the call: an empty
    // selection just behind the typed X.
    HL_SELECTION_PARAMS get{HL_TEXT_EDIT_GET_SELECTION, 9, 9};
    HTMLayoutCallBehaviorMethod(t, reinterpret_cast<HL_METHOD_PARAMS*>(&get));
    EXPECT_EQ(get.start, 1u);
    EXPECT_EQ(get.end, 1u);
}

namespace {

// The buffers a password field zeroed before letting them go, and whether all of each was zero.
std::vector<const wchar_t*> g_wiped;
// Stays false once a single wipe leaves a nonzero unit, so one check at the end of a case covers
// all the wipes noted in it.
bool g_wipedAllZero = true;

// Runs as the engine's wipe hook while the buffer is still readable. Later code uses the stored
// addresses for counting and does not read through them, since the memory may be gone by then.
void noteWiped(const wchar_t* units, size_t count)
{
    g_wiped.push_back(units);
    g_wipedAllZero = g_wipedAllZero && std::all_of(units, units + count, [](wchar_t c) { return c == 0; });
}

} // namespace

// Every buffer that held some of a typed password (the field's text as it grew, the copies read out of it) is zeroed
// before the field lets it go, whether its value is set anew or the field goes; a plain field wipes nothing.
TEST(Controls, APasswordFieldZeroesEveryBufferOfItsTextBeforeLettingItGo)
{
    // Long enough, at 28 characters, to make the field's text move to larger buffers several times
    // while it is typed.
    const std::wstring password = L"correct horse battery staple";
    const struct {
        const char* name;
        std::function<void(TestView&, HELEMENT)> end;
    } endings[] = {
        {"value set anew",
         [](TestView&, HELEMENT p) {
             HL_VALUE v{HL_T_STRING, 3, reinterpret_cast<UINT_PTR>(L"new"), 0};
             HTMLayoutControlSetValue(p, &v);
         }},
        {"text set by the method",
         [](TestView&, HELEMENT p) {
             HL_TEXT_PARAMS set{HL_TEXT_EDIT_SET_TEXT, L"", 0};
             HTMLayoutCallBehaviorMethod(p, reinterpret_cast<HL_METHOD_PARAMS*>(&set));
         }},
        {"field deleted", [](TestView&, HELEMENT p) { HTMLayoutDeleteElement(p); }},
        {"page replaced", [](TestView& view, HELEMENT) { ASSERT_TRUE(view.load("<p>gone</p>")); }},
    };
    // Each way of ending gets a fresh view and a cleared log, so wipes from one case cannot
    // satisfy the next.
    for (const auto& ending : endings) {
        TestView view(300, 100);
        ASSERT_TRUE(view.load("<input id=t type=text><input id=p type=password>"));
        g_wiped.clear();
        g_wipedAllZero = true;
        // Installed before the first character is typed, because buffers are outgrown and wiped
        // during typing, long before the ending runs.
        hl::passwordBufferWiped = noteWiped;
        HELEMENT t = view.find("#t"), p = view.find("#p");
        HTMLayoutSetElementState(t, HL_STATE_FOCUS, 0, TRUE);
        view.type(L"a plain text long enough to grow its buffer");
        EXPECT_TRUE(g_wiped.empty()) << "a plain field's text";
        HTMLayoutSetElementState(p, HL_STATE_FOCUS, 0, TRUE);
        // Reaches past the public calls into the control, as the address of the field's own text
        // is not something a host can ask for.
        auto* field = dynamic_cast<hl::EditControl*>(hl::toElement(p)->control.get());
        ASSERT_NE(field, nullptr);
        std::vector<const wchar_t*> held;
        // Typing one character at a time lets the loop see each move of the text. An address is
        // noted when it differs from the last one noted, so an unmoved buffer counts once.
        for (wchar_t c : password) {
            view.type(std::wstring(1, c));
            if (held.empty() || held.back() != field->text().data())
                held.push_back(field->text().data());
        }
        ASSERT_EQ(field->text(), password);
        // Reading the value hands out a copy that holds the password too. Two reads in a row check
        // that the first copy is wiped as well when a second one is made.
        for (int read = 0; read < 2; ++read)
            held.push_back(reinterpret_cast<const wchar_t*>(valueOf(p).d));
        HL_TEXT_PARAMS get{HL_TEXT_EDIT_GET_TEXT, nullptr, 0};
        HTMLayoutCallBehaviorMethod(p, reinterpret_cast<HL_METHOD_PARAMS*>(&get));
        held.push_back(get.text);
        ending.end(view, p);
        // Cleared before the checks and before the view is destroyed at the end of the loop body,
        // so wipes done in tearing down the view cannot count for the ending under test.
        hl::passwordBufferWiped = nullptr;
        for (const wchar_t* buffer : held)
            EXPECT_GE(std::count(g_wiped.begin(), g_wiped.end(), buffer), std::count(held.begin(), held.end(), buffer))
                << ending.name << ": a buffer that held the password was let go unwiped";
        EXPECT_TRUE(g_wipedAllZero) << ending.name;
    }
    // A plain field and a text area wipe nothing.
    TestView view(300, 100);
    ASSERT_TRUE(view.load("<input id=t type=text value='some text'><textarea id=a>more text</textarea>"));
    g_wiped.clear();
    hl::passwordBufferWiped = noteWiped;
    // One value serves both controls; its text is a literal, so it stays valid through both calls.
    HL_VALUE v{HL_T_STRING, 5, reinterpret_cast<UINT_PTR>(L"other"), 0};
    HTMLayoutControlSetValue(view.find("#t"), &v);
    HTMLayoutControlSetValue(view.find("#a"), &v);
    // Loading another page removes both controls, so the check covers their destruction as well as
    // the change of value.
    ASSERT_TRUE(view.load("<p>gone</p>"));
    hl::passwordBufferWiped = nullptr;
    EXPECT_TRUE(g_wiped.empty());
}

// The disabled button comes first and claims the same key, so a search that stopped at the first
// match would click nothing. One button may also list several keys, separated by a space.
TEST(AccessKeys, ReturnAndEscapeClickTheirButtons)
{
    TestView view(300, 100);
    ASSERT_TRUE(view.load("<input id=f type=text><textarea id=ta></textarea><button id=off accesskey='!RETURN' "
                          "disabled>Off</button><button id=ok accesskey='!RETURN !ESCAPE'>OK</button>"
                          "<button id=later>Later</button>"));
    Clicks clicks;
    HTMLayoutAttachEventHandlerEx(view.root(), &htmlEventHandler::elementProc, &clicks, clicks.subscription);
    view.key(VK_RETURN); // nothing has the focus
    view.key(VK_ESCAPE);
    EXPECT_EQ(clicks.events, (std::vector<std::wstring>{L"0:ok", L"0:ok"}));
    clicks.events.clear();
    clicks.consumeEnter = true; // still clicked after a handler consumed it
    HTMLayoutSetElementState(view.find("#f"), HL_STATE_FOCUS, 0, TRUE);
    view.key(VK_RETURN);
    EXPECT_EQ(clicks.events, (std::vector<std::wstring>{L"0:ok"}));
    clicks.events.clear();
    // A text area keeps Enter for a new line, so the button must not be clicked from there, unlike
    // from the single-line field above.
    HTMLayoutSetElementState(view.find("#ta"), HL_STATE_FOCUS, 0, TRUE);
    view.key(VK_RETURN);
    EXPECT_TRUE(clicks.events.empty());
    // The key is given after loading, so access keys have to be looked up from the current
    // attributes and not just from the parsed page.
    HTMLayoutSetAttributeByName(view.find("#later"), "accesskey", L"!F5");
    view.key(VK_F5);
    EXPECT_EQ(clicks.events, (std::vector<std::wstring>{L"0:later"}));
}

// A header's panel attribute names the body to show, matched with the body's name attribute inside
// the same set. Both sets use the name a, so a search across the whole page would mix them up.
TEST(Tabs, SwitchBodiesPerSetAndReportTheHeader)
{
    TestView view(300, 200);
    ASSERT_TRUE(view.load("<style>.tabs { behavior: tabs }</style>"
                          "<div class=tabs id=one><div><b panel=a id=ha>A</b><b panel=b id=hb selected>B</b></div>"
                          "<div name=a id=a>a</div><div name=b id=b>b</div></div>"
                          "<div class=tabs id=two><div><b panel=a id=h2a>A</b></div><div name=a id=a2>a2</div></div>"));
    auto visible = [&](const char* sel) {
        BOOL v = FALSE;
        HTMLayoutIsElementVisible(view.find(sel), &v);
        return v == TRUE;
    };
    EXPECT_TRUE(visible("#b"));
    EXPECT_FALSE(visible("#a"));
    EXPECT_TRUE(visible("#a2")); // the other set has its own current tab
    Clicks clicks;
    HTMLayoutAttachEventHandlerEx(view.root(), &htmlEventHandler::elementProc, &clicks, clicks.subscription);
    BOOL handled = FALSE;
    // The event goes to the container, with the header to activate as its source. The set then
    // shows body a, hides body b and reports 145 with the header as target.
    HTMLayoutSendEvent(view.find("#one"), HL_ACTIVATE_CHILD, view.find("#ha"), 0, &handled);
    EXPECT_TRUE(visible("#a"));
    EXPECT_FALSE(visible("#b"));
    EXPECT_EQ(clicks.events, (std::vector<std::wstring>{L"145:ha"}));
    UINT state = 0;
    HTMLayoutGetElementState(view.find("#ha"), &state);
    EXPECT_TRUE(state & HL_STATE_CURRENT);
    // With the container as source nothing happens; a clone carrying "selected" does not switch either.
    HTMLayoutSendEvent(view.find("#one"), HL_ACTIVATE_CHILD, view.find("#one"), 0, &handled);
    HELEMENT copy = nullptr;
    HTMLayoutCloneElement(view.find("#hb"), &copy);
    // The copy is changed before it is inserted, so it never enters the page with the id and panel
    // of #hb.
    HTMLayoutSetAttributeByName(copy, "id", L"hc");
    HTMLayoutSetAttributeByName(copy, "panel", L"c");
    HTMLayoutInsertElement(copy, view.find("#ha"), HL_INSERT_LAST);
    // Gives up the reference that cloning returned; the inserted copy stays in the tree.
    HTMLayout_UnuseElement(copy);
    EXPECT_TRUE(visible("#a"));
}

// Each result is read straight after the changes, with no update call or message pump in between,
// as a host appending to a log and scrolling to its end would do.
TEST(Elements, CloneInsertAndScrollInfoAreCurrentAtOnce)
{
    TestView view(200, 100);
    ASSERT_TRUE(view.load("<div id=log style='height:40px; overflow:auto'><text id=t1>line</text></div>"));
    HELEMENT log = view.find("#log");
    for (int i = 0; i < 10; ++i) {
        HELEMENT line = nullptr;
        HTMLayoutCloneElement(view.find("#t1"), &line);
        HTMLayoutInsertElement(line, log, HL_INSERT_LAST);
        HTMLayout_UnuseElement(line);
    }
    UINT count = 0;
    HTMLayoutGetChildrenCount(log, &count);
    // The original line and its ten copies.
    EXPECT_EQ(count, 11u);
    SIZE content{};
    RECT viewRect{};
    POINT pos{};
    HTMLayoutGetScrollInfo(log, &pos, &viewRect, &content);
    EXPECT_GT(content.cy, 100);
    // Scrolls to the furthest position, content height less visible height: content of 160 in a
    // view of 40 would give 120. It must read back unchanged, which needs a layout that already
    // includes the new lines.
    HTMLayoutSetScrollPos(log, POINT{0, content.cy - (viewRect.bottom - viewRect.top)}, TRUE);
    HTMLayoutGetScrollInfo(log, &pos, &viewRect, &content);
    EXPECT_EQ(pos.y, content.cy - (viewRect.bottom - viewRect.top));
}

namespace {

std::string innerHtml(HELEMENT he)
{
    LPBYTE html = nullptr;
    // FALSE asks for the content without the element's own tag, so the expected strings start with
    // the list's first text.
    HTMLayoutGetElementHtml(he, &html, FALSE);
    return html ? reinterpret_cast<const char*>(html) : "";
}

// An element without an id compares as empty text and so sorts first; wcscmp needs both pointers
// to be non-null.
int CALLBACK byId(HELEMENT a, HELEMENT b, LPVOID)
{
    LPCWSTR x = nullptr, y = nullptr;
    HTMLayoutGetAttributeByName(a, "id", &x);
    HTMLayoutGetAttributeByName(b, "id", &y);
    return wcscmp(x ? x : L"", y ? y : L"");
}

} // namespace

TEST(Elements, InsertSortAndSetHtmlPlaceByElementIndexAndKeepTextWhereItWas)
{
    TestView view(200, 100);
    ASSERT_TRUE(view.load("<div id=list>x<i id=c></i>y<i id=a></i><i id=b></i></div>"));
    HELEMENT list = view.find("#list");
    // The range covers all three elements. Sorting moves elements between the places elements had,
    // so x stays first and y stays behind the first element.
    HTMLayoutSortElements(list, 0, 3, byId, nullptr);
    EXPECT_EQ(innerHtml(list), R"(x<i id="a"></i>y<i id="b"></i><i id="c"></i>)");
    // Counted from the front and from the back, and past the end.
    const struct {
        const char* id;
        // Counts elements and not text, at the moment of insertion. With a, b, c, index 1 puts n1
        // before b; with a, n1, b, c, index 3 puts n2 before c; 99 lies past the end and appends
        // n3.
        UINT index;
    } inserts[] = {{"n1", 1}, {"n2", 3}, {"n3", 99}};
    for (const auto& insert : inserts) {
        HELEMENT e = nullptr;
        HTMLayoutCreateElement("u", nullptr, &e);
        // Widens the id by copying exactly two characters, so a longer id in the table would be
        // cut.
        HTMLayoutSetAttributeByName(e, "id", std::wstring(insert.id, insert.id + 2).c_str());
        HTMLayoutInsertElement(e, list, insert.index);
        HTMLayout_UnuseElement(e);
    }
    EXPECT_EQ(innerHtml(list),
              R"(x<i id="a"></i>y<u id="n1"></u><i id="b"></i><u id="n2"></u><i id="c"></i><u id="n3"></u>)");
    const std::string more = "<s id=p></s>z<s id=q></s>";
    // The length is passed along, so no terminator is needed. The whole fragment, including its
    // bare text z, goes in directly behind b and keeps its order.
    HTMLayoutSetElementHtml(view.find("#b"), reinterpret_cast<LPCBYTE>(more.data()), static_cast<DWORD>(more.size()),
                            HL_SOH_INSERT_AFTER);
    EXPECT_EQ(innerHtml(list), R"(x<i id="a"></i>y<u id="n1"></u><i id="b"></i><s id="p"></s>z<s id="q"></s>)"
                               R"(<u id="n2"></u><i id="c"></i><u id="n3"></u>)");
}

// A download may finish after its window has closed. The call must then return FALSE, even on a
// thread that never owned the window.
TEST(Data, LateDeliveryFromAnotherThreadToAClosedWindowIsRefused)
{
    HWND gone = nullptr;
    {
        TestView view(100, 100);
        view.answer = HL_LOAD_DISCARD;
        ASSERT_TRUE(view.load("<img id=i src='http://example.invalid/a.png'>"));
        gone = view.hwnd();
    }
    // Starts as TRUE so that the FALSE must come from the call. Joining the thread before the
    // check makes the read of result well ordered.
    BOOL result = TRUE;
    std::thread late([&] {
        BYTE bytes[] = {1, 2, 3};
        result = HTMLayoutDataReadyAsync(gone, L"http://example.invalid/a.png", bytes, sizeof bytes, HL_RT_DATA_IMAGE);
    });
    late.join();
    EXPECT_FALSE(result);
}

// Discarding the request when the page asks for the image does not close the door: data handed
// over later under the same address still reaches the element.
TEST(Data, AnswerOneStillTakesALaterAsyncDelivery)
{
    TestView view(100, 100);
    view.answer = HL_LOAD_DISCARD;
    ASSERT_TRUE(view.load("<img id=i src='http://example.invalid/a.bmp'>"));
    std::string bmp = bmpFile(2, 3);
    std::thread worker([&] {
        HTMLayoutDataReadyAsync(view.hwnd(), L"http://example.invalid/a.bmp", reinterpret_cast<BYTE*>(bmp.data()),
                                static_cast<DWORD>(bmp.size()), HL_RT_DATA_IMAGE);
    });
    worker.join();
    // The delivery comes from another thread, so the window's own thread has to process its
    // messages before the image can show in the layout.
    view.pump();
    const RECT r = view.box("#i");
    // The image is 2 wide and 3 high and starts at 8, 8, so its box ends at 10, 11; a box of that
    // size shows that the data was decoded.
    EXPECT_EQ(describe(r), describe(RECT{8, 8, 10, 11}));
}

namespace {

// Gives empty text both when nothing has the focus and when the focused element has no id.
std::wstring focusedId(TestView& view)
{
    HELEMENT focused = nullptr;
    HTMLayoutGetFocusElement(view.hwnd(), &focused);
    LPCWSTR id = nullptr;
    if (focused)
        HTMLayoutGetAttributeByName(focused, "id", &id);
    return id ? id : L"";
}

// Logs every event that reaches it outside the sinking pass, whatever its code, so a test can also
// show that nothing was raised.
struct Seen : htmlEventHandler {
    Seen() : htmlEventHandler(HL_HANDLE_BEHAVIOR_EVENT) {}
    bool handleEvent(HELEMENT he, HL_BEHAVIOR_EVENT_PARAMS& p) override
    {
        if (!(p.cmd & HL_SINKING)) {
            LPCWSTR id = nullptr;
            HTMLayoutGetAttributeByName(p.target, "id", &id);
            // The mask keeps the low twelve bits, so flags above them do not disturb the number in
            // the log.
            events.push_back(std::to_wstring(p.cmd & 0xFFF) + L":" + (id ? id : L""));
        }
        return false;
    }
    std::vector<std::wstring> events;
};

} // namespace

// Three elements lie in the way for different reasons: one is disabled, one has a negative
// tabindex and one is not displayed. Tab must pass over each of them.
TEST(Focus, TabWalksTheFieldsInOrderSkippingThoseThatCannotTakeIt)
{
    TestView view(300, 200);
    ASSERT_TRUE(view.load("<input id=a type=text><button id=off disabled>x</button><button id=skip tabindex=-1>y"
                          "</button><input id=hidden type=text style='display:none'><select id=b size=2><option>1"
                          "</option></select><button id=c>z</button>"));
    view.key(VK_TAB);
    EXPECT_EQ(focusedId(view), L"a");
    view.key(VK_TAB);
    EXPECT_EQ(focusedId(view), L"b");
    view.key(VK_TAB);
    EXPECT_EQ(focusedId(view), L"c");
    // The last argument holds Shift, which walks backwards.
    view.key(VK_TAB, false, true);
    EXPECT_EQ(focusedId(view), L"b");
    const RECT skip = view.box("#skip", HL_VIEW_RELATIVE | HL_BORDER_BOX);
    // A negative tabindex takes the element out of the Tab order without making it unfocusable.
    // Clicking two pixels inside the border box avoids its edge.
    view.click(skip.left + 2, skip.top + 2);
    EXPECT_EQ(focusedId(view), L"skip"); // a click still focuses it
}

namespace {

// Keys that reach the page, as "down:13:id" with the id of their target.
struct Keys : htmlEventHandler {
    Keys() : htmlEventHandler(HL_HANDLE_KEY) {}
    bool handleKey(HELEMENT he, HL_KEY_PARAMS& p) override
    {
        // Taking the sinking pass alone logs a key once, on its way down to the target.
        if (!(p.cmd & HL_SINKING))
            return false;
        // Drops the sinking flag, so the code can be compared with the plain key codes below.
        const UINT cmd = p.cmd & 0xFF;
        LPCWSTR id = nullptr;
        HTMLayoutGetAttributeByName(p.target, "id", &id);
        seen.push_back((cmd == HL_KEY_DOWN ? L"down:"
                        : cmd == HL_KEY_UP ? L"up:"
                                           : L"char:") +
                       std::to_wstring(p.keyCode) + L":" + (id ? id : L""));
        return false;
    }
    std::vector<std::wstring> seen;
};

} // namespace

TEST(Focus, AKeyThatFindsTheFocusHiddenOnlyMovesItToTheNearestShownStop)
{
    // A tab set's two pages, with their strip before them or outside their own holder; then a disabled field.
    const struct {
        // The rows pin down what "nearest" means. The smallest holder with a shown stop wins:
        // inside #pages that is the button of page two, while inside #set the tab before the field
        // is preferred to the button after it. With stops on both sides, the one before is taken.
        const char* page;
        const char* change; // what hides the focused field
        const wchar_t* then;
    } cases[] = {
        {"<div id=strip><span id=tab tabindex=0>One</span></div><div id=pages>"
         "<div id=one><input id=field type=text></div><div id=two style='display:none'><button id=shown>x</button>"
         "</div></div>",
         "switch", L"shown"},
        {"<div id=set><div id=strip><span id=tab tabindex=0>One</span></div>"
         "<div id=one><input id=field type=text></div><div id=two style='display:none'><button id=shown>x</button>"
         "</div></div>",
         "switch", L"tab"},
        {"<div id=one><button id=before>a</button><input id=field type=text><button id=next>b</button></div>",
         "disable", L"before"},
    };
    for (const auto& c : cases) {
        // The buttons around each page are wrong answers on purpose: #top is a shown stop further
        // away, and #ok would be clicked if the Enter got through.
        TestView view(300, 200);
        ASSERT_TRUE(view.load(std::string("<button id=top>Top</button>") + c.page +
                              "<button id=ok accesskey='!RETURN'>OK</button>"));
        Keys keys;
        HTMLayoutAttachEventHandlerEx(view.root(), &htmlEventHandler::elementProc, &keys, keys.subscription);
        // Measured and clicked while the field is still shown and enabled, since it could not take
        // the focus that way afterwards.
        const RECT field = view.box("#field", HL_VIEW_RELATIVE | HL_BORDER_BOX);
        view.click(field.left + 2, field.top + 2);
        ASSERT_EQ(focusedId(view), L"field") << c.page;
        if (std::string(c.change) == "switch") {
            HTMLayoutSetStyleAttribute(view.find("#one"), "display", L"none");
            HTMLayoutSetStyleAttribute(view.find("#two"), "display", L"block");
        } else {
            HTMLayoutSetElementState(view.find("#field"), HL_STATE_DISABLED, 0, TRUE);
        }
        // The Enter that finds the focus hidden only moves it: neither the field nor the default button gets it.
        view.send(WM_KEYDOWN, VK_RETURN, 1);
        view.send(WM_CHAR, L'\r', 1);
        // Bits 30 and 31 mark a key that was down and is being released, and the low part is a
        // repeat count of 1, as Windows sends it. All three messages of the key press must be
        // swallowed, not just the first.
        view.send(WM_KEYUP, VK_RETURN, static_cast<LPARAM>(0xC0000001u));
        view.pump();
        EXPECT_EQ(focusedId(view), c.then) << c.page;
        EXPECT_TRUE(keys.seen.empty()) << c.page << ": "
                                       << (keys.seen.empty() ? ""
                                                             : std::string(keys.seen[0].begin(), keys.seen[0].end()));
        // The next key goes where the focus now is.
        view.key(VK_RETURN);
        // The log was empty until now, so comparing it whole shows that the second Enter arrived
        // once, at the new focus, with its down and its up.
        const std::vector<std::wstring> next = {std::wstring(L"down:13:") + c.then, std::wstring(L"up:13:") + c.then};
        EXPECT_EQ(keys.seen, next) << c.page;
    }
}

TEST(Events, LinksAndListsReportWhatWasChosen)
{
    TestView view(300, 200);
    ASSERT_TRUE(view.load("<a id=link href='http://example.invalid/'>open</a>"
                          "<select id=list size=3><option id=o1 value=1>One</option><option id=o2 value=2>Two</option>"
                          "</select>"));
    Seen root, option;
    HTMLayoutAttachEventHandlerEx(view.root(), &htmlEventHandler::elementProc, &root, root.subscription);
    HTMLayoutAttachEventHandlerEx(view.find("#o2"), &htmlEventHandler::elementProc, &option, option.subscription);
    const RECT link = view.box("#link", HL_VIEW_RELATIVE | HL_BORDER_BOX);
    view.click(link.left + 2, link.top + 2);
    // Searched for instead of compared whole, because the root may hear other events from the same
    // click.
    EXPECT_NE(std::find(root.events.begin(), root.events.end(), L"128:link"), root.events.end());
    const RECT o2 = view.box("#o2", HL_VIEW_RELATIVE | HL_BORDER_BOX);
    view.click(o2.left + 2, o2.top + 2);
    // The option's own handler sees the change, whose target is the list.
    EXPECT_EQ(option.events, (std::vector<std::wstring>{L"5:list"}));
    EXPECT_NE(std::find(root.events.begin(), root.events.end(), L"5:list"), root.events.end());
    // Setting the value raises nothing.
    root.events.clear();
    HL_VALUE one{HL_T_STRING, 1, reinterpret_cast<UINT_PTR>(L"1"), 0};
    // A change made by the program stays silent, so a host that sets a value from its own change
    // handler does not trigger itself again.
    HTMLayoutControlSetValue(view.find("#list"), &one);
    EXPECT_TRUE(root.events.empty());
}

// The two behaviors differ in what a click does to other items and to an open one: opening b
// closes a in the expandable list, while in the collapsible list a second click closes the same
// item.
TEST(Lists, ExpandableListsKeepOneItemOpenAndCollapsibleOnesToggleEach)
{
    TestView view(300, 200);
    ASSERT_TRUE(view.load("<style>.e { behavior: expandable-list } .c { behavior: collapsible-list }</style>"
                          "<ul class=e><li id=a><b id=ac>A</b><div>a</div></li><li id=b><b id=bc>B</b><div>b</div>"
                          "</li></ul><ul class=c><li id=x><b id=xc>X</b><div>x</div></li></ul>"));
    auto state = [&](const char* sel) {
        UINT s = 0;
        HTMLayoutGetElementState(view.find(sel), &s);
        // Keeps just the two bits of interest, so that hover, focus or other states left by the
        // click do not upset the comparison.
        return s & (HL_STATE_EXPANDED | HL_STATE_COLLAPSED);
    };
    // Items start closed without any mark in the page, so the behavior itself has to set the state
    // when it is attached.
    EXPECT_EQ(state("#a"), HL_STATE_COLLAPSED);
    auto clickOn = [&](const char* sel) {
        const RECT r = view.box(sel, HL_VIEW_RELATIVE | HL_BORDER_BOX);
        view.click(r.left + 2, r.top + 2);
    };
    clickOn("#ac");
    EXPECT_EQ(state("#a"), HL_STATE_EXPANDED);
    clickOn("#bc");
    EXPECT_EQ(state("#b"), HL_STATE_EXPANDED);
    EXPECT_EQ(state("#a"), HL_STATE_COLLAPSED);
    clickOn("#xc");
    EXPECT_EQ(state("#x"), HL_STATE_EXPANDED);
    clickOn("#xc");
    EXPECT_EQ(state("#x"), HL_STATE_COLLAPSED);
    // A closed item shows its caption only.
    BOOL visible = TRUE;
    // Starts as TRUE so that the expected FALSE has to be written by the call.
    HTMLayoutIsElementVisible(view.find("#x > div"), &visible);
    EXPECT_FALSE(visible);
}
