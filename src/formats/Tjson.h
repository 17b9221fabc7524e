#pragma once

#include "foundation/TqvObject.h"

#include <cstdint>
#include <string>

namespace qv {

class TgobArray;

// Imports the geometries of a GeoJSON file into an object collection: points, lines and polygons
// with their rings, one object per member of a multi-geometry. It is a scanner, not a JSON
// parser: each string "geometry" starts a geometry whose text runs to the next closing brace
// outside strings, and the type string inside that span names it (Point, MultiPoint, LineString,
// MultiLineString, Polygon, MultiPolygon; any other makes nothing). Properties are not read.
//
// Numbers keep their exponent ("1e-05"); a quote after a backslash inside a string does not end
// the string. Lines of fewer than 2 positions and rings of fewer than 4 are dropped; a polygon
// whose outer ring is dropped makes no object. Rings are kept as the file gives them.
class Tjson : public TqvObject {
public:
    QV_CLASS_NAMES(Tjson, "r_json")

    // Empties the collection and reads the file. False when the file cannot be read.
    bool doImport(TgobArray& collection, const std::string& name);

    std::string error;

private:
    void processGeometry(TgobArray& g, const std::string& text, int32_t code);
};

} // namespace qv
