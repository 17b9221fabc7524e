/*
 * Draws shaded previews of height data on a view's canvas, and contour objects as plain polylines.
 * The reader and grid previews set the height range and their source pointer, describe their
 * lattice in a Tsource with a height callback, and hand it to paint, which walks the visible
 * nodes. The triangle preview does its own loop. These three colour each point through getColour,
 * which reads the range and source pointers from members, so they must be set before drawing
 * starts.
 */
#include "terrain/TgridRender.h"

#include "bitmap/Tgradient.h"
#include "foundation/Tview.h"
#include "foundation/r_colour.h"
#include "geometry/r_Geom3D.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "styles/legacy/TcolourRange.h"
#include "terrain/TTer.h"
#include "terrain/TTriangles3d.h"
#include "terrain/Tgrid.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace qv {

namespace {

constexpr TColor white = 0xFFFFFF;
constexpr TColor black = 0;

// Red sits in the low byte: rgbOf(1, 2, 3) gives 0x030201.
TColor rgbOf(int32_t r, int32_t g, int32_t b) {
    return r | (g << 8) | (b << 16);
}

// Truncates toward zero and saturates at the int32_t limits, because casting an out-of-range
// double is undefined. The negated comparison sends NaN to INT32_MIN.
int32_t clampInt(double v) {
    if (!(v > -2147483648.0))
        return INT32_MIN;
    if (!(v < 2147483647.0))
        return INT32_MAX;
    return static_cast<int32_t>(v);
}

} // namespace

// What a preview draws: the lattice's extent, spacing and size, and its node heights.
struct TgridRender::Tsource {
    double minx = 0;
    double miny = 0;
    double maxx = 0;
    double maxy = 0;
    double cellsize = 0;
    int32_t cols = 0;
    int32_t rows = 0;
    // Drawn sub-cells per source cell along each axis.
    int32_t resolution = 1;
    // Takes a node's column and row in the subdivided lattice, then the world position of that
    // same node.
    std::function<double(int32_t, int32_t, double, double)> height;
};

TgridRender::TgridRender() = default;
TgridRender::~TgridRender() = default;

// Starts from white or the altitude colour, then darkens it for slope and after that for
// direction, so the effects add up. Without a plane or a current triangle the altitude colour is
// returned as it is.
TColor TgridRender::getColour(double x, double y, double z) {
    TColor colour = white;
    if (showAltitude) {
        // A flat range would make the z range below a zero divisor, so it gets one grey.
        if (minz == maxz) {
            colour = rgbOf(220, 220, 220);
        } else if (cr != nullptr) {
            colour = r_colour::FadeColour(cr->getColour(z), white, 100 - altIntensity);
        } else {
            // The colour range applies only when its minimum is below its maximum; otherwise the
            // data range does. Heights outside the chosen range give e below 0 or above 1.
            const double e = mincolourZ < maxcolourZ ? (z - mincolourZ) / (maxcolourZ - mincolourZ)
                                                     : (z - minz) / (maxz - minz);
            // The intensity is the width of a band that ends at 100: with intensity 40, e = 0
            // gives 60, e = 0.5 gives 80 and e = 1 gives 100.
            const double p = altIntensity <= 0 ? e * 100 : 100 - (1 - e) * altIntensity;
            colour = r_colour::FadeColour(mincolour, maxcolour, p);
        }
    }
    if (!showSlope && !showDirection)
        return colour;
    double s = 0;
    double b = 0;
    if (fter != nullptr || fgrid != nullptr) {
        const double res = std::max(1, resolution);
        TplaneMin* plane = fter != nullptr ? fter->getPlane(res, x, y) : fgrid->getPlane(res, x, y);
        if (plane == nullptr)
            return colour;
        plane->slopeBearing(s, b);
    } else if (ftri != nullptr && ftri->lastIndex >= 0) {
        s = ftri->lastSlope;
        b = ftri->lastBearing;
    } else {
        return colour;
    }
    constexpr double pi = std::numbers::pi;
    // A slope of 40 degrees earns the full slopeIntensity, and 20 degrees half of it.
    if (showSlope)
        colour = r_colour::FadeColour(colour, black, s * 180 / pi / 40 * slopeIntensity);
    if (showDirection) {
        // Turns the bearing by 135 degrees and wraps it into -pi..pi; fmod keeps the sign, hence
        // both corrections. The sine then equals -cos(a): a bearing of 225 degrees gives a = 0 and
        // no darkening, 45 degrees gives the full directionIntensity, and 135 degrees half.
        double a = std::fmod(b + 3 * pi / 4, 2 * pi);
        if (a > pi)
            a -= 2 * pi;
        if (a < -pi)
            a += 2 * pi;
        const double e = std::sin((std::fabs(a) / pi - 0.5) * pi);
        colour = r_colour::FadeColour(colour, black, directionIntensity * (e + 1) / 2);
    }
    return colour;
}

void TgridRender::paint(Tview& view, const Tsource& src, bool clipIt) {
    plat::gfx::Canvas* canvas = view.canvas;
    if (canvas == nullptr || !(src.cellsize > 0) || src.cols < 1 || src.rows < 1)
        return;
    plat::gfx::DC* dc = canvas->handle();
    const int saved = dc != nullptr ? dc->saveDC() : 0;
    int32_t ex1 = 0;
    int32_t ey1 = 0;
    int32_t ex2 = 0;
    int32_t ey2 = 0;
    // The north-west and south-east corners, since screen y grows downward while world y grows
    // north.
    view.screenXY(src.minx, src.maxy, ex1, ey1);
    view.screenXY(src.maxx, src.miny, ex2, ey2);
    if (dc != nullptr && clipIt) {
        dc->intersectClipRect(view.box.left, view.box.top, view.box.right + 1, view.box.bottom + 1);
        // The southern row of samples lies on the extent's bottom edge: the edges are included.
        dc->intersectClipRect(ex1, ey1, ex2 + 1, ey2 + 1);
    }
    // Both exits below run this to undo the clipping. Clearing the pointers matters to a later
    // triangle preview, because getColour prefers fter and fgrid to ftri.
    const auto finish = [&] {
        if (dc != nullptr) {
            dc->restoreDC(saved);
            canvas->refresh();
        }
        fter = nullptr;
        fgrid = nullptr;
        grad.reset();
    };
    const int32_t res = std::max(1, src.resolution);
    const double step = src.cellsize / res;
    const double px = src.cellsize / (res * view.mp());
    // Sub-cells under 0.3 pixel are too small to draw one by one, so only the extent's outline
    // appears. The negated test also catches NaN.
    if (!(px >= 0.3)) {
        canvas->rectangle(ex1, ey1, ex2, ey2);
        finish();
        return;
    }
    // One pixel more than the truncated size, so that neighbours overlap rather than leave gaps:
    // px = 5.4 gives 6. The minimum is 2.
    int32_t s = clampInt(std::trunc(px)) + 1;
    if (s == 1)
        s = 2;
    const bool gradient = s > 3;
    if (gradient)
        grad = std::make_unique<Tgradient>();
    const double vl = view.leftx();
    const double vr = view.rightx();
    const double vb = view.bottomy();
    const double vt = view.topy();
    // The last node that still has a neighbour to the north: 5 rows at res 2 have nodes 0 to 8, so
    // this is 7 and ri + 1 reaches 8. A single row gives -1 and draws nothing.
    const int64_t lastRow = static_cast<int64_t>(src.rows - 1) * res - 1;
    const int64_t lastCol = static_cast<int64_t>(src.cols - 1) * res - 1;
    const int64_t r0 = std::max<int64_t>(0, clampInt(std::trunc((vb - src.miny) / step)));
    const int64_t r1 = std::min<int64_t>(clampInt(std::trunc((vt - src.miny) / step)) + 1, lastRow);
    const int64_t c0 = std::max<int64_t>(0, clampInt(std::trunc((vl - src.minx) / step)));
    const int64_t c1 = std::min<int64_t>(clampInt(std::trunc((vr - src.minx) / step)) + 1, lastCol);
    for (int64_t r = r0; r <= r1; ++r) {
        const double y = static_cast<double>(r) * src.cellsize / res + src.miny;
        // Truncation turns small negative offsets into 0, so a view ending just south of the
        // lattice still selects row 1; this drops it.
        if (y < vb - step || y > vt + step)
            continue;
        for (int64_t c = c0; c <= c1; ++c) {
            const double x = static_cast<double>(c) * src.cellsize / res + src.minx;
            if (x < vl - step || x > vr + step)
                continue;
            int32_t xi = 0;
            int32_t yi = 0;
            view.screenXY(x, y, xi, yi);
            const auto ci = static_cast<int32_t>(c);
            const auto ri = static_cast<int32_t>(r);
            if (gradient) {
                const TColor k1 = getColour(x, y, src.height(ci, ri, x, y));
                const TColor k2 = getColour(x, y + step, src.height(ci, ri + 1, x, y + step));
                const TColor k3 =
                    getColour(x + step, y + step, src.height(ci + 1, ri + 1, x + step, y + step));
                const TColor k4 = getColour(x + step, y, src.height(ci + 1, ri, x + step, y));
                // Two triangles sharing the diagonal from south-west to north-east, both using k1
                // and k3 there.
                grad->GradientTriangle(*canvas, xi, yi, k1, xi, yi - s, k2, xi + s, yi - s, k3);
                grad->GradientTriangle(*canvas, xi, yi, k1, xi + s, yi - s, k3, xi + s, yi, k4);
            } else {
                // The node is the south-west corner of its cell, as for the gradient cells: its
                // square lies right of and above its screen point.
                canvas->brush().setColor(getColour(x, y, src.height(ci, ri, x, y)));
                canvas->fillRect(TRect{xi, yi - s + 1, xi + s, yi + 1});
            }
        }
    }
    finish();
}

void TgridRender::Preview(Tview& view, TTerRead& reader) {
    if (!reader.ok())
        return;
    minz = reader.head.minZ;
    maxz = reader.head.maxZ;
    fter = &reader;
    Tsource src;
    src.minx = reader.minx;
    src.miny = reader.miny;
    src.maxx = reader.maxx;
    src.maxy = reader.maxy;
    src.cellsize = reader.cellsize;
    src.cols = reader.cols;
    src.rows = reader.rows;
    src.resolution = resolution;
    const int32_t res = std::max(1, resolution);
    src.height = [&reader, res](int32_t c, int32_t r, double x, double y) {
        // At res 1 the indices are source nodes. Otherwise the height is evaluated at the
        // position, falling back to the source node at or south-west of it: at res 4, column 7
        // reads node 1.
        if (res == 1)
            return reader.getrawz(c, r);
        double z = 0;
        return reader.getZ(z, x, y) ? z : reader.getrawz(c / res, r / res);
    };
    paint(view, src, true);
}

void TgridRender::Preview(Tview& view, Tgrid& grid) {
    Preview(view, grid, true);
}

void TgridRender::Preview(Tview& view, Tgrid& grid, bool clipIt) {
    minz = grid.fminz;
    maxz = grid.fmaxz;
    // An inverted range, as a grid without heights may hold, becomes 0..0, which getColour paints
    // grey.
    if (minz > maxz)
        minz = maxz = 0;
    fgrid = &grid;
    Tsource src;
    src.minx = grid.fminx;
    src.miny = grid.fminy;
    // Reaches one step past the last sample: 10 columns of step 5 span 50, though the last sample
    // lies at 45.
    src.maxx = grid.fminx + grid.fstep * std::max<uint32_t>(grid.fcols, 1);
    src.maxy = grid.fminy + grid.fstep * std::max<uint32_t>(grid.frows, 1);
    src.cellsize = grid.fstep;
    src.cols = static_cast<int32_t>(std::min<uint32_t>(grid.fcols, INT32_MAX));
    src.rows = static_cast<int32_t>(std::min<uint32_t>(grid.frows, INT32_MAX));
    src.resolution = 1;
    src.height = [&grid](int32_t c, int32_t r, double, double) { return grid.gridZ(c, r); };
    // getColour passes the member resolution to getPlane, so it must match src.resolution while
    // painting.
    const int32_t keep = resolution;
    resolution = 1;
    paint(view, src, clipIt);
    resolution = keep;
}

void TgridRender::Preview(Tview& view, TTriangles3d& triangles) {
    plat::gfx::Canvas* canvas = view.canvas;
    if (canvas == nullptr)
        return;
    minz = triangles.minz;
    maxz = triangles.maxz;
    ftri = &triangles;
    grad = std::make_unique<Tgradient>();
    const auto data = static_cast<uint32_t>(triangles.datacnt);
    const Txyvalues& xy = triangles.xy();
    for (int32_t i = 0; i < triangles.count(); ++i) {
        const TriRec r = triangles.gettri(i);
        // The indices are unsigned, so one comparison each rejects a triangle that points past the
        // data.
        if (r.a >= data || r.b >= data || r.c >= data)
            continue;
        // These outputs go unread: getColour takes the slope from the triangle set's lastSlope and
        // lastBearing.
        double s = 0;
        double b = 0;
        (void)triangles.getSlopeBearing(i, s, b);
        TPoint p[3];
        TColor k[3];
        const uint32_t v[3] = {r.a, r.b, r.c};
        for (int32_t j = 0; j < 3; ++j) {
            view.screenXY(xy[v[j]].x, xy[v[j]].y, p[j].x, p[j].y);
            k[j] = getColour(xy[v[j]].x, xy[v[j]].y,
                             v[j] < triangles.heights.size() ? triangles.heights[v[j]] : 0);
        }
        grad->GradientTriangle(*canvas, p[0].x, p[0].y, k[0], p[1].x, p[1].y, k[1], p[2].x, p[2].y,
                               k[2]);
        if (showedges) {
            canvas->moveTo(p[0].x, p[0].y);
            canvas->lineTo(p[1].x, p[1].y);
            canvas->lineTo(p[2].x, p[2].y);
            canvas->lineTo(p[0].x, p[0].y);
        }
    }
    ftri = nullptr;
    grad.reset();
}

void TgridRender::PreviewContours(Tview& view, TgobArray& objects) {
    plat::gfx::Canvas* canvas = view.canvas;
    if (canvas == nullptr)
        return;
    canvas->pen().setStyle(plat::gfx::TPenStyle::psSolid);
    canvas->pen().setWidth(1);
    canvas->pen().setColor(128);
    Tpoints pts;
    for (int32_t i = 0; i < objects.getcount(); ++i) {
        Tgob* g = objects.getItem(i);
        if (g == nullptr || g->fobtype != 2)
            continue;
        for (const Txyvalues& part : g->xy) {
            // A part needs two points to make a line, and is skipped when its conversion to screen
            // points fails.
            if (part.size() < 2 || !view.screenXY(part, pts))
                continue;
            canvas->polyline(pts);
        }
    }
}

} // namespace qv
