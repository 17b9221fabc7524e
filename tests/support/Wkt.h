#pragma once

// WKT text of our lines, rings and polygons, written so that it reads back exactly; for the
// peers that judge our geometry (GEOS in process, shapely in a batch).

#include "foundation/r_types.h"

#include <sstream>
#include <string>

namespace qv::test::wkt {

inline void writeCoords(std::ostringstream& s, const Txyvalues& xy) {
    s << "(";
    for (size_t i = 0; i < xy.size(); ++i)
        s << (i ? ", " : "") << xy[i].x << " " << xy[i].y;
    s << ")";
}

inline void writeRings(std::ostringstream& s, const TpolyXyValues& rings) {
    s << "(";
    for (size_t k = 0; k < rings.size(); ++k) {
        if (k)
            s << ", ";
        writeCoords(s, rings[k]);
    }
    s << ")";
}

inline std::string lineWkt(const Txyvalues& xy) {
    std::ostringstream s;
    s.precision(17);
    s << "LINESTRING ";
    writeCoords(s, xy);
    return s.str();
}

inline std::string multiLineWkt(const TpolyXyValues& lines) {
    std::ostringstream s;
    s.precision(17);
    s << "MULTILINESTRING ";
    writeRings(s, lines);
    return s.str();
}

inline std::string polygonWkt(const TpolyXyValues& rings) {
    std::ostringstream s;
    s.precision(17);
    s << "POLYGON ";
    writeRings(s, rings);
    return s.str();
}

inline std::string multiPolygonWkt(const TpolyPolyXYvalues& polys) {
    std::ostringstream s;
    s.precision(17);
    s << "MULTIPOLYGON (";
    for (size_t k = 0; k < polys.size(); ++k) {
        if (k)
            s << ", ";
        writeRings(s, polys[k]);
    }
    s << ")";
    return s.str();
}

// The polygons as separate members, also when they overlap (a multipolygon could not say so).
inline std::string collectionWkt(const TpolyPolyXYvalues& polys) {
    if (polys.empty())
        return "GEOMETRYCOLLECTION EMPTY";
    std::string s = "GEOMETRYCOLLECTION (";
    for (size_t k = 0; k < polys.size(); ++k)
        s += (k ? ", " : "") + polygonWkt(polys[k]);
    return s + ")";
}

inline std::string pointWkt(double x, double y) {
    std::ostringstream s;
    s.precision(17);
    s << "POINT (" << x << " " << y << ")";
    return s.str();
}

} // namespace qv::test::wkt
