// The sizes of boxes that every kind of layout asks for: margins, padding and borders, definite and clamped
// sizes, and what is displayed.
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

// Answers the questions about a box that block, flow, table and intrinsic-width code all ask,
// reading the computed style and the edges stored in the element's box. resolveEdges fills those
// edges, and the extras and clamp functions read them back, so it has to run for an element before
// its sizes are clamped. Edge arrays run top, right, bottom, left, as 0 to 3. Sizes passed between
// these functions are content sizes, and a negative containing size stands for one not known yet.
// Text counts as displayed whatever its style says.
bool displayed(const Element* e)
{
    return e->isText() || e->style.display != Display::None;
}

bool isAtomic(const Element* e)
{
    const ComputedStyle& s = e->style;
    return s.display == Display::InlineBlock || s.display == Display::Table || e->control || s.floating;
}

// A float counts as inline-level even when its display is a block, while a positioned element
// never does, since it is out of the line. A table is atomic but not inline-level, so callers need
// both tests.
bool isInlineLevel(const Element* e)
{
    if (e->isText())
        return true;
    const ComputedStyle& s = e->style;
    if (s.isPositioned())
        return false;
    return s.display == Display::Inline || s.display == Display::InlineBlock || s.floating;
}

int side(const Length& l, int reference, float fontSize)
{
    return l.isAuto() || l.isShare() ? 0 : l.resolve(reference, fontSize);
}

// Percentages on all four sides, top and bottom too, refer to the containing width. Margins may
// stay negative, but padding is held at 0 or more.
void resolveEdges(Element* e, int containingWidth)
{
    ComputedStyle& s = e->style;
    Box& b = e->box;
    const Length* m[4] = {&s.margin.top, &s.margin.right, &s.margin.bottom, &s.margin.left};
    const Length* p[4] = {&s.padding.top, &s.padding.right, &s.padding.bottom, &s.padding.left};
    for (int i = 0; i < 4; ++i) {
        b.margin[i] = side(*m[i], containingWidth, s.fontSize);
        b.padding[i] = std::max(0, side(*p[i], containingWidth, s.fontSize));
        b.border[i] = s.borderWidth[i];
    }
}

int horizontalExtras(const Box& b)
{
    return b.padding[1] + b.padding[3] + b.border[1] + b.border[3];
}

int verticalExtras(const Box& b)
{
    return b.padding[0] + b.padding[2] + b.border[0] + b.border[2];
}

// A length of a box as a content size: box-sizing decides whether padding and border are inside it.
int contentSize(const ComputedStyle& s, const Length& l, int reference, int extras)
{
    const int v = l.resolve(reference, s.fontSize);
    // With border-box, a length of 200 and extras of 24 leave 176 of content; a length of 10
    // leaves 0, not -14.
    return std::max(0, s.borderBox ? v - extras : v);
}

int clampWidth(const Element* e, int content, int containingWidth)
{
    const ComputedStyle& s = e->style;
    const int extras = horizontalExtras(e->box);
    // A percentage limit is skipped while the containing width is unknown, as there is nothing to
    // take it of.
    if (s.maxWidth.unit != Length::None && !s.maxWidth.isAuto() && !s.maxWidth.isShare() &&
        (s.maxWidth.unit != Length::Percent || containingWidth >= 0))
        content = std::min(content, contentSize(s, s.maxWidth, containingWidth, extras));
    // The minimum is applied after the maximum and so wins: content 500 with a maximum of 300 and
    // a minimum of 400 gives 400.
    if (!s.minWidth.isAuto() && !s.minWidth.isShare() && (s.minWidth.unit != Length::Percent || containingWidth >= 0))
        content = std::max(content, contentSize(s, s.minWidth, containingWidth, extras));
    return std::max(0, content);
}

int clampHeight(const Element* e, int content, int containingHeight)
{
    const ComputedStyle& s = e->style;
    const int extras = verticalExtras(e->box);
    if (s.maxHeight.unit != Length::None && !s.maxHeight.isAuto() && !s.maxHeight.isShare() &&
        (s.maxHeight.unit != Length::Percent || containingHeight >= 0))
        content = std::min(content, contentSize(s, s.maxHeight, containingHeight, extras));
    if (!s.minHeight.isAuto() && !s.minHeight.isShare() &&
        (s.minHeight.unit != Length::Percent || containingHeight >= 0))
        content = std::max(content, contentSize(s, s.minHeight, containingHeight, extras));
    return std::max(0, content);
}

bool definiteWidth(const ComputedStyle& s, int containingWidth)
{
    return !s.width.isAuto() && !s.width.isShare() && (s.width.unit != Length::Percent || containingWidth >= 0);
}

// A percentage of an unknown height is not definite, but one of a height of 0 is.
bool definiteHeight(const ComputedStyle& s, int containingHeight)
{
    return !s.height.isAuto() && !s.height.isShare() && (s.height.unit != Length::Percent || containingHeight >= 0);
}

void setHidden(Element* e)
{
    e->box.displayed = false;
    e->box.w = e->box.h = 0;
    e->fragments.clear();
    // A child with neither a displayed box nor fragments is skipped with its subtree, so hiding a
    // hidden tree again costs little.
    for (Element* child : e->children())
        if (child->box.displayed || !child->fragments.empty())
            setHidden(child);
}

} // namespace hl
