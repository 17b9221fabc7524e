#pragma once

#include "foundation/TqvObject.h"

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

    // The stored sample, indexes clamped into the grid; nullvalue for an empty grid.
    [[nodiscard]] double getItem(int64_t col, int64_t row) const;
    // Ignores indexes outside the grid.
    void setItem(int64_t col, int64_t row, double z);

    // False outside the extent widened by one unit on every side (edges included).
    [[nodiscard]] bool GetZ(double& z, double x, double y);
    // Height with slope and bearing (radians, bearing downhill); false outside the extent.
    [[nodiscard]] bool GetZ(double& z, double& slope, double& bearing, double x, double y);
    [[nodiscard]] double CurvedZ(double colF, double rowF);
    // The plane of the ground at (x, y) from curved heights a fstep / resolution apart; none
    // outside the extent. Every call returns the same object, overwritten by the next.
    [[nodiscard]] TplaneMin* getPlane(double resolution, double x, double y);
    [[nodiscard]] TplaneMin* getPlane(double x, double y) { return getPlane(1, x, y); }

    // The sample for any integer index, inside the grid or not.
    [[nodiscard]] double gridZ(int32_t col, int32_t row);
    // The sample handler of g2.
    void doGetZ(TObject* sender);

private:
    [[nodiscard]] double tileSetZ(int32_t col, int32_t row, int32_t C, int32_t R);
    [[nodiscard]] double extrapolatedZ(int32_t col, int32_t row, int32_t C, int32_t R) const;
    TgridGeom2& evaluator();
};

// The extent, size and spacing of a terrain file (.ter, .xyz or .asc, by its extension) without
// loading its samples; false for a file that cannot be read or of another kind.
[[nodiscard]] bool TerBounds(const std::string& filename, double& minx, double& miny, double& maxx,
                             double& maxy, double& cellsize, int32_t& rows, int32_t& cols);

} // namespace qv
