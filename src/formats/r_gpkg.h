#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class Tgob;

namespace plat {
class TStringList;
}

namespace r_gpkg {

// Adds to the list the feature tables of a GeoPackage (the table names of `gpkg_contents` rows
// whose data type is "features"), in the order of that table. The file is opened read-only and
// never changed; a file that is not a GeoPackage adds nothing and answers false.
bool gpkgLayers(const std::string& filename, plat::TStringList& list);

// The geometry type name a feature table of objects of this type is registered with: "POINT"
// for points and texts, "LINESTRING" for lines, "POLYGON" for polygons; empty for other types.
[[nodiscard]] std::string geomTypeName(int32_t obtype);

// The object's geometry as a GeoPackage geometry blob, sized exactly, little-endian throughout:
// the 8-byte header ("GP", version 0, flags, `srsId`), then for lines and polygons the envelope
// min x, max x, min y, max y taken from the object's cached bounds (flags 3; points and texts
// have none, flags 1), then the two-dimensional WKB: a point of the first vertex, a line string
// of the first part, or a polygon of every part in order (the first the outer ring). A ring
// that does not end on its first vertex is closed in the blob, as WKB wants it. Empty when the
// object has nothing to write for the type: no vertex, no line part, no ring, or a type other
// than point (1), line (2), polygon (6) and text (20).
[[nodiscard]] std::vector<uint8_t> geomBlob(const Tgob& gob, int32_t obtype, int32_t srsId);

} // namespace r_gpkg
} // namespace qv
