// Painting and hit testing. Both walk one display list, built after each layout: every displayed box in paint
// order (normal flow first, then positioned boxes by z-index), with its absolute origin and clip.
#pragma once

#include <windows.h>

#include <vector>

namespace hl {

class Element;
class View;
struct ComputedStyle;

struct DisplayItem {
    enum Kind : unsigned char { Block, InlineBox, Text, Overlay, Outline };
    Kind kind;
    Element* e;
    int x, y;    // the element's border-box origin (Block, Overlay) or its parent's (InlineBox, Text), client coords
    RECT clip;   // in client coordinates
    RECT bounds; // what the item draws on, in client coordinates, before clipping
    // Block items: the index past the last item of the element's own flow content, and the bounds of all of it.
    size_t end;
    RECT extent;
};

void buildDisplayList(View& view, std::vector<DisplayItem>& out);
// Whether all an element draws lies within its border box: a static block whose height is its content's, or that
// clips what overflows it.
bool drawsWithinItsBox(const Element* e);
// Paints the items that can show in the area; returns false when nothing covered the area, so the caller fills it
// with the canvas colour first (paintList asks for that through `canvas` before drawing).
void paintList(View& view, const std::vector<DisplayItem>& list, HDC dc, const RECT& area, COLORREF canvas);
// The element under a point; text hits give their parent element.
Element* hitList(const std::vector<DisplayItem>& list, int x, int y);

void fillRect(HDC dc, const RECT& r, COLORREF color, int alpha = 255);
// How far an element's outline reaches outside its border box; 0 without one.
int outlineReach(const ComputedStyle& s);
void drawText(HDC dc, int x, int y, const wchar_t* text, int length, HFONT font, COLORREF color);

} // namespace hl
