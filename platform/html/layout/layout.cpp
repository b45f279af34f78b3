#include "platform/html/layout/layout.h"

#include "platform/html/base/text.h"
#include "platform/html/controls/control.h"
#include "platform/html/dom/element.h"
#include "platform/html/layout/fonts.h"
#include "platform/html/layout/lines.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace hl {

namespace {

int g_viewportW = 0;
int g_viewportH = 0;

bool displayed(const Element* e)
{
    return e->isText() || e->style.display != Display::None;
}

bool isAtomic(const Element* e)
{
    const ComputedStyle& s = e->style;
    return s.display == Display::InlineBlock || s.display == Display::Table || e->control || s.floating;
}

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
    return std::max(0, s.borderBox ? v - extras : v);
}

int clampWidth(const Element* e, int content, int containingWidth)
{
    const ComputedStyle& s = e->style;
    const int extras = horizontalExtras(e->box);
    if (s.maxWidth.unit != Length::None && !s.maxWidth.isAuto() && !s.maxWidth.isShare() &&
        (s.maxWidth.unit != Length::Percent || containingWidth >= 0))
        content = std::min(content, contentSize(s, s.maxWidth, containingWidth, extras));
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

bool definiteHeight(const ComputedStyle& s, int containingHeight)
{
    return !s.height.isAuto() && !s.height.isShare() && (s.height.unit != Length::Percent || containingHeight >= 0);
}

void layoutBlock(Element* e, int containingWidth, int containingHeight, bool shrink, int forcedWidth = -1,
                 int forcedHeight = -1);
void layoutPositioned(Element* container);

void setHidden(Element* e)
{
    e->box.displayed = false;
    e->box.w = e->box.h = 0;
    e->fragments.clear();
    for (Element* child : e->children())
        if (child->box.displayed || !child->fragments.empty())
            setHidden(child);
}

// Children of a flow container, laid out in a row or a column with "*" shares of the free space.
void layoutFlow(Element* e, int contentW, int contentH, int& usedH)
{
    const bool horizontal = e->style.flow == Flow::Horizontal;
    std::vector<Element*> items;
    for (Element* child : e->children()) {
        if (child->isText()) {
            child->fragments.clear();
            child->box.displayed = false;
            continue;
        }
        if (!displayed(child)) {
            setHidden(child);
            continue;
        }
        if (child->style.isPositioned()) {
            child->box.x = e->box.border[3] + e->box.padding[3];
            child->box.y = e->box.border[0] + e->box.padding[0];
            continue;
        }
        items.push_back(child);
    }
    int fixed = 0;
    float shares = 0;
    for (Element* child : items) {
        const Length& main = horizontal ? child->style.width : child->style.height;
        resolveEdges(child, contentW);
        if (main.isShare()) {
            shares += main.value;
            fixed += horizontal ? child->box.margin[1] + child->box.margin[3] + horizontalExtras(child->box)
                                : child->box.margin[0] + child->box.margin[2] + verticalExtras(child->box);
            continue;
        }
        if (horizontal) {
            layoutBlock(child, contentW, contentH, true);
            fixed += child->box.w + child->box.margin[1] + child->box.margin[3];
        } else {
            layoutBlock(child, contentW, contentH, false);
            fixed += child->box.h + child->box.margin[0] + child->box.margin[2];
        }
    }
    const int available = horizontal ? contentW : contentH;
    int free = std::max(0, available - fixed);
    int pos = horizontal ? e->box.border[3] + e->box.padding[3] : e->box.border[0] + e->box.padding[0];
    const int cross = horizontal ? e->box.border[0] + e->box.padding[0] : e->box.border[3] + e->box.padding[3];
    int extent = 0;
    float sharesLeft = shares;
    for (Element* child : items) {
        const Length& main = horizontal ? child->style.width : child->style.height;
        if (main.isShare()) {
            const int part = sharesLeft > 0 ? static_cast<int>(std::lround(free * main.value / sharesLeft)) : 0;
            sharesLeft -= main.value;
            free -= part;
            if (horizontal)
                layoutBlock(child, contentW, contentH, false, part + horizontalExtras(child->box),
                            child->style.height.isShare() && contentH >= 0
                                ? std::max(0, contentH - child->box.margin[0] - child->box.margin[2])
                                : -1);
            else
                layoutBlock(child, contentW, contentH, false, -1, part + verticalExtras(child->box));
        } else if (horizontal && child->style.height.isShare() && contentH >= 0) {
            layoutBlock(child, contentW, contentH, true, child->box.w,
                        std::max(0, contentH - child->box.margin[0] - child->box.margin[2]));
        }
        if (horizontal) {
            child->box.x = pos + child->box.margin[3];
            child->box.y = cross + child->box.margin[0];
            pos += child->box.w + child->box.margin[1] + child->box.margin[3];
            extent = std::max(extent, child->box.h + child->box.margin[0] + child->box.margin[2]);
        } else {
            child->box.x = cross + child->box.margin[3];
            child->box.y = pos + child->box.margin[0];
            pos += child->box.h + child->box.margin[0] + child->box.margin[2];
            extent = pos - e->box.border[0] - e->box.padding[0];
        }
    }
    usedH = extent;
    if (horizontal)
        e->box.contentW = pos - e->box.border[3] - e->box.padding[3];
}

// Floats of the parent that reach into the block being laid out, in that block's coordinates.
std::vector<Exclusion> g_inherited;

// Lays out children in block flow (with runs of inline content as lines); returns the content height.
// Where two block margins meet, the larger one alone separates the boxes (with negative margins: the largest
// positive less the most negative).
int collapseMargins(int a, int b)
{
    if (a >= 0 && b >= 0)
        return std::max(a, b);
    if (a < 0 && b < 0)
        return std::min(a, b);
    return a + b;
}

int layoutChildren(Element* e, int contentW, int contentH)
{
    const int left = e->box.border[3] + e->box.padding[3];
    int y = e->box.border[0] + e->box.padding[0];
    const int top = y;
    int maxRight = 0;
    std::vector<Element*> run;
    std::vector<Exclusion> active;
    active.swap(g_inherited);
    int floatBottom = y;
    // The bottom margin of the block just placed, which the next block's top margin collapses with; none once
    // inline content or the start of the box comes between.
    bool afterBlock = false;
    int lastMargin = 0;
    auto flushRun = [&]() {
        if (run.empty())
            return;
        afterBlock = false;
        LineResult lines = layoutLines(e, run, left, y, contentW, active);
        y += lines.height;
        maxRight = std::max(maxRight, lines.width);
        for (const Exclusion& x : lines.floats) {
            active.push_back(x);
            floatBottom = std::max(floatBottom, x.bottom);
        }
        run.clear();
    };
    for (Element* child : e->children()) {
        if (!displayed(child)) {
            setHidden(child);
            continue;
        }
        if (!child->isText() && child->style.isPositioned()) {
            // Static position, used when the offsets leave it open.
            child->box.x = left;
            child->box.y = y;
            continue;
        }
        if (isInlineLevel(child)) {
            run.push_back(child);
            continue;
        }
        flushRun();
        resolveEdges(child, contentW);
        if (afterBlock) {
            y -= lastMargin;
            y += collapseMargins(lastMargin, child->box.margin[0]) - child->box.margin[0];
        }
        // Floats beside this block take room from its lines.
        g_inherited.clear();
        const int childTop = y + child->box.margin[0];
        const int childLeft = left + child->box.margin[3] + child->box.border[3] + child->box.padding[3];
        const int childRight = left + contentW - child->box.margin[1] - child->box.border[1] - child->box.padding[1];
        for (const Exclusion& x : active)
            if (x.bottom > childTop) {
                const int leftTaken = x.left > 0 ? std::max(0, left + x.left - childLeft) : 0;
                const int rightTaken = x.right > 0 ? std::max(0, childRight - (left + contentW - x.right)) : 0;
                g_inherited.push_back({x.top - childTop, x.bottom - childTop, leftTaken, rightTaken});
            }
        if (child->style.display == Display::Table || child->style.flow != Flow::Default || child->control)
            g_inherited.clear();
        layoutBlock(child, contentW, contentH, false);
        g_inherited.clear();
        child->box.x = left + child->box.margin[3];
        // Auto side margins centre a block of definite width.
        if (child->style.margin.left.isAuto() && child->style.margin.right.isAuto()) {
            const int space = contentW - child->box.w;
            if (space > 0)
                child->box.x = left + space / 2;
        } else if (child->style.margin.left.isAuto() && !child->style.margin.right.isAuto()) {
            const int space = contentW - child->box.w - child->box.margin[1];
            if (space > 0)
                child->box.x = left + space;
        }
        child->box.y = y + child->box.margin[0];
        y += child->box.margin[0] + child->box.h + child->box.margin[2];
        afterBlock = true;
        lastMargin = child->box.margin[2];
        maxRight = std::max(maxRight, child->box.w + child->box.margin[1] + child->box.margin[3]);
    }
    flushRun();
    e->box.contentW = maxRight;
    // The block holds its floats.
    return std::max(y, floatBottom) - top;
}

void layoutTable(Element* table, int contentW, int& usedW, int& usedH);

void layoutContent(Element* e, int contentW, int contentH, int& usedH)
{
    if (e->control && e->control->ownsContent()) {
        for (Element* child : e->children())
            setHidden(child);
        int w = 0, h = 0;
        e->control->intrinsicSize(e, w, h);
        usedH = h;
        e->box.contentW = w;
        return;
    }
    if (e->style.display == Display::Table) {
        int w = 0;
        layoutTable(e, contentW, w, usedH);
        e->box.contentW = w;
        return;
    }
    if (e->style.flow != Flow::Default) {
        layoutFlow(e, contentW, contentH, usedH);
        return;
    }
    usedH = layoutChildren(e, contentW, contentH);
    if (e->control) {
        int w = 0, h = 0;
        if (e->control->intrinsicSize(e, w, h))
            usedH = std::max(usedH, h);
    }
}

void layoutBlock(Element* e, int containingWidth, int containingHeight, bool shrink, int forcedWidth, int forcedHeight)
{
    ComputedStyle& s = e->style;
    Box& b = e->box;
    b.displayed = true;
    b.baseline = -1;
    e->fragments.clear();
    resolveEdges(e, containingWidth);
    const int extrasW = horizontalExtras(b);
    const int extrasH = verticalExtras(b);
    const int marginsW = b.margin[1] + b.margin[3];
    int contentW;
    if (forcedWidth >= 0) {
        contentW = std::max(0, forcedWidth - extrasW);
    } else if (definiteWidth(s, containingWidth)) {
        contentW = contentSize(s, s.width, containingWidth, extrasW);
    } else if (shrink || s.display == Display::InlineBlock || s.display == Display::Table || s.floating ||
               (e->control && !s.isBlockLevel())) {
        const int available = std::max(0, containingWidth - marginsW - extrasW);
        int intrinsicW = 0, intrinsicH = 0;
        if (e->control && e->control->intrinsicSize(e, intrinsicW, intrinsicH) && e->control->ownsContent()) {
            contentW = intrinsicW;
        } else {
            const int minW = minContentWidth(e) - extrasW - marginsW;
            const int maxW = maxContentWidth(e) - extrasW - marginsW;
            contentW = std::min(std::max(minW, available), std::max(maxW, 0));
            if (e->control && intrinsicW > contentW)
                contentW = intrinsicW;
        }
    } else {
        contentW = std::max(0, containingWidth - marginsW - extrasW);
    }
    contentW = clampWidth(e, contentW, containingWidth);
    int ownH = -1;
    if (forcedHeight >= 0)
        ownH = std::max(0, forcedHeight - extrasH);
    else if (definiteHeight(s, containingHeight))
        ownH = contentSize(s, s.height, containingHeight, extrasH);
    const bool scrollY = s.overflowY >= Overflow::Auto;
    // A fixed-height scrolling box that overflows lays its content out twice, so nested ones would cost twice per
    // level; inside more than a few of them, a box takes its scroll bar at once.
    static int s_scrollingDepth = 0;
    constexpr int kMaxScrollingDepth = 8;
    const bool measured = scrollY && ownH >= 0;
    const bool alwaysY = s.overflowY == Overflow::Scroll || (measured && s_scrollingDepth >= kMaxScrollingDepth);
    b.scrollbarV = alwaysY;
    b.scrollbarH = s.overflowX == Overflow::Scroll;
    int innerW = contentW - (b.scrollbarV ? kScrollbarSize : 0);
    int usedH = 0;
    s_scrollingDepth += measured;
    layoutContent(e, std::max(0, innerW), ownH, usedH);
    if (measured && !b.scrollbarV && usedH > ownH - (b.scrollbarH ? kScrollbarSize : 0)) {
        b.scrollbarV = true;
        innerW = std::max(0, contentW - kScrollbarSize);
        layoutContent(e, innerW, ownH, usedH);
    }
    s_scrollingDepth -= measured;
    if (s.overflowX >= Overflow::Auto && !b.scrollbarH && b.contentW > innerW + 1)
        b.scrollbarH = true;
    int contentH = ownH >= 0 ? ownH : usedH + (b.scrollbarH ? kScrollbarSize : 0);
    contentH = clampHeight(e, contentH, containingHeight);
    if (ownH < 0 && scrollY && !b.scrollbarV && usedH > contentH) {
        // A max-height cut the content: it scrolls.
        b.scrollbarV = true;
        innerW = std::max(0, contentW - kScrollbarSize);
        layoutContent(e, innerW, contentH, usedH);
    }
    b.w = contentW + extrasW;
    b.h = contentH + extrasH;
    b.contentH = usedH;
    if (!e->style.scrolls())
        b.scrollX = b.scrollY = 0;
    const int maxScrollY = std::max(0, usedH - (contentH - (b.scrollbarH ? kScrollbarSize : 0)));
    const int maxScrollX = std::max(0, b.contentW - innerW);
    b.scrollY = std::clamp(b.scrollY, 0, maxScrollY);
    b.scrollX = std::clamp(b.scrollX, 0, maxScrollX);
    if (s.position != Position::Static)
        layoutPositioned(e);
}

// Position of e's parent's border box relative to the container's border box.
bool offsetWithin(const Element* e, const Element* container, int& x, int& y)
{
    x = y = 0;
    for (const Element* p = e->parent(); p && p != container; p = p->parent()) {
        x += p->box.x;
        y += p->box.y;
    }
    return true;
}

void collectPositioned(Element* e, std::vector<Element*>& out, bool top)
{
    for (Element* child : e->children()) {
        if (child->isText() || !displayed(child))
            continue;
        if (child->style.isPositioned()) {
            out.push_back(child);
            continue; // its own positioned descendants are laid out with it
        }
        if (child->style.position == Position::Relative)
            continue; // a relative element is the container of its own
        collectPositioned(child, out, false);
    }
    (void)top;
}

void layoutPositioned(Element* container)
{
    std::vector<Element*> items;
    collectPositioned(container, items, true);
    const Box& cb = container->box;
    const bool root = !container->parent();
    const int padLeft = root ? 0 : cb.border[3];
    const int padTop = root ? 0 : cb.border[0];
    const int padW = root ? g_viewportW : cb.w - cb.border[1] - cb.border[3];
    const int padH = root ? g_viewportH : cb.h - cb.border[0] - cb.border[2];
    for (Element* e : items) {
        const ComputedStyle& s = e->style;
        int baseX = 0, baseY = 0;
        offsetWithin(e, container, baseX, baseY);
        const int staticX = e->box.x + baseX, staticY = e->box.y + baseY;
        resolveEdges(e, padW);
        const bool hasL = !s.offset.left.isAuto(), hasR = !s.offset.right.isAuto();
        const bool hasT = !s.offset.top.isAuto(), hasB = !s.offset.bottom.isAuto();
        const int l = s.offset.left.resolve(padW, s.fontSize), r = s.offset.right.resolve(padW, s.fontSize);
        const int t = s.offset.top.resolve(padH, s.fontSize), bo = s.offset.bottom.resolve(padH, s.fontSize);
        const int marginsW = e->box.margin[1] + e->box.margin[3];
        const int marginsH = e->box.margin[0] + e->box.margin[2];
        int forced = -1;
        if (hasL && hasR && s.width.isAuto())
            forced = std::max(0, padW - l - r - marginsW);
        if (forced >= 0)
            layoutBlock(e, padW, padH, false, forced);
        else
            layoutBlock(e, padW, padH, true);
        if (hasT && hasB && s.height.isAuto()) {
            const int h = std::max(0, padH - t - bo - marginsH);
            const int inner = std::max(0, h - verticalExtras(e->box));
            if (inner != e->box.h - verticalExtras(e->box)) {
                // Lay out again with the definite height, so "height: 100%" children and scrolling work.
                ComputedStyle saved = e->style;
                e->style.height = Length::px(static_cast<float>(e->style.borderBox ? h : inner));
                if (forced >= 0)
                    layoutBlock(e, padW, padH, false, forced);
                else
                    layoutBlock(e, padW, padH, true);
                e->style = std::move(saved);
            }
        }
        int x = hasL   ? padLeft + l + e->box.margin[3]
                : hasR ? padLeft + padW - r - e->box.w - e->box.margin[1]
                       : staticX;
        int y = hasT   ? padTop + t + e->box.margin[0]
                : hasB ? padTop + padH - bo - e->box.h - e->box.margin[2]
                       : staticY;
        e->box.x = x - baseX;
        e->box.y = y - baseY;
    }
}

// The position of a relative element moves its box after layout; positioned children follow it.
void applyRelative(Element* e)
{
    for (Element* child : e->children()) {
        if (child->isText() || !child->box.displayed)
            continue;
        if (child->style.position == Position::Relative) {
            const ComputedStyle& s = child->style;
            const int parentW = e->box.w;
            if (!s.offset.left.isAuto())
                child->box.x += s.offset.left.resolve(parentW, s.fontSize);
            else if (!s.offset.right.isAuto())
                child->box.x -= s.offset.right.resolve(parentW, s.fontSize);
            if (!s.offset.top.isAuto())
                child->box.y += s.offset.top.resolve(e->box.h, s.fontSize);
            else if (!s.offset.bottom.isAuto())
                child->box.y -= s.offset.bottom.resolve(e->box.h, s.fontSize);
        }
        applyRelative(child);
    }
}

// Minimum and maximum content widths.

int outerExtras(Element* e)
{
    resolveEdges(e, 0);
    return horizontalExtras(e->box) + e->box.margin[1] + e->box.margin[3];
}

int intrinsicWidth(Element* e, bool minimum, int depth);

int inlineWidths(Element* e, bool minimum, int depth)
{
    // Minimum: the widest word or atom; maximum: all of the inline content on one line.
    int best = 0;
    int line = 0;
    for (Element* child : e->children()) {
        if (!displayed(child))
            continue;
        if (child->isText()) {
            const FontInfo& font = fontFor(child->style);
            const std::wstring& text = child->text();
            const bool nowrap =
                child->style.whiteSpace == WhiteSpace::NoWrap || child->style.whiteSpace == WhiteSpace::Pre;
            if (minimum && !nowrap) {
                size_t i = 0;
                while (i < text.size()) {
                    while (i < text.size() &&
                           (text[i] == L' ' || text[i] == L'\n' || text[i] == L'\t' || text[i] == L'\r'))
                        ++i;
                    size_t j = i;
                    while (j < text.size() &&
                           !(text[j] == L' ' || text[j] == L'\n' || text[j] == L'\t' || text[j] == L'\r'))
                        ++j;
                    if (j > i)
                        best = std::max(best, textWidth(font, std::wstring_view(text).substr(i, j - i)));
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

int tableWidths(Element* table, bool minimum, int depth);

// The width of the margin box.
int intrinsicWidth(Element* e, bool minimum, int depth)
{
    if (depth > 200 || !displayed(e))
        return 0;
    if (e->isText())
        return inlineWidths(e->parent(), minimum, depth);
    const ComputedStyle& s = e->style;
    const int extras = outerExtras(e);
    if (s.width.unit == Length::Px || s.width.unit == Length::Em) {
        const int w = s.width.resolve(0, s.fontSize);
        return (s.borderBox ? w - horizontalExtras(e->box) : w) + extras;
    }
    int content = 0;
    int w = 0, h = 0;
    if (e->control && e->control->intrinsicSize(e, w, h) && e->control->ownsContent()) {
        content = w;
    } else if (s.display == Display::Table) {
        content = tableWidths(e, minimum, depth);
    } else if (s.flow == Flow::Horizontal) {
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
        if (cs.offset.left.unit == Length::Px && cs.offset.right.unit == Length::Px)
            content = std::max(content, static_cast<int>(cs.offset.left.value + cs.offset.right.value) +
                                            intrinsicWidth(child, true, depth + 1) - horizontalExtras(e->box) * 0);
    }
    if (s.minWidth.unit == Length::Px)
        content = std::max(content, static_cast<int>(s.minWidth.value) - (s.borderBox ? horizontalExtras(e->box) : 0));
    return content + extras;
}

} // namespace

int minContentWidth(Element* e)
{
    return intrinsicWidth(e, true, 0);
}

int maxContentWidth(Element* e)
{
    return intrinsicWidth(e, false, 0);
}

// Tables.

namespace {

struct Cell {
    Element* e;
    int row, col, span;
    int rowSpan = 1; // rows taken, this one included
};

void collectRows(Element* e, std::vector<Element*>& rows, int depth)
{
    for (Element* child : e->children()) {
        if (child->isText() || !displayed(child))
            continue;
        if (child->style.display == Display::TableRow || child->tag() == "tr")
            rows.push_back(child);
        else if ((child->style.display == Display::TableRowGroup || child->tag() == "tbody" ||
                  child->tag() == "thead" || child->tag() == "tfoot") &&
                 depth < 4)
            collectRows(child, rows, depth + 1);
    }
}

void buildGrid(Element* table, std::vector<Element*>& rows, std::vector<Cell>& cells, int& columns)
{
    collectRows(table, rows, 0);
    columns = 0;
    // For each column, the first row that a cell from above no longer covers.
    std::vector<int> coveredUntil;
    const int rowCount = static_cast<int>(rows.size());
    for (int r = 0; r < rowCount; ++r) {
        int col = 0;
        auto skipCovered = [&] {
            while (col < static_cast<int>(coveredUntil.size()) && coveredUntil[static_cast<size_t>(col)] > r)
                ++col;
        };
        for (Element* child : rows[static_cast<size_t>(r)]->children()) {
            if (child->isText() || !displayed(child))
                continue;
            skipCovered();
            int span = 1;
            if (const std::wstring* v = child->attribute("colspan"))
                span = std::clamp(readInt(*v), 1, 64);
            // rowspan=0 reaches the end of the table; no span runs past the last row.
            int rowSpan = 1;
            if (const std::wstring* v = child->attribute("rowspan")) {
                rowSpan = readInt(*v);
                if (rowSpan <= 0)
                    rowSpan = rowCount - r;
            }
            rowSpan = std::clamp(rowSpan, 1, std::min(rowCount - r, 1000));
            if (col + span > 1000)
                break;
            cells.push_back({child, r, col, span, rowSpan});
            if (coveredUntil.size() < static_cast<size_t>(col + span))
                coveredUntil.resize(static_cast<size_t>(col + span), 0);
            for (int k = 0; k < span; ++k)
                coveredUntil[static_cast<size_t>(col + k)] =
                    std::max(coveredUntil[static_cast<size_t>(col + k)], r + rowSpan);
            col += span;
        }
        columns = std::max(columns, col);
    }
}

void columnWidths(Element* table, const std::vector<Cell>& cells, int columns, bool minimum, int depth,
                  std::vector<int>& out, std::vector<int>* fixed)
{
    out.assign(static_cast<size_t>(columns), 0);
    for (int pass = 0; pass < 2; ++pass)
        for (const Cell& c : cells) {
            if ((pass == 0) != (c.span == 1))
                continue;
            resolveEdges(c.e, 0);
            int w = intrinsicWidth(c.e, minimum, depth + 1);
            const Length& cw = c.e->style.width;
            if (fixed && c.span == 1 && (cw.unit == Length::Px || cw.unit == Length::Em))
                (*fixed)[static_cast<size_t>(c.col)] = std::max((*fixed)[static_cast<size_t>(c.col)], w);
            if (c.span == 1) {
                out[static_cast<size_t>(c.col)] = std::max(out[static_cast<size_t>(c.col)], w);
            } else {
                int have = 0;
                for (int k = 0; k < c.span && c.col + k < columns; ++k)
                    have += out[static_cast<size_t>(c.col + k)];
                if (w > have) {
                    const int each = (w - have + c.span - 1) / c.span;
                    for (int k = 0; k < c.span && c.col + k < columns; ++k)
                        out[static_cast<size_t>(c.col + k)] += each;
                }
            }
        }
    (void)table;
}

int tableWidths(Element* table, bool minimum, int depth)
{
    std::vector<Element*> rows;
    std::vector<Cell> cells;
    int columns = 0;
    buildGrid(table, rows, cells, columns);
    std::vector<int> widths;
    columnWidths(table, cells, columns, minimum, depth, widths, nullptr);
    int total = table->style.borderSpacing * (columns + 1);
    for (int w : widths)
        total += w;
    return total;
}

void layoutTable(Element* table, int contentW, int& usedW, int& usedH)
{
    std::vector<Element*> rows;
    std::vector<Cell> cells;
    int columns = 0;
    buildGrid(table, rows, cells, columns);
    const int spacing = table->style.borderSpacing;
    std::vector<int> minW, maxW, fixed(static_cast<size_t>(columns), -1);
    columnWidths(table, cells, columns, true, 0, minW, nullptr);
    columnWidths(table, cells, columns, false, 0, maxW, &fixed);
    // Percent widths of cells: "1%" asks for as little as the content allows.
    std::vector<int> percent(static_cast<size_t>(columns), -1);
    for (const Cell& c : cells)
        if (c.span == 1 && c.e->style.width.unit == Length::Percent)
            percent[static_cast<size_t>(c.col)] =
                std::max(percent[static_cast<size_t>(c.col)], c.e->style.width.resolve(contentW, 0));
    const int spaces = spacing * (columns + 1);
    int sumMin = 0, sumMax = 0;
    for (int i = 0; i < columns; ++i) {
        if (percent[static_cast<size_t>(i)] >= 0)
            maxW[static_cast<size_t>(i)] = std::max(minW[static_cast<size_t>(i)], percent[static_cast<size_t>(i)]);
        if (fixed[static_cast<size_t>(i)] >= 0)
            minW[static_cast<size_t>(i)] = std::max(minW[static_cast<size_t>(i)], fixed[static_cast<size_t>(i)]);
        sumMin += minW[static_cast<size_t>(i)];
        sumMax += std::max(maxW[static_cast<size_t>(i)], minW[static_cast<size_t>(i)]);
    }
    const bool explicitWidth = !table->style.width.isAuto();
    int target = explicitWidth ? contentW : std::min(contentW, sumMax + spaces);
    target = std::max(target, sumMin + spaces);
    std::vector<int> widths(static_cast<size_t>(columns), 0);
    const int inner = target - spaces;
    if (inner >= sumMax) {
        // Extra room goes to the columns that set no width of their own.
        int flexible = 0;
        for (int i = 0; i < columns; ++i)
            if (percent[static_cast<size_t>(i)] < 0 && fixed[static_cast<size_t>(i)] < 0)
                flexible += std::max(1, maxW[static_cast<size_t>(i)]);
        int extra = inner - sumMax;
        for (int i = 0; i < columns; ++i) {
            int w = std::max(maxW[static_cast<size_t>(i)], minW[static_cast<size_t>(i)]);
            if (flexible > 0 && percent[static_cast<size_t>(i)] < 0 && fixed[static_cast<size_t>(i)] < 0) {
                const int add = static_cast<int>(static_cast<long long>(extra) *
                                                 std::max(1, maxW[static_cast<size_t>(i)]) / flexible);
                w += add;
            } else if (flexible == 0 && columns > 0) {
                w += extra / columns;
            }
            widths[static_cast<size_t>(i)] = w;
        }
    } else {
        const int range = std::max(1, sumMax - sumMin);
        for (int i = 0; i < columns; ++i) {
            const int lo = minW[static_cast<size_t>(i)];
            const int hi = std::max(maxW[static_cast<size_t>(i)], lo);
            widths[static_cast<size_t>(i)] =
                lo + static_cast<int>(static_cast<long long>(hi - lo) * std::max(0, inner - sumMin) / range);
        }
    }
    std::vector<int> colX(static_cast<size_t>(columns) + 1, 0);
    const int left = table->box.border[3] + table->box.padding[3];
    colX[0] = left + spacing;
    for (int i = 0; i < columns; ++i)
        colX[static_cast<size_t>(i) + 1] = colX[static_cast<size_t>(i)] + widths[static_cast<size_t>(i)] + spacing;
    // Rows are as tall as their tallest cell; a cell over several rows makes the last of them taller when the rows
    // it spans are too short for it.
    const size_t rowCount = rows.size();
    std::vector<int> rowH(rowCount, 0);
    for (size_t r = 0; r < rowCount; ++r) {
        rows[r]->box.displayed = true;
        resolveEdges(rows[r], contentW);
        if (rows[r]->style.height.unit == Length::Px)
            rowH[r] = static_cast<int>(rows[r]->style.height.value);
    }
    for (Cell& c : cells) {
        const int end = std::min(columns, c.col + c.span);
        const int w = colX[static_cast<size_t>(end)] - colX[static_cast<size_t>(c.col)] - spacing;
        layoutBlock(c.e, w, -1, false, w);
        if (c.rowSpan == 1)
            rowH[static_cast<size_t>(c.row)] = std::max(rowH[static_cast<size_t>(c.row)], c.e->box.h);
    }
    auto spannedHeight = [&](const Cell& c) {
        int h = spacing * (c.rowSpan - 1);
        for (int k = 0; k < c.rowSpan; ++k)
            h += rowH[static_cast<size_t>(c.row + k)];
        return h;
    };
    for (const Cell& c : cells)
        if (c.rowSpan > 1) {
            const int missing = c.e->box.h - spannedHeight(c);
            if (missing > 0)
                rowH[static_cast<size_t>(c.row + c.rowSpan - 1)] += missing;
        }
    int y = table->box.border[0] + table->box.padding[0] + spacing;
    for (size_t r = 0; r < rowCount; ++r) {
        Element* row = rows[r];
        row->box.x = left;
        row->box.y = y;
        row->box.w = colX[static_cast<size_t>(columns)] - left;
        row->box.h = rowH[r];
        y += rowH[r] + spacing;
    }
    for (Cell& c : cells) {
        Element* cell = c.e;
        const int natural = cell->box.h;
        const int height = spannedHeight(c);
        cell->box.h = height;
        const int free = height - natural;
        if (free > 0) {
            const VerticalAlign va = cell->style.verticalAlign;
            const int dy = va == VerticalAlign::Bottom ? free : va == VerticalAlign::Top ? 0 : free / 2;
            if (dy > 0)
                shiftChildren(cell, dy);
        }
        // Cells are placed relative to their row.
        cell->box.x = colX[static_cast<size_t>(c.col)] - left;
        cell->box.y = 0;
    }
    // Row groups hold their rows: give them a box and make the rows relative to it.
    for (Element* row : rows) {
        Element* group = row->parent();
        if (group == table)
            continue;
        group->box.displayed = true;
    }
    for (Element* row : rows) {
        Element* group = row->parent();
        if (group == table)
            continue;
        // The group's box spans its rows; rows keep table coordinates minus the group's origin.
        (void)group;
    }
    for (Element* child : table->children()) {
        if (child->isText() || child->style.display != Display::TableRowGroup || !child->box.displayed)
            continue;
        int top = 1 << 30, bottom = 0;
        for (Element* row : child->children())
            if (!row->isText() && row->box.displayed) {
                top = std::min(top, row->box.y);
                bottom = std::max(bottom, row->box.y + row->box.h);
            }
        if (top > bottom)
            top = bottom = 0;
        child->box.x = left;
        child->box.y = top;
        child->box.w = colX[static_cast<size_t>(columns)] - left;
        child->box.h = bottom - top;
        for (Element* row : child->children())
            if (!row->isText() && row->box.displayed) {
                row->box.x -= child->box.x;
                row->box.y -= child->box.y;
            }
    }
    usedW = colX[static_cast<size_t>(columns)] - left;
    usedH = y - (table->box.border[0] + table->box.padding[0]);
    if (rows.empty())
        usedH = 0;
}

} // namespace

void shiftChildren(Element* e, int dy)
{
    for (Element* child : e->children()) {
        if (child->isText()) {
            for (Fragment& f : child->fragments)
                f.y += dy;
            continue;
        }
        if (!child->box.displayed)
            continue;
        child->box.y += dy;
        for (Fragment& f : child->fragments)
            f.y += dy;
    }
}

void layoutAtom(Element* e, int containingWidth)
{
    layoutBlock(e, containingWidth, -1, true);
}

bool isLayoutBoundary(const Element* e)
{
    if (!e || e->isText() || !e->box.displayed || !e->parent())
        return false;
    const ComputedStyle& s = e->style;
    if (s.flow != Flow::Default || s.floating || s.isPositioned() || s.position == Position::Relative)
        return false;
    if (s.display != Display::Block && s.display != Display::ListItem)
        return false;
    if (e->control && e->control->ownsContent())
        return false;
    if (!s.clips() || s.height.isAuto() || (!s.maxHeight.isAuto() && s.maxHeight.unit != Length::None))
        return false;
    return true;
}

bool restackChildren(Element* b)
{
    Box& box = b->box;
    const int left = box.border[3] + box.padding[3];
    const int top = box.border[0] + box.padding[0];
    int y = top, right = 0;
    bool afterBlock = false;
    int lastMargin = 0;
    for (Element* child : b->children()) {
        if (child->isText()) {
            if (!child->fragments.empty())
                return false;
            continue;
        }
        if (!child->box.displayed)
            continue;
        const ComputedStyle& s = child->style;
        if (s.isPositioned() || s.floating || isInlineLevel(child) || s.position == Position::Relative)
            return false;
        if (s.margin.left.isAuto() || s.margin.right.isAuto())
            return false;
        if (afterBlock)
            y += collapseMargins(lastMargin, child->box.margin[0]) - lastMargin - child->box.margin[0];
        child->box.x = left + child->box.margin[3];
        child->box.y = y + child->box.margin[0];
        y += child->box.margin[0] + child->box.h + child->box.margin[2];
        afterBlock = true;
        lastMargin = child->box.margin[2];
        right = std::max(right, child->box.w + child->box.margin[1] + child->box.margin[3]);
    }
    const int viewH =
        box.h - box.border[0] - box.border[2] - box.padding[0] - box.padding[2] - (box.scrollbarH ? kScrollbarSize : 0);
    const int used = y - top;
    // A scroll bar that has to appear or go changes the width of everything inside.
    if (b->style.overflowY == Overflow::Auto && (used > viewH) != box.scrollbarV)
        return false;
    box.contentH = used;
    box.contentW = right;
    box.scrollY = std::clamp(box.scrollY, 0, std::max(0, used - viewH));
    return true;
}

bool relayoutChild(Element* b, Element* child)
{
    if (!isLayoutBoundary(b) || child->parent() != b || child->isText())
        return false;
    const Box& box = b->box;
    const int innerW = box.w - horizontalExtras(box) - (box.scrollbarV ? kScrollbarSize : 0);
    const int innerH = box.h - verticalExtras(box);
    if (child->style.display == Display::None) {
        setHidden(child);
        return restackChildren(b);
    }
    if (isInlineLevel(child) || child->style.isPositioned())
        return false;
    layoutBlock(child, std::max(0, innerW), innerH, false);
    applyRelative(child);
    return restackChildren(b);
}

void layoutDocument(Element* root, int width, int height)
{
    if (!root)
        return;
    g_viewportW = std::max(0, width);
    g_viewportH = std::max(0, height);
    resolveEdges(root, width);
    ComputedStyle saved = root->style;
    root->style.width = Length::px(static_cast<float>(std::max(0, width - root->box.margin[1] - root->box.margin[3])));
    root->style.borderBox = true;
    if (height > 0) {
        root->style.height =
            Length::px(static_cast<float>(std::max(0, height - root->box.margin[0] - root->box.margin[2])));
        root->style.position = Position::Relative;
    }
    layoutBlock(root, width, height, false);
    root->style = std::move(saved);
    root->box.x = root->box.margin[3];
    root->box.y = root->box.margin[0];
    if (root->style.position == Position::Static)
        layoutPositioned(root);
    applyRelative(root);
}

namespace {

// The lowest bottom edge of everything displayed under e, relative to e's border box.
int contentBottom(const Element* e, int depth)
{
    int bottom = 0;
    if (depth > 200)
        return 0;
    std::vector<const Element*> anchoredBelow;
    for (const Element* child : e->children()) {
        if (child->isText()) {
            for (const Fragment& f : child->fragments)
                bottom = std::max(bottom, f.y + f.h);
            continue;
        }
        if (!child->box.displayed)
            continue;
        const ComputedStyle& cs = child->style;
        // A box held to the bottom needs its own room below everything else, or the content runs under it.
        if (cs.isPositioned() && cs.offset.top.isAuto() && !cs.offset.bottom.isAuto()) {
            anchoredBelow.push_back(child);
            continue;
        }
        int own = child->box.y + child->box.h + child->box.margin[2];
        if (cs.height.isAuto() && !cs.isPositioned())
            own = std::max(own, child->box.y + contentBottom(child, depth + 1) + child->box.padding[2] +
                                    child->box.border[2] + child->box.margin[2]);
        else if (cs.isPositioned() && !cs.offset.bottom.isAuto() && !cs.offset.top.isAuto() && cs.height.isAuto())
            own = std::max(own, child->box.y + contentBottom(child, depth + 1) + child->box.padding[2] +
                                    child->box.border[2] + cs.offset.bottom.resolve(0, cs.fontSize));
        bottom = std::max(bottom, own);
    }
    const int inFlow = bottom;
    for (const Element* child : anchoredBelow)
        bottom = std::max(bottom, inFlow + child->box.margin[0] + child->box.h + child->box.margin[2] +
                                      child->style.offset.bottom.resolve(0, child->style.fontSize));
    return bottom;
}

} // namespace

int documentMinWidth(Element* root)
{
    return root ? minContentWidth(root) : 0;
}

int documentMinHeight(Element* root, int width)
{
    if (!root)
        return 0;
    layoutDocument(root, width, 0);
    return contentBottom(root, 0) + root->box.padding[2] + root->box.border[2] + root->box.margin[0] +
           root->box.margin[2];
}

bool elementRect(const Element* e, int& x, int& y, bool scrolled)
{
    x = y = 0;
    if (!e)
        return false;
    const Element* node = e;
    if (!e->isText() && !e->box.displayed)
        return false;
    for (const Element* p = node; p; p = p->parent()) {
        if (!p->isText() && p->parent() && !p->box.displayed)
            return false;
        x += p->box.x;
        y += p->box.y;
        if (scrolled && p->parent() && !(p->style.position == Position::Fixed)) {
            x -= p->parent()->box.scrollX;
            y -= p->parent()->box.scrollY;
        }
    }
    return true;
}

} // namespace hl
