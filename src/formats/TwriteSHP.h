#pragma once

#include "foundation/TqvObject.h"

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class TgobArray;

// Writes the objects of one type (1 point, 2 line, 6 polygon) of a collection as a shapefile
// set: the main file (.shp), its record index (.shx), the attribute table (.dbf) and, when the
// coordinate system is known, the projection file (.prj). A line writes one polyline record of
// all its parts; a polygon one record of all its rings. Records are numbered 1, 2, ... in the
// order written; the header box is the box of the objects written; a ring that does not end on
// its first vertex is closed, and rings run as the format asks whatever way the object holds
// them: outer rings clockwise, holes (rings inside an odd number of the others) anticlockwise.
//
// The table has, with `withDefaultColumns`, ID (the row number from 0), CAPTION (as wide as the
// longest caption plus 2) and STYLE_NUM, each only when the collection has no column of that
// name (whose own values are then written as they are), then every column of the collection.
//
// The .prj is the British National Grid text with `isUK`, else a copy of the stored definition
// file "<epsgCode>.prj" of the EPSG folder (Tos::epsgDir) when there is one; otherwise none is
// written. Every file of the set is complete under a temporary name before the first of them
// replaces the old one, so a write that fails leaves the old set as it was.
class TwriteSHP : public TqvObject {
public:
    QV_CLASS_NAMES(TwriteSHP, "r_shp")

    int32_t shapeType = 0;
    bool withDefaultColumns = true;
    bool allowLowerCase = false;
    bool isUK = false;
    int32_t epsgCode = 0;
    // The largest .shp or .shx, in 16-bit words: offsets and lengths are 32-bit counts of
    // words. A set that would be larger is refused.
    int64_t largestFileWords = INT32_MAX;
    // Records written by the last Write.
    int32_t written = 0;
    double minx = 0, miny = 0, maxx = 0, maxy = 0;

    // The objects of the type (0: of the first object's type) into the file set named by the
    // .shp name. False, with the reason in ferr, when a file could not be written.
    bool Write(TgobArray& collection, int32_t obtype, const std::string& name);
    bool Write(TgobArray& collection, const std::string& name) {
        return Write(collection, 0, name);
    }
};

namespace r_formats {

// Writes the collection by the file type of the name: a drawing (type 1) with every object, or
// shapefiles (type 6) split by object type: polygons under the name, lines under it or, beside
// polygons, under the name with "-lines.shp", points under it or with "-points.shp"; other
// object types are not written to shapefiles. Each shapefile gets the .prj of the EPSG code
// (27700: the British National Grid text); the drawing does not use it. False (reason in
// lasterror) for another type, a collection without an object to write, or a file that could not
// be written.
bool SaveVectorFile(TgobArray& collection, int32_t epsgCode, const std::string& name);
// The same with EPSG code 0: no .prj.
bool SaveVectorFile(TgobArray& collection, const std::string& name);

} // namespace r_formats

} // namespace qv
