#pragma once

#include "foundation/TqvObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// One sheet of a poster, in page millimetres (x from the page's left edge, y up from its
// bottom edge).
struct paneRec {
    // The sheet's own part of the page; the panes tile the page without overlap.
    double left = 0, top = 0, right = 0, bottom = 0;
    // The part the sheet prints: its own part widened by the overlap on every side that has a
    // neighbour.
    double left2 = 0, top2 = 0, right2 = 0, bottom2 = 0;
    bool selected = false;
    bool lastRow = false;
    bool lastCol = false;
    int32_t colnum = 0; // from 0, left to right
    int32_t rownum = 0; // from 0, top to bottom
};

// The grid of sheets that prints a page larger than the paper: each sheet prints its pane of the
// page with an overlap onto its neighbours and a trim margin at its edges, so that the sheets can
// be trimmed and joined. Keeps which sheets are chosen for printing.
class TposterData : public TqvObject {
public:
    QV_CLASS_NAMES(TposterData, "r_furniture")

    // The most sheets a poster may have: a page of absurd size would otherwise ask for panes
    // without bound.
    static constexpr int64_t maxSheets = 10000;

    int32_t colD = 0;
    int32_t rowD = 0;
    int32_t fcount = 0;
    std::vector<paneRec> boxes; // row by row from the top, left to right within a row
    int32_t cols = 1;
    int32_t rows = 1;
    double posterwidth = 0;
    double posterHeight = 0;
    double maxpagewidthmm = 210;
    double maxpageHeightmm = 297;
    double overlapmm = 10; // half the overlap between neighbouring sheets
    double trimMm = 10;
    // Why the last getDefaults refused the poster.
    std::string lasterror;

    // Takes the trim and overlap from the printer's paper table and works out the grid for the
    // page and sheet sizes set before. A sheet that leaves nothing to print once its trim and
    // overlap are taken off, a size that is not a finite positive number, or a grid of more than
    // maxSheets sheets is refused: false with lasterror set, and the panes stay as they were.
    [[nodiscard]] bool getDefaults();
    // The same with the trim and the whole overlap given.
    [[nodiscard]] bool getDefaults(double trim, double overlap);

    // The first pane whose own part holds the point (edges included), or -1.
    [[nodiscard]] int32_t inPane(double x, double y) const;
    [[nodiscard]] bool getSel(int32_t index) const;
    void setSel(int32_t index, bool value);
    // True when every pane is selected (also when there are none).
    [[nodiscard]] bool AllSelected() const;
    [[nodiscard]] int32_t getSelCount() const;
    [[nodiscard]] paneRec getItem(int32_t index) const;

private:
    // The number of sheets along one side, or -1 when they cannot be counted.
    [[nodiscard]] int64_t sheetsAlong(double length, double sheet, double trim, double half);
};

} // namespace qv
