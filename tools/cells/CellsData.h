#pragma once

#include "foundation/r_types.h"

#include <cstdint>
#include <string>

namespace qv {

class TgobArray;

// A map of many small polygons for the drawing benchmarks, the growth tests and the timed runs
// of the program: a jittered grid of square cells, each a closed ring of twelve vertices (three
// on each side), filled row by row from the lower-left corner. Each inner corner of the grid is
// moved by up to 30 % of a cell in x and y, by a hash of its column and row, so neighbouring
// cells share their corners and any cell can be made without the others: a million cells are
// written one at a time. The same count and cell size give the same polygons on every run.
namespace cells {

struct Grid {
    int32_t count = 0;   // cells, filled row by row
    int32_t columns = 0; // cells a row
    double cell = 20;    // metres
    double x0 = 0;       // lower-left corner of the grid
    double y0 = 0;

    // `count` cells in rows about 1.6 times as wide as the block of rows is high.
    [[nodiscard]] static Grid forCount(int32_t count, double cell, double x0, double y0);
    [[nodiscard]] int32_t rows() const;
    // The ring of cell k (0 <= k < count), closed.
    [[nodiscard]] Txyvalues ring(int32_t k) const;
    // The box of all cells: x1, y1 lower left, x2, y2 upper right.
    void bounds(double& x1, double& y1, double& x2, double& y2) const;
};

// Adds every cell to the collection as a polygon with its bounds computed.
void fill(TgobArray& g, const Grid& grid);

// Writes the cells as a drawing file, one object at a time; false when the file cannot be written.
[[nodiscard]] bool writeDra(const std::string& path, const Grid& grid);

// Writes the cells as a CSV file of two columns, id and wkt (a POLYGON in world coordinates), which
// GDAL's CSV driver and Mapnik's CSV datasource read as geometry; false when it cannot be written.
[[nodiscard]] bool writeCsv(const std::string& path, const Grid& grid);

} // namespace cells
} // namespace qv
