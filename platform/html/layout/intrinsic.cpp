// The narrowest and the widest an element's content can be laid out.
#include "platform/html/layout/boxes.h"

#include "platform/html/base/text.h"
#include "platform/html/controls/control.h"
#include "platform/html/dom/element.h"
#include "platform/html/layout/fonts.h"
#include "platform/html/layout/layout.h"
#include "platform/html/layout/lines.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace hl {

namespace {

// Measures how narrow or wide content can be without placing it. intrinsicWidth settles one box by
// its fixed width, control, table, flow or content, and inlineWidths walks the children of
// ordinary content; the two call each other down the tree, passing the depth along. Widths of
// boxes come back as margin boxes, so a parent can add or compare them directly. Edges are
// resolved against a width of 0 and written into the element's box, so layout must resolve them
// again with the real width before using them.
int outerExtras(Element* e)
{
    resolveEdges(e, 0);
    return horizontalExtras(e->box) + e->box.margin[1] + e->box.margin[3];
}

int inlineWidths(Element* e, bool minimum, int depth)
{
    // Minimum: the widest word or atom; maximum: all of the inline content on one line.
    int best = 0;
    // Width gathered on the current line. Each addition is compared with best at once, so a break
    // can reset it without losing the widest line so far.
    int line = 0;
    for (Element* child : e->children()) {
        if (!displayed(child))
            continue;
        if (child->isText()) {
            const FontInfo& font = fontFor(child->style);
            const std::wstring& text = child->text();
            const bool nowrap =
                child->style.whiteSpace == WhiteSpace::NoWrap || child->style.whiteSpace == WhiteSpace::Pre;
            // Text that may wrap needs only its longest word. Text that may not wrap goes to the
            // other branch even for the minimum, and counts as one unbroken run.
            if (minimum && !nowrap) {
                size_t i = 0;
                while (i < text.size()) {
                    // Only these four characters separate words, so a no-break space stays inside
                    // its word. Trailing spaces leave j equal to i, and nothing is measured.
                    while (i < text.size() &&
                           (text[i] == L' ' || text[i] == L'\n' || text[i] == L'\t' || text[i] == L'\r'))
                        ++i;
                    size_t j = i;
                    while (j < text.size() &&
                           !(text[j] == L' ' || text[j] == L'\n' || text[j] == L'\t' || text[j] == L'\r'))
                        ++j;
                    if (j > i && child->style.breakAll) {
                        // Any letter may end a line: the widest letter is what the text needs.
                        for (size_t k = i; k < j; ++k)
                            best = std::max(best, textWidth(font, std::wstring_view(text).substr(k, 1)));
                    } else if (j > i) {
                        best = std::max(best, textWidth(font, std::wstring_view(text).substr(i, j - i)));
                    }
                    i = j;
                }
            } else {
                line += collapsedWidth(child);
                best = std::max(best, line);
            }
            continue;
        }
        if (child->style.isPositioned())
            continue;
        if (child->tag() == "br") {
            line = 0;
            continue;
        }
        // A plain inline element can itself break over lines, so its children are measured and its
        // own edges added: a widest word of 40 with 5 of padding on each side needs 50.
        if (isInlineLevel(child) && !isAtomic(child)) {
            const int w = inlineWidths(child, minimum, depth + 1) + outerExtras(child);
            if (minimum)
                best = std::max(best, w);
            else {
                line += w;
                best = std::max(best, line);
            }
            continue;
        }
        const int w = intrinsicWidth(child, minimum, depth + 1);
        // For the maximum, an atom joins the line. For the minimum it may wrap onto a line of its
        // own, so it competes alone, as a block always does; a block also ends the line before it.
        if (isInlineLevel(child) && !minimum) {
            line += w;
            best = std::max(best, line);
        } else {
            if (!isInlineLevel(child))
                line = 0;
            best = std::max(best, w);
        }
    }
    return best;
}

} // namespace

// The width of the margin box.
int intrinsicWidth(Element* e, bool minimum, int depth)
{
    // The depth limit bounds the recursion on deeply nested pages; a box beyond it counts as 0
    // wide.
    if (depth > 200 || !displayed(e))
        return 0;
    // A text node has no box to measure, so the answer is that of its parent's whole inline
    // content.
    if (e->isText())
        return inlineWidths(e->parent(), minimum, depth);
    const ComputedStyle& s = e->style;
    const int extras = outerExtras(e);
    // A fixed width makes minimum and maximum equal, and the children are not looked at. With
    // border-box, 200 wide, 20 of padding and 10 of margins, this gives 200 - 20 + 30 = 210.
    if (s.width.unit == Length::Px || s.width.unit == Length::Em) {
        const int w = s.width.resolve(0, s.fontSize);
        return (s.borderBox ? w - horizontalExtras(e->box) : w) + extras;
    }
    int content = 0;
    int w = 0, h = 0;
    // A control that owns its content is sized by itself alone; one that does not is measured with
    // its children below, and the wider of the two counts.
    if (e->control && e->control->intrinsicSize(e, w, h) && e->control->ownsContent()) {
        content = w;
    } else if (s.display == Display::Table) {
        content = tableWidths(e, minimum, depth);
    } else if (s.flow == Flow::Horizontal) {
        // Items of a row stand side by side and do not wrap, so their widths add up for the
        // minimum as well.
        for (Element* child : e->children())
            if (!child->isText() && displayed(child) && !child->style.isPositioned())
                content += intrinsicWidth(child, minimum, depth + 1);
    } else {
        content = inlineWidths(e, minimum, depth);
        if (e->control && e->control->intrinsicSize(e, w, h))
            content = std::max(content, w);
    }
    // Absolutely placed children with both side offsets need room between them.
    for (Element* child : e->children()) {
        if (child->isText() || !displayed(child) || !child->style.isPositioned())
            continue;
        const ComputedStyle& cs = child->style;
        // Offsets of 10 and 20 around a child at least 50 wide ask for 80. The child's minimum is
        // used even when the maximum is wanted.
        if (cs.offset.left.unit == Length::Px && cs.offset.right.unit == Length::Px)
            content = std::max(content, static_cast<int>(cs.offset.left.value + cs.offset.right.value) +
                                            intrinsicWidth(child, true, depth + 1) - horizontalExtras(e->box) * 0);
    }
    // A minimum of 100 with border-box and 20 of padding and border asks for 80 of content. Only a
    // pixel minimum counts here, and max-width plays no part.
    if (s.minWidth.unit == Length::Px)
        content = std::max(content, static_cast<int>(s.minWidth.value) - (s.borderBox ? horizontalExtras(e->box) : 0));
    return content + extras;
}

int minContentWidth(Element* e)
{
    return intrinsicWidth(e, true, 0);
}

int maxContentWidth(Element* e)
{
    return intrinsicWidth(e, false, 0);
}

} // namespace hl
