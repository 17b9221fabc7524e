#include "formats/TGpkgLayerDirect.h"

#include "formats/TreadGpKg.h"
#include "formats/gpkgDb_p.h"
#include "formats/r_gpkg.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "storage/Tcolumns.h"

#include <algorithm>
#include <limits>

namespace qv {

namespace gpkgread {
uint32_t columnType(const std::string& declared);
int32_t objectKind(int32_t raw, const std::string& table);
} // namespace gpkgread

struct TGpkgLayerDirect::Impl {
    gpkgdb::Db db;         // index queries
    gpkgdb::Db db1;        // row fetches
    std::string rowSelect; // geometry, id and attribute columns of every row
    std::string boxSelect; // the same of the rows the index finds in a box; empty without one
    std::string index;     // the index table, quoted; empty without one
    // boxSelect prepared on the first view and used again for every later one (it goes before
    // the connection closes).
    gpkgdb::Stmt boxRows;
};

namespace {

// The bounds of rings, widened ring by ring.
struct Extent {
    double lx = 0, ly = 0, hx = 0, hy = 0;
    bool any = false;
    void add(const TpolyXyValues& rings) {
        for (const Txyvalues& ring : rings)
            for (const xyrec& p : ring) {
                lx = any ? std::min(lx, p.x) : p.x;
                hx = any ? std::max(hx, p.x) : p.x;
                ly = any ? std::min(ly, p.y) : p.y;
                hy = any ? std::max(hy, p.y) : p.y;
                any = true;
            }
    }
};

// Whether the bounds of the rings meet the box, its edges included: a point or a level line
// lying on the edge of the view is drawn.
bool meets(const TpolyXyValues& rings, double x1, double y1, double x2, double y2) {
    Extent e;
    e.add(rings);
    return e.any && e.lx <= x2 && e.hx >= x1 && e.ly <= y2 && e.hy >= y1;
}

} // namespace

bool TGpkgLayerDirect::extentOf(const Impl& files, int32_t raw) {
    if (!files.index.empty()) {
        gpkgdb::Stmt e = gpkgdb::prepare(files.db, "SELECT min(minx), min(miny), max(maxx), "
                                                   "max(maxy) FROM " +
                                                       files.index);
        return gpkgdb::extentRow(files.db, e.get(), minx, miny, maxx, maxy);
    }
    // Without an index or a recorded extent, the geometry of every row gives it, once.
    gpkgdb::Stmt all = gpkgdb::prepare(files.db, "SELECT " + gpkgdb::ident(geomColumn) + " FROM " +
                                                     gpkgdb::ident(layerName));
    std::vector<r_gpkg::TgpkgMember> members;
    Extent e;
    gpkgdb::Rows rows(files.db, all.get());
    while (rows.next())
        if (r_gpkg::decodeMembers(raw, gpkgdb::bytes(all.get(), 0), members) ==
            r_gpkg::TrowGeometry::members)
            for (const r_gpkg::TgpkgMember& m : members)
                e.add(m.xy);
    if (!e.any)
        return false;
    minx = e.lx;
    miny = e.ly;
    maxx = e.hx;
    maxy = e.hy;
    return true;
}

TGpkgLayerDirect::TGpkgLayerDirect() : fcolumns(std::make_unique<Tcolumns>()) {}

TGpkgLayerDirect::~TGpkgLayerDirect() = default;

bool TGpkgLayerDirect::open(const std::string& name, const std::string& table) {
    impl.reset();
    read1 = false;
    fcolumns->clear();
    broken = false;
    TreadGpKg probe;
    if (!probe.setname(name)) {
        error = probe.error.empty() ? "not a GeoPackage: " + name : probe.error;
        return false;
    }
    const TtableRec* rec = nullptr;
    for (const auto& t : probe.geomTables)
        if (!rec && (table.empty() || t->name == table))
            rec = t.get();
    if (!rec) {
        error = "the GeoPackage has no feature table " + table + ": " + name;
        return false;
    }
    layerName = rec->name;
    geomColumn = rec->geomColumn;
    idcol = rec->idColumn;
    rawObType = rec->rawObtype;
    obtype = rec->obType;
    epsgCode = rec->epsg;
    minx = rec->minx;
    miny = rec->miny;
    maxx = rec->maxx;
    maxy = rec->maxy;
    auto fresh = std::make_unique<Impl>();
    fresh->db = gpkgdb::openReadOnly(name);
    fresh->db1 = gpkgdb::openReadOnly(name);
    if (!fresh->db || !fresh->db1) {
        error = "the GeoPackage cannot be opened: " + name;
        return false;
    }
    {
        gpkgdb::Stmt b =
            gpkgdb::prepare(fresh->db, "SELECT min_x, min_y, max_x, max_y FROM gpkg_contents "
                                       "WHERE table_name = ?1 AND min_x IS NOT NULL AND min_y "
                                       "IS NOT NULL AND max_x IS NOT NULL AND max_y IS NOT NULL");
        if (b) {
            gpkgdb::bindText(b.get(), 1, layerName);
            hasBounds = gpkgdb::extentRow(fresh->db, b.get(), minx, miny, maxx, maxy);
        }
    }
    // Counted here, not when the file is listed: a count walks every page of the table, which
    // a whole-file read has no use for.
    if (gpkgdb::Stmt n =
            gpkgdb::prepare(fresh->db, "SELECT count(*) FROM " + gpkgdb::ident(layerName));
        n && gpkgdb::firstRow(fresh->db, n.get()))
        fObCnt = sqlite3_column_int64(n.get(), 0);
    const std::string index = "rtree_" + layerName + "_" + geomColumn;
    indexed = gpkgdb::tableExists(fresh->db, index);
    if (indexed)
        fresh->index = gpkgdb::ident(index);
    if (!hasBounds)
        hasBounds = extentOf(*fresh, rawObType);
    if (fresh->db.failed()) {
        error = "the table " + layerName + " of the GeoPackage " + name +
                " cannot be drawn: " + fresh->db.failure();
        r_base::log(error);
        return false;
    }
    // Every name is qualified by the table's alias: the index has columns of its own (id, minx,
    // ...) that a feature table may hold too.
    const std::string key = "t." + (idcol.empty() ? std::string("rowid") : gpkgdb::ident(idcol));
    std::string selected = "t." + gpkgdb::ident(geomColumn) + ", " + key;
    if (obtype > 0) {
        // The own columns are attributes here like any other.
        std::vector<TgpkgColumn> all = rec->columns;
        all.insert(all.end(), rec->qvColumns.begin(), rec->qvColumns.end());
        std::sort(all.begin(), all.end(), [](const TgpkgColumn& a, const TgpkgColumn& b) {
            return a.position < b.position;
        });
        for (const TgpkgColumn& c : all) {
            fcolumns->Add(c.type, c.name);
            selected += ", t." + gpkgdb::ident(c.name);
        }
    }
    fresh->rowSelect = "SELECT " + selected + " FROM " + gpkgdb::ident(layerName) + " AS t";
    // One statement walks the index and looks each row up by its key as it goes (the cross join
    // keeps the index as the outer loop): no second statement stepped, reset and bound per row.
    if (indexed)
        fresh->boxSelect = "SELECT " + selected + " FROM " + fresh->index + " AS r CROSS JOIN " +
                           gpkgdb::ident(layerName) + " AS t ON " + key +
                           " = r.id WHERE r.minx <= ?1 AND r.miny <= ?2 AND r.maxx >= ?3 AND "
                           "r.maxy >= ?4";
    impl = std::move(fresh);
    error.clear();
    return true;
}

bool TGpkgLayerDirect::read(TgobArray& collection, double x1, double y1, double x2, double y2) {
    if (read1 && x1 == lastx1 && y1 == lasty1 && x2 == lastx2 && y2 == lasty2)
        return collection.getcount() > 0;
    if (read1) {
        collection.clearObjects();
    } else {
        collection.clear();
        collection.getColumns().assign(*fcolumns);
    }
    read1 = true;
    unreadRows = rowsWithoutGeometry = 0;
    lastx1 = x1;
    lasty1 = y1;
    lastx2 = x2;
    lasty2 = y2;
    if (!impl || obtype <= 0 || broken)
        return false;
    if (hasBounds && !(minx <= x2 && maxx >= x1 && miny <= y2 && maxy >= y1))
        return false;
    impl->db.clearFailure();
    impl->db1.clearFailure();
    const int32_t values = fcolumns->count();
    const int32_t pointKind = obtype == obText ? obText : obPoint;
    std::vector<r_gpkg::TgpkgMember> members;
    // The row's values, the same strings filled row after row.
    std::vector<std::string> rowValues(static_cast<size_t>(std::max(values, 0)));
    std::string idText; // the row's id, its room used again row after row
    // Makes the objects of one fetched row that meet the box.
    auto takeRow = [&](sqlite3_stmt* row) {
        switch (r_gpkg::decodeMembers(rawObType, gpkgdb::bytes(row, 0), members)) {
        case r_gpkg::TrowGeometry::members:
            break;
        case r_gpkg::TrowGeometry::none:
            ++rowsWithoutGeometry;
            return;
        case r_gpkg::TrowGeometry::unreadable:
            ++unreadRows;
            return;
        }
        std::erase_if(members,
                      [&](const r_gpkg::TgpkgMember& m) { return !meets(m.xy, x1, y1, x2, y2); });
        if (members.empty())
            return;
        for (int32_t k = 0; k < values; ++k)
            gpkgdb::textInto(row, k + 2, rowValues[static_cast<size_t>(k)]);
        (void)r_gpkg::addMembers(collection, members, pointKind, rowValues, [&](Tgob& gob) {
            gpkgdb::textInto(row, 1, idText);
            gob.fid = idText;
        });
    };
    if (impl->index.empty()) {
        // No index: every row's envelope (from its blob's header, else its geometry) decides.
        gpkgdb::Stmt all = gpkgdb::prepare(impl->db1, impl->rowSelect);
        gpkgdb::Rows rows(impl->db1, all.get());
        while (rows.next()) {
            double bx1 = 0, bx2 = 0, by1 = 0, by2 = 0;
            if (r_gpkg::blobEnvelope(gpkgdb::bytes(all.get(), 0), bx1, bx2, by1, by2) &&
                !(bx1 <= x2 && bx2 >= x1 && by1 <= y2 && by2 >= y1))
                continue;
            takeRow(all.get());
        }
    } else {
        if (impl->boxRows)
            (void)sqlite3_reset(impl->boxRows.get());
        else
            impl->boxRows = gpkgdb::prepare(impl->db, impl->boxSelect);
        if (sqlite3_stmt* rows = impl->boxRows.get()) {
            sqlite3_bind_double(rows, 1, x2);
            sqlite3_bind_double(rows, 2, y2);
            sqlite3_bind_double(rows, 3, x1);
            sqlite3_bind_double(rows, 4, y1);
            gpkgdb::Rows found(impl->db, rows);
            while (found.next())
                takeRow(rows);
            // The statement ends its read here, not when the next view comes.
            (void)sqlite3_reset(rows);
        }
    }
    if (stopped(collection))
        return false;
    if (collection.getcount() == 0)
        return false;
    collection.updateBounds();
    return true;
}

bool TGpkgLayerDirect::stopped(TgobArray& collection) {
    const gpkgdb::Db& file = impl->db.failed() ? impl->db : impl->db1;
    if (!file.failed())
        return false;
    error = "the table " + layerName + " of a GeoPackage was not drawn: " + file.failure();
    r_base::log(error);
    // What a stopped read found may be any part of the view: none of it is shown, and the same
    // view is read again next time, unless the file itself stopped the read, which it would do
    // again at every view.
    collection.clearObjects();
    lastx1 = lastx2 = std::numeric_limits<double>::quiet_NaN();
    broken = !file.escaped();
    return true;
}

} // namespace qv
