#pragma once

#include "foundation/TqvObject.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qv {

class TgobArray;
class TreadGpKg;
namespace gpkgdb {
class Db;
}

// One attribute or own (`qv_`) column of a feature table: its name, its data type code and its
// position among the table's columns.
struct TgpkgColumn {
    std::string name;
    uint32_t type = 1;
    int32_t position = 0;
};

// One feature table of an open GeoPackage.
struct TtableRec {
    TreadGpKg* gpkg = nullptr;
    std::string name;
    std::string geomColumn;
    // The table's integer primary key (the feature id); empty when it has none, the row id
    // standing in.
    std::string idColumn;
    bool inView = false;
    bool visible = true;
    // The declared geometry type's object type (0 when unknown; r_gpkg::obAnyGeometry for a
    // table of any geometry) and the kind of object the table yields: text (20) for a point table
    // whose name holds "Text", the single kind for a multi table, obAnyGeometry for a table whose
    // rows each give their own kinds.
    int32_t rawObtype = 0;
    int32_t obType = 0;
    int32_t epsg = 0;
    double minx = 0, miny = 0, maxx = 0, maxy = 0;
    std::vector<TgpkgColumn> columns;
    std::vector<TgpkgColumn> qvColumns;
};

// The rows of one table that a read left out.
struct TtableLeftOut {
    std::string table;
    int64_t unreadable = 0;      // a geometry that is damaged or of a kind the table cannot hold
    int64_t withoutGeometry = 0; // NULL or empty
    // "table <name>: 2 rows whose geometry cannot be read and 1 row without geometry left out".
    [[nodiscard]] std::string text() const;
};

// Reads the feature tables of a GeoPackage whole into an object collection. Files this program
// wrote (with the `Quorvane_metadata` table) come back with their captions, ids, style numbers,
// label and tip positions, justification and text sizes kept in the `qv_` columns; other files
// come back with their attribute values, the `qv_` columns left out.
//
// Each object's id text is the row's feature id (for files this program wrote, `qv_id`). A row
// makes one object per point, line string and polygon of its geometry (r_gpkg::decodeMembers): a
// multi-geometry in a table of the single kind, as other writers store a row with islands, and
// every geometry of a table declared GEOMETRY or GEOMETRYCOLLECTION by its own kind; the further
// objects of a row take the row's id and attribute values. The file is opened read-only and never
// changed. Every table and column name taken from the file goes into SQL as a quoted identifier,
// and every value is bound, so that no name in a file can change a statement. Object bounds
// always come from the decoded geometry. A row whose geometry is missing, damaged or of another
// kind than its table declares makes no object; such rows are counted per table in `leftOut`
// (and logged), for the caller to tell the person.
class TreadGpKg : public TqvObject {
public:
    QV_CLASS_NAMES(TreadGpKg, "r_gpkg")

    TreadGpKg();
    ~TreadGpKg() override;

    std::string fname;
    // The file was accepted: application id 'GPKG' or 'GP10' and a `gpkg_geometry_columns`.
    bool fvalid = false;
    // The version in the metadata table; 0 for a file without it.
    double fversion = 0;
    double fminx = 0, fminy = 0, fmaxx = 0, fmaxy = 0;
    std::vector<std::unique_ptr<TtableRec>> geomTables;
    // Why the last opening or read was refused when the file itself was the cause: a query of
    // the file ran without end or was stopped with Esc, or a view gave more than the file holds.
    std::string error;

    // Opens and examines a file; false (no tables) when it is missing or not accepted.
    bool setname(const std::string& name);
    [[nodiscard]] int32_t fcount() const { return static_cast<int32_t>(geomTables.size()); }
    // The table at that index; nullptr out of range.
    [[nodiscard]] TtableRec* getTable(int32_t index) const;
    [[nodiscard]] int32_t getEpsg(int32_t index) const;
    // Reads the chosen tables (all when `tables` is empty) into the collection, replacing what it
    // held: the multipolygon tables first, then polygons (tables of any geometry with them, their
    // objects in the same order of kinds), lines (multilines with them) and points (multipoints
    // and texts with them), each pass in table order. The collection's columns are the union of
    // the chosen tables' attribute columns, in first-seen order. False when the file was not
    // accepted, and false with the collection emptied and the reason in `error` when a query
    // of the file was stopped. The objects of a table of many rows are made on a second thread
    // while its next rows are read, unless the collection has listeners (onAdd, onChanged),
    // which then hear of them on the calling thread.
    bool read(TgobArray& collection, const std::set<int32_t>& tables = {});
    // The tables of the last read that left rows out, in the order read.
    std::vector<TtableLeftOut> leftOut;
    // The rows left out as one sentence ("table a: 2 rows ... left out; table b: ..."); empty when
    // the last read made an object of every row.
    [[nodiscard]] std::string leftOutText() const;

private:
    struct Db;
    std::unique_ptr<Db> db;
    void readTable(TgobArray& collection, int32_t index);
    // Whether the file failed (a stopped query); the reason then goes to `error` and the log.
    bool refused(const gpkgdb::Db& file);
};

} // namespace qv
