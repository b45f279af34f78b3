/*
 * Works out the style of one element and reports what changed. Unless the element is text,
 * computeStyle starts from the values inherited from the parent, gathers declarations from
 * attributes, the engine's sheet, the document's sheets and the inline style, sorts them weakest
 * first and applies them in that order. The result is compared with the old style before it
 * replaces it. A child reads its parent's stored style, so parents have to be computed before
 * their children. The remaining functions find the states that rules test on ancestors and write
 * stored values back as CSS text.
 */
#include "platform/html/base/text.h"
#include "platform/html/dom/element.h"
#include "platform/html/style/cascade.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace hl {

namespace {

// The engine's own sheet: what elements look like before a page says anything, in a calm flat manner.
constexpr wchar_t kDefaultSheet[] = LR"(
html, body, div, p, h1, h2, h3, h4, h5, h6, ul, ol, li, dl, dt, dd, form, fieldset, legend, table, tr, td, th,
thead, tbody, tfoot, caption, blockquote, pre, address, center, hr, header, footer, section, article, nav, aside,
main, frameset, frame, menu, dir, widget, popup, option, optgroup, select[size], select[multiple], textarea,
text, iframe { display: block; }
html { color: #202020; font-family: "Segoe UI", Tahoma, sans-serif;
       font-size: 9pt; }
html, body { overflow: hidden; }
body { margin: 8px; }
head, script, style, title, meta, link, include, template, noscript, base, param, object { display: none; }
li { display: list-item; margin-left: 20px; }
ul, ol { margin-top: 6px; margin-bottom: 6px; }
ol { list-style-type: decimal; }
ul ul { list-style-type: circle; }
p { margin-top: 0.5em; margin-bottom: 0.5em; }
h1 { font-size: 2em; font-weight: bold; margin: 0.4em 0; }
h2 { font-size: 1.5em; font-weight: bold; margin: 0.4em 0; }
h3 { font-size: 1.25em; font-weight: bold; margin: 0.4em 0; }
h4, h5, h6 { font-weight: bold; margin: 0.3em 0; }
b, strong, th { font-weight: bold; }
i, em, cite, var { font-style: italic; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
small { font-size: smaller; }
big { font-size: larger; }
center { text-align: center; }
pre, code, tt, kbd, samp { font-family: "Courier New", monospace; }
pre { white-space: pre; margin: 0.5em 0; }
blockquote { margin: 0.5em 24px; }
hr { border-top: 1px solid #c8c8c8; margin: 6px 0; height: 0; }
a[href] { color: #1a5fb4; text-decoration: underline; cursor: pointer; }
a[href]:hover { color: #2b7de0; }
table { display: table; border-spacing: 2px; }
tr { display: table-row; }
thead, tbody, tfoot { display: table-row-group; }
td, th { display: table-cell; padding: 1px; vertical-align: middle; }
th { text-align: center; }
caption { text-align: center; }
img { display: inline-block; }
fieldset { border: 1px solid #c9ced6; border-radius: 4px; padding: 6px 10px 8px 10px; margin: 4px 0; }
legend { display: block; font-weight: bold; color: #3a4250; padding: 0 2px; margin-bottom: 4px; }

input, button, select, textarea, progress, widget[type] { display: inline-block; font: inherit; }
input[type=text], input[type=password], input[type=number], input[type=email], input[type=search], input:not([type]),
textarea, widget[type=htmlarea] {
  background-color: white; border: 1px solid #b9bfc9; border-radius: 3px; padding: 3px 5px; color: #1f1f1f;
  cursor: text; box-sizing: border-box; }
input[type=text], input[type=password], input[type=number], input[type=email], input[type=search], input:not([type])
  { width: 150px; height: 24px; }
input[type=number] { width: 70px; }
textarea { width: 220px; height: 72px; white-space: pre-wrap; }
widget[type=htmlarea] { display: block; overflow: auto; cursor: default; }
input:hover, textarea:hover, select:hover { border-color: #8d96a5; }
input:focus, textarea:focus, select:focus, widget[type=htmlarea]:focus { border-color: #3b82f6; }
input:disabled, textarea:disabled, select:disabled { background-color: #f1f2f4; color: #9aa0a8; border-color: #d5d8dd; }
button, input[type=button], input[type=submit], input[type=reset] {
  background-color: #f3f4f6; border: 1px solid #b9bfc9; border-radius: 3px; padding: 4px 14px; color: #1f1f1f;
  text-align: center; cursor: pointer; white-space: nowrap; }
button:hover, input[type=button]:hover, input[type=submit]:hover { background-color: #e7eaef; border-color: #8d96a5; }
button:active, input[type=button]:active, input[type=submit]:active { background-color: #d9dee6; }
button:focus, input[type=button]:focus, input[type=submit]:focus { border-color: #3b82f6; }
button:disabled, input[type=button]:disabled, input[type=submit]:disabled {
  color: #a3a8b0; background-color: #f6f7f8; border-color: #dde0e4; cursor: default; }
input[type=checkbox], input[type=radio], button[type=checkbox], button[type=radio] {
  background-color: transparent; border: none; padding: 0; cursor: pointer; text-align: left; white-space: normal; }
input[type=checkbox], input[type=radio] { width: 14px; height: 14px; margin: 1px 4px 1px 1px; vertical-align: middle; }
button[type=checkbox], button[type=radio] { padding-left: 20px; margin-right: 10px; }
button[type=checkbox]:hover, button[type=radio]:hover { background-color: transparent; }
input[type=checkbox]:disabled, input[type=radio]:disabled, button[type=checkbox]:disabled, button[type=radio]:disabled
  { color: #a3a8b0; background-color: transparent; }
input[type=hidden] { display: none; }
input[type=checkbox]:not(:empty), input[type=radio]:not(:empty) { width: auto; height: auto; padding-left: 20px;
  margin: 0; }
input[type=image], button img { vertical-align: middle; }
progress, input[type=progress] { width: 150px; height: 10px; border: 1px solid #c3c8d0; border-radius: 3px;
  background-color: #eceef1; color: #3b82f6; padding: 0; }
select, widget[type=select], widget[type=select-dropdown] {
  background-color: white; border: 1px solid #b9bfc9; border-radius: 3px; padding: 2px; color: #1f1f1f;
  box-sizing: border-box; }
select { width: 150px; }
select:not([size]):not([multiple]) { height: 24px; padding: 2px 22px 2px 6px; cursor: pointer; }
select[size], select[multiple], widget[type=select] { display: block; overflow: auto; height: 60px; }
option { padding: 1px 4px; white-space: nowrap; cursor: default; }
option:hover { background-color: #eef3fb; }
option:current, option:checked { background-color: #dbe7fb; }
select:focus option:current, widget:focus option:current { background-color: #3b82f6; color: white; }
optgroup { padding-left: 4px; }
optgroup > caption, optgroup[label] { font-weight: bold; }
optgroup option { padding-left: 14px; }
option:disabled { color: #a3a8b0; }
popup { display: none; }
li:collapsed > ul, li:collapsed > ol, li:collapsed > div, li:collapsed > dl, li:collapsed > table { display: none; }
select popup { display: none; }
)";

// Parses the built-in text on the first call and hands out the same static object from then on.
// The order counter starts at zero here, independent of StyleSet::order; the two are never
// compared, because the cascade separates engine and document declarations before it looks at
// orders.
const StyleSheet& buildDefault()
{
    static StyleSheet sheet;
    static bool built = false;
    if (!built) {
        unsigned order = 0;
        parseStyleSheet(kDefaultSheet, sheet, order);
        built = true;
    }
    return sheet;
}

// One declaration waiting in the cascade, with its sort keys. It owns nothing: d points into the
// hints, a rule or the inline style, so none of these may be changed or reallocated until the last
// declaration has been applied.
struct Applied {
    const Declaration* d;
    // 0 for a normal declaration, 1 for an important one of the engine's sheet, 2 for an important
    // one of the document or the inline style. An important document declaration therefore beats
    // an important engine one.
    int important;
    int specificity;
    // 0 is the engine's sheet, 1 and up are the document's sheets, and 0xFFFF is the inline style.
    // Attribute hints use 1 as well, so that they count as the document's.
    unsigned sheet;
    unsigned order;
};

// Copies just the properties that pass from parent to child; the others keep the initial values of
// a fresh ComputedStyle. sameInherited compares the same fields, so a property added here has to
// be added there too, or its change will not be reported through inheritedChanged.
void inheritFrom(ComputedStyle& s, const ComputedStyle& p)
{
    s.color = p.color;
    s.fontFamily = p.fontFamily;
    s.fontSize = p.fontSize;
    s.fontWeight = p.fontWeight;
    s.italic = p.italic;
    s.underline = p.underline;
    s.lineThrough = p.lineThrough;
    s.textAlign = p.textAlign;
    s.lineHeight = p.lineHeight;
    s.whiteSpace = p.whiteSpace;
    s.breakAll = p.breakAll;
    s.breakLongWords = p.breakLongWords;
    s.cursor = p.cursor;
    s.listStyle = p.listStyle;
    s.hidden = p.hidden;
    s.borderSpacing = p.borderSpacing;
}

// Presentational attributes, weaker than any rule.
void addAttributeHints(const Element* e, std::vector<Declaration>& hints)
{
    // All hints get equal sort keys in computeStyle and the sort is stable, so a later hint for a
    // property beats an earlier one. The order of the blocks below therefore matters: a textarea
    // with height="50" and rows="4" ends with the height taken from its rows.
    const std::string& tag = e->tag();
    auto hint = [&](const char* name, std::wstring value) { hints.push_back({name, std::move(value), false}); };
    auto sizeHint = [&](const char* attr, const char* property) {
        if (const std::wstring* v = e->attribute(attr)) {
            std::wstring value = *v;
            // A value ending in a digit is taken as pixels: "150" becomes "150px", while "50%"
            // passes unchanged. The empty test has to come first, since back() on an empty string
            // is undefined.
            if (!value.empty() && value.back() >= L'0' && value.back() <= L'9')
                value += L"px";
            hint(property, value);
        }
    };
    if (tag == "img" || tag == "td" || tag == "th" || tag == "table" || tag == "input" || tag == "iframe" ||
        tag == "widget" || tag == "button" || tag == "textarea" || tag == "select" || tag == "hr" || tag == "col") {
        sizeHint("width", "width");
        sizeHint("height", "height");
    }
    if (const std::wstring* v = e->attribute("bgcolor"))
        hint("background-color", *v);
    if (tag == "font") {
        if (const std::wstring* v = e->attribute("color"))
            hint("color", *v);
        if (const std::wstring* v = e->attribute("face"))
            hint("font-family", *v);
    }
    if (const std::wstring* v = e->attribute("align")) {
        // On an image or a table the attribute moves the box itself, so "center" becomes automatic
        // side margins and other values give no hint. On other elements it aligns the content.
        // Lower-casing lets "CENTER" match too.
        const std::wstring a = lowerAscii(*v);
        if (tag == "img" || tag == "table") {
            if (a == L"center")
                hint("margin", L"0 auto");
        } else {
            hint("text-align", a);
        }
    }
    if (const std::wstring* v = e->attribute("valign"))
        hint("vertical-align", *v);
    if (tag == "table") {
        if (const std::wstring* v = e->attribute("cellspacing"))
            hint("border-spacing", *v + L"px");
        // Zero, or a negative number, gives no border. With border="3" the table gets "3px solid
        // #a0a0a0", while its cells get a line of 1px whatever the number is.
        if (const std::wstring* v = e->attribute("border"); v && readInt(*v) > 0)
            hint("border", std::to_wstring(readInt(*v)) + L"px solid #a0a0a0");
    }
    if ((tag == "td" || tag == "th") && e->parent()) {
        // Climbs past the row and any row group to the nearest table and stops there, so a cell of
        // a nested table takes no padding or border from the outer one.
        for (const Element* t = e->parent(); t; t = t->parent())
            if (t->tag() == "table") {
                if (const std::wstring* v = t->attribute("cellpadding"))
                    hint("padding", std::to_wstring(readInt(*v)) + L"px");
                if (const std::wstring* v = t->attribute("border"); v && readInt(*v) > 0)
                    hint("border", L"1px solid #c0c0c0");
                break;
            }
    }
    // Sixteen pixels for each row plus ten: rows="4" gives 4 * 16 + 10 = 74px.
    if (tag == "textarea")
        if (const std::wstring* rows = e->attribute("rows"); rows && readInt(*rows) > 0)
            hint("height", std::to_wstring(readInt(*rows) * 16 + 10) + L"px");
    // Only a size above 1 sets a height, so size="1" leaves it alone; size="5" gives 5 * 20 + 6 =
    // 106px.
    if (tag == "select")
        if (const std::wstring* rows = e->attribute("size"); rows && readInt(*rows) > 1)
            hint("height", std::to_wstring(readInt(*rows) * 20 + 6) + L"px");
    // Columns are turned into an estimated width that does not depend on the font: size="20" gives
    // 20 * 7 + 4 = 144px. It comes after the width attribute and so overrides it.
    if (tag == "input" || tag == "textarea")
        if (const std::wstring* cols = e->attribute(tag == "input" ? "size" : "cols"); cols && readInt(*cols) > 0)
            hint("width", std::to_wstring(readInt(*cols) * 7 + 4) + L"px");
    if (e->hasAttribute("nowrap"))
        hint("white-space", L"nowrap");
}

// Decides between a new layout and a mere repaint. Colours, underline, line-through, cursor and
// outline width are left out on purpose of that split, since a difference in them alone returns
// true. A new style field that affects the size or place of boxes must be added here, or
// computeStyle will not report its change.
bool sameLayout(const ComputedStyle& a, const ComputedStyle& b)
{
    return a.display == b.display && a.position == b.position && a.flow == b.flow && a.overflowX == b.overflowX &&
           a.overflowY == b.overflowY && a.borderBox == b.borderBox && a.width == b.width && a.height == b.height &&
           a.minWidth == b.minWidth && a.minHeight == b.minHeight && a.maxWidth == b.maxWidth &&
           a.maxHeight == b.maxHeight && a.margin == b.margin && a.padding == b.padding && a.offset == b.offset &&
           std::memcmp(a.borderWidth, b.borderWidth, sizeof a.borderWidth) == 0 &&
           std::memcmp(a.borderStyle, b.borderStyle, sizeof a.borderStyle) == 0 && a.fontFamily == b.fontFamily &&
           a.fontSize == b.fontSize && a.fontWeight == b.fontWeight && a.italic == b.italic &&
           a.textAlign == b.textAlign && a.verticalAlign == b.verticalAlign && a.lineHeight == b.lineHeight &&
           a.whiteSpace == b.whiteSpace && a.breakAll == b.breakAll && a.breakLongWords == b.breakLongWords &&
           a.listStyle == b.listStyle && a.zIndex == b.zIndex && a.borderSpacing == b.borderSpacing &&
           a.behavior == b.behavior && a.floating == b.floating && a.hidden == b.hidden;
}

} // namespace

const StyleSheet& defaultStyleSheet()
{
    return buildDefault();
}

// Covers exactly the fields that inheritFrom copies. It includes ones that sameLayout ignores,
// such as color and cursor, because descendants take them over even when no box moves.
bool sameInherited(const ComputedStyle& a, const ComputedStyle& b)
{
    return a.color == b.color && a.fontFamily == b.fontFamily && a.fontSize == b.fontSize &&
           a.fontWeight == b.fontWeight && a.italic == b.italic && a.underline == b.underline &&
           a.lineThrough == b.lineThrough && a.textAlign == b.textAlign && a.lineHeight == b.lineHeight &&
           a.whiteSpace == b.whiteSpace && a.breakAll == b.breakAll && a.breakLongWords == b.breakLongWords &&
           a.cursor == b.cursor && a.listStyle == b.listStyle && a.hidden == b.hidden &&
           a.borderSpacing == b.borderSpacing;
}

UINT pseudoState(Pseudo p)
{
    switch (p) {
    case Pseudo::Hover:
        return HL_STATE_HOVER;
    case Pseudo::Active:
        return HL_STATE_ACTIVE;
    case Pseudo::Focus:
        return HL_STATE_FOCUS;
    case Pseudo::Checked:
        return HL_STATE_CHECKED;
    case Pseudo::Current:
        return HL_STATE_CURRENT;
    case Pseudo::Expanded:
        return HL_STATE_EXPANDED;
    case Pseudo::Collapsed:
        return HL_STATE_COLLAPSED;
    // Both pseudo-classes depend on the same bit, one on its being set and the other on its being
    // clear, so a change of that bit can affect either.
    case Pseudo::Disabled:
    case Pseudo::Enabled:
        return HL_STATE_DISABLED;
    case Pseudo::Visited:
        return HL_STATE_VISITED;
    // Other pseudo-classes map to no state here and so add nothing to a mask.
    default:
        return 0;
    }
}

// Collects the states tested in every part of a selector but the last, which stands for the styled
// element itself. For "a:hover span" that gives the hover bit, for "a:hover" nothing. Writing the
// bound as i + 1 < size() also copes with an empty list, where size() - 1 would wrap around.
UINT ancestorStates(const StyleSheet& sheet)
{
    UINT mask = 0;
    for (const Rule& r : sheet.rules)
        for (size_t i = 0; i + 1 < r.selector.parts.size(); ++i)
            for (Pseudo p : r.selector.parts[i].pseudos)
                mask |= pseudoState(p);
    return mask;
}

UINT statesTestedOnAncestors(const StyleSet& styles)
{
    // Computed once, since the engine's sheet stays the same. Its rules "li:collapsed > ul" and
    // "select:focus option:current" put the collapsed and focus bits in the mask, and the disabled
    // bit is added whether or not a rule tests it.
    static const UINT base = ancestorStates(defaultStyleSheet()) | HL_STATE_DISABLED;
    UINT mask = base;
    for (const StyleSheet& sheet : styles.sheets)
        mask |= ancestorStates(sheet);
    return mask;
}

// Overwrites e->style and clears styleDirty, so both comparisons with the old style have to be
// made before the move. inheritedChanged may be null; when given, it tells whether values that
// children inherit differ.
bool computeStyle(Element* e, const StyleSet& styles, bool* inheritedChanged)
{
    // Stands in as the parent of an element that has none. Its font size is set again for each
    // such element, so a changed display scale is picked up; at a scale of 1.5 it is 19.5 device
    // pixels.
    static ComputedStyle rootParent;
    if (!e->parent())
        rootParent.fontSize = 13 * displayScale();
    const ComputedStyle& parent = e->parent() ? e->parent()->style : rootParent;
    ComputedStyle s;
    inheritFrom(s, parent);
    // Text takes only inherited values and is matched against no rules. Unlike the path below,
    // styleDirty does not count as a change here; only a real difference does.
    if (e->isText()) {
        if (inheritedChanged)
            *inheritedChanged = !sameInherited(s, e->style);
        const bool changed = !sameLayout(s, e->style);
        e->style = std::move(s);
        e->styleDirty = false;
        return changed;
    }

    s.outlineWidth = lineWidth(static_cast<float>(s.outlineWidth)); // medium, at the display's scale
    std::vector<Declaration> hints;
    addAttributeHints(e, hints);
    // Filled only after the hints are complete, because the entries point into that vector and a
    // later push_back could move its contents.
    std::vector<Applied> applied;
    // Sheet 1 ranks hints above the engine's normal rules, and specificity -1 ranks them below
    // document rules of specificity 0 or more. So width="200" on a text input beats the built-in
    // 150px, yet a document rule for width beats the attribute.
    for (const Declaration& d : hints)
        applied.push_back({&d, 0, -1, 1, 0});
    std::vector<const Rule*> candidates;
    candidates.reserve(64);
    candidateRules(defaultStyleSheet(), e, candidates);
    // Candidates are only a first selection, so each selector is still tested in full. Their order
    // does not matter, because the sort below uses the order stored in the rule.
    for (const Rule* r : candidates)
        if (matches(r->selector, e))
            for (const Declaration& d : *r->declarations)
                applied.push_back({&d, d.important ? 1 : 0, r->selector.specificity, 0, r->order});
    // Numbering starts at i + 1 because 0 marks the engine's sheet.
    for (size_t i = 0; i < styles.sheets.size(); ++i) {
        candidates.clear();
        candidateRules(styles.sheets[i], e, candidates);
        for (const Rule* r : candidates)
            if (matches(r->selector, e))
                for (const Declaration& d : *r->declarations)
                    applied.push_back(
                        {&d, d.important ? 2 : 0, r->selector.specificity, static_cast<unsigned>(i + 1), r->order});
    }
    // The huge specificity, 1 << 30, puts inline declarations after those of the sheets at the
    // same importance. An important document rule still beats a normal inline declaration, as
    // importance is compared first.
    if (e->inlineStyle)
        for (const Declaration& d : *e->inlineStyle)
            applied.push_back({&d, d.important ? 2 : 0, 1 << 30, 0xFFFF, 0});
    // Sorts weakest first, so that the last declaration applied for a property wins. Specificity
    // is compared before the sheet number: a more specific rule in the first document sheet beats
    // a less specific one in the second. The sort has to be stable, because declarations of one
    // rule have equal keys and must keep their written order.
    std::stable_sort(applied.begin(), applied.end(), [](const Applied& a, const Applied& b) {
        if (a.important != b.important)
            return a.important < b.important;
        const bool aAuthor = a.sheet > 0, bAuthor = b.sheet > 0;
        if (aAuthor != bAuthor)
            return !aAuthor;
        if (a.specificity != b.specificity)
            return a.specificity < b.specificity;
        if (a.sheet != b.sheet)
            return a.sheet < b.sheet;
        return a.order < b.order;
    });
    // Font size first: em lengths of the other properties depend on it.
    for (const Applied& a : applied)
        if (a.d->name == "font-size" || a.d->name == "font")
            applyDeclaration(s, parent, *a.d);
    for (const Applied& a : applied)
        applyDeclaration(s, parent, *a.d);
    // Runs after the whole cascade, when the final border styles and text colour are known. A side
    // without a style gets width 0, so it takes no room whatever width was declared, and a side
    // without a colour of its own uses the element's text colour.
    for (int side = 0; side < 4; ++side) {
        if (s.borderStyle[side] == BorderStyle::None)
            s.borderWidth[side] = 0;
        if (!s.borderColorSet[side])
            s.borderColor[side] = s.color;
    }
    // The root stays a block whatever the page declares, even "display: none".
    if (e->tag() == "html" && !e->parent())
        s.display = Display::Block;
    // "display: block" set on a row, a cell or a control to show it again keeps the box it had by nature, so a
    // page can undo a hiding class without breaking its table or its row of buttons.
    if (s.display == Display::Block && e->inlineStyle) {
        // True when the last display declaration of the inline style says block; it does not mean
        // the inline-block value. Each one found overwrites the answer, so "display: none;
        // display: block" gives true and the reverse gives false.
        bool inlineBlock = false;
        for (const Declaration& d : *e->inlineStyle)
            if (d.name == "display")
                inlineBlock = equalsNoCase(trim(d.value), L"block");
        if (inlineBlock) {
            const std::string& tag = e->tag();
            if (tag == "tr")
                s.display = Display::TableRow;
            else if (tag == "td" || tag == "th")
                s.display = Display::TableCell;
            else if (tag == "thead" || tag == "tbody" || tag == "tfoot")
                s.display = Display::TableRowGroup;
            else if (tag == "button" || tag == "input" || tag == "img" || (tag == "select" && !e->hasAttribute("size")))
                s.display = Display::InlineBlock;
        }
    }
    // An element marked dirty counts as changed even if its new style equals the old one. The flag
    // has to be read here, before it is cleared below.
    const bool changed = !sameLayout(s, e->style) || e->styleDirty;
    if (inheritedChanged)
        *inheritedChanged = !sameInherited(s, e->style) || e->styleDirty;
    e->style = std::move(s);
    e->styleDirty = false;
    return changed;
}

namespace {

// Writes a stored length as CSS text. Pixel lengths are divided by the display scale, so 15 device
// pixels at a scale of 1.5 read "10px"; the other units are independent of the scale.
std::wstring lengthText(const Length& l)
{
    wchar_t buffer[32];
    switch (l.unit) {
    case Length::Px:
        // Back in the page's own pixels, as the page wrote them.
        std::swprintf(buffer, 32, L"%gpx", static_cast<double>(l.value / displayScale()));
        return buffer;
    case Length::Percent:
        std::swprintf(buffer, 32, L"%g%%", static_cast<double>(l.value));
        return buffer;
    case Length::Em:
        std::swprintf(buffer, 32, L"%gem", static_cast<double>(l.value));
        return buffer;
    case Length::Share:
        // The share is stored as a fraction and written with two percent signs, which the format
        // needs four to produce: 0.5 reads "50%%".
        std::swprintf(buffer, 32, L"%g%%%%", static_cast<double>(l.value * 100));
        return buffer;
    case Length::None:
        return L"none";
    default:
        return L"auto";
    }
}

// Gives six lower-case hex digits in the order red, green, blue, such as "#1a5fb4". A colour that
// is not visible has no such form and reads "transparent".
std::wstring colorText(const Color& c)
{
    if (!c.visible())
        return L"transparent";
    wchar_t buffer[16];
    std::swprintf(buffer, 16, L"#%02x%02x%02x", GetRValue(c.rgb), GetGValue(c.rgb), GetBValue(c.rgb));
    return buffer;
}

} // namespace

// Reads the style as computeStyle last stored it and starts no new computation or layout, so an
// automatic width reads "auto" and not a measured size. Names are compared exactly, case included.
// For an unknown name, out is left untouched.
bool computedValueText(const Element* e, std::string_view name, std::wstring& out)
{
    const ComputedStyle& s = e->style;
    // These tables are indexed by the numeric value of the enums, so their entries must stay in
    // the order of the enumerators. A new enumerator without an entry here would read past the end
    // of its table.
    constexpr const wchar_t* kDisplay[] = {L"none",  L"block",     L"inline",     L"inline-block",   L"list-item",
                                           L"table", L"table-row", L"table-cell", L"table-row-group"};
    constexpr const wchar_t* kPosition[] = {L"static", L"relative", L"absolute", L"fixed"};
    constexpr const wchar_t* kOverflow[] = {L"visible", L"hidden", L"auto", L"scroll"};
    constexpr const wchar_t* kAlign[] = {L"left", L"center", L"right", L"justify"};
    if (name == "cursor")
        out = s.cursor;
    else if (name == "display")
        out = kDisplay[static_cast<int>(s.display)];
    else if (name == "visibility")
        out = s.hidden ? L"hidden" : L"visible";
    else if (name == "position")
        out = kPosition[static_cast<int>(s.position)];
    else if (name == "overflow" || name == "overflow-y")
        out = kOverflow[static_cast<int>(s.overflowY)];
    else if (name == "overflow-x")
        out = kOverflow[static_cast<int>(s.overflowX)];
    else if (name == "width")
        out = lengthText(s.width);
    else if (name == "height")
        out = lengthText(s.height);
    else if (name == "min-width")
        out = lengthText(s.minWidth);
    else if (name == "min-height")
        out = lengthText(s.minHeight);
    else if (name == "color")
        out = colorText(s.color);
    else if (name == "background-color")
        out = colorText(s.background);
    else if (name == "background-image")
        out = s.backgroundImage.empty() ? L"none" : L"url(" + s.backgroundImage + L")";
    else if (name == "font-family")
        out = s.fontFamily;
    else if (name == "font-size")
        out = lengthText(Length::px(s.fontSize));
    else if (name == "font-weight")
        out = std::to_wstring(s.fontWeight);
    else if (name == "font-style")
        out = s.italic ? L"italic" : L"normal";
    else if (name == "text-align")
        out = kAlign[static_cast<int>(s.textAlign)];
    else if (name == "behavior")
        out = widen(s.behavior);
    else if (name == "z-index")
        out = std::to_wstring(s.zIndex);
    else if (name == "margin-left")
        out = lengthText(s.margin.left);
    else if (name == "margin-top")
        out = lengthText(s.margin.top);
    else if (name == "left")
        out = lengthText(s.offset.left);
    else if (name == "top")
        out = lengthText(s.offset.top);
    else if (name == "flow")
        out = s.flow == Flow::Horizontal ? L"horizontal" : s.flow == Flow::Vertical ? L"vertical" : L"default";
    else
        return false;
    return true;
}

} // namespace hl
