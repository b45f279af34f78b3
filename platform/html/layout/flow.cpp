// Flow containers: children in a row or a column, sharing the free space.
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

// Children of a flow container, laid out in a row or a column with "*" shares of the free space.
void layoutFlow(Element* e, int contentW, int contentH, int& usedH)
{
    // Works in two passes: the first lays out the children of fixed or automatic main size and
    // adds up what they take, the second divides the rest among the "*" children and places every
    // item in document order.
    const bool horizontal = e->style.flow == Flow::Horizontal;
    std::vector<Element*> items;
    for (Element* child : e->children()) {
        if (child->isText()) {
            // Text directly in a flow container gets no box; clearing its fragments drops what an
            // earlier layout left.
            child->fragments.clear();
            child->box.displayed = false;
            continue;
        }
        if (!displayed(child)) {
            setHidden(child);
            continue;
        }
        // A positioned child takes no room in the flow. It only gets the content corner as its
        // starting position.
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
        // Share children are not laid out in this pass, yet their margins, padding and borders are
        // counted below, so the edges must be resolved here.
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
    // With an unknown height, or items that already overflow, nothing is left and each share gets
    // 0.
    int free = std::max(0, available - fixed);
    int pos = horizontal ? e->box.border[3] + e->box.padding[3] : e->box.border[0] + e->box.padding[0];
    const int cross = horizontal ? e->box.border[0] + e->box.padding[0] : e->box.border[3] + e->box.padding[3];
    int extent = 0;
    float sharesLeft = shares;
    for (Element* child : items) {
        const Length& main = horizontal ? child->style.width : child->style.height;
        if (main.isShare()) {
            // Each part is taken from what remains, so rounding never loses a pixel: 100 among
            // three shares of 1 gives 33, then 67 / 2 rounded to 34, then 33. The test of
            // sharesLeft avoids dividing by zero when the shares are "0*".
            const int part =
                sharesLeft > 0 ? static_cast<int>(std::lround(static_cast<float>(free) * main.value / sharesLeft)) : 0;
            sharesLeft -= main.value;
            free -= part;
            // The part is a content size while a forced size is that of the border box, so the
            // extras are added back; the margins were already counted in fixed. In a row, a "*"
            // height also fills the container's height less the child's margins.
            if (horizontal)
                layoutBlock(child, contentW, contentH, false, part + horizontalExtras(child->box),
                            child->style.height.isShare() && contentH >= 0
                                ? std::max(0, contentH - child->box.margin[0] - child->box.margin[2])
                                : -1);
            else
                layoutBlock(child, contentW, contentH, false, -1, part + verticalExtras(child->box));
        } else if (horizontal && child->style.height.isShare() && contentH >= 0) {
            // Second layout of this child, now with its height stretched. The width from the first
            // pass is forced so that the sum in fixed still holds.
            layoutBlock(child, contentW, contentH, true, child->box.w,
                        std::max(0, contentH - child->box.margin[0] - child->box.margin[2]));
        }
        if (horizontal) {
            child->box.x = pos + child->box.margin[3];
            child->box.y = cross + child->box.margin[0];
            pos += child->box.w + child->box.margin[1] + child->box.margin[3];
            // A row is as high as its tallest margin box; a column is as high as the distance pos
            // has come from the content's top edge.
            extent = std::max(extent, child->box.h + child->box.margin[0] + child->box.margin[2]);
        } else {
            child->box.x = cross + child->box.margin[3];
            child->box.y = pos + child->box.margin[0];
            pos += child->box.h + child->box.margin[0] + child->box.margin[2];
            extent = pos - e->box.border[0] - e->box.padding[0];
        }
    }
    usedH = extent;
    // A row reports the width its items really took, which may be more or less than the contentW
    // it was given.
    if (horizontal)
        e->box.contentW = pos - e->box.border[3] - e->box.padding[3];
}

} // namespace hl
