// Layout: gives every displayed element its boxes from its computed style, in pixels. Knows no window; measures text
// on the fonts of layout/fonts.h. UI thread only.
#pragma once

namespace hl {

class Element;

constexpr int kScrollbarSize = 12;

// Lays the whole document out in a viewport of this size.
void layoutDocument(Element* root, int width, int height);
// The smallest width the document's content needs, and the height it then needs at a given width.
int documentMinWidth(Element* root);
int documentMinHeight(Element* root, int width);

// The border box of an element relative to the root's border box, without scrolling (scrolled = false) or after the
// scroll offsets of its ancestors (true).
bool elementRect(const Element* e, int& x, int& y, bool scrolled);

// Incremental layout. A boundary is a laid-out block whose outer size cannot follow its content (its height is set
// and it clips); a change inside it can be laid out again without touching the rest of the page.
bool isLayoutBoundary(const Element* e);
// Lays the boundary's child out again and restacks the boundary's block children; false when the boundary's
// content is not a plain stack of blocks (the caller then lays the whole page out).
bool relayoutChild(Element* boundary, Element* child);
bool restackChildren(Element* boundary);

int minContentWidth(Element* e);
int maxContentWidth(Element* e);

} // namespace hl
