#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TgridGeom2;
class TplaneMin;

// A regular grid of elevation samples. Samples are nodes: sample (c, r) lies at
// (fminx + c·fstep, fminy + r·fstep); columns grow eastwards and rows northwards, so row 0 is the
// southern edge. A missing sample holds nullvalue (-999.0). The readers of terrain files descend
// from it and fill its fields directly.
//
// Heights between samples come from the curved surface of TgridGeom2, which asks the grid for one
// node at a time through gridZ: nodes just outside the grid are read from the neighbouring grids
// of a tile set when one supplies them (onNeed?grid handlers), else extrapolated.
class Tgrid : public TqvObject {
public:
    QV_CLASS_NAMES(Tgrid, "r_3d")

    static constexpr double emptyMinZ = 2147483647.0;
    static constexpr double emptyMaxZ = -2147483647.0;
    static constexpr double defaultNull = -999.0;

    Tgrid();
    Tgrid(uint32_t cols, uint32_t rows, double minx, double miny, double cellsize);
    ~Tgrid() override;

    uint32_t fcols = 0;
    uint32_t frows = 0;
    double fminx = 0;
    double fminy = 0;
    double fstep = 0;
    double fmaxx = 0;
    double fmaxy = 0;
    // Least and greatest non-null sample stored through setItem; the range never shrinks.
    double fminz = emptyMinZ;
    double fmaxz = emptyMaxZ;
    double nullvalue = defaultNull;
    bool smoothen = false;
    // Row-major, row 0 first: sample (c, r) at r·fcols + c.
    std::vector<double> gmem;
    std::unique_ptr<TgridGeom2> g2;
    std::unique_ptr<TplaneMin> fPlane;
    // Neighbours of a tile set, not owned.
    Tgrid* wGrid = nullptr;
    Tgrid* nGrid = nullptr;
    Tgrid* eGrid = nullptr;
    Tgrid* sGrid = nullptr;
    // The side last asked for: 0 north, 1 east, 2 south, 3 west.
    int32_t pendingGrid = 0;
    // Each is asked to fill the sender's matching neighbour field.
    TNotifyEvent onNeedNgrid;
    TNotifyEvent onNeedEgrid;
    TNotifyEvent onNeedSgrid;
    TNotifyEvent onNeedWgrid;
    // Asked for a height where no neighbour sample exists; answers in pendingz.
    TNotifyEvent onOffWorld;
    double pendingz = 0;

    // Sets the size and origin, resets the height range and the null value and sizes the sample
    // store (every sample null). Throws std::bad_alloc when the store cannot be had.
    void resize(uint32_t cols, uint32_t rows, double minx, double miny, double cellsize);

    // Drops every sample and the size: what a reader leaves when its file does not read.
    void clearSamples();

    // In a tile set (the neighbour handlers assigned): the grid that holds node (col, row) of this
    // grid's lattice, the indexes moved into it, asking for neighbours as gridZ does; nullptr
    // where no neighbour holds it. Every node on the same side of this grid's own nodes (west,
    // east or neither; south, north or neither) is answered by the same grid, moved the same.
    Tgrid* tileSetSource(int32_t& col, int32_t& row);

    // The stored sample, indexes clamped into the grid; nullvalue for an empty grid.
    [[nodiscard]] double getItem(int64_t col, int64_t row) const;
    // Ignores indexes outside the grid.
    void setItem(int64_t col, int64_t row, double z);

    // False outside the extent widened by one unit on every side (edges included).
    [[nodiscard]] bool GetZ(double& z, double x, double y);
    // Height with slope and bearing (radians, bearing downhill); false outside the extent.
    [[nodiscard]] bool GetZ(double& z, double& slope, double& bearing, double x, double y);
    [[nodiscard]] double CurvedZ(double colF, double rowF);
    // The curved height at fractional indexes with the slope and bearing (radians, downhill)
    // there; no extent is checked.
    [[nodiscard]] double CurvedZ(double& slope, double& bearing, double colF, double rowF);
    // The plane of the ground at (x, y) from curved heights a fstep / resolution apart; none
    // outside the extent. Every call returns the same object, overwritten by the next.
    [[nodiscard]] TplaneMin* getPlane(double resolution, double x, double y);
    [[nodiscard]] TplaneMin* getPlane(double x, double y) { return getPlane(1, x, y); }

    // The sample for any integer index, inside the grid or not.
    [[nodiscard]] double gridZ(int32_t col, int32_t row);
    // The columns and rows whose samples gridZ takes from this grid itself: all of them, but in a
    // tile set the last column and row of a tile of 101, 201 ... samples belong to the
    // neighbours, which start with the same samples.
    void nodesOwned(int32_t& cols, int32_t& rows) const;
    // The sample handler of g2.
    void doGetZ(TObject* sender);

    // The stored sample at an index, not clamped: nullvalue outside the grid.
    [[nodiscard]] double directZ(int64_t col, int64_t row) const;
    // The plane through sample (col, row) whose gradient is the central difference of its four
    // neighbours (read through gridZ, so edges extrapolate); none for an index outside the grid.
    // It is the object getPlane returns, overwritten by the next call of either.
    [[nodiscard]] TplaneMin* gridPlane(int32_t col, int32_t row);
    // Recounts fminz and fmaxz over every non-null sample; the empty range when there is none.
    void updateMinMax();

    // The contour lines at height z in world units, appended to lines. Each cell is cut into two
    // triangles along its south-west to north-east diagonal; a sample equal to z counts as above
    // it, crossings are interpolated along the triangle edges, pieces shorter than 1e-8 are
    // dropped and the pieces are joined into lines (closed where they come back). A triangle with
    // a null corner has no contour. With subdivide k > 1 each cell is first split into k × k
    // cells of curved heights, null where the curved surface would read a null sample; a lattice
    // of more than 64 Mi nodes is refused (logged, no lines). The box form
    // traces only the cells that meet the box (x1, y1)-(x2, y2), given in world units either way
    // round.
    void GetContour(double z, TpolyXyValues& lines, int32_t subdivide = 1);
    void GetContour(double z, TpolyXyValues& lines, double x1, double y1, double x2, double y2,
                    int32_t subdivide = 1);

    // Where the line from (x1, y1, z1) to (x2, y2, z2) first meets the curved surface, walking
    // from its first point in steps of fstep and turning back with a quarter of the step each
    // time the line crosses the surface, until the step is under 0.1. False when the line does
    // not cross the surface before its end or leaves the grid first.
    [[nodiscard]] bool GetIntersection(double x1, double y1, double z1, double x2, double y2,
                                       double z2, double& x, double& y, double& z);

    // Re-samples the grid at spacing newstep from the same south-west sample over the same
    // extent: a whole multiple k of fstep keeps every k-th sample, any other spacing takes curved
    // heights at the new nodes (null where the curved surface would read a null sample). False, the
    // grid unchanged, for a spacing that is not finite and above 0 or an empty grid.
    bool resample(double newstep);

private:
    [[nodiscard]] double tileSetZ(int32_t col, int32_t row, int32_t C, int32_t R);
    Tgrid* tileSetSource(int32_t& col, int32_t& row, int32_t C, int32_t R);
    [[nodiscard]] double extrapolatedZ(int32_t col, int32_t row, int32_t C, int32_t R) const;
    TgridGeom2& evaluator();
    // The curved height at fractional indexes, or nullvalue when a sample the surface reads there
    // is null.
    [[nodiscard]] double curvedOrNull(double colF, double rowF);
};

// The extent, size and spacing of a terrain file (.ter, .xyz or .asc, by its extension) without
// loading its samples; false for a file that cannot be read or of another kind.
[[nodiscard]] bool TerBounds(const std::string& filename, double& minx, double& miny, double& maxx,
                             double& maxy, double& cellsize, int32_t& rows, int32_t& cols);

} // namespace qv
