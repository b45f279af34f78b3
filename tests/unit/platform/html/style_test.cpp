// The cascade and selectors, read back through the computed styles of elements.
#include "tests/unit/platform/html/fixture.h"

#include <gtest/gtest.h>

namespace {

// One row is one page: css goes into a style element ahead of body, then property is read from the
// element that selector finds.
struct StyleCase {
    const char* name;
    const char* css;
    const char* body;
    const char* selector; // the element to read
    const char* property;
    // Compared as exact text, so it must be in the form the engine writes back: a colour given as
    // red is read as #ff0000.
    const wchar_t* expected;
    // Rows that leave this out get 0, which means that no state is set. Only the selector test
    // applies it; a state in a row of the ordering test would have no effect.
    UINT state = 0; // set on the element before reading
};

// A missing element, a failed call and a null value all give "(none)". That text differs from the
// real value "none", which one row expects for behavior, so a failed read cannot pass as a match.
// The value is copied into the returned string, so callers do not hold the engine's pointer.
std::wstring styleOf(TestView& view, const char* selector, const char* property)
{
    LPCWSTR value = nullptr;
    HELEMENT e = view.find(selector);
    if (!e || HTMLayoutGetStyleAttribute(e, property, &value) != HLDOM_OK || !value)
        return L"(none)";
    return value;
}

} // namespace

TEST(Cascade, SelectorsPickTheirElements)
{
    // Rows whose rule must not match expect #202020, the colour the text has when no rule sets
    // one. In the "child only" row the b element stands between div and span, so the same markup
    // that satisfies "div span" must fail "div > span".
    const StyleCase cases[] = {
        {"tag", "p { color: #010203 }", "<p id=x>t</p>", "#x", "color", L"#010203"},
        {"id", "#x { color: red }", "<p id=x>t</p>", "#x", "color", L"#ff0000"},
        {"class", ".a { color: red }", "<p id=x class='b a'>t</p>", "#x", "color", L"#ff0000"},
        {"descendant", "div span { color: red }", "<div><b><span id=x>t</span></b></div>", "#x", "color", L"#ff0000"},
        {"child only", "div > span { color: red }", "<div><b><span id=x>t</span></b></div>", "#x", "color", L"#202020"},
        {"attribute present", "[panel] { color: red }", "<p id=x panel>t</p>", "#x", "color", L"#ff0000"},
        {"attribute quoted", "[type=\"checkbox\"] { color: red }", "<p id=x type=checkbox>t</p>", "#x", "color",
         L"#ff0000"},
        {"attribute unquoted", "[panel_name=two] { color: red }", "<p id=x panel_name=two>t</p>", "#x", "color",
         L"#ff0000"},
        {"attribute names ignore case", "[PANEL] { color: red }", "<p id=x Panel=1>t</p>", "#x", "color", L"#ff0000"},
        {"checked", ":checked { color: red }", "<p id=x>t</p>", "#x", "color", L"#ff0000", HL_STATE_CHECKED},
        {"current", "p:current { color: red }", "<p id=x>t</p>", "#x", "color", L"#ff0000", HL_STATE_CURRENT},
        {"expanded", "p:expanded { color: red }", "<p id=x>t</p>", "#x", "color", L"#ff0000", HL_STATE_EXPANDED},
        {"hover", "p:hover { color: red }", "<p id=x>t</p>", "#x", "color", L"#ff0000", HL_STATE_HOVER},
        {"focus", "p:focus { color: red }", "<p id=x>t</p>", "#x", "color", L"#ff0000", HL_STATE_FOCUS},
        {"disabled from an ancestor", "span:disabled { color: red }", "<div disabled><span id=x>t</span></div>", "#x",
         "color", L"#ff0000"},
        {"not disabled", "span:disabled { color: red }", "<div><span id=x>t</span></div>", "#x", "color", L"#202020"},
    };
    // A new view for each row keeps the sheet and the element states of one row out of the next.
    for (const StyleCase& c : cases) {
        TestView view(200, 100);
        ASSERT_TRUE(view.load(std::string("<style>") + c.css + "</style>" + c.body)) << c.name;
        // The state is set after the page has loaded without it, so the read below passes only if
        // the change makes the rule apply. The "disabled from an ancestor" row needs no state, as
        // its markup carries the attribute.
        if (c.state)
            HTMLayoutSetElementState(view.find(c.selector), c.state, 0, TRUE);
        EXPECT_EQ(styleOf(view, c.selector, c.property), c.expected) << c.name;
    }
}

TEST(Cascade, OrdersRulesBySpecificityImportanceAndPlace)
{
    // In "id beats class" the class rule comes last, so place alone would give #0000ff. The two
    // "inline block" rows write display:block but expect the display that suits the element:
    // table-row for a tr, inline-block for a button. The transition row has color after the
    // transition, so it fails if that declaration takes the rest of the rule with it.
    const StyleCase cases[] = {
        {"later wins", "p { color: red } p { color: blue }", "<p id=x>t</p>", "#x", "color", L"#0000ff"},
        {"id beats class", "#x { color: red } .a { color: blue }", "<p id=x class=a>t</p>", "#x", "color", L"#ff0000"},
        {"important beats id", "#x { color: red } p { color: blue !important }", "<p id=x>t</p>", "#x", "color",
         L"#0000ff"},
        {"inline beats rules", "#x { color: red }", "<p id=x style='color:#00ff00'>t</p>", "#x", "color", L"#00ff00"},
        {"inherited colour", "div { color: red }", "<div><span id=x>t</span></div>", "#x", "color", L"#ff0000"},
        {"cursor is inherited and computed", "div { cursor: pointer }", "<div><span id=x>t</span></div>", "#x",
         "cursor", L"pointer"},
        {"inline block shows a hidden row as a row", ".hidden { display: none }",
         "<table><tr id=x class=hidden style='display:block'><td>t</td></tr></table>", "#x", "display", L"table-row"},
        {"inline block shows a hidden button inline", ".hidden { display: none }",
         "<div><button id=x class=hidden style='display:block'>b</button></div>", "#x", "display", L"inline-block"},
        {"none overrides a behaviour", ".f { behavior: window_frame } .f[nosize] { behavior: none }",
         "<div id=x class=f nosize></div>", "#x", "behavior", L"none"},
        {"named colours", "p { background-color: firebrick }", "<p id=x>t</p>", "#x", "background-color", L"#b22222"},
        {"transition is accepted", "p { transition: none; color: red }", "<p id=x>t</p>", "#x", "color", L"#ff0000"},
    };
    for (const StyleCase& c : cases) {
        TestView view(200, 100);
        ASSERT_TRUE(view.load(std::string("<style>") + c.css + "</style>" + c.body)) << c.name;
        EXPECT_EQ(styleOf(view, c.selector, c.property), c.expected) << c.name;
    }
}

TEST(Cascade, LinkedSheetsAndIncludesComeThroughTheHost)
{
    TestView view(200, 100);
    // The parts form a chain: the page includes common.htm, which links skin.css, which imports
    // more.css. They are served before the load because the checks follow it directly, with no
    // pump in between.
    view.serve("common.htm", "<link rel=stylesheet href='local:skin.css'><p id=inc>included</p>");
    // CSS accepts @import only ahead of other rules, so it has to stay first in this sheet.
    view.serve("skin.css", "@import url(local:more.css); #inc { color: #112233 }");
    view.serve("more.css", "#x { color: #445566 }");
    ASSERT_TRUE(view.load("<html><head><include src='local:common.htm'/></head><body><p id=x>t</p></body></html>"));
    // The include must be the first thing asked for, and the name keeps its "local:" prefix. at()
    // throws when nothing was requested, where an index would read past the end.
    EXPECT_EQ(view.requests.at(0), "local:common.htm");
    // This colour needs both steps to work: the included paragraph must be in the page and the
    // sheet linked from the include must apply to it.
    EXPECT_EQ(styleOf(view, "#inc", "color"), L"#112233");
    EXPECT_EQ(view.text("#inc"), L"included");
}

TEST(Cascade, RelativeUrlsReachTheHostUnchanged)
{
    TestView view(200, 100);
    // Neither picture is served, since only the requested names matter here.
    ASSERT_TRUE(view.load("<img src='img/a.png'><div style='background-image:url(local:img/b.png)'>x</div>"));
    // The whole list is searched, so the order of the two requests is free. The names must match
    // exactly: one joined to a base address or stripped of its prefix would not be found.
    EXPECT_NE(std::find(view.requests.begin(), view.requests.end(), "img/a.png"), view.requests.end());
    EXPECT_NE(std::find(view.requests.begin(), view.requests.end(), "local:img/b.png"), view.requests.end());
}
