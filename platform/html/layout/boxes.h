// What the parts of the layout share: box sizes, the layout of a block, and the entry points of flows, tables and
// intrinsic widths. Internal to layout/. UI thread only.
#pragma once

namespace hl {

class Element;
struct Box;
struct ComputedStyle;
struct Length;

bool displayed(const Element* e);
bool isAtomic(const Element* e);
bool isInlineLevel(const Element* e);
// A side of the margin, padding or border from its length.
int side(const Length& l, int reference, float fontSize);
void resolveEdges(Element* e, int containingWidth);
int horizontalExtras(const Box& b);
int verticalExtras(const Box& b);
// A length of a box as a content size: box-sizing decides whether padding and border are inside it.
int contentSize(const ComputedStyle& s, const Length& l, int reference, int extras);
int clampWidth(const Element* e, int content, int containingWidth);
int clampHeight(const Element* e, int content, int containingHeight);
bool definiteWidth(const ComputedStyle& s, int containingWidth);
bool definiteHeight(const ComputedStyle& s, int containingHeight);
// Takes e and its subtree off the page's boxes.
void setHidden(Element* e);

// Lays a block out within its containing block; a forced size is its border box's, -1 for none.
void layoutBlock(Element* e, int containingWidth, int containingHeight, bool shrink, int forcedWidth = -1,
                 int forcedHeight = -1);
// Children of a flow container, laid out in a row or a column with "*" shares of the free space.
void layoutFlow(Element* e, int contentW, int contentH, int& usedH);
void layoutTable(Element* table, int contentW, int& usedW, int& usedH);
// The narrowest (minimum) or widest width of the margin box.
int intrinsicWidth(Element* e, bool minimum, int depth);
int tableWidths(Element* table, bool minimum, int depth);

} // namespace hl
