#pragma once

#include "terrain/Tgrid.h"

#include <cstdint>
#include <string>

namespace qv {

// Reads ESRI ASCII grids (.asc) into a Tgrid. Each value is the height at the centre of its cell,
// as the format, GDAL and the national mapping agency's terrain products have it: a header's
// `xllcorner`/`yllcorner` names the south-west corner of the south-west cell, so that sample lies
// half a cell north-east of it; `xllcenter`/`yllcenter` names the sample itself. Sample (c, r)
// then lies at (x + c·cellsize, y + r·cellsize) from that first sample. A header value that is
// not a number refuses the file.
class TArcGrid : public Tgrid {
public:
    QV_CLASS_NAMES(TArcGrid, "r_3d")

    TArcGrid() = default;

    std::string fname;
    // The last read found a usable header.
    bool fvalid = false;
    // The counts found by the last getBounds.
    int32_t lastcols = 0;
    int32_t lastrows = 0;
    // Set by a caller (from onPercent, say) to stop a read after the current row.
    bool aborted = false;
    // Why the last read or getBounds failed.
    std::string lastError;

    // Reads the file into this object.
    bool setname(const std::string& name);
    // Reads the file into `grid` (normally this object). False, with lastError set and logged,
    // when the file cannot be read or its header is unusable or promises more values than the
    // file can hold; the grid is then left with no samples. Values missing at the end of the file
    // and values that do not read as numbers become null.
    bool read(Tgrid& grid, const std::string& filename);
    // The extent and cell size from the header alone; also sets lastcols and lastrows.
    [[nodiscard]] bool getBounds(const std::string& filename, double& minx, double& miny,
                                 double& maxx, double& maxy, double& cellsize);

private:
    bool fail(Tgrid& grid, const std::string& why);
};

} // namespace qv
