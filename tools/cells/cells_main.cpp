// qv_cells: writes the jittered grid of small polygons that the drawing benchmarks use as a
// drawing file, and optionally the same polygons as a CSV of WKT for other programs.
//
//   qv_cells COUNT CELL_METRES OUT.dra [OUT.csv]
//
// The grid's lower-left corner is at easting 500 000, northing 200 000. Exit status 0 on success,
// 1 when a file cannot be written, 2 for a wrong command line.

#include "cells/CellsData.h"
#include "geometry/Ttrig.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: qv_cells COUNT CELL_METRES OUT.dra [OUT.csv]\n");
        return 2;
    }
    const long count = std::strtol(argv[1], nullptr, 10);
    const double cell = std::strtod(argv[2], nullptr);
    if (count <= 0 || count > 50000000 || !(cell > 0)) {
        std::fprintf(stderr, "qv_cells: COUNT must be 1 to 50 000 000 and CELL_METRES above 0\n");
        return 2;
    }
    qv::registerGeometryServices();
    const qv::cells::Grid grid =
        qv::cells::Grid::forCount(static_cast<int32_t>(count), cell, 500000, 200000);
    if (!qv::cells::writeDra(argv[3], grid)) {
        std::fprintf(stderr, "qv_cells: cannot write %s\n", argv[3]);
        return 1;
    }
    if (argc == 5 && !qv::cells::writeCsv(argv[4], grid)) {
        std::fprintf(stderr, "qv_cells: cannot write %s\n", argv[4]);
        return 1;
    }
    return 0;
}
