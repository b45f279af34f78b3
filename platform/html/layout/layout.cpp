/*
 * Gives elements their boxes by walking the tree from the root. A block settles its content width
 * first, lays its children out in that width, then takes its height from them unless it has one of
 * its own. Block children are stacked here, while inline runs, tables and other flows go to their
 * own functions and come back with the height used. Boxes held by offsets are placed once their
 * container has its size, and relative offsets are added in a last pass. Floats reach a child
 * block through a file-level list that must be filled right before that child is laid out.
 */
#include "platform/html/layout/layout.h"

#include "platform/html/layout/boxes.h"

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

// Set by layoutDocument before any box is laid out, with negative sizes taken as 0.
// layoutPositioned measures against these instead of the root's own box, so boxes held to the root
// follow the viewport and not the length of the page.
int g_viewportW = 0;
int g_viewportH = 0;

// Floats of the parent that reach into the block being laid out, in that block's coordinates.
std::vector<Exclusion> g_inherited;

// Lays out children in block flow (with runs of inline content as lines); returns the content height.
// Where two block margins meet, the larger one alone separates the boxes (with negative margins: the largest
// positive less the most negative).
int collapseMargins(int a, int b)
{
    if (a >= 0 && b >= 0)
        return std::max(a, b);
    // Two negative margins do not add up either: -10 and -4 give -10.
    if (a < 0 && b < 0)
        return std::min(a, b);
    // With opposite signs the sum is the positive less the negative: 20 and -5 leave 15.
    return a + b;
}

// Positions are relative to e's border box, so y starts below the top border and padding, and the
// returned height leaves both out. Inline-level children wait in `run` until a block child or the
// end of the list turns them into lines. contentH is passed down for children with relative
// heights; a negative value means the height is not known yet.
int layoutChildren(Element* e, int contentW, int contentH)
{
    // Edge arrays run top, right, bottom, left, so index 3 is the left side and index 0 the top.
    const int left = e->box.border[3] + e->box.padding[3];
    int y = e->box.border[0] + e->box.padding[0];
    const int top = y;
    int maxRight = 0;
    std::vector<Element*> run;
    std::vector<Exclusion> active;
    // Taking the list by swap also empties the global one. Blocks nested in this one would
    // otherwise pick up the same floats with coordinates that belong to this block.
    active.swap(g_inherited);
    // Raised only by floats that start in this block. Inherited floats are left out, since the
    // block that owns them makes room for them.
    int floatBottom = y;
    // The bottom margin of the block just placed, which the next block's top margin collapses with; none once
    // inline content or the start of the box comes between.
    bool afterBlock = false;
    int lastMargin = 0;
    auto flushRun = [&]() {
        if (run.empty())
            return;
        // Lines now stand between the two blocks, so the next block's top margin no longer
        // collapses with the previous bottom margin.
        afterBlock = false;
        LineResult lines = layoutLines(e, run, left, y, contentW, active);
        y += lines.height;
        maxRight = std::max(maxRight, lines.width);
        // Floats come back in this block's coordinates and stay active, so later runs and later
        // blocks are narrowed beside them too.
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
        // The pending run is not flushed here, so text before and after a positioned element can
        // share a line, and the y recorded is the top of that run.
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
        // The margins are needed below, before layoutBlock resolves the same edges for itself.
        resolveEdges(child, contentW);
        if (afterBlock) {
            // y already includes the previous bottom margin, and the child's top margin is added
            // further down, so both are taken out here. With y at 110, a bottom margin of 10 and a
            // top margin of 16: 110 - 10 + 16 - 16 = 100, and the child's border box starts at
            // 116, a gap of 16 and not 26.
            y -= lastMargin;
            y += collapseMargins(lastMargin, child->box.margin[0]) - child->box.margin[0];
        }
        // Floats beside this block take room from its lines.
        g_inherited.clear();
        // The top is that of the child's border box, but left and right are the edges of its
        // content, since an exclusion's widths count from the content edges of the block it is
        // given to.
        const int childTop = y + child->box.margin[0];
        const int childLeft = left + child->box.margin[3] + child->box.border[3] + child->box.padding[3];
        const int childRight = left + contentW - child->box.margin[1] - child->box.border[1] - child->box.padding[1];
        for (const Exclusion& x : active)
            if (x.bottom > childTop) {
                // The child's own margin, border and padding may already clear part of the float.
                // A float 100 wide beside a child whose content starts 20 further in takes 80 from
                // its lines; one that does not reach the content takes 0.
                const int leftTaken = x.left > 0 ? std::max(0, left + x.left - childLeft) : 0;
                const int rightTaken = x.right > 0 ? std::max(0, childRight - (left + contentW - x.right)) : 0;
                g_inherited.push_back({x.top - childTop, x.bottom - childTop, leftTaken, rightTaken});
            }
        // These take no floats from outside. A list left filled would go to whichever nested block
        // first reached layoutChildren, with the wrong origin.
        if (child->style.display == Display::Table || child->style.flow != Flow::Default || child->control)
            g_inherited.clear();
        layoutBlock(child, contentW, contentH, false);
        // Not each way through layoutBlock reaches the swap in layoutChildren, so the list is
        // emptied here before the next sibling.
        g_inherited.clear();
        child->box.x = left + child->box.margin[3];
        // Auto side margins centre a block of definite width.
        if (child->style.margin.left.isAuto() && child->style.margin.right.isAuto()) {
            // A block of 400 in a width of 600 leaves 200 and moves in by 100. A block wider than
            // the room keeps its place at the left edge.
            const int space = contentW - child->box.w;
            if (space > 0)
                child->box.x = left + space / 2;
        } else if (child->style.margin.left.isAuto() && !child->style.margin.right.isAuto()) {
            // With the left margin alone auto, the block goes to the right edge, less its own
            // right margin.
            const int space = contentW - child->box.w - child->box.margin[1];
            if (space > 0)
                child->box.x = left + space;
        }
        child->box.y = y + child->box.margin[0];
        // The bottom margin is counted at once. A following block takes it back out when the
        // margins collapse; after the last block it stays part of the content height.
        y += child->box.margin[0] + child->box.h + child->box.margin[2];
        afterBlock = true;
        lastMargin = child->box.margin[2];
        maxRight = std::max(maxRight, child->box.w + child->box.margin[1] + child->box.margin[3]);
    }
    flushRun();
    // Widest outer width met among lines and blocks. layoutBlock compares it with the inner width
    // to decide on a horizontal scroll bar and the scroll range.
    e->box.contentW = maxRight;
    // The block holds its floats.
    return std::max(y, floatBottom) - top;
}

void layoutPositioned(Element* container);

// Chooses how the inside of e is laid out, with the first match winning: a control that draws from
// its own content, a table, another flow, then plain block flow. usedH receives the content height
// without padding or border, and box.contentW the width used. layoutBlock may call this twice for
// one box, the second time with less width.
void layoutContent(Element* e, int contentW, int contentH, int& usedH)
{
    // The children get no boxes at all here, so they are marked hidden, or boxes from an earlier
    // layout would still count as displayed.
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
    // A control that lets its children be laid out is still at least as tall as its intrinsic
    // height.
    if (e->control) {
        int w = 0, h = 0;
        if (e->control->intrinsicSize(e, w, h))
            usedH = std::max(usedH, h);
    }
}

// Position of e's parent's border box relative to the container's border box.
bool offsetWithin(const Element* e, const Element* container, int& x, int& y)
{
    // The walk starts at the parent because e's own position is already relative to it. For a
    // direct child of the container the sum stays 0, 0.
    x = y = 0;
    for (const Element* p = e->parent(); p && p != container; p = p->parent()) {
        x += p->box.x;
        y += p->box.y;
    }
    return true;
}

// Finds the positioned elements that belong to this container, in document order. Text and hidden
// elements are passed over together with what lies below them.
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

// Places the positioned descendants against the container's padding box, or against the viewport
// for the root. The container's width, height and border must be final, which is why layoutBlock
// calls this at its very end.
void layoutPositioned(Element* container)
{
    std::vector<Element*> items;
    collectPositioned(container, items, true);
    const Box& cb = container->box;
    const bool root = !container->parent();
    const int padLeft = root ? 0 : cb.border[3];
    const int padTop = root ? 0 : cb.border[0];
    // A container 200 wide with borders of 1 offers 198. Offsets and sizes of the boxes below are
    // resolved against this.
    const int padW = root ? g_viewportW : cb.w - cb.border[1] - cb.border[3];
    const int padH = root ? g_viewportH : cb.h - cb.border[0] - cb.border[2];
    for (Element* e : items) {
        const ComputedStyle& s = e->style;
        int baseX = 0, baseY = 0;
        offsetWithin(e, container, baseX, baseY);
        // The flow left the box's place relative to its parent; adding the base turns it into
        // container coordinates, in which the offsets are also worked out.
        const int staticX = e->box.x + baseX, staticY = e->box.y + baseY;
        resolveEdges(e, padW);
        const bool hasL = !s.offset.left.isAuto(), hasR = !s.offset.right.isAuto();
        const bool hasT = !s.offset.top.isAuto(), hasB = !s.offset.bottom.isAuto();
        const int l = s.offset.left.resolve(padW, s.fontSize), r = s.offset.right.resolve(padW, s.fontSize);
        const int t = s.offset.top.resolve(padH, s.fontSize), bo = s.offset.bottom.resolve(padH, s.fontSize);
        const int marginsW = e->box.margin[1] + e->box.margin[3];
        const int marginsH = e->box.margin[0] + e->box.margin[2];
        // A negative value means that no width is forced.
        int forced = -1;
        // With both sides fixed and no width set, the box stretches between them: 500 less offsets
        // of 20 and 30 gives 450. This is a border-box width, as layoutBlock takes padding and
        // border off a forced width itself.
        if (hasL && hasR && s.width.isAuto())
            forced = std::max(0, padW - l - r - marginsW);
        if (forced >= 0)
            layoutBlock(e, padW, padH, false, forced);
        else
            layoutBlock(e, padW, padH, true);
        // Top and bottom together set the height in the same way. The first pass has shown how
        // tall the content is; a second is made only if the stretched height differs from that.
        if (hasT && hasB && s.height.isAuto()) {
            const int h = std::max(0, padH - t - bo - marginsH);
            const int inner = std::max(0, h - verticalExtras(e->box));
            if (inner != e->box.h - verticalExtras(e->box)) {
                // Lay out again with the definite height, so "height: 100%" children and scrolling work.
                ComputedStyle saved = e->style;
                // The height property counts padding and border in one box model and leaves them
                // out in the other, so the value is chosen to give the same outer height in both.
                e->style.height = Length::px(static_cast<float>(e->style.borderBox ? h : inner));
                if (forced >= 0)
                    layoutBlock(e, padW, padH, false, forced);
                else
                    layoutBlock(e, padW, padH, true);
                // The auto height has to come back, or the next layout would take this computed
                // one for a height set in the style and the box would stop following its
                // container.
                e->style = std::move(saved);
            }
        }
        // Left wins over right and top over bottom when both are set. From the right: in a width
        // of 300, an offset of 10 and a box of 50 without margins give x = 240, plus the
        // container's left border.
        int x = hasL   ? padLeft + l + e->box.margin[3]
                : hasR ? padLeft + padW - r - e->box.w - e->box.margin[1]
                       : staticX;
        int y = hasT   ? padTop + t + e->box.margin[0]
                : hasB ? padTop + padH - bo - e->box.h - e->box.margin[2]
                       : staticY;
        // Back from container coordinates to the parent's, in which positions are stored.
        e->box.x = x - baseX;
        e->box.y = y - baseY;
    }
}

// The position of a relative element moves its box after layout; positioned children follow it.
void applyRelative(Element* e)
{
    // The offsets are added to the positions layout left behind, so this must run once after a
    // layout of the same elements; a second run would move them twice.
    for (Element* child : e->children()) {
        if (child->isText() || !child->box.displayed)
            continue;
        // Left wins over right and top over bottom. An offset from the right or bottom moves the
        // box the opposite way, hence the subtraction.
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

} // namespace

// Sizes e and lays out its inside; the caller then sets box.x and box.y. Forced sizes are
// border-box sizes, and a negative one means none. A negative containingHeight stands for a height
// not known yet. With shrink set, a box without a definite width fits its content instead of
// filling the container.
void layoutBlock(Element* e, int containingWidth, int containingHeight, bool shrink, int forcedWidth, int forcedHeight)
{
    ComputedStyle& s = e->style;
    Box& b = e->box;
    b.displayed = true;
    // layoutLines records a baseline only while this is negative, so without the reset the value
    // from an earlier layout would stay.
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
        // The call fills intrinsicW even for a control that does not own its content, and the
        // branch below still uses it as a minimum.
        if (e->control && e->control->intrinsicSize(e, intrinsicW, intrinsicH) && e->control->ownsContent()) {
            contentW = intrinsicW;
        } else {
            // The content widths include e's own margins, border and padding, which are taken off
            // to compare with the available content width.
            const int minW = minContentWidth(e) - extrasW - marginsW;
            const int maxW = maxContentWidth(e) - extrasW - marginsW;
            // Shrink to fit. With a minimum of 80 and a maximum of 300, an available 200 gives
            // 200, an available 50 gives 80 and an available 500 gives 300.
            contentW = std::min(std::max(minW, available), std::max(maxW, 0));
            if (e->control && intrinsicW > contentW)
                contentW = intrinsicW;
        }
    } else {
        contentW = std::max(0, containingWidth - marginsW - extrasW);
    }
    contentW = clampWidth(e, contentW, containingWidth);
    // Stays -1 while the height follows the content; the tests on ownH below depend on that.
    int ownH = -1;
    if (forcedHeight >= 0)
        ownH = std::max(0, forcedHeight - extrasH);
    else if (definiteHeight(s, containingHeight))
        ownH = contentSize(s, s.height, containingHeight, extrasH);
    // Compares by the order of the enum, so the values from Auto upwards must be the ones that can
    // scroll.
    const bool scrollY = s.overflowY >= Overflow::Auto;
    // A fixed-height scrolling box that overflows lays its content out twice, so nested ones would cost twice per
    // level; inside more than a few of them, a box takes its scroll bar at once.
    static int s_scrollingDepth = 0;
    constexpr int kMaxScrollingDepth = 8;
    const bool measured = scrollY && ownH >= 0;
    const bool alwaysY = s.overflowY == Overflow::Scroll || (measured && s_scrollingDepth >= kMaxScrollingDepth);
    b.scrollbarV = alwaysY;
    b.scrollbarH = s.overflowX == Overflow::Scroll;
    // The vertical bar takes its room from the content: 300 becomes 288.
    int innerW = contentW - (b.scrollbarV ? kScrollbarSize : 0);
    int usedH = 0;
    // Adds 1 for a measured box and 0 otherwise. The same amount is taken off below, so no return
    // may be put between the two.
    s_scrollingDepth += measured;
    layoutContent(e, std::max(0, innerW), ownH, usedH);
    // The first pass assumed there was no bar. If the content is too tall, the bar takes width and
    // everything is laid out again in what remains. A horizontal bar lowers the limit: with a
    // height of 200, content of 190 already overflows the 188 left.
    if (measured && !b.scrollbarV && usedH > ownH - (b.scrollbarH ? kScrollbarSize : 0)) {
        b.scrollbarV = true;
        innerW = std::max(0, contentW - kScrollbarSize);
        layoutContent(e, innerW, ownH, usedH);
    }
    s_scrollingDepth -= measured;
    // One pixel of overflow is tolerated and brings no bar.
    if (s.overflowX >= Overflow::Auto && !b.scrollbarH && b.contentW > innerW + 1)
        b.scrollbarH = true;
    // A box that follows its content grows by the height of the horizontal bar, so the bar does
    // not cover the last line.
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
    // The scroll position survives a new layout but is held to the new range. Content of 500 in a
    // height of 200 allows 300, so an earlier 400 becomes 300.
    const int maxScrollY = std::max(0, usedH - (contentH - (b.scrollbarH ? kScrollbarSize : 0)));
    const int maxScrollX = std::max(0, b.contentW - innerW);
    b.scrollY = std::clamp(b.scrollY, 0, maxScrollY);
    b.scrollX = std::clamp(b.scrollX, 0, maxScrollX);
    // Needs b.w and b.h, so it comes after they are set. A static box leaves its positioned
    // descendants to a container further up.
    if (s.position != Position::Static)
        layoutPositioned(e);
}

// Moves the direct children only. Deeper boxes and fragments are stored relative to their parent
// and follow without being touched.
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

// The height is passed as unknown, and the width shrinks to the content unless the style sets one.
void layoutAtom(Element* e, int containingWidth)
{
    layoutBlock(e, containingWidth, -1, true);
}

bool isLayoutBoundary(const Element* e)
{
    // The root is left out too, as it has no parent.
    if (!e || e->isText() || !e->box.displayed || !e->parent())
        return false;
    const ComputedStyle& s = e->style;
    if (s.flow != Flow::Default || s.floating || s.isPositioned() || s.position == Position::Relative)
        return false;
    if (s.display != Display::Block && s.display != Display::ListItem)
        return false;
    if (e->control && e->control->ownsContent())
        return false;
    // An auto height or a maximum height would let the content change the outer size. A maximum
    // that is auto or has the unit None counts as no limit.
    if (!s.clips() || s.height.isAuto() || (!s.maxHeight.isAuto() && s.maxHeight.unit != Length::None))
        return false;
    return true;
}

// Uses the sizes the children already have and redoes only their positions, with the same margin
// arithmetic as layoutChildren. It moves children as it goes, so after a false return some have
// new places and others old ones, and a full layout has to follow.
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
            // Text with fragments stands on lines, which cannot be stacked here. Text without any
            // takes no room and is skipped.
            if (!child->fragments.empty())
                return false;
            continue;
        }
        if (!child->box.displayed)
            continue;
        const ComputedStyle& s = child->style;
        if (s.isPositioned() || s.floating || isInlineLevel(child) || s.position == Position::Relative)
            return false;
        // Auto side margins depend on the room left over, which layoutChildren works out and this
        // does not.
        if (s.margin.left.isAuto() || s.margin.right.isAuto())
            return false;
        // The same collapse in one step: after a bottom margin of 20, a top margin of 8 gives 20 -
        // 20 - 8 = -8, the 8 is added back below, and the gap is 20.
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
    // Content that became shorter must not leave the box scrolled past its end.
    box.scrollY = std::clamp(box.scrollY, 0, std::max(0, used - viewH));
    return true;
}

// Works from the sizes b got in the last layout, including the room its scroll bar takes, so b
// must have been laid out before. A false return after the child was laid out again means that its
// siblings may not fit around it yet.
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
    // layoutBlock gave the child's descendants fresh positions without their relative offsets, so
    // these are added again.
    applyRelative(child);
    return restackChildren(b);
}

void layoutDocument(Element* root, int width, int height)
{
    if (!root)
        return;
    g_viewportW = std::max(0, width);
    g_viewportH = std::max(0, height);
    // Gives the root's margins, which the forced width and height below leave room for.
    resolveEdges(root, width);
    // The root is made to fill the viewport by changing its style for the length of this layout.
    // With borderBox set, its padding and border count inside that size.
    ComputedStyle saved = root->style;
    root->style.width = Length::px(static_cast<float>(std::max(0, width - root->box.margin[1] - root->box.margin[3])));
    root->style.borderBox = true;
    // A height of 0 asks for the natural height, so the root then keeps the height its style
    // gives. documentMinHeight relies on this.
    if (height > 0) {
        root->style.height =
            Length::px(static_cast<float>(std::max(0, height - root->box.margin[0] - root->box.margin[2])));
        root->style.position = Position::Relative;
    }
    layoutBlock(root, width, height, false);
    root->style = std::move(saved);
    root->box.x = root->box.margin[3];
    root->box.y = root->box.margin[0];
    // With a height of 0 a static root was not made relative, and layoutBlock then passed over its
    // positioned boxes; they are placed here.
    if (root->style.position == Position::Static)
        layoutPositioned(root);
    // Comes last because positioned boxes are placed from the positions before relative offsets.
    applyRelative(root);
}

namespace {

// The lowest bottom edge of everything displayed under e, relative to e's border box.
int contentBottom(const Element* e, int depth)
{
    int bottom = 0;
    // Bounds the recursion; content nested deeper than this does not count.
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
        // The outer bottom edge, margin included, in e's coordinates because box.y is relative to
        // the parent.
        int own = child->box.y + child->box.h + child->box.margin[2];
        // Looks inside as well, since something below may reach further down than the box itself.
        // A box with a set height counts with that height alone.
        if (cs.height.isAuto() && !cs.isPositioned())
            own = std::max(own, child->box.y + contentBottom(child, depth + 1) + child->box.padding[2] +
                                    child->box.border[2] + child->box.margin[2]);
        else if (cs.isPositioned() && !cs.offset.bottom.isAuto() && !cs.offset.top.isAuto() && cs.height.isAuto())
            own = std::max(own, child->box.y + contentBottom(child, depth + 1) + child->box.padding[2] +
                                    child->box.border[2] + cs.offset.bottom.resolve(0, cs.fontSize));
        bottom = std::max(bottom, own);
    }
    // Kept apart so that each box held to the bottom is measured from the end of the other content
    // and not from another such box. Content ending at 400 and a box 40 high held 10 from the
    // bottom need 450.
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

// Runs a real layout at height 0 and leaves its result in the tree. The document has to be laid
// out again at its actual size before the boxes are used.
int documentMinHeight(Element* root, int width)
{
    if (!root)
        return 0;
    layoutDocument(root, width, 0);
    // contentBottom counts from the border box's top edge, so the top padding and border are
    // already in it and only the bottom ones are added.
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
        // A hidden ancestor means there is no rectangle. x and y may by then hold part of the sum,
        // so they count only when the result is true.
        if (!p->isText() && p->parent() && !p->box.displayed)
            return false;
        x += p->box.x;
        y += p->box.y;
        // The parent's scroll offset moves what is inside it, except a child with fixed position.
        if (scrolled && p->parent() && !(p->style.position == Position::Fixed)) {
            x -= p->parent()->box.scrollX;
            y -= p->parent()->box.scrollY;
        }
    }
    return true;
}

} // namespace hl
