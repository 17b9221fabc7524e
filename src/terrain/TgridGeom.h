#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "platform/base/TObject.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

class TplaneMin;

// Smooth height surfaces over a regular grid whose nodes the evaluator does not hold: it asks its
// owner for one node at a time. Positions are in grid units: node (c, r) sits at X = c, Y = r; the
// cell of (X, Y) is both truncated toward zero, so X = -0.5 lies in cell 0 with fx = -0.5. The
// owner answers for any integer node, inside its data or not.
//
// Handler protocol: the evaluator sets the node it wants in its own fields and raises the handler
// with itself as sender; the handler stores the node's height in `requestedZ`. Each evaluator keeps
// the nodes of the last cell it used and asks again only when the cell changes, so an owner whose
// heights change must make a new evaluator.

// Bicubic interpolation through the 4 × 4 nodes around the cell (uniform Catmull–Rom), optionally
// averaged with the same interpolation on the two diagonal lattices of the grid.
class TgridGeom2 : public plat::TObject {
public:
    QV_CLASS_NAMES(TgridGeom2, "r_gridGeom")

    TgridGeom2(plat::TNotifyEvent onWantZ, double cell);
    TgridGeom2(plat::TNotifyEvent onWantZ, double xcell, double ycell);
    ~TgridGeom2() override;
    TgridGeom2(const TgridGeom2&) = delete;
    TgridGeom2& operator=(const TgridGeom2&) = delete;

    // z[4·i + j] is node (fcol − 1 + i, frow − 1 + j).
    std::array<double, 16> z{};
    // The odd (col + row) and even diagonal lattices, used when smoothing.
    std::array<double, 16> z2{};
    std::array<double, 16> z3{};
    std::unique_ptr<TplaneMin> pl;
    // Node spacing in metres; scales only the slope probes.
    double xcell = 1;
    double ycell = 1;
    // Position inside the current diamond of the z2 and z3 lattices.
    double angleX = 0;
    double angleY = 0;
    double angleX3 = 0;
    double angleY3 = 0;
    plat::TNotifyEvent fonWantZ;
    // The four corners of the main cell are exactly 0.
    bool isZero = false;
    int32_t fcol = -1;
    int32_t frow = -1;
    int32_t fcol2 = -1;
    int32_t frow2 = -1;
    int32_t fcol3 = -1;
    int32_t frow3 = -1;
    // The node asked for by the current handler call, and the handler's answer.
    int32_t col = 0;
    int32_t row = 0;
    double requestedZ = 0;
    bool smoothen = false;

    // The cubic from p1 (t = 0) to p2 (t = 1) with Catmull–Rom tangents, written as a Bezier: the
    // curve along one axis of the patch. A patch's height is this along the columns of each of
    // its four rows, then along the four results.
    [[nodiscard]] static double bez(double p0, double p1, double p2, double p3, double t);

    [[nodiscard]] double getCurvedZ(double X, double Y);
    // How far (in cells) west and north of a position the slope form probes the surface.
    static constexpr double slopeProbe = 0.001;
    // The height with the slope and bearing (radians) of the surface there: the plane through
    // the heights at (X − slopeProbe, Y), (X, Y) and (X, Y + slopeProbe). The bearing points
    // downhill.
    double getCurvedZ(double& slope, double& bearing, double X, double Y);
    // The height on the two flat triangles of the cell split along its diagonal from
    // (col + 1, row) to (col, row + 1).
    [[nodiscard]] double facetZ(double X, double Y);

private:
    // Whether z, z2 and z3 hold anything yet: a cell or lattice origin of (-1, -1) is a real
    // place, so the stored origins alone cannot tell.
    bool fhave = false;
    bool fhave2 = false;
    bool fhave3 = false;
    double fx = 0;
    double fy = 0;

    double ask(int32_t c, int32_t r);
    void init(double X, double Y);
    void fetchLattice(std::array<double, 16>& patch, int32_t& ocol, int32_t& orow, bool& have,
                      int32_t state, double& s, double& t);
};

// A cubic Bezier height curve over the abscissa 0..1 with control abscissas 0, f, 1 − f, 1,
// tabulated in `steps` segments so that a height can be found for an abscissa.
class TgridEdge : public plat::TObject {
public:
    QV_CLASS_NAMES(TgridEdge, "r_gridGeom")

    TgridEdge() = default;

    Txyvalues xy;
    int32_t fsteps = 0;
    double z0 = 0;
    double z1 = 0;
    double z2 = 0;
    double z3 = 0;
    double f = 0.42;
    double localU = 0;
    double ax = 0;
    double bx = 0;
    double cx = 0;
    double ay = 0;
    double by = 0;
    double cy = 0;

    void init(int32_t steps, double az0, double az1, double az2, double az3);
    [[nodiscard]] int32_t steps() const { return fsteps; }
    // Rebuilds the table; fewer than one segment counts as one.
    void setSteps(int32_t value);
    // The curve's height at abscissa x, and the chord's height there.
    double findZ(double x, double& straight);
    double findTrueZ(double x);
};

// The cell's four edge curves blended across it. Used with a tabulated inverse of the curves'
// abscissa, so heights on a plane are met to the table's resolution, not exactly.
class TgridGeom3 : public TqvObject {
public:
    QV_CLASS_NAMES(TgridGeom3, "r_gridGeom")

    TgridGeom3(plat::TNotifyEvent onWantZ, const std::string& data);
    ~TgridGeom3() override;

    static constexpr double nullZ = -999.0;

    // gz[4·i + j] is node (lastCol − 1 + i, lastRow − 1 + j); the block's corners are unused.
    std::array<double, 16> gz{};
    std::unique_ptr<TplaneMin> pl;
    int32_t fsteps = 10;
    TgridEdge topE;
    TgridEdge leftE;
    TgridEdge bottomE;
    TgridEdge rightE;
    plat::TNotifyEvent fonWantz;
    int32_t lastCol = -1;
    int32_t lastRow = -1;
    // Every node of the current cell is exactly 0.
    bool allZero = false;
    int32_t requestedcol = 0;
    int32_t requestedrow = 0;
    double requestedZ = 0;
    // No node of the current cell is missing (-999.0); the cell is blended all the same.
    bool valid = false;

    [[nodiscard]] TplaneMin& plane() { return *pl; }
    [[nodiscard]] int32_t steps() const { return fsteps; }
    // Below 10 becomes 10; the edges are rebuilt at once.
    void setSteps(int32_t value);

    [[nodiscard]] double getZ(double X, double Y);
    // The height with the slope and bearing (radians) there; cellsize is the node spacing in
    // metres. The bearing points uphill.
    double getZ(double& slope, double& bearing, double X, double Y, double cellsize);

private:
    bool fhave = false;

    void init(int32_t c, int32_t r);
};

} // namespace qv
