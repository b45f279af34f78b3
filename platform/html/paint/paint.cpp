/*
 * Turns the laid-out element tree into a flat list of drawing items, paints an area of the page
 * from it with GDI and finds the element under a point. buildDisplayList walks the tree in
 * painting order, puts positioned boxes aside to follow the flow content by z-index, then works
 * out bounds and extents. paintList goes forward through that list and hitList goes backward, so
 * both agree on what lies on top. Items hold plain element pointers, so a list must be rebuilt
 * once the tree changes. Draw handlers run in the middle of painting, so the view's generation is
 * checked after them.
 */
#include "platform/html/paint/paint.h"

#include "platform/html/api/view.h"
#include "platform/html/controls/control.h"
#include "platform/html/layout/fonts.h"
#include "platform/html/layout/layout.h"

#include <algorithm>
#include <cmath>

namespace hl {

// Whether all an element draws lies within its border box: a static block whose height is its content's, or that
// clips what overflows it.
int outlineReach(const ComputedStyle& s)
{
    // The reach is how far the ring's outer edge stands off the border box: width 2 with offset 3
    // reaches 5 pixels. Callers take 0 to mean that no outline item is needed.
    if (s.outlineStyle == BorderStyle::None || s.outlineWidth <= 0)
        return 0;
    return std::max(0, s.outlineWidth + s.outlineOffset);
}

// Answers false whenever it cannot tell cheaply, since scrolledAway drops a child on a true answer
// and a wrong true would make visible content vanish.
bool drawsWithinItsBox(const Element* e)
{
    if (e->isText() || !e->box.displayed)
        return false;
    const ComputedStyle& s = e->style;
    if (outlineReach(s) > 0)
        return false;
    // Positioned and floating boxes may be drawn away from their place in the flow, and an inline
    // box is drawn by its line fragments and not by its box.
    if (s.position != Position::Static || s.zIndex != 0 || s.floating || !s.isBlockLevel())
        return false;
    // With a fixed or a maximum height the content may be taller than the box and spill out below
    // it, unless the box clips.
    return s.clips() || (s.height.isAuto() && s.maxHeight.unit == Length::None);
}

namespace {

// A positioned box waiting for its turn. x and y are the page position of its border box, with the
// parent's offset already added; clip is chosen when the box is put aside, as the walk's own clip
// is gone by the time it is drawn.
struct Deferred {
    Element* e;
    int x, y;
    RECT clip;
    int z;
    size_t order;
};

RECT intersect(const RECT& a, const RECT& b)
{
    // Rectangles that do not meet give an empty result, not an inverted one: 0..10 with 20..30
    // first yields left 20 and right 10, and right is then raised to 20. Further intersections and
    // the emptiness tests rely on that.
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

bool isInlineBox(const Element* e)
{
    // Controls and floating elements have one box of their own even when displayed inline, so they
    // take the Block path with a border box instead of being drawn line by line.
    return !e->isText() && e->style.display == Display::Inline && !e->control && !e->style.floating;
}

// clip is what the element's box is cut to; outer is the clip of its nearest positioned ancestor, which is all that
// cuts an absolutely placed box.
void walk(Element* e, int px, int py, const RECT& clip, const RECT& outer, std::vector<DisplayItem>& out,
          std::vector<Deferred>& later, int depth, bool deferPositioned);

// Walks the positioned boxes put aside, by z-index, each cut to `confine` as well as its own clip.
void flushDeferred(std::vector<DisplayItem>& out, std::vector<Deferred>& later, int depth, const RECT& confine);

// Whether a child of a scrolling box lies wholly outside what the box shows, with nothing of it reaching further
// than its own box: such children (most lines of a long log) need no place in the list until scrolled to.
bool scrolledAway(const Element* child, int oy, const RECT& clip)
{
    if (!drawsWithinItsBox(child))
        return false;
    // The oy passed in already has the parent's scroll offset taken off, so top and bottom are
    // where the child stands now. Only the vertical direction is tested, and a child that merely
    // touches the edge of the clip counts as away.
    const int top = oy + child->box.y, bottom = top + child->box.h;
    return bottom <= clip.top || top >= clip.bottom;
}

void walkChildren(Element* e, int ox, int oy, const RECT& clip, const RECT& outer, std::vector<DisplayItem>& out,
                  std::vector<Deferred>& later, int depth)
{
    // Culling makes the list depend on the scroll position: after scrolling, the list has to be
    // built again for the children that came into view.
    const bool cull = e->style.scrolls() && !isInlineBox(e);
    for (Element* child : e->children()) {
        if (cull && scrolledAway(child, oy, clip))
            continue;
        walk(child, ox, oy, clip, outer, out, later, depth + 1, true);
    }
}

// px and py are the page position the element's own offsets count from. deferPositioned is false
// only for the root and for a box that flushDeferred has taken up; with true there, the box would
// be put aside again instead of drawn.
void walk(Element* e, int px, int py, const RECT& clip, const RECT& outer, std::vector<DisplayItem>& out,
          std::vector<Deferred>& later, int depth, bool deferPositioned)
{
    // Bounds the recursion, so that very deep markup cannot exhaust the stack; what is nested
    // deeper is left out of the list.
    if (depth > 300)
        return;
    // Fragment positions count from the parent's origin, so the item keeps px and py without
    // adding a box offset. Inline boxes below do the same.
    if (e->isText()) {
        if (!e->fragments.empty())
            out.push_back({DisplayItem::Text, e, px, py, clip});
        return;
    }
    if (!e->box.displayed || e->style.display == Display::None)
        return;
    // A relative box keeps the clip of the place it stands in, an absolute one takes that of its
    // nearest positioned ancestor, and a fixed one starts with no clip. flushDeferred still cuts
    // each of them to the confines of the list it was put in.
    if (deferPositioned && e->style.position != Position::Static && (e->style.isPositioned() || e->style.zIndex != 0)) {
        int x = px + e->box.x, y = py + e->box.y;
        // A fixed box does not follow the position reached by this walk, so its corner is taken
        // from elementRect.
        if (e->style.position == Position::Fixed) {
            int ax = 0, ay = 0;
            elementRect(e, ax, ay, false);
            x = ax;
            y = ay;
        }
        // Wide enough to stand for no clip at all, while adding offsets to it stays far from
        // overflowing.
        const RECT all{-100000, -100000, 100000, 100000};
        later.push_back({e, x, y,
                         e->style.position == Position::Fixed      ? all
                         : e->style.position == Position::Relative ? clip
                                                                   : outer,
                         e->style.zIndex, later.size()});
        return;
    }
    if (isInlineBox(e)) {
        out.push_back({DisplayItem::InlineBox, e, px, py, clip});
        walkChildren(e, px + e->box.x, py + e->box.y, clip, outer, out, later, depth);
        if (outlineReach(e->style) > 0)
            out.push_back({DisplayItem::Outline, e, px, py, clip});
        return;
    }
    // From here on the item carries the border box's own corner, unlike text and inline items,
    // which carry the parent's origin.
    const int x = px + e->box.x, y = py + e->box.y;
    // An index and not a reference, because the items pushed below may move the vector's storage.
    // Once end is set, the range from self up to end holds the block and what was drawn with it,
    // which lets paintList jump over it in one step.
    const size_t self = out.size();
    out.push_back({DisplayItem::Block, e, x, y, clip});
    // The outline goes over what the element draws, as the last of its items.
    const bool outlined = outlineReach(e->style) > 0;
    // Such a control draws its content itself, so its children get no items. The overlay still
    // follows, for the scroll bars and the foreground handlers.
    if (e->control && e->control->ownsContent()) {
        out.push_back({DisplayItem::Overlay, e, x, y, clip});
        if (outlined)
            out.push_back({DisplayItem::Outline, e, x, y, clip});
        out[self].end = out.size();
        return;
    }
    RECT inner = clip;
    if (e->style.clips()) {
        const Box& b = e->box;
        // Borders are indexed top, right, bottom, left. Clipping is to the padding box, so content
        // never runs over the border: a box at x 10, 100 wide with 1-pixel borders, shows its
        // content from 11 to 109.
        RECT padding{x + b.border[3], y + b.border[0], x + b.w - b.border[1], y + b.h - b.border[2]};
        inner = intersect(clip, padding);
    }
    // The root counts as positioned, so absolute boxes without a positioned ancestor are cut to
    // the root's inner clip.
    const bool positioned = e->style.position != Position::Static || !e->parent();
    if (e->style.clips() && e->parent() && e->tag() != "body") {
        // A box that clips confines all it holds: its positioned content, fixed included, is cut to it and drawn
        // with it, beneath what follows the box. Markup set into such a box (a news item) stays inside it.
        std::vector<Deferred> inside;
        // Children are shifted back by the scroll offset: at scrollY 30 a child at 50 is placed 20
        // below the box's top. The inner clip goes in as outer too, so absolute boxes are cut by
        // it as well.
        walkChildren(e, x - e->box.scrollX, y - e->box.scrollY, inner, inner, out, inside, depth);
        // Must come before end is set, so that the positioned boxes fall into this block's range
        // and are skipped or drawn together with it.
        flushDeferred(out, inside, depth + 1, inner);
    } else {
        // Positioned boxes found here go to the caller's list and land after this block's range,
        // so its extent says nothing about them.
        walkChildren(e, x - e->box.scrollX, y - e->box.scrollY, inner, positioned ? inner : outer, out, later, depth);
    }
    // Comes after the children, so that scroll bars and foreground drawing lie over the content.
    // It uses the outer clip, because the bars stand beside what is scrolled.
    if (e->box.scrollbarV || e->box.scrollbarH || e->control)
        out.push_back({DisplayItem::Overlay, e, x, y, clip});
    if (outlined)
        out.push_back({DisplayItem::Outline, e, x, y, clip});
    out[self].end = out.size();
}

// The box around every line fragment of the item's element; empty when it has none.
RECT fragmentsBox(const DisplayItem& item)
{
    // Starts inside out, so the first fragment sets all four sides. With no fragments left stays
    // greater than right, and the empty rectangle returned makes paintList and hitList pass the
    // item over.
    RECT b{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
    for (const Fragment& f : item.e->fragments) {
        b.left = std::min<LONG>(b.left, item.x + f.x);
        b.top = std::min<LONG>(b.top, item.y + f.y);
        b.right = std::max<LONG>(b.right, item.x + f.x + f.w);
        b.bottom = std::max<LONG>(b.bottom, item.y + f.y + f.h);
    }
    return b.left > b.right ? RECT{0, 0, 0, 0} : b;
}

// The box an outline goes around: the border box, or all the lines of an inline box.
RECT outlinedBox(const DisplayItem& item)
{
    const Element* e = item.e;
    if (!isInlineBox(e))
        return {item.x, item.y, item.x + e->box.w, item.y + e->box.h};
    return fragmentsBox(item);
}

// Everything put aside is appended after the items already in the list, and so is drawn over them.
// The sort is stable, so boxes with equal z-index keep document order and the later one ends up on
// top.
void flushDeferred(std::vector<DisplayItem>& out, std::vector<Deferred>& later, int depth, const RECT& confine)
{
    if (depth > 300)
        return;
    std::stable_sort(later.begin(), later.end(), [](const Deferred& a, const Deferred& b) { return a.z < b.z; });
    for (const Deferred& d : later) {
        // Each box gathers its own positioned descendants and has them flushed right after it, so
        // they stay at its level: a z-index of 99 inside a box of z-index 1 remains beneath a
        // sibling box of z-index 2.
        std::vector<Deferred> nested;
        const RECT clip = intersect(d.clip, confine);
        // walk adds the box's own offset again, so it is taken off first: a corner at 50 with
        // box.x 20 is passed as 30.
        walk(d.e, d.x - d.e->box.x, d.y - d.e->box.y, clip, clip, out, nested, depth + 1, false);
        flushDeferred(out, nested, depth + 1, confine);
    }
}

HBRUSH brushFor(COLORREF c)
{
    // The caller owns the brush and must delete it, after selecting it out of any device context.
    return CreateSolidBrush(c);
}

void paintBackground(View& view, Element* e, HDC dc, const RECT& r)
{
    const ComputedStyle& s = e->style;
    if (s.background.visible()) {
        if (s.borderRadius > 0) {
            // The region leaves out its right and bottom edges, hence the added pixel. GDI wants
            // the full width and height of the corner ellipse, so the radius is doubled.
            HRGN region =
                CreateRoundRectRgn(r.left, r.top, r.right + 1, r.bottom + 1, s.borderRadius * 2, s.borderRadius * 2);
            HBRUSH brush = brushFor(s.background.rgb);
            FillRgn(dc, region, brush);
            DeleteObject(brush);
            DeleteObject(region);
        } else {
            fillRect(dc, r, s.background.rgb, s.background.alpha);
        }
    }
    if (!s.backgroundImage.empty()) {
        std::shared_ptr<Image> image = view.image(s.backgroundImage, e);
        // A picture that is not available simply leaves the background colour showing.
        if (image && image->width() > 0) {
            const int w = r.right - r.left, h = r.bottom - r.top;
            int iw = image->width(), ih = image->height();
            if (s.backgroundCover) {
                iw = w;
                ih = h;
            }
            auto place = [](const Length& l, int box, int img) {
                // A percentage shares out the space the picture leaves free, as in CSS: 50% for a
                // 50-pixel picture in a 200-pixel box gives 75, which centres it. Where the
                // picture is larger than the box, the result is negative.
                if (l.unit == Length::Percent)
                    return static_cast<int>(static_cast<float>(box - img) * l.value / 100.f);
                return l.resolve(box, 13);
            };
            const int x0 = r.left + place(s.backgroundX, w, iw);
            const int y0 = r.top + place(s.backgroundY, h, ih);
            // Bit 1 repeats across and bit 2 down.
            const bool rx = s.backgroundRepeat & 1, ry = s.backgroundRepeat & 2;
            const int saved = SaveDC(dc);
            // tile() is bounded by the clip region, so without this a single picture larger than
            // the box, or placed partly outside it, would draw over its surroundings. The saved
            // state brings back the clip that paintList set.
            IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
            image->tile(dc, x0, y0, iw, ih, rx, ry, r, s.opacity);
            RestoreDC(dc, saved);
        }
    }
}

// An outline as a ring of its width just inside `r`: solid, or dotted and dashed where it is one pixel wide.
void paintOutline(HDC dc, const ComputedStyle& s, const RECT& r)
{
    // Held to half the shorter side, so that opposite strips cannot overlap: a width of 5 on a
    // rectangle 8 high becomes 4.
    const int w = std::min<int>(s.outlineWidth, std::min(r.right - r.left, r.bottom - r.top) / 2);
    if (w <= 0)
        return;
    // Without a colour of its own the outline takes the text colour.
    const Color c = s.outlineColorSet ? s.outlineColor : s.color;
    if (!c.visible())
        return;
    // GDI's plain pens draw dots and dashes only at a width of one pixel; wider outlines fall
    // through to the solid strips. The null brush leaves the inside alone and the transparent mode
    // keeps the gaps between dashes unpainted.
    if (w == 1 && s.outlineStyle != BorderStyle::Solid) {
        HPEN pen = CreatePen(s.outlineStyle == BorderStyle::Dotted ? PS_DOT : PS_DASH, 1, c.rgb);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        const int oldMode = SetBkMode(dc, TRANSPARENT);
        Rectangle(dc, r.left, r.top, r.right, r.bottom);
        SetBkMode(dc, oldMode);
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
        return;
    }
    // Top and bottom take the full width and the sides only what lies between, so a translucent
    // colour is not blended twice in the corners.
    fillRect(dc, RECT{r.left, r.top, r.right, r.top + w}, c.rgb, c.alpha);

    fillRect(dc, RECT{r.left, r.bottom - w, r.right, r.bottom}, c.rgb, c.alpha);
    fillRect(dc, RECT{r.left, r.top + w, r.left + w, r.bottom - w}, c.rgb, c.alpha);
    fillRect(dc, RECT{r.right - w, r.top + w, r.right, r.bottom - w}, c.rgb, c.alpha);
}

void paintBorders(HDC dc, const ComputedStyle& s, const RECT& r, const int* border, bool skipLeft = false,
                  bool skipRight = false)
{
    // Borders and their colours are indexed top, right, bottom, left. Only a frame alike on all
    // four sides can be drawn as one rounded ring; others are drawn as four straight strips.
    const bool uniform = border[0] == border[1] && border[1] == border[2] && border[2] == border[3] &&
                         s.borderColor[0] == s.borderColor[1] && s.borderColor[1] == s.borderColor[2] &&
                         s.borderColor[2] == s.borderColor[3];
    if (s.borderRadius > 0 && uniform && border[0] > 0) {
        HRGN region =
            CreateRoundRectRgn(r.left, r.top, r.right + 1, r.bottom + 1, s.borderRadius * 2, s.borderRadius * 2);
        HBRUSH brush = brushFor(s.borderColor[0].rgb);
        FrameRgn(dc, region, brush, border[0], border[0]);
        DeleteObject(brush);
        DeleteObject(region);
        return;
    }
    if (border[0] > 0 && s.borderColor[0].visible())
        fillRect(dc, {r.left, r.top, r.right, r.top + border[0]}, s.borderColor[0].rgb, s.borderColor[0].alpha);
    if (border[2] > 0 && s.borderColor[2].visible())
        fillRect(dc, {r.left, r.bottom - border[2], r.right, r.bottom}, s.borderColor[2].rgb, s.borderColor[2].alpha);
    if (border[3] > 0 && !skipLeft && s.borderColor[3].visible())
        fillRect(dc, {r.left, r.top, r.left + border[3], r.bottom}, s.borderColor[3].rgb, s.borderColor[3].alpha);
    if (border[1] > 0 && !skipRight && s.borderColor[1].visible())
        fillRect(dc, {r.right - border[1], r.top, r.right, r.bottom}, s.borderColor[1].rgb, s.borderColor[1].alpha);
}

namespace {

// A list marker's distance from its item, given at 96 DPI.
int markerGap(int css)
{
    // Rounded to whole pixels: at a scale of 1.5 a gap of 6 becomes 9.
    return static_cast<int>(std::lround(static_cast<float>(css) * displayScale()));
}

} // namespace

void paintMarker(HDC dc, Element* e, int x, int y)
{
    const ComputedStyle& s = e->style;
    if (s.listStyle == ListStyle::None)
        return;
    const FontInfo& font = fontFor(s);
    // A negative box.baseline means that the layout gave none; the first line is then taken to
    // start right below the top border and padding.
    const int baseline =
        y + (e->box.baseline >= 0 ? e->box.baseline : e->box.border[0] + e->box.padding[0] + font.ascent);
    if (s.listStyle == ListStyle::Decimal) {
        // The number is counted anew at each painting from the list items standing before this
        // one, so text and other siblings do not use up a number: after two list items and a text
        // the next one is 3.
        int n = 1;
        if (Element* p = e->parent())
            for (Element* sibling : p->children()) {
                if (sibling == e)
                    break;
                if (!sibling->isText() && sibling->style.display == Display::ListItem)
                    ++n;
            }
        const std::wstring text = std::to_wstring(n) + L".";
        const int w = textWidth(font, text);
        // The number is set flush right, ending a gap to the left of the item, so the full stops
        // of 9. and 10. line up.
        drawText(dc, x - w - markerGap(6), baseline - font.ascent, text.c_str(), static_cast<int>(text.size()),
                 font.font, s.color.rgb);
        return;
    }
    // A third of the ascent, but at least 4 pixels so that it stays visible: an ascent of 24 gives
    // 8. The centre lies a third of the ascent above the baseline.
    const int size = std::max(4, font.ascent / 3);
    const int cy = baseline - font.ascent / 3;
    const int left = x - markerGap(12);
    // The far edge is counted from the near one, so odd sizes stay exact: with size 5 the dot runs
    // from cy - 2 to cy + 3.
    RECT dot{left, cy - size / 2, left + size, cy - size / 2 + size};
    HBRUSH brush = brushFor(s.color.rgb);
    HGDIOBJ oldBrush = SelectObject(dc, s.listStyle == ListStyle::Circle ? GetStockObject(NULL_BRUSH) : brush);
    HPEN pen = CreatePen(PS_SOLID, 1, s.color.rgb);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    if (s.listStyle == ListStyle::Square)
        Rectangle(dc, dot.left, dot.top, dot.right, dot.bottom);
    else
        Ellipse(dc, dot.left, dot.top, dot.right, dot.bottom);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

// Offers one layer of drawing to the element's handlers, the last in the list first, until one
// reports it handled. True tells the caller to leave out its own drawing of that layer.
bool callDraw(View& view, Element* e, UINT layer, HDC dc, const RECT& area)
{
    const unsigned generation = view.generation;
    bool handled = false;
    for (size_t i = e->handlers.size(); i-- > 0;) {
        // A copy, because the handler may change the element's handler list while it runs.
        const Handler h = e->handlers[i];
        if (!(h.subscription & HL_HANDLE_DRAW))
            continue;
        HL_DRAW_PARAMS p{layer, dc, area, 0};
        // Whatever the handler selects, clips or moves in the device context is undone after it.
        // paintList depends on this, as it remembers which clip is set and does not set the same
        // one twice.
        const int saved = SaveDC(dc);
        if (h.proc(h.tag, toHandle(e), HL_HANDLE_DRAW, &p))
            handled = true;
        RestoreDC(dc, saved);
        // The handler may have closed the view or removed the element. True is returned even if it
        // handled nothing, so that the caller does not go on to draw this layer from the element.
        if (view.destroyed || view.generation != generation || !liveElement(e))
            return true;
        if (handled)
            break;
    }
    return handled;
}

void paintScrollbars(HDC dc, Element* e, int x, int y)
{
    const Box& b = e->box;
    const int left = x + b.border[3], top = y + b.border[0];
    const int right = x + b.w - b.border[1], bottom = y + b.h - b.border[2];
    const COLORREF track = RGB(241, 242, 244), thumb = RGB(193, 198, 206);
    if (b.scrollbarV) {
        // Where both bars show, each stops short of the corner they would share.
        RECT r{right - kScrollbarSize, top, right, bottom - (b.scrollbarH ? kScrollbarSize : 0)};
        fillRect(dc, r, track);
        const int view = r.bottom - r.top;
        const int content = std::max(view, b.contentH);
        // The thumb is to the track as the view is to the content, but at least 16 pixels: a view
        // of 200 over content of 800 gives 50. At scrollY 300 of a range of 600 it then starts 75
        // down the track, half of the 150 left to it.
        const int length = std::max(16, view * view / std::max(1, content));
        // At least 1, as it divides below and would be 0 when the content fits.
        const int range = std::max(1, content - view);
        const int pos = r.top + (view - length) * b.scrollY / range;
        HRGN region = CreateRoundRectRgn(r.left + 3, pos + 2, r.right - 2, pos + length - 1, 6, 6);
        HBRUSH brush = brushFor(thumb);
        FillRgn(dc, region, brush);
        DeleteObject(brush);
        DeleteObject(region);
    }
    if (b.scrollbarH) {
        RECT r{left, bottom - kScrollbarSize, right - (b.scrollbarV ? kScrollbarSize : 0), bottom};
        fillRect(dc, r, track);
        const int view = r.right - r.left;
        const int content = std::max(view, b.contentW);
        const int length = std::max(16, view * view / std::max(1, content));
        const int range = std::max(1, content - view);
        const int pos = r.left + (view - length) * b.scrollX / range;
        HRGN region = CreateRoundRectRgn(pos + 2, r.top + 3, pos + length - 1, r.bottom - 2, 6, 6);
        HBRUSH brush = brushFor(thumb);
        FillRgn(dc, region, brush);
        DeleteObject(brush);
        DeleteObject(region);
    }
}

} // namespace

void fillRect(HDC dc, const RECT& r, COLORREF color, int alpha)
{
    // Empty or inverted rectangles and fully transparent colours draw nothing, so callers need not
    // test for them.
    if (r.right <= r.left || r.bottom <= r.top || alpha <= 0)
        return;
    if (alpha >= 255) {
        // A pattern fill with the context's own brush: an opaque text call would realise the font for nothing.
        HGDIOBJ old = SelectObject(dc, GetStockObject(DC_BRUSH));
        SetDCBrushColor(dc, color);
        PatBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, PATCOPY);
        SelectObject(dc, old);
        return;
    }
    // Plain GDI brushes know no alpha, so a translucent fill stretches a single 32-bit pixel over
    // the rectangle with GdiAlphaBlend.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 1;
    info.bmiHeader.biHeight = 1;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib)
        return;
    auto* pixel = static_cast<BYTE*>(bits);
    // The blend expects colours already multiplied by alpha, stored blue, green, red, alpha: a
    // channel of 200 at alpha 128 becomes 100.
    pixel[0] = static_cast<BYTE>(GetBValue(color) * alpha / 255);
    pixel[1] = static_cast<BYTE>(GetGValue(color) * alpha / 255);
    pixel[2] = static_cast<BYTE>(GetRValue(color) * alpha / 255);
    pixel[3] = static_cast<BYTE>(alpha);
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, dib);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    GdiAlphaBlend(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, source, 0, 0, 1, 1, blend);
    // The bitmap has to be selected out before it is deleted, since GDI does not delete one that
    // is still selected.
    SelectObject(source, old);
    DeleteDC(source);
    DeleteObject(dib);
}

// x and y give the upper left of the text, not its baseline. The font, colour and background mode
// stay set afterwards, so the caller has to save and restore the device context around its
// drawing.
void drawText(HDC dc, int x, int y, const wchar_t* text, int length, HFONT font, COLORREF color)
{
    // Selecting a font realises it for the device context again, the costly part of drawing a short text: the font
    // stays selected for the next text, and the painter's RestoreDC takes it out.
    if (GetCurrentObject(dc, OBJ_FONT) != font)
        SelectObject(dc, font);
    SetTextColor(dc, color);
    SetBkMode(dc, TRANSPARENT);
    // Each glyph goes where the layout measured it, not where the system's own run of the text would put it.
    static std::vector<int> advances;
    // Long text goes out in pieces, because ExtTextOutW limits the length of one call. Each piece
    // starts where the advances of the one before it end.
    for (int start = 0; start < length; start += 4096) {
        const int count = std::min(4096, length - start);
        textAdvances(font, std::wstring_view(text + start, static_cast<size_t>(count)), advances);
        ExtTextOutW(dc, x, y, 0, nullptr, text + start, static_cast<UINT>(count), advances.data());
        for (int a : advances)
            x += a;
    }
}

// Works in three steps: the walk lists the items, a forward pass gives each its bounds, and a
// backward pass gives blocks the extent of their content. Without a root the list is left empty.
void buildDisplayList(View& view, std::vector<DisplayItem>& out)
{
    out.clear();
    if (!view.root)
        return;
    std::vector<Deferred> later;
    RECT all{-100000, -100000, 100000, 100000};
    walk(view.root, 0, 0, all, all, out, later, 0, false);
    // Takes the positioned boxes that no clipping box kept to itself, so they lie above all of the
    // flow content.
    flushDeferred(out, later, 0, all);
    for (DisplayItem& item : out) {
        const Element* e = item.e;
        if (item.kind == DisplayItem::Outline) {
            item.bounds = outlinedBox(item);
            const int reach = outlineReach(e->style);
            // Outline bounds are the outer edge of the ring, which paintOutline then fills inward
            // by the outline's width. With width 2 and offset 3 they grow by 5, leaving 3 pixels
            // clear around the box.
            InflateRect(&item.bounds, reach, reach);
            // Keeps the largest reach listed so far; a smaller outline does not lower it here.
            item.e->outlineDrawn = std::max(item.e->outlineDrawn, reach);
            item.end = 0;
            continue;
        }
        if (item.kind == DisplayItem::Block || item.kind == DisplayItem::Overlay) {
            item.bounds = {item.x, item.y, item.x + e->box.w, item.y + e->box.h};
            if (e->style.display == Display::ListItem)
                item.bounds.left -= 40;
            continue;
        }
        item.bounds = fragmentsBox(item);
        item.end = 0;
    }
    // Extents, from the last item back: a block's extent covers its own flow content, clipped where it clips.
    for (size_t i = out.size(); i-- > 0;) {
        // Going backward, the blocks inside this one already have their extents when they are read
        // here.
        DisplayItem& item = out[i];
        item.extent = item.bounds;
        if (item.kind != DisplayItem::Block || item.end <= i + 1)
            continue;
        for (size_t k = i + 1; k < item.end && k < out.size();) {
            const RECT& r = out[k].extent;
            // Empty extents are left out: an item without fragments has 0, 0, 0, 0, which would
            // stretch the block's extent to the page's origin.
            if (r.right > r.left && r.bottom > r.top) {
                item.extent.left = std::min(item.extent.left, r.left);
                item.extent.top = std::min(item.extent.top, r.top);
                item.extent.right = std::max(item.extent.right, r.right);
                item.extent.bottom = std::max(item.extent.bottom, r.bottom);
            }
            // A nested block's extent already takes in its content, so the step goes straight to
            // the end of its range.
            k = out[k].kind == DisplayItem::Block && out[k].end > k ? out[k].end : k + 1;
        }
    }
}

namespace {

// Whether the item's own background hides everything painted before it in the area.
bool covers(const DisplayItem& item, const RECT& area)
{
    // A true answer lets paintList drop everything before the item, so each doubtful case must
    // give false.
    if (item.kind != DisplayItem::Block)
        return false;
    const Element* e = item.e;
    const ComputedStyle& s = e->style;
    // A handler may replace the background with something that leaves gaps, so an element with any
    // handler does not count as covering.
    if (s.hidden || s.background.alpha != 255 || s.opacity != 255 || !s.backgroundImage.empty() || !e->handlers.empty())
        return false;
    const Box& b = e->box;
    // Rounded corners leave the corner squares uncovered.
    const int r = s.borderRadius;
    // Each side moves in by the border or the radius, whichever is larger, since a border may be
    // translucent: a 1-pixel border with radius 6 leaves out 6 pixels. The area must also lie
    // inside the item's clip, beyond which the background is not drawn.
    const RECT inner{item.x + std::max(b.border[3], r), item.y + std::max(b.border[0], r),
                     item.x + b.w - std::max(b.border[1], r), item.y + b.h - std::max(b.border[2], r)};
    return area.left >= inner.left && area.top >= inner.top && area.right <= inner.right &&
           area.bottom <= inner.bottom && area.left >= item.clip.left && area.top >= item.clip.top &&
           area.right <= item.clip.right && area.bottom <= item.clip.bottom;
}

} // namespace

// Paints the part of the list that shows in area, given in page coordinates, and leaves the device
// context as it was. canvas is the colour beneath everything, needed only where no box covers the
// whole area.
void paintList(View& view, const std::vector<DisplayItem>& list, HDC dc, const RECT& area, COLORREF canvas)
{
    POINT origin{};
    GetViewportOrgEx(dc, &origin);
    // An inverted rectangle equals no real clip, so the first item drawn always sets its own.
    RECT current{0, 0, -1, -1};
    const int outerSaved = SaveDC(dc);
    const unsigned generation = view.generation;
    // Start at the last box that covers the whole area: what comes before it cannot show.
    size_t start = 0;
    bool covered = false;
    for (size_t i = 0; i < list.size(); ++i) {
        const DisplayItem& item = list[i];
        if (item.kind == DisplayItem::Block && item.end > i + 1) {
            const RECT all = intersect(intersect(item.clip, area), item.extent);
            if (all.right <= all.left || all.bottom <= all.top) {
                // The loop's own increment then leads to the first item after the block's range.
                i = item.end - 1;
                continue;
            }
        }
        if (covers(item, area)) {
            // Later finds replace earlier ones. Starting in the middle of an outer block is fine,
            // as each item carries its own position and clip.
            start = i;
            covered = true;
        }
    }
    if (!covered)
        fillRect(dc, area, canvas);
    // A draw handler may change the tree and leave the list's pointers stale; a new generation
    // ends the loop before the next item is looked at.
    for (size_t index = start; index < list.size() && view.generation == generation; ++index) {
        const DisplayItem& item = list[index];
        Element* e = item.e;
        // A block whose whole content lies outside the area is skipped with its content.
        if (item.kind == DisplayItem::Block && item.end > index + 1) {
            const RECT all = intersect(intersect(item.clip, area), item.extent);
            if (all.right <= all.left || all.bottom <= all.top) {
                index = item.end - 1;
                continue;
            }
        }
        RECT clip = intersect(intersect(item.clip, area), item.bounds);
        if (clip.right <= clip.left || clip.bottom <= clip.top)
            continue;
        // Draw within the item's own clip; the bounds only decide whether it draws at all.
        clip = intersect(item.clip, area);
        // Hidden stops only this item and not the block's range, because a descendant has its own
        // item and may be visible.
        if (e->style.hidden && item.kind != DisplayItem::Text)
            continue;
        if (!EqualRect(&clip, &current)) {
            current = clip;
            RECT device = clip;
            // Clip regions are in device coordinates and do not follow the viewport origin, so it
            // is added by hand; drawing calls keep using page coordinates.
            OffsetRect(&device, origin.x, origin.y);
            HRGN region = CreateRectRgnIndirect(&device);
            // GDI keeps a copy of the region, so it can be deleted at once. The new clip replaces
            // the last one instead of narrowing it.
            SelectClipRgn(dc, region);
            DeleteObject(region);
        }
        switch (item.kind) {
        case DisplayItem::Text: {
            if (e->style.hidden)
                break;
            const FontInfo& font = fontFor(e->style);
            for (const Fragment& f : e->fragments) {
                const int x = item.x + f.x, y = item.y + f.y;
                // Skips the lines above and below the clip, so a long text costs only the lines
                // that show.
                if (y > clip.bottom || y + f.h < clip.top)
                    continue;
                drawText(dc, x, y, e->shown.c_str() + f.start, static_cast<int>(f.length), font.font,
                         e->style.color.rgb);
            }
            break;
        }
        case DisplayItem::InlineBox: {
            for (size_t k = 0; k < e->fragments.size(); ++k) {
                const Fragment& f = e->fragments[k];
                RECT r{item.x + f.x, item.y + f.y, item.x + f.x + f.w, item.y + f.y + f.h};
                paintBackground(view, e, dc, r);
                // An element broken over several lines has its left border only on the first
                // fragment and its right border only on the last.
                paintBorders(dc, e->style, r, e->box.border, k > 0, k + 1 < e->fragments.size());
            }
            break;
        }
        case DisplayItem::Block: {
            const Box& b = e->box;
            RECT border{item.x, item.y, item.x + b.w, item.y + b.h};
            if (border.bottom < clip.top || border.top > clip.bottom)
                break;
            RECT content{border.left + b.border[3] + b.padding[3], border.top + b.border[0] + b.padding[0],
                         border.right - b.border[1] - b.padding[1], border.bottom - b.border[2] - b.padding[2]};
            // A handler that takes this layer replaces the borders as well as the background.
            if (!callDraw(view, e, HL_DRAW_BACKGROUND, dc, border)) {
                const ComputedStyle& s = e->style;
                const bool uniform = b.border[0] == b.border[1] && b.border[1] == b.border[2] &&
                                     b.border[2] == b.border[3] && s.borderColor[0] == s.borderColor[1] &&
                                     s.borderColor[1] == s.borderColor[2] && s.borderColor[2] == s.borderColor[3];
                // Where the repainted area misses the corners, a rounded box is drawn as a square one.
                const int r = s.borderRadius;
                // One square of the radius at each corner; outside these squares a rounded box
                // looks the same as a square one.
                const RECT corners[4] = {{border.left, border.top, border.left + r, border.top + r},
                                         {border.right - r, border.top, border.right, border.top + r},
                                         {border.left, border.bottom - r, border.left + r, border.bottom},
                                         {border.right - r, border.bottom - r, border.right, border.bottom}};
                bool touchesCorner = false;
                for (const RECT& c : corners) {
                    RECT hit{};
                    if (IntersectRect(&hit, &c, &clip))
                        touchesCorner = true;
                }
                if (r > 0 && !touchesCorner && s.backgroundImage.empty()) {
                    if (s.background.visible())
                        fillRect(dc, border, s.background.rgb, s.background.alpha);
                    // A copy of the style with no radius sends paintBorders to its straight
                    // strips.
                    ComputedStyle square = s;
                    square.borderRadius = 0;
                    paintBorders(dc, square, border, b.border);
                } else if (s.borderRadius > 0 && uniform && s.background.alpha == 255 && s.backgroundImage.empty() &&
                           (b.border[0] == 0 || s.borderColor[0].alpha == 255)) {
                    // A rounded box in one call: the common look of fields and buttons.
                    HBRUSH brush = CreateSolidBrush(s.background.rgb);
                    // PS_INSIDEFRAME keeps a thick pen within the rectangle; an ordinary pen would
                    // be centred on the edge and stick out by half its width.
                    HPEN pen = b.border[0] > 0 ? CreatePen(PS_INSIDEFRAME, b.border[0], s.borderColor[0].rgb) : nullptr;
                    HGDIOBJ oldBrush = SelectObject(dc, brush);
                    HGDIOBJ oldPen = SelectObject(dc, pen ? static_cast<HGDIOBJ>(pen) : GetStockObject(NULL_PEN));
                    // With the null pen GDI draws the shape one pixel smaller to the right and
                    // below, which the extra pixel makes up for.
                    const int grow = pen ? 0 : 1;
                    RoundRect(dc, border.left, border.top, border.right + grow, border.bottom + grow,
                              s.borderRadius * 2, s.borderRadius * 2);
                    SelectObject(dc, oldPen);
                    SelectObject(dc, oldBrush);
                    if (pen)
                        DeleteObject(pen);
                    DeleteObject(brush);
                } else {
                    paintBackground(view, e, dc, border);
                    paintBorders(dc, e->style, border, b.border);
                }
            }
            if (view.destroyed)
                break;
            if (e->style.display == Display::ListItem)
                paintMarker(dc, e, border.left, border.top);
            // The control paints only when no handler took the content layer.
            if (!callDraw(view, e, HL_DRAW_CONTENT, dc, content) && e->control)
                e->control->paint(e, dc, border, content);
            break;
        }
        case DisplayItem::Overlay: {
            const Box& b = e->box;
            RECT border{item.x, item.y, item.x + b.w, item.y + b.h};
            paintScrollbars(dc, e, item.x, item.y);
            // Called after the scroll bars, so a foreground handler may draw over them.
            callDraw(view, e, HL_DRAW_FOREGROUND, dc, border);
            break;
        }
        case DisplayItem::Outline:
            paintOutline(dc, e->style, item.bounds);
            break;
        }
        if (view.destroyed)
            break;
    }
    RestoreDC(dc, outerSaved);
}

// Finds the topmost element at a point in page coordinates by going through the list from its end,
// the reverse of painting; null when nothing is there.
Element* hitList(const std::vector<DisplayItem>& list, int x, int y)
{
    const POINT pt{x, y};
    for (size_t i = list.size(); i-- > 0;) {
        const DisplayItem& item = list[i];
        if (!PtInRect(&item.clip, pt) || !PtInRect(&item.bounds, pt))
            continue;
        Element* e = item.e;
        switch (item.kind) {
        case DisplayItem::Block: {
            if (e->style.hidden)
                continue;
            // Tested again because the bounds of a list item reach 40 pixels further left for its
            // marker; a point there goes on to what lies beneath.
            RECT r{item.x, item.y, item.x + e->box.w, item.y + e->box.h};
            if (PtInRect(&r, pt))
                return e;
            break;
        }
        case DisplayItem::Text:
        case DisplayItem::InlineBox:
            if (e->style.hidden)
                continue;
            // Only the line fragments count, not the box around them: a point beside a short last
            // line falls through to the block behind.
            for (const Fragment& f : e->fragments) {
                RECT r{item.x + f.x, item.y + f.y, item.x + f.x + f.w, item.y + f.y + f.h};
                // Text is no target of its own; its parent stands for it.
                if (PtInRect(&r, pt))
                    return e->isText() ? e->parent() : e;
            }
            break;
        // Overlays and outlines are not hit themselves. A point on a scroll bar reaches the
        // element through its Block item, and one on an outline outside the box goes to what lies
        // beneath.
        default:
            break;
        }
    }
    return nullptr;
}

} // namespace hl
