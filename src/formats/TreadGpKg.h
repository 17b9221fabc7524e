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
    // The declared geometry type's object type (0 when unknown) and the kind of object the
    // table yields: text (20) for a point table whose name holds "Text", the single kind for a
    // multi table.
    int32_t rawObtype = 0;
    int32_t obType = 0;
    int32_t epsg = 0;
    double minx = 0, miny = 0, maxx = 0, maxy = 0;
    std::vector<TgpkgColumn> columns;
    std::vector<TgpkgColumn> qvColumns;
};

// Reads the feature tables of a GeoPackage whole into an object collection. Files this program
// wrote (with the `Quorvane_metadata` table) come back with their captions, ids, style numbers,
// label and tip positions, justification and text sizes kept in the `qv_` columns; other files
// come back with their attribute values, the `qv_` columns left out.
//
// Each object's id text is the row's feature id (for files this program wrote, `qv_id`); the
// further parts of a multi-geometry row become objects of their own with the row's id and
// attribute values. The file is opened read-only and never changed. Every table and column name
// taken from the file goes into SQL as a quoted identifier, and every value is bound, so that no
// name in a file can change a statement. Object bounds always come from the decoded geometry. A row
// whose geometry is missing, damaged or of another kind than its table declares makes no object;
// that is logged once per table.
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
    // held: the multipolygon tables first, then polygons, lines (multilines with them) and
    // points (multipoints and texts with them), each pass in table order. The collection's
    // columns are the union of the chosen tables' attribute columns, in first-seen order. False
    // when the file was not accepted, and false with the collection emptied and the reason in
    // `error` when a query of the file was stopped.
    bool read(TgobArray& collection, const std::set<int32_t>& tables = {});

private:
    struct Db;
    std::unique_ptr<Db> db;
    void readTable(TgobArray& collection, int32_t index);
    // Whether the file failed (a stopped query); the reason then goes to `error` and the log.
    bool refused(const gpkgdb::Db& file);
};

} // namespace qv
