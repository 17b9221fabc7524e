/*
 * Loads a GeoPackage map tile of six fixed tables into per-kind object collections and hands the
 * objects out one by one. Opening a tile comes first; a search then either marks the whole tile as
 * wanted or gathers row ids from the spatial indexes, and the fill step turns the matching rows
 * into objects. The id lists and the whole-tile flag carry the search result over to the fill, so
 * a fill reflects the latest search. The iterator walks the filled collections as one sequence,
 * using running totals taken at the end of each search.
 */
#include "formats/Tvml.h"

#include "formats/gpkgDb_p.h"
#include "formats/r_gpkg.h"
#include "formats/r_osGml.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"

#include <algorithm>
#include <array>
#include <span>

namespace qv {

namespace {

// These values index both kDefs and the id lists, so the order here must match the rows of kDefs;
// kTables is the number of tables.
enum TableIndex : int32_t { kArea, kLine, kPoint, kText, kRoad, kRail, kTables };

struct TableDef {
    // The table name also forms the name of the spatial index: "Area" gives "rtree_Area_geom".
    const char* name;
    int32_t obtype;
    // Comma-separated without spaces, since selectOf quotes each piece exactly as it stands.
    const char* columns;
};

// addRow reads columns by position: geometry, code and description must stay at 0, 1 and 2 in
// every row, and the later ones must match its switch.
constexpr std::array<TableDef, kTables> kDefs{{
    {"Area", obPolygon, "geom,featureCode,featureDescription"},
    {"Line", obLine, "geom,featureCode,featureDescription"},
    {"VectorMapPoint", obPoint, "geom,featureCode,featureDescription,orientation"},
    {"Text", obText,
     "geom,featureCode,featureDescription,anchorPosition,font,height,orientation,textString"},
    {"RoadCLine", 200, "geom,featureCode,featureDescription,roadName,roadNumber"},
    {"RailCLine", 201, "geom,featureCode,featureDescription"},
}};

// Ids bound per statement of a boxed read.
constexpr size_t kChunk = 500;

// A code that is negative or above 32 bits becomes 0 instead of wrapping round to some other code;
// SQL NULL also reads as 0.
uint32_t featureCode(sqlite3_stmt* row, int col) {
    const int64_t v = sqlite3_column_int64(row, col);
    return v >= 0 && v <= static_cast<int64_t>(UINT32_MAX) ? static_cast<uint32_t>(v) : 0U;
}

// One row of a table as an object in the collection; nothing when its geometry does not decode.
void addRow(TgobArray& collection, int32_t table, sqlite3_stmt* row) {
    const TableDef& def = kDefs[static_cast<size_t>(table)];
    TpolyXyValues rings;
    if (!r_gpkg::decodeGeom(def.obtype, rings, gpkgdb::bytes(row, 0), true))
        return;
    // Added only after the geometry has decoded, so a bad row leaves no empty object behind.
    Tgob* gob = collection.add();
    // 200 and 201 tell the centreline tables apart in kDefs; the finished objects are ordinary
    // lines.
    gob->setType(def.obtype == 200 || def.obtype == 201 ? obLine : def.obtype);
    gob->xy = std::move(rings);
    gob->dataid = featureCode(row, 1);
    gob->setRawValue(0, gpkgdb::text(row, 2));
    switch (table) {
    case kPoint:
        // The column holds tenths of a unit: 450 gives 45.0.
        gob->textrotation = sqlite3_column_int(row, 3) / 10.0;
        break;
    case kText:
        r_osGml::setAnchor(*gob, sqlite3_column_int64(row, 3));
        gob->setRawValue(1, gpkgdb::text(row, 4));
        gob->textheight = sqlite3_column_int(row, 5);
        gob->textrotation = sqlite3_column_int(row, 6) / 10.0;
        gob->fcaption = gpkgdb::text(row, 7);
        break;
    case kRoad:
        gob->fcaption = gpkgdb::text(row, 3);
        gob->setRawValue(1, gpkgdb::text(row, 4));
        break;
    default:
        break;
    }
    gob->updateBounds(true);
}

// Builds the SELECT with each column quoted. For "geom,featureCode" the first comma is at 4,
// giving "geom"; the next find reaches no comma, so min cuts at the end of the list and `at`
// passes the size, ending the loop.
std::string selectOf(int32_t table) {
    const TableDef& def = kDefs[static_cast<size_t>(table)];
    std::string cols;
    std::string_view list = def.columns;
    for (size_t at = 0; at < list.size();) {
        const size_t comma = std::min(list.find(',', at), list.size());
        cols += (cols.empty() ? "" : ", ") + gpkgdb::ident(list.substr(at, comma - at));
        at = comma + 1;
    }
    return "SELECT " + cols + " FROM " + gpkgdb::ident(def.name);
}

} // namespace

struct TVMLgpkg::Db {
    gpkgdb::Db db;
};

TVMLgpkg::TVMLgpkg() : ids(kTables) {}
TVMLgpkg::~TVMLgpkg() = default;

bool TVMLgpkg::open(const std::string& name) {
    fname = name;
    // The previous file is dropped before the new one is tried, so a failed open leaves nothing
    // open and the bounds at zero.
    db.reset();
    fminx = fminy = fmaxx = fmaxy = 0;
    gpkgdb::Db file = gpkgdb::openReadOnly(name);
    if (!file)
        return false;
    (void)r_gpkg::gpkgBounds(name, fminx, fminy, fmaxx, fmaxy);
    db = std::make_unique<Db>(Db{std::move(file)});
    return true;
}

// An unboxed search runs no query: it sets `whole` and returns true even for a tile without rows.
// A boxed one returns true only when some index entry meets the box.
bool TVMLgpkg::search(bool boxed, double x1, double y1, double x2, double y2) {
    for (auto& list : ids)
        list.clear();
    whole = !boxed;
    if (!db)
        return false;
    // Forgets a failure from an earlier search, which would otherwise be reported against this
    // one.
    db->db.clearFailure();
    if (!boxed)
        return true;
    // Boxes that only touch the tile's bounds still count. Written as a negated test so that a NaN
    // coordinate ends the search here.
    if (!(x1 <= fmaxx && x2 >= fminx && y1 <= fmaxy && y2 >= fminy))
        return false;
    bool found = false;
    for (int32_t t = 0; t < kTables; ++t) {
        if ((t == kRoad || t == kRail) && !withCentrelines)
            continue;
        const std::string index =
            std::string("rtree_") + kDefs[static_cast<size_t>(t)].name + "_geom";
        gpkgdb::Stmt q = gpkgdb::prepare(db->db, "SELECT id FROM " + gpkgdb::ident(index) +
                                                     " WHERE minx <= ?1 AND miny <= ?2 AND "
                                                     "maxx >= ?3 AND maxy >= ?4");
        // A table whose index cannot be queried is passed over and its id list stays empty; the
        // other tables are still searched.
        if (!q)
            continue;
        // The bindings cross over: an entry's minimum is held against the box's maximum and the
        // reverse. For a box from 10 to 20 in x, an entry from 15 to 30 matches because 15 <= 20
        // and 30 >= 10.
        sqlite3_bind_double(q.get(), 1, x2);
        sqlite3_bind_double(q.get(), 2, y2);
        sqlite3_bind_double(q.get(), 3, x1);
        sqlite3_bind_double(q.get(), 4, y1);
        std::vector<int64_t>& list = ids[static_cast<size_t>(t)];
        gpkgdb::Rows rows(db->db, q.get());
        while (rows.next())
            list.push_back(sqlite3_column_int64(q.get(), 0));
        found = found || !list.empty();
    }
    return found;
}

// Appends to the collection without clearing it, so the caller empties it first.
void TVMLgpkg::fill(TgobArray& collection, int32_t table) {
    if (!db || ((table == kRoad || table == kRail) && !withCentrelines))
        return;
    const std::string select = selectOf(table);
    if (whole) {
        gpkgdb::Stmt all = gpkgdb::prepare(db->db, select);
        gpkgdb::Rows rows(db->db, all.get());
        while (rows.next())
            addRow(collection, table, all.get());
        return;
    }
    const std::vector<int64_t>& list = ids[static_cast<size_t>(table)];
    // Ids go in batches to bound the number of parameters in a statement: 1200 ids make batches of
    // 500, 500 and 200.
    for (size_t from = 0; from < list.size(); from += kChunk) {
        const size_t n = std::min(kChunk, list.size() - from);
        std::string sql = select + " WHERE \"fid\" IN (";
        for (size_t k = 0; k < n; ++k)
            sql += k == 0 ? "?" : ",?";
        sql += ")";
        gpkgdb::Stmt q = gpkgdb::prepare(db->db, sql);
        if (!q)
            return;
        // SQLite numbers parameters from 1, hence k + 1.
        for (size_t k = 0; k < n; ++k)
            sqlite3_bind_int64(q.get(), static_cast<int>(k + 1), list[from + k]);
        gpkgdb::Rows rows(db->db, q.get());
        while (rows.next())
            addRow(collection, table, q.get());
    }
}

std::string TVMLgpkg::failure() const {
    return db ? db->db.failure() : std::string();
}

Tvml::Tvml()
    : gpkg(std::make_unique<TVMLgpkg>()), polyG(std::make_unique<TgobArray>()),
      lineG(std::make_unique<TgobArray>()), roadG(std::make_unique<TgobArray>()),
      railG(std::make_unique<TgobArray>()), pointG(std::make_unique<TgobArray>()),
      textG(std::make_unique<TgobArray>()) {
    // The order of addColumn calls fixes the indexes addRow writes to: 0 is the description, 1 the
    // font of a text or the number of a road.
    for (TgobArray* g : {pointG.get(), lineG.get(), polyG.get(), textG.get()})
        g->addColumn("description", "", 1);
    textG->addColumn("font", "", 3);
    roadG->addColumn("description", "", 1);
    roadG->addColumn("roadNum", "", 1);
    railG->addColumn("description", "", 1);
}

Tvml::~Tvml() = default;

bool Tvml::setname(const std::string& name) {
    fname = name;
    return gpkg->open(name);
}

bool Tvml::findObjects() {
    return find(false, 0, 0, 0, 0);
}

// A box counts only when x1 < x2; otherwise, as with four zeros, the whole tile is read.
bool Tvml::findObjects(double x1, double y1, double x2, double y2) {
    return find(x1 < x2, x1, y1, x2, y2);
}

bool Tvml::find(bool boxed, double x1, double y1, double x2, double y2) {
    cnt = 0;
    for (TgobArray* g :
         {polyG.get(), lineG.get(), roadG.get(), railG.get(), pointG.get(), textG.get()})
        g->clearObjects();
    bool found = gpkg->search(boxed, x1, y1, x2, y2);
    if (found) {
        gpkg->fill(*pointG, kPoint);
        gpkg->fill(*lineG, kLine);
        gpkg->fill(*polyG, kArea);
        gpkg->fill(*textG, kText);
        gpkg->fill(*roadG, kRoad);
        gpkg->fill(*railG, kRail);
    }
    // Asked after the fills as well as the search, since both run queries that can fail.
    if (const std::string why = gpkg->failure(); !why.empty()) {
        // A stopped search gives nothing: what it found may be any part of the box.
        r_base::log("VectorMap Local tile " + fname + " was not read: " + why);
        for (TgobArray* g :
             {polyG.get(), lineG.get(), roadG.get(), railG.get(), pointG.get(), textG.get()})
            g->clearObjects();
        found = false;
    }
    // Each total is the end position of its kind in the joined sequence. With 3 areas, 2 lines and
    // no roads, cntP is 3 and cntL and cntRd are both 5.
    cntP = polyG->getcount();
    cntL = cntP + lineG->getcount();
    cntRd = cntL + roadG->getcount();
    cntRl = cntRd + railG->getcount();
    cntPt = cntRl + pointG->getcount();
    cntTx = cntPt + textG->getcount();
    total = cntTx;
    // Index hits alone are not enough: if none of the rows decoded, the result is false.
    return found && total > 0;
}

bool Tvml::getNext(Tgob*& gob) {
    gob = nullptr;
    if (cnt < 0 || cnt >= cntTx)
        return false;
    if (cnt < cntP)
        gob = polyG->getItem(cnt);
    else if (cnt < cntL)
        gob = lineG->getItem(cnt - cntP);
    else if (cnt < cntRd)
        gob = roadG->getItem(cnt - cntL);
    else if (cnt < cntRl)
        gob = railG->getItem(cnt - cntRd);
    else if (cnt < cntPt)
        gob = pointG->getItem(cnt - cntRl);
    else
        gob = textG->getItem(cnt - cntPt);
    ++cnt;
    return gob != nullptr;
}

// Appends copies to the target, keeping what it already held. A tile without objects still
// succeeds, which is why the search result is ignored and the failure text decides.
bool Tvml::read(TgobArray& target, const std::string& name) {
    if (!setname(name))
        return false;
    (void)findObjects();
    if (!gpkg->failure().empty())
        return false;
    returntoStart();
    Tgob* from = nullptr;
    while (getNext(from)) {
        Tgob* gob = target.add();
        gob->assign(*from);
        gob->updateBounds(true);
    }
    target.updateBounds();
    return true;
}

} // namespace qv
