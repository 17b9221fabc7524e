#pragma once

#include "foundation/r_types.h"

#include <cstdint>
#include <fstream>
#include <string>

namespace qv {

// Reads the geometry of a shapefile's main file (".shp") shape by shape, with the bounds of its
// header. Point, multipoint, polyline and polygon shapes (with or without Z and M values) are
// read; null shapes and the patch type are passed over. Nothing else of the file set (the index
// and the attribute table) is read.
//
// The file is untrusted: a header that is not a shapefile's (file code, length, shape type or
// bounds that are not finite numbers) is refused by setname, and reading stops at a record whose
// counts or lengths do not fit in the record or the file.
class TReadShp {
public:
    TReadShp() = default;
    TReadShp(const TReadShp&) = delete;
    TReadShp& operator=(const TReadShp&) = delete;

    // Opens the file and reads its header; false (with the reason in `error`) when it cannot be
    // opened or its header is not a shapefile's.
    bool setname(const std::string& name);
    // The next shape; false at the end of the file or at a damaged record (then `error` says so).
    bool getnext();

    double minx = 0, miny = 0, maxx = 0, maxy = 0;
    // The header's shape type (1 point, 3 polyline, 5 polygon, 8 multipoint, +10 with Z, +20
    // with M).
    int32_t shapeType = 0;
    // The last shape: its parts (a point or multipoint gives one part per point) and 1 point,
    // 2 line or 6 polygon.
    TpolyXyValues xy;
    int32_t obType = 0;
    std::string error;

private:
    std::ifstream f_;
    int64_t fileLength_ = 0;
    int64_t pos_ = 0;
};

} // namespace qv
