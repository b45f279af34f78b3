// Tables: the grid of rows and cells with their spans, column widths and the placing of cells.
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

// A cell's place in the grid: its top left slot and the columns and rows it takes. buildGrid cuts
// the row span at the last row, so the layout code can index row heights with row + k without a
// check.
struct Cell {
    Element* e;
    int row, col, span;
    int rowSpan = 1; // rows taken, this one included
};

// Gathers rows in document order, so a footer group written first stays first. Row groups are
// entered down to four levels. The inside of a row is not searched, which leaves the rows of a
// nested table to that table.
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

// Gives out slots row by row, moving a cell right past columns still held from above. If the first
// cell of row 0 has rowspan 2, coveredUntil[0] is 2: in row 1 the first cell starts at column 1,
// and in row 2 column 0 is free again.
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
            // A row ends at 1000 columns: the cell that would pass the limit and the rest of its
            // row get no slot, so they are neither measured nor placed.
            if (col + span > 1000)
                break;
            cells.push_back({child, r, col, span, rowSpan});
            if (coveredUntil.size() < static_cast<size_t>(col + span))
                coveredUntil.resize(static_cast<size_t>(col + span), 0);
            // The larger end wins, because a colspan can run into a column that a taller cell from
            // above still holds; plain assignment could cut that cell's cover short.
            for (int k = 0; k < span; ++k)
                coveredUntil[static_cast<size_t>(col + k)] =
                    std::max(coveredUntil[static_cast<size_t>(col + k)], r + rowSpan);
            col += span;
        }
        columns = std::max(columns, col);
    }
}

// Fills `out` with one width per column, the least or the preferred one as `minimum` says.
// `fixed`, when given, must already have an entry per column; an entry changes where a
// single-column cell has a px or em width.
void columnWidths(Element* table, const std::vector<Cell>& cells, int columns, bool minimum, int depth,
                  std::vector<int>& out, std::vector<int>* fixed)
{
    out.assign(static_cast<size_t>(columns), 0);
    for (int pass = 0; pass < 2; ++pass)
        for (const Cell& c : cells) {
            // Single-column cells go first and spanning cells second, since a spanning cell widens
            // its columns just by what they still lack together.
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
                    // Rounded up so that the columns together reach w: a cell of 100 over 3
                    // columns that have 69 lacks 31, each gains 11 and they end at 102.
                    const int each = (w - have + c.span - 1) / c.span;
                    for (int k = 0; k < c.span && c.col + k < columns; ++k)
                        out[static_cast<size_t>(c.col + k)] += each;
                }
            }
        }
    (void)table;
}

} // namespace

// Adds up the column widths and a gap before, between and after the columns. The table's own
// border and padding are not included.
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

// The order matters: column widths must be settled before the cells are laid out, and row heights
// before cells are aligned vertically. usedW and usedH leave out the table's border and padding.
void layoutTable(Element* table, int contentW, int& usedW, int& usedH)
{
    std::vector<Element*> rows;
    std::vector<Cell> cells;
    int columns = 0;
    buildGrid(table, rows, cells, columns);
    const int spacing = table->style.borderSpacing;
    // -1 marks a column for which no cell set a width, which keeps it apart from a width of 0.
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
        // The preferred width is replaced here, not just raised: with contentW 500, "1%" comes to
        // about 5, and the column drops to its minimum if that is larger.
        if (percent[static_cast<size_t>(i)] >= 0)
            maxW[static_cast<size_t>(i)] = std::max(minW[static_cast<size_t>(i)], percent[static_cast<size_t>(i)]);
        // A fixed width becomes part of the minimum, so a narrow table does not squeeze the column
        // below it.
        if (fixed[static_cast<size_t>(i)] >= 0)
            minW[static_cast<size_t>(i)] = std::max(minW[static_cast<size_t>(i)], fixed[static_cast<size_t>(i)]);
        sumMin += minW[static_cast<size_t>(i)];
        sumMax += std::max(maxW[static_cast<size_t>(i)], minW[static_cast<size_t>(i)]);
    }
    const bool explicitWidth = !table->style.width.isAuto();
    int target = explicitWidth ? contentW : std::min(contentW, sumMax + spaces);
    // The minimum wins over the room offered, so a table can become wider than contentW. It also
    // means that inner is no less than sumMin below.
    target = std::max(target, sumMin + spaces);
    std::vector<int> widths(static_cast<size_t>(columns), 0);
    const int inner = target - spaces;
    if (inner >= sumMax) {
        // Extra room goes to the columns that set no width of their own.
        int flexible = 0;
        for (int i = 0; i < columns; ++i)
            if (percent[static_cast<size_t>(i)] < 0 && fixed[static_cast<size_t>(i)] < 0)
                flexible += std::max(1, maxW[static_cast<size_t>(i)]);
        // The extra is shared in proportion to preferred widths: with inner 300 and flexible
        // columns of 50 and 100, the extra 150 splits into 50 and 100, giving 100 and 200.
        // Division rounds down, so a few pixels may stay unused.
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
        // Between the limits, columns grow from minimum towards preferred by the same fraction.
        // With minimums 20 and 40, preferred widths 100 and 60 and inner 110, half the range is
        // available, so the columns get 60 and 50.
        const int range = std::max(1, sumMax - sumMin);
        for (int i = 0; i < columns; ++i) {
            const int lo = minW[static_cast<size_t>(i)];
            const int hi = std::max(maxW[static_cast<size_t>(i)], lo);
            widths[static_cast<size_t>(i)] =
                lo + static_cast<int>(static_cast<long long>(hi - lo) * std::max(0, inner - sumMin) / range);
        }
    }
    // Left edges of the columns in the table's border box. The additional last entry lies one gap
    // past the last column, so the width of a span can be found by subtraction.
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
        // A spanning cell also takes the gaps it crosses: with spacing 2, widths 50 and 60 and
        // left 0, the edges are 2, 54 and 116, and a cell over both columns gets 116 - 2 - 2 =
        // 112.
        const int w = colX[static_cast<size_t>(end)] - colX[static_cast<size_t>(c.col)] - spacing;
        layoutBlock(c.e, w, -1, false, w);
        if (c.rowSpan == 1)
            rowH[static_cast<size_t>(c.row)] = std::max(rowH[static_cast<size_t>(c.row)], c.e->box.h);
    }
    // Reads rowH by reference, so calls made after the loop below see the final heights. Gaps
    // between the rows count as room: two rows of 20 with spacing 2 give 42.
    auto spannedHeight = [&](const Cell& c) {
        int h = spacing * (c.rowSpan - 1);
        for (int k = 0; k < c.rowSpan; ++k)
            h += rowH[static_cast<size_t>(c.row + k)];
        return h;
    };
    for (const Cell& c : cells)
        if (c.rowSpan > 1) {
            // A cell 60 high over those two rows lacks 18, so the second becomes 38. Cells later
            // in the list see the rows already raised by earlier ones.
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
        // The height from layoutBlock must be saved before box.h is overwritten with the height of
        // the spanned rows; the difference is the room for alignment.
        const int natural = cell->box.h;
        const int height = spannedHeight(c);
        cell->box.h = height;
        const int free = height - natural;
        if (free > 0) {
            const VerticalAlign va = cell->style.verticalAlign;
            // Values other than Top and Bottom centre the content.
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
        // If no displayed row lowers it, top keeps this large start value, and the test after the
        // loop turns the box into one of zero height at 0.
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
                // The group's extent was measured from these same fields, so the group's origin
                // may be taken off just after that loop is done.
                row->box.x -= child->box.x;
                row->box.y -= child->box.y;
            }
    }
    usedW = colX[static_cast<size_t>(columns)] - left;
    usedH = y - (table->box.border[0] + table->box.padding[0]);
    // Without rows, y still includes the first gap, which would give an empty table a height.
    if (rows.empty())
        usedH = 0;
}

} // namespace hl
