/*
 * Works out how a page too large for one sheet is cut into a grid of sheets, then finds and
 * selects panes in it. getDefaults checks the sizes, asks sheetsAlong for the count along each
 * side, and only then replaces the grid and fills boxes row by row. The selection and point
 * queries read boxes, so they answer for the grid of the last successful getDefaults.
 */
#include "page/TposterData.h"

#include "page/TPrint.h"

#include <cmath>
#include <stdexcept>

namespace qv {

// Here half is half the overlap. For a length of 1000, sheet 210, trim 10 and half 5, p is 180 and
// ceil(990 / 180) gives 6; 6 sheets cover 6 x 190 - 5 x 10 = 1090 and 5 cover 910, so the answer
// is 6. A length that fits an untrimmed sheet takes 1, a longer one at least 2.
int64_t TposterData::sheetsAlong(double length, double sheet, double trim, double half) {
    if (length <= sheet)
        return 1;
    // n sheets cover n x (sheet - 2 trim) - (n - 1) x 2 half = n x p + 2 half, with p the part
    // of a sheet that adds to the poster.
    const double p = sheet - 2 * trim - 2 * half;
    if (!(p > 0)) {
        lasterror = "The sheet of " + std::to_string(sheet) +
                    " mm leaves nothing to print once trim and overlap are taken off";
        return -1;
    }
    const double estimate = std::ceil((length - 2 * half) / p);
    // Written as a negated <= so that NaN is refused too: the cast to int64_t below needs a value
    // in range.
    if (!(estimate <= static_cast<double>(maxSheets))) {
        lasterror = "The poster would need more than " + std::to_string(maxSheets) + " sheets";
        return -1;
    }
    // The smallest n that covers the length, checked with the same sum as the sheets' layout
    // so that rounding in the division cannot leave a gap.
    auto covers = [&](int64_t n) {
        return length <=
               static_cast<double>(n) * (sheet - 2 * trim) - static_cast<double>(n - 1) * 2 * half;
    };
    int64_t n = std::max<int64_t>(1, static_cast<int64_t>(estimate));
    while (n > 1 && covers(n - 1))
        --n;
    while (!covers(n))
        ++n;
    return n;
}

bool TposterData::getDefaults() {
    Tpapers& papers = r_print::ensurePrint().papers();
    return getDefaults(papers.trimMM, papers.overlapMM);
}

bool TposterData::getDefaults(double trim, double overlap) {
    lasterror.clear();
    for (const double v : {posterwidth, posterHeight, maxpagewidthmm, maxpageHeightmm})
        if (!std::isfinite(v) || v <= 0) {
            lasterror = "The poster or sheet size is not a positive number";
            return false;
        }
    if (!std::isfinite(trim) || !std::isfinite(overlap) || trim < 0 || overlap < 0) {
        lasterror = "The trim and overlap must be numbers of 0 or more";
        return false;
    }
    const double T = trim;
    const double V = overlap / 2;
    const int64_t nc = sheetsAlong(posterwidth, maxpagewidthmm, T, V);
    if (nc < 0)
        return false;
    const int64_t nr = sheetsAlong(posterHeight, maxpageHeightmm, T, V);
    if (nr < 0)
        return false;
    // Each side has passed the limit by itself, but 200 x 100 sheets would still be 20000.
    if (nc * nr > maxSheets) {
        lasterror = "The poster would need more than " + std::to_string(maxSheets) + " sheets";
        return false;
    }
    // The grid changes from here on, after the last refusal; a check added further down could
    // leave it half replaced.
    trimMm = T;
    overlapmm = V;
    cols = static_cast<int32_t>(nc);
    rows = static_cast<int32_t>(nr);
    fcount = cols * rows;
    // Panes that existed keep their selection by their place in the array.
    boxes.resize(static_cast<std::size_t>(fcount));

    double top = rows == 1 ? posterHeight : posterHeight - T;
    std::size_t k = 0;
    for (int32_t i = 0; i < rows; ++i) {
        double h = maxpageHeightmm;
        if (rows > 1)
            h -= 2 * T + (i > 0 ? V : 0) + (i < rows - 1 ? V : 0);
        double left = cols == 1 ? 0 : T;
        for (int32_t j = 0; j < cols; ++j, ++k) {
            double w = maxpagewidthmm;
            // An outer column gives up half the overlap on one side, an inner one on both. With
            // sheet 210, T 10 and V 5 the first pane is 185 wide and the next 180; the first ends
            // at 195 but prints to 200, and the second prints from 190.
            if (cols > 1)
                w -= 2 * T + (j > 0 ? V : 0) + (j < cols - 1 ? V : 0);
            paneRec& b = boxes[k];
            b.rownum = i;
            b.colnum = j;
            b.lastCol = j == cols - 1;
            b.lastRow = i == rows - 1;
            b.left = left;
            b.top = top;
            b.right = b.lastCol ? posterwidth : left + w;
            b.bottom = b.lastRow ? 0 : top - h;
            b.left2 = j == 0 ? b.left : b.left - V;
            b.top2 = i == 0 ? b.top : b.top + V;
            b.right2 = b.lastCol ? b.right : b.right + V;
            b.bottom2 = b.lastRow ? b.bottom : b.bottom - V;
            left += w;
        }
        top -= h;
    }
    return true;
}

// A point on a shared edge goes to the left or upper pane, since the search stops at the first
// match.
int32_t TposterData::inPane(double x, double y) const {
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const paneRec& b = boxes[i];
        if (x >= b.left && x <= b.right && y >= b.bottom && y <= b.top)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// at throws for an index outside the panes; a negative one turns into a huge size_t and throws as
// well.
bool TposterData::getSel(int32_t index) const {
    return boxes.at(static_cast<std::size_t>(index)).selected;
}

void TposterData::setSel(int32_t index, bool value) {
    boxes.at(static_cast<std::size_t>(index)).selected = value;
}

bool TposterData::AllSelected() const {
    for (const paneRec& b : boxes)
        if (!b.selected)
            return false;
    return true;
}

int32_t TposterData::getSelCount() const {
    int32_t n = 0;
    for (const paneRec& b : boxes)
        n += b.selected ? 1 : 0;
    return n;
}

paneRec TposterData::getItem(int32_t index) const {
    return boxes.at(static_cast<std::size_t>(index));
}

} // namespace qv
