// Computed style values of one element, and the small value types they are made of.
#pragma once

#include <windows.h>

#include <string>

namespace hl {

// How many device pixels one CSS pixel takes: the screen's DPI over 96 (GetDeviceCaps LOGPIXELSY), read on first use
// and kept. Pages are written at 96 DPI; the cascade turns their px, dip, pt and the other absolute units into
// device pixels with it, and a picture takes its own size times it. UI thread.
float displayScale();
// Sets the scale in place of the screen's, for tests; 0 reads the screen's again.
void setDisplayScale(float scale);

struct Length {
    enum Unit : unsigned char { Auto, Px, Percent, Em, Share, None };
    float value = 0;
    Unit unit = Auto;

    static Length px(float v) { return {v, Px}; }
    bool isAuto() const { return unit == Auto || unit == None; }
    bool isShare() const { return unit == Share; }
    // Pixels against a reference length (for percentages) and a font size (for em); auto gives fallback.
    int resolve(int reference, float fontSize, int fallback = 0) const;
    bool operator==(const Length&) const = default;
};

struct Color {
    COLORREF rgb = 0;
    unsigned char alpha = 0; // 0 transparent, 255 opaque
    bool visible() const { return alpha != 0; }
    static Color opaque(COLORREF c) { return {c, 255}; }
    bool operator==(const Color&) const = default;
};

enum class Display : unsigned char {
    None,
    Block,
    Inline,
    InlineBlock,
    ListItem,
    Table,
    TableRow,
    TableCell,
    TableRowGroup
};
enum class Position : unsigned char { Static, Relative, Absolute, Fixed };
enum class Flow : unsigned char { Default, Horizontal, Vertical };
enum class Overflow : unsigned char { Visible, Hidden, Auto, Scroll };
enum class TextAlign : unsigned char { Left, Center, Right, Justify };
enum class VerticalAlign : unsigned char { Baseline, Top, Middle, Bottom };
enum class WhiteSpace : unsigned char { Normal, NoWrap, Pre, PreWrap };
enum class BorderStyle : unsigned char { None, Solid, Dashed, Dotted };
enum class ListStyle : unsigned char { None, Disc, Circle, Square, Decimal };

struct Side4 {
    Length top, right, bottom, left;
    bool operator==(const Side4&) const = default;
};

struct ComputedStyle {
    Display display = Display::Inline;
    Position position = Position::Static;
    Flow flow = Flow::Default;
    bool hidden = false; // visibility: hidden
    Overflow overflowX = Overflow::Visible;
    Overflow overflowY = Overflow::Visible;
    bool borderBox = false;

    Length width, height, minWidth{0, Length::Px}, minHeight{0, Length::Px}, maxWidth{0, Length::None},
        maxHeight{0, Length::None};
    Side4 margin{{0, Length::Px}, {0, Length::Px}, {0, Length::Px}, {0, Length::Px}};
    Side4 padding{{0, Length::Px}, {0, Length::Px}, {0, Length::Px}, {0, Length::Px}};
    Side4 offset;                      // top right bottom left of positioned elements
    int borderWidth[4] = {0, 0, 0, 0}; // top right bottom left, after the style is applied
    BorderStyle borderStyle[4] = {BorderStyle::None, BorderStyle::None, BorderStyle::None, BorderStyle::None};
    Color borderColor[4];
    bool borderColorSet[4] = {false, false, false, false};
    int borderRadius = 0;
    // The outline, drawn outside the border box over what lies around it; it takes no room.
    int outlineWidth = 3;
    BorderStyle outlineStyle = BorderStyle::None;
    Color outlineColor;
    bool outlineColorSet = false; // else the text's colour
    int outlineOffset = 0;
    int zIndex = 0;
    int borderSpacing = 0;

    Color color = Color::opaque(RGB(0, 0, 0));
    Color background;
    std::wstring backgroundImage;
    unsigned char backgroundRepeat = 0; // bit 1 repeat-x, bit 2 repeat-y
    Length backgroundX{0, Length::Px}, backgroundY{0, Length::Px};
    bool backgroundCover = false;

    std::wstring fontFamily = L"Segoe UI";
    float fontSize = 13;
    int fontWeight = 400;
    bool italic = false;
    bool underline = false;
    bool lineThrough = false;
    TextAlign textAlign = TextAlign::Left;
    VerticalAlign verticalAlign = VerticalAlign::Baseline;
    Length lineHeight; // auto: the font's own
    WhiteSpace whiteSpace = WhiteSpace::Normal;
    bool breakAll = false;       // word-break: break-all: a line may break between any two letters
    bool breakLongWords = false; // overflow-wrap (word-wrap): break-word or anywhere: a word too long for a line breaks
    bool ellipsis = false;
    ListStyle listStyle = ListStyle::Disc;
    int opacity = 255;
    char floating = 0; // 'l' or 'r'

    std::wstring cursor = L"default";
    std::string behavior; // not inherited; "none" and empty attach nothing

    bool isBlockLevel() const
    {
        return display == Display::Block || display == Display::ListItem || display == Display::Table ||
               display == Display::TableRow || display == Display::TableCell || display == Display::TableRowGroup;
    }
    bool isPositioned() const { return position == Position::Absolute || position == Position::Fixed; }
    bool scrolls() const { return overflowX >= Overflow::Auto || overflowY >= Overflow::Auto; }
    bool clips() const { return overflowX != Overflow::Visible || overflowY != Overflow::Visible; }
};

} // namespace hl
