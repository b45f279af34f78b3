/*
 * Turns the text of one style declaration at a time into fields of a ComputedStyle.
 * applyDeclaration picks a branch by property name and hands the value to small parsers:
 * splitValue cuts it into parts, and parseLength, parseColor, borderStyleOf, borderWidthOf and
 * fontSizeOf read them. Pixel lengths leave parseLength already multiplied by displayScale, so
 * what is stored in Px is in device pixels, while em and percent stay relative until
 * Length::resolve gets a font size or a reference. The display scale is the one piece of shared
 * mutable state, an atomic filled on first use. Declarations must be applied in cascade order onto
 * a style that already holds the inherited values, and the parent's style must be finished first,
 * because font sizes and flex shares are worked out from it.
 */
#include "platform/html/style/cascade.h"

#include "platform/html/base/text.h"
#include "platform/html/dom/element.h"
#include "platform/html/layout/fonts.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cwchar>

namespace hl {

namespace {

// 0 until the screen's DPI is read.
std::atomic<float> g_displayScale{0.f};

float screenScale()
{
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    // A context from GetDC has to be given back, and just when one was obtained.
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? std::clamp(static_cast<float>(dpi) / 96.f, 0.5f, 4.f) : 1.f;
}

// One row of the colour table. The name must be in lower case, since parseColor lowers its input
// and then compares for equality.
struct NamedColor {
    const wchar_t* name;
    COLORREF rgb;
};

// Searched from the top to the bottom, so the order has no meaning as long as the names differ.
// The system names at the end, such as window and highlight, carry fixed values and don't follow
// the user's theme.
constexpr NamedColor kColors[] = {
    {L"black", RGB(0, 0, 0)},
    {L"white", RGB(255, 255, 255)},
    {L"red", RGB(255, 0, 0)},
    {L"green", RGB(0, 128, 0)},
    {L"blue", RGB(0, 0, 255)},
    {L"yellow", RGB(255, 255, 0)},
    {L"gray", RGB(128, 128, 128)},
    {L"grey", RGB(128, 128, 128)},
    {L"silver", RGB(192, 192, 192)},
    {L"maroon", RGB(128, 0, 0)},
    {L"purple", RGB(128, 0, 128)},
    {L"fuchsia", RGB(255, 0, 255)},
    {L"magenta", RGB(255, 0, 255)},
    {L"lime", RGB(0, 255, 0)},
    {L"olive", RGB(128, 128, 0)},
    {L"navy", RGB(0, 0, 128)},
    {L"teal", RGB(0, 128, 128)},
    {L"aqua", RGB(0, 255, 255)},
    {L"cyan", RGB(0, 255, 255)},
    {L"orange", RGB(255, 165, 0)},
    {L"firebrick", RGB(178, 34, 34)},
    {L"darkred", RGB(139, 0, 0)},
    {L"darkgreen", RGB(0, 100, 0)},
    {L"darkblue", RGB(0, 0, 139)},
    {L"darkgray", RGB(169, 169, 169)},
    {L"darkgrey", RGB(169, 169, 169)},
    {L"lightgray", RGB(211, 211, 211)},
    {L"lightgrey", RGB(211, 211, 211)},
    {L"dimgray", RGB(105, 105, 105)},
    {L"gainsboro", RGB(220, 220, 220)},
    {L"whitesmoke", RGB(245, 245, 245)},
    {L"steelblue", RGB(70, 130, 180)},
    {L"royalblue", RGB(65, 105, 225)},
    {L"dodgerblue", RGB(30, 144, 255)},
    {L"skyblue", RGB(135, 206, 235)},
    {L"lightblue", RGB(173, 216, 230)},
    {L"cornflowerblue", RGB(100, 149, 237)},
    {L"crimson", RGB(220, 20, 60)},
    {L"tomato", RGB(255, 99, 71)},
    {L"gold", RGB(255, 215, 0)},
    {L"goldenrod", RGB(218, 165, 32)},
    {L"brown", RGB(165, 42, 42)},
    {L"chocolate", RGB(210, 105, 30)},
    {L"coral", RGB(255, 127, 80)},
    {L"salmon", RGB(250, 128, 114)},
    {L"pink", RGB(255, 192, 203)},
    {L"violet", RGB(238, 130, 238)},
    {L"indigo", RGB(75, 0, 130)},
    {L"beige", RGB(245, 245, 220)},
    {L"ivory", RGB(255, 255, 240)},
    {L"khaki", RGB(240, 230, 140)},
    {L"lavender", RGB(230, 230, 250)},
    {L"linen", RGB(250, 240, 230)},
    {L"forestgreen", RGB(34, 139, 34)},
    {L"seagreen", RGB(46, 139, 87)},
    {L"limegreen", RGB(50, 205, 50)},
    {L"darkorange", RGB(255, 140, 0)},
    {L"orangered", RGB(255, 69, 0)},
    {L"slategray", RGB(112, 128, 144)},
    {L"lightslategray", RGB(119, 136, 153)},
    {L"darkslategray", RGB(47, 79, 79)},
    {L"midnightblue", RGB(25, 25, 112)},
    {L"tan", RGB(210, 180, 140)},
    {L"wheat", RGB(245, 222, 179)},
    {L"snow", RGB(255, 250, 250)},
    {L"honeydew", RGB(240, 255, 240)},
    {L"aliceblue", RGB(240, 248, 255)},
    {L"ghostwhite", RGB(248, 248, 255)},
    {L"mintcream", RGB(245, 255, 250)},
    {L"lightyellow", RGB(255, 255, 224)},
    {L"lightgreen", RGB(144, 238, 144)},
    {L"darkviolet", RGB(148, 0, 211)},
    {L"window", RGB(255, 255, 255)},
    {L"windowtext", RGB(0, 0, 0)},
    {L"buttonface", RGB(240, 240, 240)},
    {L"threedface", RGB(240, 240, 240)},
    {L"graytext", RGB(109, 109, 109)},
    {L"highlight", RGB(0, 120, 215)},
    {L"highlighttext", RGB(255, 255, 255)},
};

// Returns -1 for a character that is no hex digit. parseColor relies on the negative value to
// refuse the whole colour.
int hexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

// Splits a value at white space outside parentheses.
std::vector<std::wstring_view> splitValue(std::wstring_view text)
{
    // The parts are views into the given text, so that text must outlive them; applyFontShorthand
    // also uses their addresses to find a part's offset. Commas separate as white space does, and
    // quoted text is kept whole. "1px solid rgb(1, 2, 3)" gives three parts, while "12px/1.5"
    // stays one because a slash is no separator.
    std::vector<std::wstring_view> parts;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (isSpace(text[i]) || text[i] == L','))
            ++i;
        if (i >= text.size())
            break;
        const size_t start = i;
        // Parentheses nest by count. An unclosed one makes the part run to the end of the text,
        // and a stray closing one takes the depth below 0, which the test for <= 0 below still
        // treats as outside.
        int depth = 0;
        wchar_t quote = 0;
        // The first character here is neither a space nor a comma, so this loop takes at least one
        // character and the outer loop always moves on.
        while (i < text.size()) {
            const wchar_t ch = text[i];
            if (quote) {
                if (ch == quote)
                    quote = 0;
            } else if (ch == L'"' || ch == L'\'') {
                quote = ch;
            } else if (ch == L'(') {
                ++depth;
            } else if (ch == L')') {
                --depth;
            } else if (depth <= 0 && (isSpace(ch) || ch == L',')) {
                break;
            }
            ++i;
        }
        parts.push_back(text.substr(start, i - start));
    }
    return parts;
}

// Reads a leading number and leaves the rest in unit: "12px" gives 12 and "px". On failure value
// and unit are left as they were. The unit is a view into the caller's text, not into the local
// copy, so it lives as long as that text does.
bool parseNumber(std::wstring_view text, float& value, std::wstring_view& unit)
{
    // wcstod needs a terminated string, which a view doesn't promise.
    std::wstring buffer(text);
    wchar_t* end = nullptr;
    const double v = std::wcstod(buffer.c_str(), &end);
    if (end == buffer.c_str())
        return false;
    // Refuses "inf" and "nan", and numbers too large for a double.
    if (!std::isfinite(v))
        return false;
    // The limit keeps later products within an int: 1e6 inches at a scale of 4 is 1e6 * 96 * 4 =
    // 3.84e8, and 1e6 em at the largest parsed font size of 400 is 4e8.
    value = static_cast<float>(std::clamp(v, -1e6, 1e6));
    unit = text.substr(static_cast<size_t>(end - buffer.c_str()));
    return true;
}

// The address inside url(...), without outer spaces and quotes: "url( 'a.png' )" gives a.png. A
// value without url(, such as none, gives an empty string, which is how background-image drops an
// earlier image. Without a closing parenthesis the rest of the value is taken.
std::wstring urlOf(std::wstring_view value)
{
    const size_t start = value.find(L"url(");
    if (start == std::wstring_view::npos)
        return {};
    const size_t end = value.find(L')', start);
    std::wstring_view inner =
        trim(value.substr(start + 4, (end == std::wstring_view::npos ? value.size() : end) - start - 4));
    if (inner.size() >= 2 && (inner.front() == L'"' || inner.front() == L'\''))
        inner = inner.substr(1, inner.size() - 2);
    return std::wstring(inner);
}

// The ok flag is needed because None is both a real answer, for "none" and "hidden", and what an
// unknown word returns. The input must be in lower case. The three-dimensional styles and double
// are all drawn as Solid.
BorderStyle borderStyleOf(std::wstring_view v, bool& ok)
{
    ok = true;
    if (v == L"solid" || v == L"double" || v == L"groove" || v == L"ridge" || v == L"inset" || v == L"outset")
        return BorderStyle::Solid;
    if (v == L"dashed")
        return BorderStyle::Dashed;
    if (v == L"dotted")
        return BorderStyle::Dotted;
    if (v == L"none" || v == L"hidden")
        return BorderStyle::None;
    ok = false;
    return BorderStyle::None;
}

int borderWidthOf(std::wstring_view v, bool& ok)
{
    ok = true;
    if (v == L"thin")
        return lineWidth(1);
    if (v == L"medium")
        return lineWidth(3);
    if (v == L"thick")
        return lineWidth(5);
    // parseLength has already scaled a Px value, so it is divided back to CSS pixels for lineWidth
    // to apply its own rounding. At 150%, "1px" parses to 1.5, becomes 1 again and ends as one
    // device pixel. An em width is taken of a 13px font at the display's scale, as the element's
    // style isn't known here: 1em at 150% is 19.5, rounded to 20.
    Length l;
    if (parseLength(v, l) && l.unit != Length::Percent && l.unit != Length::Auto)
        return l.unit == Length::Px ? lineWidth(l.value / displayScale())
                                    : std::max(0, l.resolve(0, 13 * displayScale()));
    ok = false;
    return 0;
}

// Takes width, style and colour in any order by trying each part as each of them. Parts that fit
// none are skipped, and what the value leaves out keeps its earlier setting.
void applyBorderSide(ComputedStyle& s, int side, std::wstring_view value)
{
    for (std::wstring_view part : splitValue(value)) {
        bool ok = false;
        const std::wstring lower = lowerAscii(part);
        // The style has to be tried before the width: "none" is also a length to parseLength, so
        // borderWidthOf would accept it as a width of 0 and the style would stay unchanged.
        const BorderStyle style = borderStyleOf(lower, ok);
        if (ok) {
            s.borderStyle[side] = style;
            continue;
        }
        const int width = borderWidthOf(lower, ok);
        if (ok) {
            s.borderWidth[side] = width;
            continue;
        }
        Color c;
        if (parseColor(part, c)) {
            s.borderColor[side] = c;
            s.borderColorSet[side] = true;
        }
    }
}

// Expands 1 to 4 values over top, right, bottom, left.
template <typename F>
void fourSides(std::wstring_view value, F apply)
{
    // Missing values are copied from the opposite side, or from the top for the right one. "1px
    // 2px" gives top and bottom 1px, right and left 2px; "1px 2px 3px" changes just the bottom to
    // 3px. Sides are numbered 0 top, 1 right, 2 bottom, 3 left, the order used by the border
    // arrays and sideOf. An empty value applies nothing.
    const auto parts = splitValue(value);
    if (parts.empty())
        return;
    const std::wstring_view t = parts[0];
    const std::wstring_view r = parts.size() > 1 ? parts[1] : t;
    const std::wstring_view b = parts.size() > 2 ? parts[2] : t;
    const std::wstring_view l = parts.size() > 3 ? parts[3] : r;
    apply(0, t);
    apply(1, r);
    apply(2, b);
    apply(3, l);
}

// Side4 has named members where the borders have arrays, so this maps the side number to a member.
// Any number outside 0 to 2 gives the left side.
Length* sideOf(Side4& s, int side)
{
    switch (side) {
    case 0:
        return &s.top;
    case 1:
        return &s.right;
    case 2:
        return &s.bottom;
    default:
        return &s.left;
    }
}

Overflow overflowOf(std::wstring_view v)
{
    if (v == L"hidden" || v == L"hidden-scroll" || v == L"clip")
        return Overflow::Hidden;
    if (v == L"auto" || v == L"scroll-indicator")
        return Overflow::Auto;
    if (v == L"scroll")
        return Overflow::Scroll;
    return Overflow::Visible;
}

// Returns device pixels. parentSize is in device pixels too, so relative sizes aren't scaled
// again: with a parent of 20, "150%" gives 30 and "smaller" gives 17. Text that can't be read, and
// units that mean nothing for a font, give the parent's size.
float fontSizeOf(std::wstring_view v, float parentSize)
{
    struct Named {
        const wchar_t* name;
        float px;
    };
    // The two negative sizes are markers for sizes relative to the parent, not pixels; the others
    // are CSS pixels and still need the display's scale.
    constexpr Named kSizes[] = {{L"xx-small", 9}, {L"x-small", 10},  {L"small", 12},   {L"medium", 13}, {L"large", 16},
                                {L"x-large", 20}, {L"xx-large", 26}, {L"smaller", -1}, {L"larger", -2}};
    for (const Named& n : kSizes)
        if (v == n.name)
            return n.px == -1 ? parentSize * 0.85f : n.px == -2 ? parentSize * 1.2f : n.px * displayScale();
    Length l;
    if (!parseLength(v, l))
        return parentSize;
    if (l.unit == Length::Percent)
        return std::clamp(parentSize * l.value / 100.f, 1.f, 400.f);
    if (l.unit == Length::Em)
        return std::clamp(parentSize * l.value, 1.f, 400.f);
    if (l.unit == Length::Px)
        return std::clamp(l.value, 1.f, 400.f);
    return parentSize;
}

void applyFontShorthand(ComputedStyle& s, const ComputedStyle& parent, std::wstring_view value)
{
    // [style] [weight] size[/line-height] family...
    const auto parts = splitValue(value);
    // In "italic 700 12px/1.5 Arial, serif" this loop takes the first two parts and stops at the
    // size. A bare three-digit multiple of 100 counts as a weight, which a size with a unit can't
    // be mistaken for.
    size_t i = 0;
    for (; i < parts.size(); ++i) {
        const std::wstring p = lowerAscii(parts[i]);
        if (p == L"italic" || p == L"oblique") {
            s.italic = true;
        } else if (p == L"bold" || p == L"bolder") {
            s.fontWeight = 700;
        } else if (p == L"normal") {
        } else if (p.size() == 3 && p[0] >= L'1' && p[0] <= L'9' && p[1] == L'0' && p[2] == L'0') {
            s.fontWeight = (p[0] - L'0') * 100;
        } else {
            break;
        }
    }
    // With no size left there is nothing more to read, but the style and weight found so far stay
    // applied.
    if (i >= parts.size())
        return;
    std::wstring_view size = parts[i++];
    const size_t slash = size.find(L'/');
    if (slash != std::wstring_view::npos) {
        Length lh;
        if (parseLength(size.substr(slash + 1), lh))
            s.lineHeight = lh;
        size = size.substr(0, slash);
    }
    s.fontSize = fontSizeOf(lowerAscii(size), parent.fontSize);
    if (i < parts.size()) {
        // Takes the family list as it stands in the value, from the first family part to the end,
        // because splitValue has dropped the commas that firstFamily needs. The offset comes from
        // the part's address, which works because the parts point into value. Going through
        // applyDeclaration gives the list the same treatment as a font-family of its own.
        Declaration family{"font-family",
                           std::wstring(value.substr(static_cast<size_t>(parts[i].data() - value.data())))};
        applyDeclaration(s, parent, family);
    }
}

std::wstring firstFamily(std::wstring_view value)
{
    // The first family of the list that the system has; generic names map to fonts Windows ships. A name is outside
    // text: one the system lacks becomes the default face here, so that no font is made for it.
    // The names are split at the commas outside quotes; a name without quotes may hold spaces.
    std::vector<std::wstring> names(1);
    // Starts with one empty name, so names.back() is valid from the first character. Inside quotes
    // everything up to the same quote character is kept, commas and repeated spaces included.
    wchar_t quote = 0;
    for (wchar_t ch : value) {
        if (quote) {
            if (ch == quote)
                quote = 0;
            else
                names.back().push_back(ch);
        } else if (ch == L'"' || ch == L'\'') {
            quote = ch;
        } else if (ch == L',') {
            // A comma outside quotes ends a name. After it, leading spaces are dropped and a run
            // of spaces becomes one, so an unquoted name written with two spaces between its words
            // still matches an installed family.
            names.emplace_back();
        } else if (!(isSpace(ch) && (names.back().empty() || names.back().back() == L' '))) {
            names.back().push_back(isSpace(ch) ? L' ' : ch);
        }
    }
    for (std::wstring& name : names) {
        // The loop above can leave one space at the end, before a comma, which would make the name
        // comparisons fail.
        while (!name.empty() && name.back() == L' ')
            name.pop_back();
        // Generic names are answered before the system is asked, so they end the search at their
        // place in the list: in "Foo, serif, Arial" the last name is never looked at. Empty names
        // are passed over, and a list with no match falls to the default family.
        const std::wstring lower = lowerAscii(name);
        if (lower == L"sans-serif" || lower == L"system-ui" || lower == L"system" || lower == L"-apple-system")
            return kDefaultFamily;
        if (lower == L"serif")
            return L"Times New Roman";
        if (lower == L"monospace")
            return L"Courier New";
        if (lower == L"segoe ui")
            return kDefaultFamily;
        if (!name.empty() && familyInstalled(name))
            return name;
    }
    return kDefaultFamily;
}

} // namespace

// The scale is read from the screen on first use and kept. Two threads may both find 0 and both
// read the screen, which is harmless as they store the same kind of value. Relaxed order is enough
// because no other data is published along with the scale.
float displayScale()
{
    float scale = g_displayScale.load(std::memory_order_relaxed);
    if (scale <= 0) {
        scale = screenScale();
        g_displayScale.store(scale, std::memory_order_relaxed);
    }
    return scale;
}

// Sets the scale within 0.5 to 4. Zero or less clears it, so the next displayScale call reads the
// screen again. Lengths parsed before a change keep the old scale, so styles have to be computed
// anew after it.
void setDisplayScale(float scale)
{
    g_displayScale.store(scale > 0 ? std::clamp(scale, 0.5f, 4.f) : 0.f, std::memory_order_relaxed);
}

int lineWidth(float css)
{
    const float scale = displayScale();
    // Rounding half away from zero keeps a 1px line visible even at the smallest scale: 1 * 0.5
    // rounds to 1. Above a scale of 1, 3px at 150% is 4.5 and becomes 4. Negative widths become 0.
    if (scale <= 1.f)
        return std::max(0, static_cast<int>(std::lround(css * scale)));
    // Above a scale of 1 a line grows by whole pixels only, never thinner than at 96 DPI: a 1px rule stays one
    // crisp pixel at 150% and takes two at 200%.
    return std::max({0, static_cast<int>(std::lround(css)), static_cast<int>(std::floor(css * scale))});
}

// Turns a length into whole device pixels. Px ignores both inputs, Percent uses the reference and
// Em the font size: 50% of 301 is 150.5, rounded to 151. Auto, None and Share have no size of
// their own and give the fallback, so a caller that must tell them apart has to look at the unit
// first.
int Length::resolve(int reference, float fontSize, int fallback) const
{
    switch (unit) {
    case Px:
        return static_cast<int>(std::lround(value));
    case Percent:
        return static_cast<int>(std::lround(static_cast<float>(reference) * value / 100.f));
    case Em:
        return static_cast<int>(std::lround(fontSize * value));
    default:
        return fallback;
    }
}

// Writes out just on success, so callers can pass a live style field and keep its value when the
// text is bad. Keywords are tested before numbers, and an unknown unit fails the whole length.
bool parseLength(std::wstring_view text, Length& out)
{
    text = trim(text);
    if (text.empty())
        return false;
    const std::wstring lower = lowerAscii(text);
    if (lower == L"auto") {
        out = {0, Length::Auto};
        return true;
    }
    if (lower == L"none") {
        out = {0, Length::None};
        return true;
    }
    if (lower == L"*") {
        out = {1, Length::Share};
        return true;
    }
    float v = 0;
    std::wstring_view unit;
    if (!parseNumber(lower, v, unit)) {
        if (lower.size() > 1 && lower.back() == L'*' && parseNumber(lower.substr(0, lower.size() - 1), v, unit)) {
            out = {v, Length::Share};
            return true;
        }
        return false;
    }
    unit = trim(unit);
    // A Px length is in device pixels: the page's CSS pixels at the display's scale.
    const float scale = displayScale();
    // A bare number counts as pixels, so properties where it means something else, such as
    // line-height, must test for it first.
    if (unit.empty() || unit == L"px" || unit == L"dip") {
        out = {v * scale, Length::Px};
    } else if (unit == L"%%" || unit == L"*" || unit == L"fr") {
        // Shares of free space: "50%%" is stored as 0.5, while "2*" and "2fr" are stored as 2.
        out = {unit == L"%%" ? v / 100.f : v, Length::Share};
    } else if (unit == L"%") {
        out = {v, Length::Percent};
    } else if (unit == L"pt") {
        // Physical units go through 96 CSS pixels to the inch: 12pt is 12 * 96 / 72 = 16 CSS
        // pixels, or 24 device pixels at 150%.
        out = {v * 96.f / 72.f * scale, Length::Px};
    } else if (unit == L"em" || unit == L"rem") {
        out = {v, Length::Em};
    } else if (unit == L"ex") {
        out = {v / 2, Length::Em};
    } else if (unit == L"pc") {
        out = {v * 16 * scale, Length::Px};
    } else if (unit == L"in") {
        out = {v * 96 * scale, Length::Px};
    } else if (unit == L"cm") {
        out = {v * 96.f / 2.54f * scale, Length::Px};
    } else if (unit == L"mm") {
        out = {v * 96.f / 25.4f * scale, Length::Px};
    } else {
        return false;
    }
    return true;
}

// Reads hex, rgb() and rgba() forms and names, in any letter case. The out parameter is written
// just when the text is a colour, which lets the shorthands use this as a test on each part.
bool parseColor(std::wstring_view text, Color& out)
{
    text = trim(text);
    if (text.empty())
        return false;
    if (text[0] == L'#') {
        const std::wstring_view hex = text.substr(1);
        int d[8] = {};
        // Stops at eight digits so that d can't overflow. Longer texts then fail the length checks
        // below, as do lengths of 1, 2, 5 and 7.
        for (size_t i = 0; i < hex.size() && i < 8; ++i)
            if ((d[i] = hexDigit(hex[i])) < 0)
                return false;
        if (hex.size() == 3 || hex.size() == 4) {
            // One digit stands for the same digit twice, and 17 does that: f is 15 * 17 = 255 and
            // 8 is 136, the same as 88 in hex.
            out = Color::opaque(RGB(d[0] * 17, d[1] * 17, d[2] * 17));
            if (hex.size() == 4)
                out.alpha = static_cast<unsigned char>(d[3] * 17);
            return true;
        }
        if (hex.size() == 6 || hex.size() == 8) {
            out = Color::opaque(RGB(d[0] * 16 + d[1], d[2] * 16 + d[3], d[4] * 16 + d[5]));
            if (hex.size() == 8)
                out.alpha = static_cast<unsigned char>(d[6] * 16 + d[7]);
            return true;
        }
        return false;
    }
    const std::wstring lower = lowerAscii(text);
    if (lower == L"transparent" || lower == L"none") {
        out = Color{};
        return true;
    }
    // The prefix covers rgba( as well. Alpha starts at 1, so three numbers give an opaque colour.
    if (lower.rfind(L"rgb", 0) == 0) {
        const size_t open = lower.find(L'(');
        const size_t close = lower.find(L')');
        if (open == std::wstring::npos || close == std::wstring::npos || close < open)
            return false;
        float v[4] = {0, 0, 0, 1};
        int n = 0;
        for (std::wstring_view part : splitValue(std::wstring_view(lower).substr(open + 1, close - open - 1))) {
            // The slash of "rgb(0 0 0 / 50%)" arrives as a part of its own when it has spaces
            // around it, and is no number.
            if (part == L"/")
                continue;
            std::wstring_view unit;
            // The count is tested first so that a fifth number refuses the colour and isn't
            // written past the end of v.
            if (n >= 4 || !parseNumber(part, v[n], unit))
                return false;
            // Percentages are of 255 for the colour channels and of 1 for alpha: 50% gives a
            // channel of 127.5, cut to 127, and an alpha of 0.5, also stored as 127.
            if (trim(unit) == L"%")
                v[n] = n < 3 ? v[n] * 2.55f : v[n] / 100.f;
            ++n;
        }
        if (n < 3)
            return false;
        // Clamping before the cast makes 300 come out as 255; a bare cast to a byte could not hold
        // it.
        auto channel = [](float x) { return static_cast<BYTE>(std::clamp(x, 0.f, 255.f)); };
        out = Color::opaque(RGB(channel(v[0]), channel(v[1]), channel(v[2])));
        out.alpha = static_cast<unsigned char>(std::clamp(v[3], 0.f, 1.f) * 255.f);
        return true;
    }
    for (const NamedColor& c : kColors)
        if (lower == c.name) {
            out = Color::opaque(c.rgb);
            return true;
        }
    return false;
}

// Applies one declaration over what the style already has, so a later one wins. Values that don't
// parse mostly leave the field alone, but several keyword properties, such as position, text-align
// and white-space, fall back to their default on an unknown word. Names are compared in lower
// case. In the chain of branches exact names such as border-width come before the tests on the
// "border-" prefix.
void applyDeclaration(ComputedStyle& s, const ComputedStyle& parent, const Declaration& d)
{
    const std::string& n = d.name;
    const std::wstring& raw = d.value;
    // Lower case serves for keywords and lengths; raw is kept for addresses, font names and
    // behavior, where the spelling must survive.
    const std::wstring v = lowerAscii(raw);
    Length l;
    Color c;
    if (v == L"inherit") {
        // The inherited properties already come from the parent; these are the others that pages ask to inherit.
        if (n == "background-color")
            s.background = parent.background;
        else if (n == "display")
            s.display = parent.display;
        else if (n == "width")
            s.width = parent.width;
        else if (n == "height")
            s.height = parent.height;
        // Without this return, "inherit" would reach branches with a default case: position would
        // turn Static and text-align Left, overwriting what the style holds.
        return;
    }
    if (n == "display") {
        if (v == L"none")
            s.display = Display::None;
        else if (v == L"block" || v == L"flex" || v == L"grid" || v == L"-webkit-box")
            s.display = Display::Block;
        else if (v == L"inline")
            s.display = Display::Inline;
        else if (v == L"inline-block" || v == L"inline-flex" || v == L"inline-table")
            s.display = Display::InlineBlock;
        else if (v == L"list-item")
            s.display = Display::ListItem;
        else if (v == L"table")
            s.display = Display::Table;
        else if (v == L"table-row")
            s.display = Display::TableRow;
        else if (v == L"table-cell")
            s.display = Display::TableCell;
        else if (v == L"table-row-group" || v == L"table-header-group" || v == L"table-footer-group")
            s.display = Display::TableRowGroup;
        // The flow is set just when none was chosen, so a "flex-direction: column" applied before
        // "display: flex" stays Vertical.
        if (v == L"flex" && s.flow == Flow::Default)
            s.flow = Flow::Horizontal;
    } else if (n == "flex-direction") {
        if (s.flow != Flow::Default || true)
            s.flow = v.rfind(L"column", 0) == 0 ? Flow::Vertical : Flow::Horizontal;
    } else if (n == "flow") {
        if (v == L"horizontal" || v == L"h-flow" || v == L"horizontal-flow" || v == L"row")
            s.flow = Flow::Horizontal;
        else if (v == L"vertical" || v == L"v-flow" || v == L"vertical-flow")
            s.flow = Flow::Vertical;
        else
            s.flow = Flow::Default;
    } else if (n == "flex") {
        // "flex: N" fills the rest of a flow's space by share N.
        float share = 0;
        std::wstring_view unit;
        // Reads the first number alone, so "1 1 auto" is a share of 1. The share goes to the
        // height in a parent with vertical flow and to the width otherwise, which is why the
        // parent's flow must be settled first. Zero or a word leaves both sizes as they were.
        if (parseNumber(v, share, unit) && share > 0) {
            if (parent.flow == Flow::Vertical)
                s.height = {share, Length::Share};
            else
                s.width = {share, Length::Share};
        }
    } else if (n == "float") {
        // The side is kept as a letter, with a null character for an element that doesn't float.
        s.floating = v == L"left" ? 'l' : v == L"right" ? 'r' : '\0';
    } else if (n == "position") {
        s.position = v == L"relative"   ? Position::Relative
                     : v == L"absolute" ? Position::Absolute
                     : v == L"fixed"    ? Position::Fixed
                                        : Position::Static;
    } else if (n == "visibility") {
        s.hidden = v == L"hidden" || v == L"collapse" || v == L"none";
    } else if (n == "overflow") {
        const auto parts = splitValue(v);
        if (!parts.empty()) {
            s.overflowX = overflowOf(parts[0]);
            s.overflowY = overflowOf(parts.size() > 1 ? parts[1] : parts[0]);
        }
    } else if (n == "overflow-x") {
        s.overflowX = overflowOf(v);
    } else if (n == "overflow-y") {
        s.overflowY = overflowOf(v);
    } else if (n == "box-sizing") {
        s.borderBox = v == L"border-box";
    } else if (n == "width" || n == "height" || n == "min-width" || n == "min-height" || n == "max-width" ||
               n == "max-height") {
        // The six sizes share this parse, and a bad value leaves the earlier size. For the limits,
        // auto means no limit: a minimum becomes 0 px and a maximum becomes None.
        if (!parseLength(v, l))
            return;
        if (n == "width")
            s.width = l;
        else if (n == "height")
            s.height = l;
        else if (n == "min-width")
            s.minWidth = l.isAuto() ? Length::px(0) : l;
        else if (n == "min-height")
            s.minHeight = l.isAuto() ? Length::px(0) : l;
        else if (n == "max-width")
            s.maxWidth = l.unit == Length::Auto ? Length{0, Length::None} : l;
        else
            s.maxHeight = l.unit == Length::Auto ? Length{0, Length::None} : l;
    } else if (n == "margin" || n == "padding") {
        Side4& sides = n == "margin" ? s.margin : s.padding;
        // Each side is parsed by itself, so one bad part leaves that side alone while the others
        // still change.
        fourSides(v, [&](int side, std::wstring_view part) {
            Length x;
            if (parseLength(part, x))
                *sideOf(sides, side) = x;
        });
    } else if (n.rfind("margin-", 0) == 0 || n.rfind("padding-", 0) == 0) {
        Side4& sides = n[0] == 'm' ? s.margin : s.padding;
        const std::string side = n.substr(n.find('-') + 1);
        // Names with another ending, such as margin-inline-start, give -1 and are ignored.
        const int index = side == "top" ? 0 : side == "right" ? 1 : side == "bottom" ? 2 : side == "left" ? 3 : -1;
        if (index >= 0 && parseLength(v, l))
            *sideOf(sides, index) = l;
    } else if (n == "top" || n == "right" || n == "bottom" || n == "left") {
        const int index = n == "top" ? 0 : n == "right" ? 1 : n == "bottom" ? 2 : 3;
        if (parseLength(v, l))
            *sideOf(s.offset, index) = l;
    } else if (n == "z-index") {
        s.zIndex = readInt(v);
    } else if (n == "border") {
        for (int side = 0; side < 4; ++side)
            applyBorderSide(s, side, raw);
    } else if (n == "border-top" || n == "border-right" || n == "border-bottom" || n == "border-left") {
        // Skips the seven characters of "border-", leaving the side's name.
        const std::string side = n.substr(7);
        applyBorderSide(s, side == "top" ? 0 : side == "right" ? 1 : side == "bottom" ? 2 : 3, raw);
    } else if (n == "border-width") {
        fourSides(v, [&](int side, std::wstring_view part) {
            // The flag tells a width of 0 from a part that couldn't be read.
            bool ok = false;
            const int w = borderWidthOf(part, ok);
            if (ok)
                s.borderWidth[side] = w;
        });
    } else if (n == "border-style") {
        fourSides(v, [&](int side, std::wstring_view part) {
            bool ok = false;
            const BorderStyle st = borderStyleOf(part, ok);
            if (ok)
                s.borderStyle[side] = st;
        });
    } else if (n == "border-color") {
        fourSides(raw, [&](int side, std::wstring_view part) {
            Color x;
            if (parseColor(part, x)) {
                s.borderColor[side] = x;
                s.borderColorSet[side] = true;
            }
        });
    } else if (n.rfind("border-", 0) == 0 && (n.size() > 13) &&
               (n.find("-width") != std::string::npos || n.find("-style") != std::string::npos ||
                n.find("-color") != std::string::npos) &&
               n.find("radius") == std::string::npos) {
        // Handles one side and one aspect: for border-bottom-width the rest is "bottom-width",
        // which gives side 2, and the ending sends the value to borderWidthOf. Names with radius
        // are kept out by the condition, so they reach the next branch.
        const std::string rest = n.substr(7);
        const int side = rest.rfind("top", 0) == 0      ? 0
                         : rest.rfind("right", 0) == 0  ? 1
                         : rest.rfind("bottom", 0) == 0 ? 2
                                                        : 3;
        bool ok = false;
        if (n.find("-width") != std::string::npos) {
            const int w = borderWidthOf(v, ok);
            if (ok)
                s.borderWidth[side] = w;
        } else if (n.find("-style") != std::string::npos) {
            const BorderStyle st = borderStyleOf(v, ok);
            if (ok)
                s.borderStyle[side] = st;
        } else if (parseColor(raw, c)) {
            s.borderColor[side] = c;
            s.borderColorSet[side] = true;
        }
    } else if (n == "border-radius" || n.find("radius") != std::string::npos) {
        // One radius serves the whole box, taken from the first part. It is resolved now, so an em
        // uses the font size set so far and a later font-size doesn't change it. A percentage has
        // no reference here and gives 0.
        const auto parts = splitValue(v);
        if (!parts.empty() && parseLength(parts[0], l))
            s.borderRadius = std::max(0, l.resolve(0, s.fontSize));
    } else if (n == "border-spacing") {
        if (parseLength(v, l))
            s.borderSpacing = std::max(0, l.resolve(0, s.fontSize));
    } else if (n == "color") {
        if (parseColor(raw, c))
            s.color = c;
    } else if (n == "background-color") {
        if (parseColor(raw, c))
            s.background = c;
    } else if (n == "background-image") {
        s.backgroundImage = urlOf(raw);
    } else if (n == "background-repeat") {
        // Two bits: 1 repeats across, 2 repeats down, 3 does both and 0 neither.
        s.backgroundRepeat = v == L"repeat" ? 3 : v == L"repeat-x" ? 1 : v == L"repeat-y" ? 2 : 0;
    } else if (n == "background-position") {
        const auto parts = splitValue(v);
        auto position = [&](std::wstring_view p, Length& out, bool horizontal) {
            if (p == L"left" || p == L"top")
                out = {0, Length::Percent};
            else if (p == L"center")
                out = {50, Length::Percent};
            else if (p == L"right" || p == L"bottom")
                out = {100, Length::Percent};
            else
                parseLength(p, out);
            (void)horizontal;
        };
        // A single value places the image across and centres it down. When the first word is a
        // vertical one the two are swapped: "top" becomes x center and y top, and "top left"
        // becomes x left and y top.
        if (!parts.empty()) {
            std::wstring_view x = parts[0];
            std::wstring_view y = parts.size() > 1 ? parts[1] : L"center";
            if (x == L"top" || x == L"bottom")
                std::swap(x, y);
            position(x, s.backgroundX, true);
            position(y, s.backgroundY, false);
        }
    } else if (n == "background-size") {
        s.backgroundCover = v == L"cover" || v == L"contain" || v == L"100%" || v == L"100% 100%";
    } else if (n == "background") {
        // The shorthand first drops the image, colour and repeat of earlier declarations, then
        // takes its parts in any order.
        s.backgroundImage.clear();
        s.background = Color{};
        s.backgroundRepeat = 3;
        // Counts plain lengths to tell the axes apart: in "url(a.png) no-repeat 10px 20px" the
        // first length sets x and the second y.
        int lengths = 0;
        for (std::wstring_view part : splitValue(raw)) {
            const std::wstring p = lowerAscii(part);
            if (p.rfind(L"url(", 0) == 0) {
                s.backgroundImage = urlOf(part);
            } else if (p == L"no-repeat") {
                s.backgroundRepeat = 0;
            } else if (p == L"repeat-x") {
                s.backgroundRepeat = 1;
            } else if (p == L"repeat-y") {
                s.backgroundRepeat = 2;
            } else if (p == L"repeat") {
                s.backgroundRepeat = 3;
            } else if (parseColor(part, c)) {
                s.background = c;
            } else if (p == L"left" || p == L"top") {
                (p == L"left" ? s.backgroundX : s.backgroundY) = {0, Length::Percent};
            } else if (p == L"right" || p == L"bottom") {
                (p == L"right" ? s.backgroundX : s.backgroundY) = {100, Length::Percent};
            } else if (p == L"center") {
                s.backgroundX = s.backgroundY = {50, Length::Percent};
            } else if (parseLength(p, l)) {
                (lengths++ == 0 ? s.backgroundX : s.backgroundY) = l;
            }
        }
    } else if (n == "font-family") {
        s.fontFamily = firstFamily(raw);
    } else if (n == "font-size") {
        // Measured from the parent's size and not from the style's own, so applying two relative
        // sizes in a row doesn't compound them.
        s.fontSize = fontSizeOf(v, parent.fontSize);
    } else if (n == "font-weight") {
        if (v == L"bold" || v == L"bolder")
            s.fontWeight = 700;
        else if (v == L"normal" || v == L"lighter")
            s.fontWeight = 400;
        else if (readInt(v) >= 100)
            s.fontWeight = std::clamp(readInt(v), 100, 900);
    } else if (n == "font-style") {
        s.italic = v == L"italic" || v == L"oblique";
    } else if (n == "font") {
        applyFontShorthand(s, parent, raw);
    } else if (n == "text-decoration" || n == "text-decoration-line") {
        // Both flags are set from the same value, so "none" clears both and "underline" removes an
        // earlier line-through.
        s.underline = v.find(L"underline") != std::wstring::npos;
        s.lineThrough = v.find(L"line-through") != std::wstring::npos;
    } else if (n == "text-align" || n == "horizontal-align") {
        s.textAlign = v == L"center"                 ? TextAlign::Center
                      : v == L"right" || v == L"end" ? TextAlign::Right
                      : v == L"justify"              ? TextAlign::Justify
                                                     : TextAlign::Left;
    } else if (n == "vertical-align") {
        s.verticalAlign = v == L"top" || v == L"text-top"         ? VerticalAlign::Top
                          : v == L"middle"                        ? VerticalAlign::Middle
                          : v == L"bottom" || v == L"text-bottom" ? VerticalAlign::Bottom
                                                                  : VerticalAlign::Baseline;
    } else if (n == "line-height") {
        if (v == L"normal") {
            s.lineHeight = {};
        } else {
            float factor = 0;
            std::wstring_view unit;
            // A bare number has to be tested before parseLength, which would read 1.5 as 1.5
            // pixels. Numbers and percentages both become multiples of the font size, so "1.5" and
            // "150%" are stored alike as 1.5 em.
            if (parseNumber(v, factor, unit) && trim(unit).empty())
                s.lineHeight = {factor, Length::Em};
            else if (parseLength(v, l))
                s.lineHeight = l.unit == Length::Percent ? Length{l.value / 100.f, Length::Em} : l;
        }
    } else if (n == "white-space") {
        s.whiteSpace = v == L"nowrap"                         ? WhiteSpace::NoWrap
                       : v == L"pre"                          ? WhiteSpace::Pre
                       : v == L"pre-wrap" || v == L"pre-line" ? WhiteSpace::PreWrap
                                                              : WhiteSpace::Normal;
    } else if (n == "word-break") {
        s.breakAll = v == L"break-all";
    } else if (n == "overflow-wrap" || n == "word-wrap") {
        s.breakLongWords = v == L"break-word" || v == L"anywhere";
    } else if (n == "outline") {
        // Starts from no style, a medium width and no colour of its own, so nothing of an earlier
        // outline's style or width lingers. As with borders, the style is tried before the width
        // because "none" would also pass as a width.
        s.outlineStyle = BorderStyle::None;
        s.outlineWidth = lineWidth(3);
        s.outlineColorSet = false;
        for (std::wstring_view part : splitValue(raw)) {
            bool ok = false;
            const std::wstring lower = lowerAscii(part);
            const BorderStyle style = borderStyleOf(lower, ok);
            if (ok) {
                s.outlineStyle = style;
                continue;
            }
            const int width = borderWidthOf(lower, ok);
            if (ok) {
                // The width stops at 64 device pixels here and in outline-width, and
                // outline-offset at 64 either way, so the two together come to 128 at most.
                s.outlineWidth = std::min(width, 64);
                continue;
            }
            Color c;
            if (parseColor(part, c)) {
                s.outlineColor = c;
                s.outlineColorSet = true;
            }
        }
    } else if (n == "outline-style") {
        bool ok = false;
        const BorderStyle style = borderStyleOf(v, ok);
        if (ok)
            s.outlineStyle = style;
    } else if (n == "outline-width") {
        bool ok = false;
        const int width = borderWidthOf(v, ok);
        if (ok)
            s.outlineWidth = std::min(width, 64);
    } else if (n == "outline-color") {
        Color c;
        if (parseColor(raw, c)) {
            s.outlineColor = c;
            s.outlineColorSet = true;
        }
    } else if (n == "outline-offset") {
        Length l;
        if (parseLength(v, l) && l.unit != Length::Percent && l.unit != Length::Auto)
            s.outlineOffset = std::clamp(l.resolve(0, s.fontSize), -64, 64);
    } else if (n == "text-overflow") {
        s.ellipsis = v.find(L"ellipsis") != std::wstring::npos;
    } else if (n == "list-style-type" || n == "list-style") {
        // Searches for words inside the value, so the list-style shorthand works and
        // decimal-leading-zero counts as Decimal. The first match in this order wins, with "none"
        // ahead of the rest; a value with no known word changes nothing.
        if (v.find(L"none") != std::wstring::npos)
            s.listStyle = ListStyle::None;
        else if (v.find(L"decimal") != std::wstring::npos)
            s.listStyle = ListStyle::Decimal;
        else if (v.find(L"circle") != std::wstring::npos)
            s.listStyle = ListStyle::Circle;
        else if (v.find(L"square") != std::wstring::npos)
            s.listStyle = ListStyle::Square;
        else if (v.find(L"disc") != std::wstring::npos)
            s.listStyle = ListStyle::Disc;
    } else if (n == "opacity") {
        float o = 1;
        std::wstring_view unit;
        if (parseNumber(v, o, unit))
            s.opacity = static_cast<int>(std::clamp(o, 0.f, 1.f) * 255);
    } else if (n == "cursor") {
        const auto parts = splitValue(v);
        // Takes the last entry, where CSS puts the plain keyword after any images: "url(a.cur),
        // pointer" gives pointer. It is copied into a string because the parts point into v, which
        // ends with this call.
        if (!parts.empty())
            s.cursor = std::wstring(parts.back());
    } else if (n == "behavior" || n == "behaviour") {
        s.behavior = narrow(trim(raw));
    }
    // Anything else (transition, animation, filters) is accepted and has no effect.
}

} // namespace hl
