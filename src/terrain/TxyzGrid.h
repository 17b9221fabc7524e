#pragma once

#include "terrain/Tgrid.h"

#include <string>

namespace qv {

// Reads XYZ point grids (.xyz): one "x,y,z" point a line, the points forming a complete regular
// lattice with the same spacing in x and y.
class TxyzGrid : public Tgrid {
public:
    QV_CLASS_NAMES(TxyzGrid, "r_3d")

    TxyzGrid() = default;

    std::string fname;
    bool fvalid = false;
    bool aborted = false;
    // Why the last read or getBounds found the file unusable.
    std::string lastError;

    bool setname(const std::string& name);
    // Reads the file into `grid`; false, with lastError set, unless the points form a lattice.
    bool read(Tgrid& grid, const std::string& filename);
    // The lattice's extent and spacing; sets fcols, frows and fvalid, and answers fvalid.
    [[nodiscard]] bool getBounds(const std::string& filename, double& minx, double& miny,
                                 double& maxx, double& maxy, double& cellsize);
};

} // namespace qv
