/*
 * Breaks a run of inline content into lines and gives each piece its place. The nodes are first
 * flattened into a list of measured items, which are then taken line by line: as many as fit, then
 * the line's height and baseline, its alignment, and the fragments to be drawn. Boxes that sit in
 * a line are laid out while the list is built, because breaking needs their widths. Placement
 * works in the container's coordinates, and a last step makes positions relative to each node's
 * parent. Floats met on the way narrow the lines beside them and are handed back to the caller.
 */
#include "platform/html/layout/lines.h"

#include "platform/html/controls/control.h"
#include "platform/html/dom/element.h"
#include "platform/html/layout/fonts.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace hl {

namespace {

// Open and Close mark the two ends of an inline element, so that its side margins, borders and
// padding take room between words. An Atom is a box placed as a whole, floats included.
enum class Kind : unsigned char { Word, Space, Atom, Open, Close, Break };

// One piece of the run. Its x is in the container's coordinates, and the nodes are converted at
// the end, not the items.
struct Item {
    Kind kind;
    Element* node;
    // Range in the node's shown text, not in its source text, from which blanks may have been
    // removed.
    unsigned start = 0, length = 0;
    int width = 0;
    // Placement.
    int x = 0;
    // Line the item was put on, or -1 for a float, which the loops over a line's items then pass
    // over.
    int line = 0;
};

// Collapsing blanks and wrapping are separate questions: PreWrap keeps its blanks and still wraps,
// NoWrap collapses them and does not.
bool collapses(WhiteSpace ws)
{
    return ws == WhiteSpace::Normal || ws == WhiteSpace::NoWrap;
}

bool wraps(WhiteSpace ws)
{
    return ws == WhiteSpace::Normal || ws == WhiteSpace::PreWrap;
}

// Builds the shown text of a text node; `space` tells whether the run's text so far ends in a space.
void shapeText(Element* t, bool& space)
{
    const std::wstring& src = t->text();
    std::wstring& out = t->shown;
    out.clear();
    out.reserve(src.size());
    if (collapses(t->style.whiteSpace)) {
        // A stretch of blanks and newlines becomes one space, also across nodes: after "a " in one
        // node, " b" in the next gives just "b". Soft hyphens and zero-width spaces are dropped
        // and leave the flag as it was.
        for (wchar_t c : src) {
            if (c == L' ' || c == L'\n' || c == L'\t' || c == L'\r' || c == L'\f') {
                if (!space)
                    out.push_back(L' ');
                space = true;
            } else if (c == 0xAD || c == 0x200B) {
            } else {
                out.push_back(c);
                space = false;
            }
        }
    } else {
        // Preserved text keeps its newlines, which later become forced breaks. Carriage returns
        // are dropped, so a Windows line end counts once, and a tab becomes four spaces.
        for (wchar_t c : src) {
            if (c == L'\r')
                continue;
            if (c == L'\t')
                out.append(4, L' ');
            else
                out.push_back(c);
        }
        // Passed on to the next node, where a leading blank is dropped if that node collapses its
        // blanks.
        space = !out.empty() && out.back() == L' ';
    }
}

// Turns the nodes of a run into items in document order. width must be set before collect is
// called, as boxes in the line are laid out in it and inline padding is resolved against it.
struct Builder {
    std::vector<Item> items;
    // Starts true so that blanks at the very beginning of a run vanish.
    bool space = true;
    int width;

    void collect(Element* e, int depth)
    {
        // Bounds the recursion; nodes nested deeper than this add no items.
        if (depth > 200)
            return;
        if (e->isText()) {
            // Placement appends fragments, so those from the last layout have to go first.
            e->fragments.clear();
            e->box.displayed = true;
            shapeText(e, space);
            const std::wstring& s = e->shown;
            const FontInfo& font = fontFor(e->style);
            const bool pre = !collapses(e->style.whiteSpace);
            size_t i = 0;
            while (i < s.size()) {
                // In preserved text each newline is a break of its own, so two in a row leave an
                // empty line between them.
                if (pre && s[i] == L'\n') {
                    items.push_back({Kind::Break, e, static_cast<unsigned>(i), 1});
                    ++i;
                    continue;
                }
                if (s[i] == L' ') {
                    size_t j = i;
                    // Neighbouring spaces form one item: three of them are one item of three times
                    // the space width.
                    while (j < s.size() && s[j] == L' ')
                        ++j;
                    Item item{Kind::Space, e, static_cast<unsigned>(i), static_cast<unsigned>(j - i)};
                    item.width = font.spaceWidth * static_cast<int>(j - i);
                    items.push_back(item);
                    i = j;
                    continue;
                }
                size_t j = i;
                // A word runs to the next space. Preserved text also ends it at a newline, which
                // must become a break.
                while (j < s.size() && s[j] != L' ' && !(pre && s[j] == L'\n'))
                    ++j;
                if (e->style.breakAll && wraps(e->style.whiteSpace)) {
                    // Any two letters may part: each is a word of its own, with nothing between them.
                    while (i < j) {
                        // A surrogate pair is one character in two units and must stay in one
                        // item.
                        const size_t units = IS_HIGH_SURROGATE(s[i]) && i + 1 < j ? 2 : 1;
                        Item letter{Kind::Word, e, static_cast<unsigned>(i), static_cast<unsigned>(units)};
                        letter.width = textWidth(font, std::wstring_view(s).substr(i, units));
                        items.push_back(letter);
                        i += units;
                    }
                    continue;
                }
                Item item{Kind::Word, e, static_cast<unsigned>(i), static_cast<unsigned>(j - i)};
                item.width = textWidth(font, std::wstring_view(s).substr(i, j - i));
                items.push_back(item);
                i = j;
            }
            return;
        }
        const ComputedStyle& st = e->style;
        // These leave no item behind, so the text on both sides of them meets as if they were not
        // there.
        if (st.display == Display::None || st.isPositioned())
            return;
        if (e->tag() == "br") {
            e->box.displayed = true;
            e->fragments.clear();
            items.push_back({Kind::Break, e});
            // Blanks after a forced break would stand at the start of a line, so they are treated
            // like those at the start of the run.
            space = true;
            return;
        }
        // Whatever is not plain inline text flow is placed as one box: other display types,
        // controls and floats.
        const bool atom = st.display != Display::Inline || e->control || st.floating;
        if (atom) {
            // Has to run before the item is made, since the item's width comes from the finished
            // box.
            layoutAtom(e, width);
            Item item{Kind::Atom, e};
            item.width = e->box.w + e->box.margin[1] + e->box.margin[3];
            items.push_back(item);
            // A blank after a box is shown, even where the text before the box ended in one.
            space = false;
            return;
        }
        // An inline element does not pass through layoutBlock, so its state from the last layout
        // is reset here and its edges are resolved here.
        e->box.displayed = true;
        e->box.baseline = -1;
        e->fragments.clear();
        Box& b = e->box;
        const float fs = st.fontSize;
        // Auto and share lengths have nothing to divide inside a line and count as 0.
        auto px = [&](const Length& l) { return l.isAuto() || l.isShare() ? 0 : l.resolve(width, fs); };
        b.margin[1] = px(st.margin.right);
        b.margin[3] = px(st.margin.left);
        b.padding[0] = px(st.padding.top);
        b.padding[1] = px(st.padding.right);
        b.padding[2] = px(st.padding.bottom);
        b.padding[3] = px(st.padding.left);
        for (int i = 0; i < 4; ++i)
            b.border[i] = st.borderWidth[i];
        Item open{Kind::Open, e};
        // The left edges go with the opening mark and the right ones with the closing mark, so an
        // element split over lines gets each of them once.
        open.width = b.margin[3] + b.border[3] + b.padding[3];
        items.push_back(open);
        for (Element* child : e->children())
            collect(child, depth + 1);
        Item close{Kind::Close, e};
        close.width = b.margin[1] + b.border[1] + b.padding[1];
        items.push_back(close);
    }
};

// Height of a line as two distances from its baseline. Each addition can only enlarge them, so the
// order of the items does not matter.
struct Metrics {
    int above = 0, below = 0;
    void add(int a, int b)
    {
        above = std::max(above, a);
        below = std::max(below, b);
    }
};

int lineHeightOf(const ComputedStyle& s, const FontInfo& font)
{
    // Without a set line height the font's own height counts. Otherwise the value is resolved
    // against the font size, and a negative result becomes 0.
    if (s.lineHeight.isAuto())
        return font.height;
    return std::max(0, s.lineHeight.resolve(static_cast<int>(s.fontSize), s.fontSize));
}

// The distance from an atom's margin-box top to its baseline.
int atomBaseline(Element* e)
{
    const Box& b = e->box;
    // Images, and boxes without a line of text inside, stand on the baseline with the bottom of
    // their border box; the bottom margin hangs below it.
    if (e->tag() == "img" || (!e->control && b.baseline < 0))
        return b.margin[0] + b.h;
    // Set by layoutLines when the box's own content was laid out, measured from the top of its
    // border box.
    if (b.baseline >= 0)
        return b.margin[0] + b.baseline;
    const FontInfo& font = fontFor(e->style);
    // A control without lines is treated as one line of text centred in it. With 20 inside, a font
    // height of 16 and an ascent of 12, the baseline lies 2 + 12 = 14 below the top of the
    // content.
    const int inner = b.h - b.border[0] - b.border[2] - b.padding[0] - b.padding[2];
    return b.margin[0] + b.border[0] + b.padding[0] + std::max(0, (inner - font.height) / 2) + font.ascent;
}

// Cuts the word at `at` after the most letters that fit in `room` (one at least), and puts the rest after it.
void splitToFit(std::vector<Item>& items, size_t at, int room)
{
    // Valid until the insertion at the end of this function, so both parts are given their values
    // before that.
    Item& word = items[at];
    const std::wstring& s = word.node->shown;
    const FontInfo& font = fontFor(word.node->style);
    const size_t begin = word.start, end = word.start + word.length;
    size_t cut = begin;
    int used = 0;
    while (cut < end) {
        // The cut must not fall inside a surrogate pair.
        const size_t units = IS_HIGH_SURROGATE(s[cut]) && cut + 1 < end ? 2 : 1;
        const int w = textWidth(font, std::wstring_view(s).substr(cut, units));
        if (cut > begin && used + w > room)
            break;
        used += w;
        cut += units;
    }
    if (cut >= end)
        return;
    // Widths add up letter by letter, as they are measured: the rest is what the first part leaves.
    Item rest = word;
    rest.start = static_cast<unsigned>(cut);
    rest.length = static_cast<unsigned>(end - cut);
    // A word of 70 whose first letters take 30 leaves 40 for the rest. Letters measured singly can
    // add up to more than the word, hence the lower bound of 0.
    rest.width = std::max(0, word.width - used);
    word.length = static_cast<unsigned>(cut - begin);
    word.width = used;
    // The vector may move its storage here, so a caller must not go on using a reference to an
    // item taken before the call.
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(at) + 1, rest);
}

} // namespace

// Width of the text on one line. It starts as if text stood before it, so one leading blank is
// kept and counted. The node's shown text is rebuilt on the way.
int collapsedWidth(Element* text)
{
    bool space = false;
    shapeText(text, space);
    return textWidth(fontFor(text->style), text->shown);
}

// left and top give the corner of the content area in the container's border box, and width its
// full width before floats. The result holds the height taken, the widest line, and the floats
// that started in this run, without those passed in.
LineResult layoutLines(Element* container, const std::vector<Element*>& run, int left, int top, int width,
                       const std::vector<Exclusion>& outside)
{
    Builder builder;
    builder.width = width;
    for (Element* e : run)
        builder.collect(e, 0);
    std::vector<Item>& items = builder.items;
    LineResult result;
    // Nothing to show, such as a run of collapsed blanks: no height, and the container's baseline
    // stays unset.
    if (items.empty())
        return result;

    const ComputedStyle& cs = container->style;
    // The container's own font sets the least height of a line with text, so a line of smaller
    // text is not lower than its neighbours.
    const FontInfo& strutFont = fontFor(cs);
    const int strutHeight = lineHeightOf(cs, strutFont);
    const bool wrapping = wraps(cs.whiteSpace);

    // Floats narrow the lines beside them.
    struct Float {
        int top;
        int bottom;
        int width;
        bool right;
    };
    std::vector<Float> floats;
    // One exclusion may take room on both sides and then counts as two floats.
    for (const Exclusion& x : outside) {
        if (x.left > 0)
            floats.push_back({x.top, x.bottom, x.left, false});
        if (x.right > 0)
            floats.push_back({x.top, x.bottom, x.right, true});
    }
    // Floats from this index on began in this run. Only they can push the height down and go back
    // to the caller.
    const size_t outsideFloats = floats.size();

    int y = top;
    size_t i = 0;
    int lineIndex = 0;
    // Inline elements still open at the end of a line, each with the x where its fragment on the
    // current line begins.
    std::vector<std::pair<Element*, int>> openStack;
    while (i < items.size()) {
        int lineLeft = left, lineRight = left + width;
        // Floats that cover the top of the line take their width from it, and several on one side
        // add up: 100 and 50 on the left move the start in by 150.
        for (const Float& f : floats)
            if (f.bottom > y && f.top <= y) {
                if (f.right)
                    lineRight -= f.width;
                else
                    lineLeft += f.width;
            }
        int x = lineLeft;
        const size_t first = i;
        bool hasContent = false;
        // Kept apart from hasContent: a line with nothing but boxes has content to break after,
        // but is not raised to the height of a line of text.
        bool hasText = false;
        bool forced = false;
        size_t end = i;
        while (end < items.size()) {
            Item& item = items[end];
            // The break belongs to the line it ends. It counts as text, so a line with nothing
            // else on it still has a height.
            if (item.kind == Kind::Break) {
                item.x = x;
                item.line = lineIndex;
                ++end;
                forced = true;
                hasText = true;
                break;
            }
            if (item.kind == Kind::Space) {
                // A collapsible blank at the start of a line takes no room. It keeps an item of
                // width 0, which the fragments leave out later.
                if (!hasContent && collapses(item.node->style.whiteSpace)) {
                    item.width = 0;
                }
                item.x = x;
                item.line = lineIndex;
                x += item.width;
                ++end;
                continue;
            }
            // A float is placed at once at the edge of the current line. It takes no part in the
            // line's height, baseline or alignment.
            if (item.kind == Kind::Atom && item.node->style.floating) {
                Element* f = item.node;
                const int w = item.width;
                const int h = f->box.h + f->box.margin[0] + f->box.margin[2];
                // The value 'r' means the right side; other non-zero values are placed on the
                // left.
                if (f->style.floating == 'r') {
                    f->box.x = lineRight - w + f->box.margin[3];
                    lineRight -= w;
                } else {
                    f->box.x = lineLeft + f->box.margin[3];
                    lineLeft += w;
                    x += w;
                }
                f->box.y = y + f->box.margin[0];
                // The current line has already been narrowed above. This entry does the same for
                // later lines whose top lies between y and y + h.
                floats.push_back({y, y + h, w, f->style.floating == 'r'});
                item.line = -1;
                ++end;
                continue;
            }
            // Text may wrap only if its own style and the container's both allow it. A box has the
            // container's setting alone to go by.
            const bool canWrap = item.kind == Kind::Atom ? wrapping : wraps(item.node->style.whiteSpace) && wrapping;
            // The first piece of content on a line does not break before itself, since the next
            // line might offer no more room. With the line ending at 300, a word of 30 at x = 280
            // reaches 310 and goes to the next line.
            if ((item.kind == Kind::Word || item.kind == Kind::Atom) && hasContent && canWrap &&
                x + item.width > lineRight) {
                // Break before this item; an open element carries over to the next line.
                break;
            }
            if (item.kind == Kind::Word && !hasContent && canWrap && item.node->style.breakLongWords &&
                x + item.width > lineRight && item.length > 1) {
                // A word longer than a whole line, where its style asks for it, parts at the line's end.
                splitToFit(items, end, lineRight - x);
                continue; // the part that fits goes on this line as any word
            }
            item.x = x;
            item.line = lineIndex;
            x += item.width;
            if (item.kind == Kind::Word) {
                hasContent = true;
                hasText = true;
            } else if (item.kind == Kind::Atom) {
                hasContent = true;
            }
            ++end;
        }
        if (end == first)
            ++end; // an item that fits nowhere still goes on a line of its own
        // Trailing spaces take no room.
        int lineEndX = x;
        // Goes back from the line's end and moves lineEndX to the start of the first trailing
        // blank. Opening and closing marks are passed over, as an element may end right after a
        // blank. The zero width also keeps these blanks out of the fragments.
        for (size_t k = end; k-- > first;) {
            if (items[k].kind == Kind::Space && items[k].line == lineIndex) {
                lineEndX = items[k].x;
                items[k].width = 0;
                continue;
            }
            if (items[k].kind == Kind::Close || items[k].kind == Kind::Open)
                continue;
            break;
        }
        // Vertical metrics.
        Metrics m;
        if (hasText || forced) {
            // Line height beyond the font's is shared above and below, with an odd pixel going
            // below. A line height of 23 with a font of 16 (12 up, 4 down) gives half = 3, so 15
            // above and 8 below.
            const int half = (strutHeight - strutFont.height) / 2;
            m.add(strutFont.ascent + half, strutFont.descent + (strutHeight - strutFont.height - half));
        }
        for (size_t k = first; k < end; ++k) {
            const Item& item = items[k];
            if (item.line != lineIndex)
                continue;
            // An opening mark counts like a word, so an inline element without text still gives
            // the line the height of its font.
            if (item.kind == Kind::Word || item.kind == Kind::Open) {
                const ComputedStyle& s = item.node->style;
                const FontInfo& font = fontFor(s);
                const int lh = lineHeightOf(s, font);
                const int half = (lh - font.height) / 2;
                m.add(font.ascent + half, font.descent + (lh - font.height - half));
            } else if (item.kind == Kind::Atom) {
                Element* a = item.node;
                const int h = a->box.h + a->box.margin[0] + a->box.margin[2];
                const int base = atomBaseline(a);
                switch (a->style.verticalAlign) {
                case VerticalAlign::Middle: {
                    // The middle of a box is set a third of the ascent above the baseline. With an
                    // ascent of 12, a box 30 high reaches 19 above and 11 below.
                    const int mid = strutFont.ascent / 3;
                    m.add(h / 2 + mid, h - h / 2 - mid);
                    break;
                }
                case VerticalAlign::Top:
                case VerticalAlign::Bottom:
                    // These follow the line's edges and not the baseline. Counting the full height
                    // above it makes the line at least as tall as the box.
                    m.add(h, 0);
                    break;
                default:
                    m.add(base, h - base);
                    break;
                }
            }
        }
        // A line height of 0 would let forced breaks vanish, so such a line takes the font's
        // height.
        if (m.above + m.below == 0 && forced)
            m.add(strutFont.ascent, strutFont.descent);
        const int baseline = y + m.above;
        const int lineHeight = m.above + m.below;
        // Horizontal alignment.
        int shift = 0;
        // Room left after the last visible item. A line that is too long has none and stays at its
        // left edge, whatever the alignment.
        const int free = lineRight - lineEndX;
        if (free > 0) {
            if (cs.textAlign == TextAlign::Center)
                shift = free / 2;
            else if (cs.textAlign == TextAlign::Right)
                shift = free;
        }
        for (size_t k = first; k < end; ++k) {
            Item& item = items[k];
            if (item.line != lineIndex)
                continue;
            item.x += shift;
            if (item.kind == Kind::Atom) {
                Element* a = item.node;
                a->box.x = item.x + a->box.margin[3];
                const int h = a->box.h + a->box.margin[0] + a->box.margin[2];
                int atomTop;
                // Must match the cases used for the metrics above, or a box would stand outside
                // the height that was reserved for it.
                switch (a->style.verticalAlign) {
                case VerticalAlign::Middle:
                    atomTop = baseline - strutFont.ascent / 3 - h / 2;
                    break;
                case VerticalAlign::Top:
                    atomTop = y;
                    break;
                case VerticalAlign::Bottom:
                    atomTop = y + lineHeight - h;
                    break;
                default:
                    atomTop = baseline - atomBaseline(a);
                    break;
                }
                a->box.y = atomTop + a->box.margin[0];
            }
        }
        // The first line with text or a box sets it, and later lines leave it alone. If the
        // container itself stands in a line, atomBaseline reads this value.
        if (container->box.baseline < 0 && (hasText || hasContent))
            container->box.baseline = baseline;
        // Fragments of text nodes: consecutive pieces of one node on this line.
        for (size_t k = first; k < end; ++k) {
            Item& item = items[k];
            if (item.line != lineIndex || (item.kind != Kind::Word && item.kind != Kind::Space))
                continue;
            Element* node = item.node;
            const FontInfo& font = fontFor(node->style);
            size_t last = k;
            // Neighbouring words and spaces of one node on one line make a single fragment, so
            // they can be drawn as one piece of text.
            while (last + 1 < end && items[last + 1].node == node && items[last + 1].line == lineIndex &&
                   (items[last + 1].kind == Kind::Word || items[last + 1].kind == Kind::Space))
                ++last;
            // Drop spaces that take no room at either end.
            size_t a = k, b = last;
            // Blanks without width are trimmed from both ends. If nothing but those is left, the
            // node gets no fragment on this line.
            while (a <= b && items[a].kind == Kind::Space && items[a].width == 0)
                ++a;
            while (b > a && items[b].kind == Kind::Space && items[b].width == 0)
                --b;
            if (a <= b && !(items[a].kind == Kind::Space && items[a].width == 0)) {
                Fragment f;
                f.x = items[a].x;
                f.w = items[b].x + items[b].width - items[a].x;
                // Counted from the shared baseline, so text in different font sizes lines up at
                // the foot of its letters. f.baseline is the way from the fragment's top back to
                // it.
                f.y = baseline - font.ascent;
                f.h = font.height;
                f.baseline = font.ascent;
                f.start = items[a].start;
                f.length = items[b].start + items[b].length - items[a].start;
                node->fragments.push_back(f);
            }
            k = last;
        }
        // Fragments of inline elements: from their opening (or the line start) to their closing (or the line end).
        for (auto& open : openStack)
            open.second = lineLeft + shift;
        for (size_t k = first; k < end; ++k) {
            Item& item = items[k];
            if (item.line != lineIndex)
                continue;
            if (item.kind == Kind::Open) {
                // The fragment starts inside the left margin, at the border.
                openStack.emplace_back(item.node, item.x + item.node->box.margin[3]);
            } else if (item.kind == Kind::Close) {
                for (size_t o = openStack.size(); o-- > 0;)
                    if (openStack[o].first == item.node) {
                        Element* e = item.node;
                        const FontInfo& font = fontFor(e->style);
                        Fragment f{};
                        f.x = openStack[o].second;
                        // The closing mark's x is where the content ends. Border and padding
                        // belong to the fragment, the right margin does not.
                        f.w = item.x + e->box.border[1] + e->box.padding[1] - f.x;
                        // Vertical padding and border reach out above and below the text. They are
                        // not part of the line's metrics, so they may overlap the neighbouring
                        // lines.
                        f.y = baseline - font.ascent - e->box.padding[0] - e->box.border[0];
                        f.h = font.height + e->box.padding[0] + e->box.padding[2] + e->box.border[0] + e->box.border[2];
                        f.baseline = baseline - f.y;
                        e->fragments.push_back(f);
                        openStack.erase(openStack.begin() + static_cast<std::ptrdiff_t>(o));
                        break;
                    }
            }
        }
        // Elements that go on to the next line get a fragment up to the end of this one and stay
        // on the stack.
        for (auto& open : openStack) {
            Element* e = open.first;
            const FontInfo& font = fontFor(e->style);
            Fragment f{};
            f.x = open.second;
            f.w = std::max(0, lineEndX + shift - f.x);
            f.y = baseline - font.ascent - e->box.padding[0] - e->box.border[0];
            f.h = font.height + e->box.padding[0] + e->box.padding[2] + e->box.border[0] + e->box.border[2];
            f.baseline = baseline - f.y;
            e->fragments.push_back(f);
        }
        // Counted from the content's left edge, so room taken by floats on the left is included.
        result.width = std::max(result.width, lineEndX - left);
        y += lineHeight;
        i = end;
        ++lineIndex;
    }
    // A run of floats alone takes no room of its own: the blocks after it start beside them, as pages expect of a
    // floated link before a block. Floats next to lines push the following content below them.
    bool onlyFloats = true;
    for (const Item& item : items)
        if (!(item.kind == Kind::Atom && item.node->style.floating) && item.kind != Kind::Space)
            onlyFloats = false;
    if (onlyFloats)
        y = top;
    else
        for (size_t k = outsideFloats; k < floats.size(); ++k)
            y = std::max(y, floats[k].bottom);
    result.height = y - top;
    // In the container's coordinates, ready for layoutChildren to keep among its active floats.
    // Each one names a width on one side and 0 on the other.
    for (size_t k = outsideFloats; k < floats.size(); ++k) {
        const Float& f = floats[k];
        result.floats.push_back({f.top, f.bottom, f.right ? 0 : f.width, f.right ? f.width : 0});
    }

    // Everything was placed relative to the container; make each node relative to its parent.
    std::unordered_map<const Element*, POINT> origin;
    // Holds the corner of each inline element in container coordinates. The corners are gathered
    // in a pass of their own, before any fragment is changed, because children need their parent's
    // original corner.
    origin[container] = {0, 0};
    auto originOf = [&](const Element* e) -> POINT {
        auto found = origin.find(e);
        return found == origin.end() ? POINT{0, 0} : found->second;
    };
    for (const Item& item : items) {
        if (item.kind != Kind::Open)
            continue;
        Element* e = item.node;
        // Starting bounds that any fragment replaces. If x0 is still greater than x1 afterwards,
        // the element has no fragments and gets an empty box at its opening mark.
        int x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
        for (const Fragment& f : e->fragments) {
            x0 = std::min(x0, f.x);
            y0 = std::min(y0, f.y);
            x1 = std::max(x1, f.x + f.w);
            y1 = std::max(y1, f.y + f.h);
        }
        if (x0 > x1) {
            x0 = x1 = item.x;
            y0 = y1 = top;
        }
        origin[e] = {x0, y0};
        // The box of an inline element is the rectangle around its fragments, over as many lines
        // as it covers.
        e->box.w = x1 - x0;
        e->box.h = y1 - y0;
    }
    for (const Item& item : items) {
        Element* e = item.node;
        if (item.kind == Kind::Open) {
            const POINT own = originOf(e);
            const POINT parent = originOf(e->parent());
            // An element at x = 40 inside one at x = 30 is stored as 10. Its fragments move by the
            // parent's corner as well, not by its own.
            e->box.x = own.x - parent.x;
            e->box.y = own.y - parent.y;
            for (Fragment& f : e->fragments) {
                f.x -= parent.x;
                f.y -= parent.y;
            }
        } else if (item.kind == Kind::Atom) {
            // Floats are items of this kind too, so their positions are converted here as well.
            const POINT parent = originOf(e->parent());
            e->box.x -= parent.x;
            e->box.y -= parent.y;
        } else if (item.kind == Kind::Word && &item == &items.front()) {
        }
    }
    // Text fragments, once per node.
    for (Element* e : run) {
        std::vector<Element*> stack{e};
        while (!stack.empty()) {
            Element* n = stack.back();
            stack.pop_back();
            if (n->isText()) {
                const POINT parent = originOf(n->parent());
                for (Fragment& f : n->fragments) {
                    f.x -= parent.x;
                    f.y -= parent.y;
                }
                continue;
            }
            // Boxes placed as a whole laid out their own text, whose fragments are already
            // relative to its parent, so the walk does not go into them.
            if (n->style.display != Display::Inline || n->control || n->style.floating)
                continue;
            for (Element* child : n->children())
                stack.push_back(child);
        }
    }
    return result;
}

} // namespace hl
