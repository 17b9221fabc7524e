#pragma once

#include "foundation/r_types.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace qv {

class Tgob;
class TgobArray;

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

// The declared type of a table whose rows may hold any geometry ("GEOMETRY" and
// "GEOMETRYCOLLECTION"): the objects of each row take their kinds from the row's own geometry.
inline constexpr int32_t obAnyGeometry = 7;

// The object type of a declared geometry type name: "POINT" 1, "LINESTRING" 2, "POLYGON" 6,
// "MULTIPOINT" 10, "MULTILINESTRING" 11, "MULTIPOLYGON" 12, "GEOMETRY" and "GEOMETRYCOLLECTION"
// obAnyGeometry; 0 for any other text. Names are matched exactly, letter case included.
[[nodiscard]] int32_t geomType(std::string_view name);

// One object a feature row's geometry makes: a point (1), line (2) or polygon (6) and its rings.
struct TgpkgMember {
    int32_t obtype = 0;
    TpolyXyValues xy;
};

// What a feature row's geometry gave.
enum class TrowGeometry {
    members,   // one or more objects
    none,      // no geometry: NULL, no bytes, or an empty geometry
    unreadable // damaged, of a kind the table does not hold, or of a kind no object has (curves)
};

// Decodes a feature row's geometry blob into the objects it makes, as the table's declared type
// (`declared`, a geomType code) allows: a point, line or polygon table, or its multi form, takes
// that kind alone or as a multi-geometry of it, whichever the table declares (writers store a
// row with islands as a multipolygon in a polygon table); an any-geometry table takes points,
// lines and polygons alone, in multi-geometries and in geometry collections (nested up to 32
// deep), each by its own kind. Each point, line string and polygon of the body is one member, in
// body order; members with nothing in them (an empty line, a polygon whose outer ring has fewer
// than 4 points) are left out, and so are a polygon's rings of fewer than 4 points. The checks of
// decodeGeom hold: every count is checked against the bytes left before it is used.
[[nodiscard]] TrowGeometry decodeMembers(int32_t declared, std::span<const uint8_t> blob,
                                         std::vector<TgpkgMember>& members);

// The objects of one feature row: one per member, appended to the collection in member order,
// each with the member's rings and kind (points become `pointKind`, text for a text table) and
// bounds computed from its rings. The first object is made with the row's attribute values
// (`values`, in the collection's column order) and handed to `fill`, which gives it the row's id
// and own fields; each further one takes the first's id, attribute values and group. The members
// are taken. Returns the first object; nullptr when there is no member.
Tgob* addMembers(TgobArray& collection, std::vector<TgpkgMember>& members, int32_t pointKind,
                 const std::vector<std::string>& values, const std::function<void(Tgob&)>& fill);

// Decodes a GeoPackage geometry blob of a single geometry into rings. The shape comes from the
// object type the caller knows from its table: 1 point and 20 text (one ring of one point),
// 2 line and the centrelines 200 and 201 (one ring), 6 polygon (the rings in file order). The
// header's byte order, envelope size and empty flag are honoured, and the WKB's own byte order
// and its Z, M and ZM variants (ISO and extended codes; the extra values are dropped). Every
// count is checked against the bytes left before anything is read or allocated.
//
// False, with `out` left as it was, for a blob that is not one (wrong magic, truncated, empty
// geometry, non-finite coordinates), for a body whose type does not fit the object type, for a
// line of no points, for a polygon with no ring kept, and for any other object type. Polygons
// keep only rings of more than 3 points unless `keepAllRings`.
bool decodeGeom(int32_t obtype, TpolyXyValues& out, std::span<const uint8_t> blob,
                bool keepAllRings = false);

// Decodes a multi-geometry blob into one entry per part: 10 multipoint (each part one ring of
// one point), 11 multiline (one ring each), 12 multipolygon (the part's rings, all kept; a part
// of no rings is empty). A blob holding the single geometry of the kind reads as one part. The
// same checks as decodeGeom; false, `out` left as it was, when the blob does not hold at least
// one part of the kind.
bool decodeMultiGeom(int32_t obtype, TpolyPolyXYvalues& out, std::span<const uint8_t> blob);

// The envelope a blob's header carries (min x, max x, min y, max y); false when it has none or
// the blob is no GeoPackage geometry.
bool blobEnvelope(std::span<const uint8_t> blob, double& minx, double& maxx, double& miny,
                  double& maxy);

// The overall extent of a GeoPackage: the smallest `min_x` and `min_y` and the largest `max_x`
// and `max_y` over the rows of `gpkg_contents` whose four extents are all given. False, the
// outputs untouched, when the file is missing, is no database with that table, or no row has
// its extents. The file is opened read-only.
bool gpkgBounds(const std::string& filename, double& minx, double& miny, double& maxx,
                double& maxy);

} // namespace r_gpkg
} // namespace qv
