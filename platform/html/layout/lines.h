// Inline layout: breaks a run of inline content of one block into lines, and places text, inline elements and
// inline blocks on them.
#pragma once

#include <vector>

namespace hl {

class Element;

// Room that floats take from lines: from `top` to `bottom` (the container's border-box y), `left` pixels at the
// left of the content box and `right` at the right.
struct Exclusion {
    int top, bottom, left, right;
};

struct LineResult {
    int height = 0;
    int width = 0;                 // the widest line
    std::vector<Exclusion> floats; // what the run's floats take, for the content after the run
};

// Lays out the run at (left, top) of the container's border box within width; fragments and boxes of the run's
// nodes are relative to their parents afterwards.
LineResult layoutLines(Element* container, const std::vector<Element*>& run, int left, int top, int width,
                       const std::vector<Exclusion>& outside);
// The width of a text node's collapsed text on one line.
int collapsedWidth(Element* text);

// From layout.cpp: an inline block laid out to fit, and moving a box's content down.
void layoutAtom(Element* e, int containingWidth);
void shiftChildren(Element* e, int dy);

} // namespace hl
