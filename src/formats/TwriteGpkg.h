#pragma once

#include "platform/base/TObject.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class TgobArray;
class TliteDB;

namespace plat {
class AtomicFile;
}

// Writes an object collection as a new GeoPackage: the system tables, one feature table per
// object kind written (polygons, lines, points, texts) with a plain index table beside each
// ("rtree_" + table + "_geom": id, minx, maxx, miny, maxy), and the table `Quorvane_metadata`.
// Feature tables hold `fid`, the geometry `geom`, the collection's attribute columns and the
// `qv_` columns that keep what the format has no place for (caption, id, style number, label
// and callout placement, justification, text height and rotation).
//
// The file is built under a temporary name beside the target and renamed over it only when
// every statement worked: a write that fails leaves an existing file as it was and no partial
// file behind, with the reason in `error`.
class TwriteGpkg {
public:
    TwriteGpkg();
    ~TwriteGpkg();
    TwriteGpkg(const TwriteGpkg&) = delete;
    TwriteGpkg& operator=(const TwriteGpkg&) = delete;

    // The creation time stamp (UTC, "2026-01-31T09:05:07.123Z"), fixed when the writer is made.
    std::string datestr;
    // The data set number written into each table's description.
    int32_t flayer = 1;
    double version = 1.0;
    // The EPSG code of the coordinates. 27700 and 4326 are defined in every file; another code
    // is written when its definition file ("<code>.prj" in the program's EPSG folder) exists,
    // otherwise the file is written with the undefined system -1 and `warning` says so.
    int32_t epsgCode = 27700;
    // Why the last write failed; empty after a success.
    std::string error;
    // What the caller should know of a write that succeeded; empty when there is nothing.
    std::string warning;

    // A new, empty GeoPackage (with the metadata table when asked).
    bool MakeEmpty(const std::string& name, bool withMetadata = true);
    // An empty GeoPackage plus the feature tables of every object, named after the group
    // (made safe by groupName) followed by "_Polygon", "_Line", "_Point" and "_Text".
    bool write(TgobArray* collection, const std::string& group, const std::string& name);
    // The same with the tables "Polygon_1", "Line_1", "Point_1" and "Text_1", and only the
    // selected objects (state 4) when asked.
    bool write(TgobArray* collection, const std::string& name, bool selectedOnly);
    // Blanks become "_", digits and the letters A-Z and a-z stay, every other character goes.
    [[nodiscard]] static std::string groupName(const std::string& group);

private:
    bool begin(const std::string& name);
    bool commit();
    void abandon();
    bool makeTables(bool withMetadata);
    bool writeAll(TgobArray* collection, const std::string& group, const std::string& name,
                  bool selectedOnly);
    bool doType(TgobArray& collection, int32_t obtype, bool selectedOnly, const std::string& table);
    bool addEpsg();
    bool hasSrs(int32_t code);
    bool updateBounds();
    bool run(const std::string& sql);
    void dbError(plat::TObject* sender);

    std::unique_ptr<TliteDB> db;
    std::unique_ptr<plat::AtomicFile> file;
    std::string dbFailure;
};

} // namespace qv
