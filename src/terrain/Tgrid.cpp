/*
 * Stores elevation samples and answers heights, slopes and planes between them. A world position
 * becomes fractional indexes, the evaluator g2 asks back through doGetZ for the nodes it needs,
 * and gridZ takes each from the store, from a neighbouring tile or from extrapolation past the
 * edge. g2 keeps the nodes of its last cell and takes fstep when it is made, so replacing the
 * samples or the spacing calls for resetting it, as resize and clearSamples do. TerBounds stands
 * apart and reads just the extent, size and spacing of a terrain file.
 */
#include "terrain/Tgrid.h"

#include "foundation/r_base.h"
#include "geometry/r_Geom3D.h"
#include "platform/base/Utf8.h"
#include "terrain/TArcGrid.h"
#include "terrain/TTer.h"
#include "terrain/TgridGeom.h"
#include "terrain/TgridPlane_p.h"
#include "terrain/TxyzGrid.h"

#include <algorithm>

namespace qv {

Tgrid::Tgrid() = default;

Tgrid::Tgrid(uint32_t cols, uint32_t rows, double minx, double miny, double cellsize) {
    resize(cols, rows, minx, miny, cellsize);
}

Tgrid::~Tgrid() = default;

void Tgrid::resize(uint32_t cols, uint32_t rows, double minx, double miny, double cellsize) {
    nullvalue = defaultNull;
    gmem.assign(static_cast<size_t>(cols) * rows, nullvalue);
    fcols = cols;
    frows = rows;
    fminx = minx;
    fminy = miny;
    fstep = cellsize;
    // The extent ends at the last node: 101 columns 10 apart from 0 give 1000, not 1010.
    // Converting before subtracting keeps a count of 0 from wrapping.
    fmaxx = fminx + (static_cast<double>(cols) - 1) * fstep;
    fmaxy = fminy + (static_cast<double>(rows) - 1) * fstep;
    fminz = emptyMinZ;
    fmaxz = emptyMaxZ;
    // Heights cached by the evaluator belong to the old samples.
    g2.reset();
}

void Tgrid::clearSamples() {
    gmem.clear();
    fcols = 0;
    frows = 0;
    g2.reset();
}

double Tgrid::getItem(int64_t col, int64_t row) const {
    // Readers fill the fields directly, so a store too short for its counts is answered as an
    // empty grid.
    if (fcols == 0 || frows == 0 || gmem.size() < static_cast<size_t>(fcols) * frows)
        return nullvalue;
    col = std::clamp<int64_t>(col, 0, static_cast<int64_t>(fcols) - 1);
    row = std::clamp<int64_t>(row, 0, static_cast<int64_t>(frows) - 1);
    return gmem[static_cast<size_t>(row) * fcols + static_cast<size_t>(col)];
}

void Tgrid::setItem(int64_t col, int64_t row, double z) {
    if (col < 0 || row < 0 || col >= fcols || row >= frows)
        return;
    const size_t i = static_cast<size_t>(row) * fcols + static_cast<size_t>(col);
    if (i >= gmem.size())
        return;
    gmem[i] = z;
    // Nulls stay out of the range, or -999 would become the lowest height.
    if (z != nullvalue) {
        fmaxz = std::max(fmaxz, z);
        fminz = std::min(fminz, z);
    }
}

TgridGeom2& Tgrid::evaluator() {
    if (!g2)
        g2 = std::make_unique<TgridGeom2>(TNotifyEvent(this, &Tgrid::doGetZ), fstep);
    // Copied at each use, so that switching the grid's flag acts on an evaluator already made.
    g2->smoothen = smoothen;
    return *g2;
}

double Tgrid::CurvedZ(double colF, double rowF) {
    return evaluator().getCurvedZ(colF, rowF);
}

double Tgrid::CurvedZ(double& slope, double& bearing, double colF, double rowF) {
    return evaluator().getCurvedZ(slope, bearing, colF, rowF);
}

bool Tgrid::GetZ(double& z, double x, double y) {
    // The margin lets positions just off the edge through: with fminx 100 and fstep 10, x = 99.5
    // becomes column -0.05. On refusal z is left as it was.
    if (x < fminx - 1 || x > fmaxx + 1 || y < fminy - 1 || y > fmaxy + 1)
        return false;
    z = CurvedZ((x - fminx) / fstep, (y - fminy) / fstep);
    return true;
}

bool Tgrid::GetZ(double& z, double& slope, double& bearing, double x, double y) {
    if (x < fminx || x > fmaxx || y < fminy || y > fmaxy)
        return false;
    z = CurvedZ(slope, bearing, (x - fminx) / fstep, (y - fminy) / fstep);
    return true;
}

TplaneMin* Tgrid::getPlane(double resolution, double x, double y) {
    if (x < fminx || x > fmaxx || y < fminy || y > fmaxy)
        return nullptr;
    // CurvedZ checks no extent, so a point of the plane that falls past the edge still gets a
    // height.
    return terrain_detail::planeThrough(
        fPlane,
        [this](double px, double py) {
            return CurvedZ((px - fminx) / fstep, (py - fminy) / fstep);
        },
        x, y, fstep / resolution);
}

double Tgrid::gridZ(int32_t col, int32_t row) {
    try {
        if (gmem.empty())
            return 0;
        int32_t C = 0;
        int32_t R = 0;
        nodesOwned(C, R);
        // The north handler alone decides whether this grid counts as part of a tile set; the
        // other three are not tested.
        if (onNeedNgrid.assigned())
            return tileSetZ(col, row, C, R);
        return extrapolatedZ(col, row, static_cast<int32_t>(std::min<uint32_t>(fcols, INT32_MAX)),
                             static_cast<int32_t>(std::min<uint32_t>(frows, INT32_MAX)));
    } catch (...) {
        // An exception from a handler ends here, and the node reads as 0.
        return 0;
    }
}

void Tgrid::nodesOwned(int32_t& cols, int32_t& rows) const {
    cols = static_cast<int32_t>(std::min<uint32_t>(fcols, INT32_MAX));
    rows = static_cast<int32_t>(std::min<uint32_t>(frows, INT32_MAX));
    // Tiles of a set whose column count ends in 01 overlap their neighbours by one sample: the
    // shared last column and row are read from the neighbours instead.
    if (onNeedNgrid.assigned() && fcols % 100 == 1 && cols > 1 && rows > 1) {
        // A tile 101 wide owns columns 0 to 99; column 100 is then column 0 of the east neighbour.
        // The rows follow the column test.
        --cols;
        --rows;
    }
}

// East or west is settled first, then north or south from the grid found there, so a corner is
// reached through the side neighbour: with C and R 100, node (-1, -1) becomes (99, 99) of the west
// grid's south neighbour. The shifts use this grid's counts, which suits neighbours of equal size.
// pendingGrid is set before each event so that a handler can tell the side.
Tgrid* Tgrid::tileSetSource(int32_t& col, int32_t& row, int32_t C, int32_t R) {
    Tgrid* current = this;
    if (col < 0) {
        pendingGrid = 3;
        if (wGrid == nullptr)
            onNeedWgrid.raise(this);
        current = wGrid;
        col += C;
    }
    if (col >= C) {
        pendingGrid = 1;
        if (eGrid == nullptr)
            onNeedEgrid.raise(this);
        current = eGrid;
        col -= C;
    }
    if (current != nullptr && row < 0) {
        pendingGrid = 2;
        // The handlers are this grid's, but the sender is the grid whose field has to be filled.
        if (current->sGrid == nullptr)
            onNeedSgrid.raise(current);
        current = current->sGrid;
        row += R;
    }
    if (current != nullptr && row >= R) {
        pendingGrid = 0;
        if (current->nGrid == nullptr)
            onNeedNgrid.raise(current);
        current = current->nGrid;
        row -= R;
    }
    return current;
}

Tgrid* Tgrid::tileSetSource(int32_t& col, int32_t& row) {
    int32_t C = 0;
    int32_t R = 0;
    nodesOwned(C, R);
    return tileSetSource(col, row, C, R);
}

double Tgrid::tileSetZ(int32_t col, int32_t row, int32_t C, int32_t R) {
    double result = 0;
    Tgrid* current = tileSetSource(col, row, C, R);
    if (current != nullptr)
        result = current->getItem(col, row);
    if ((current == nullptr || result == current->nullvalue) && onOffWorld.assigned()) {
        // Zeroed first, so a handler that sets nothing yields 0 and not the previous answer.
        pendingz = 0;
        onOffWorld(this);
        result = pendingz;
    }
    return result;
}

// Linear extrapolation one step beyond the edge, whatever the distance. A corner takes
// 2b − 2a + c from the corner sample a and the column (b) and row (c) extrapolations there.
double Tgrid::extrapolatedZ(int32_t col, int32_t row, int32_t C, int32_t R) const {
    // With samples 10 and 12 at the west edge, the column beyond gets 8. getItem clamps, so a grid
    // one column wide extrapolates flat: C - 2 is -1, read as column 0, and 2a - a is a.
    const auto z = [this](int64_t c, int64_t r) { return getItem(c, r); };
    const auto colless = [&](int64_t r) { return 2 * z(0, r) - z(1, r); };
    const auto colmore = [&](int64_t r) { return 2 * z(C - 1, r) - z(C - 2, r); };
    const auto rowless = [&](int64_t c) { return 2 * z(c, 0) - z(c, 1); };
    const auto rowmore = [&](int64_t c) { return 2 * z(c, R - 1) - z(c, R - 2); };
    const bool west = col < 0;
    const bool east = col >= C;
    const bool south = row < 0;
    const bool north = row >= R;
    if (!west && !east && !south && !north)
        return z(col, row);
    if (west && south)
        return 2 * colless(0) - 2 * z(0, 0) + rowless(0);
    if (west && north)
        return 2 * colless(R - 1) - 2 * z(0, R - 1) + rowmore(0);
    if (east && south)
        return 2 * colmore(0) - 2 * z(C - 1, 0) + rowless(C - 1);
    if (east && north)
        return 2 * colmore(R - 1) - 2 * z(C - 1, R - 1) + rowmore(C - 1);
    if (west)
        return colless(row);
    if (east)
        return colmore(row);
    if (south)
        return rowless(col);
    return rowmore(col);
}

void Tgrid::doGetZ(TObject* sender) {
    if (auto* g = dynamic_cast<TgridGeom2*>(sender))
        g->requestedZ = gridZ(g->col, g->row);
}

namespace {

std::string lowerExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    const auto slash = name.find_last_of("/\\");
    // A dot in a folder name starts no extension: maps.v2/hill has none.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return plat::asciiLower(name.substr(dot + 1));
}

} // namespace

bool TerBounds(const std::string& filename, double& minx, double& miny, double& maxx, double& maxy,
               double& cellsize, int32_t& rows, int32_t& cols) {
    // The file-type codes of the three grid formats follow their extensions.
    const std::string ext = lowerExtension(filename);
    if (ext == "ter")
        return TTer::getBounds(filename, minx, miny, maxx, maxy, cellsize, rows, cols);
    if (ext == "xyz") {
        TxyzGrid xyz;
        const bool ok = xyz.getBounds(filename, minx, miny, maxx, maxy, cellsize);
        // The counts come from the reader's fields, as this getBounds does not return them; they
        // are written even when it fails.
        rows = static_cast<int32_t>(xyz.frows);
        cols = static_cast<int32_t>(xyz.fcols);
        return ok;
    }
    if (ext == "asc") {
        r_base::log("TerBounds: " + filename);
        TArcGrid arc;
        const bool ok = arc.getBounds(filename, minx, miny, maxx, maxy, cellsize);
        rows = arc.lastrows;
        cols = arc.lastcols;
        return ok;
    }
    return false;
}

} // namespace qv
