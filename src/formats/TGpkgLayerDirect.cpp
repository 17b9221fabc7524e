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
#include <unordered_set>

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
    // Each object of the collection, in the collection's order: the object, its row's key and
    // its place among the members of its row. The collection is kept in the order of key and
    // member, which is the order a read of any box gives, so a view read as the last one's
    // objects and a strip draws its objects in the order a read of the whole view would.
    struct Held {
        Tgob* gob = nullptr;
        int64_t row = 0;
        int32_t member = 0;
        bool operator<(const Held& o) const {
            return row != o.row ? row < o.row : member < o.member;
        }
    };
    std::vector<Held> held;
    // The last read went to its end: the collection holds every object meeting its box.
    bool complete = false;
    // SQLite's count of the changes other connections (other programs) made to the file, when
    // the last read was made: a file written since is read afresh.
    gpkgdb::Stmt versionRow;
    int64_t version = -1;
    int64_t fileVersion() {
        if (!versionRow)
            versionRow = gpkgdb::prepare(db, "PRAGMA data_version");
        if (!versionRow)
            return -1;
        (void)sqlite3_reset(versionRow.get());
        const int64_t v =
            gpkgdb::firstRow(db, versionRow.get()) ? sqlite3_column_int64(versionRow.get(), 0) : -1;
        (void)sqlite3_reset(versionRow.get());
        return v;
    }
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

namespace {

struct Box {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The parts of box b outside box a, as up to four boxes that together with a's part in b cover
// b (edges shared): a band below, one above, and between them one on the left and one on the
// right. Anything that meets b and not a meets one of them.
std::vector<Box> outside(const Box& b, const Box& a) {
    const Box in{std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2),
                 std::min(a.y2, b.y2)};
    std::vector<Box> parts;
    if (in.y1 > b.y1)
        parts.push_back({b.x1, b.y1, b.x2, in.y1});
    if (in.y2 < b.y2)
        parts.push_back({b.x1, in.y2, b.x2, b.y2});
    if (in.x1 > b.x1)
        parts.push_back({b.x1, in.y1, in.x1, in.y2});
    if (in.x2 < b.x2)
        parts.push_back({in.x2, in.y1, b.x2, in.y2});
    return parts;
}

} // namespace

bool TGpkgLayerDirect::read(TgobArray& collection, double x1, double y1, double x2, double y2) {
    if (read1 && x1 == lastx1 && y1 == lasty1 && x2 == lastx2 && y2 == lasty2)
        return collection.getcount() > 0;
    const Box box{x1, y1, x2, y2};
    const Box last{lastx1, lasty1, lastx2, lasty2};
    // A box that overlaps the last one (a pan, a zoom) keeps the objects that still meet it and
    // reads only the rows of the parts that are new, when the collection is still as the last
    // read left it.
    const int64_t version = impl && read1 && impl->complete ? impl->fileVersion() : -1;
    bool keep = read1 && impl && impl->complete && version >= 0 && version == impl->version &&
                !broken && obtype > 0 && !impl->index.empty() &&
                impl->held.size() == size_t(collection.getcount()) && last.x1 <= x2 &&
                last.x2 >= x1 && last.y1 <= y2 && last.y2 >= y1 &&
                !(hasBounds && !(minx <= x2 && maxx >= x1 && miny <= y2 && maxy >= y1));
    for (size_t i = 0; keep && i < impl->held.size(); ++i)
        keep = collection.slot(static_cast<int32_t>(i)) == impl->held[i].gob;
    if (impl) {
        impl->complete = false;
        if (!keep)
            impl->held.clear();
    }
    if (keep) {
        std::vector<char> gone(impl->held.size(), 0);
        bool any = false;
        for (size_t i = 0; i < gone.size(); ++i)
            if (!meets(impl->held[i].gob->xy, x1, y1, x2, y2)) {
                gone[i] = 1;
                any = true;
            }
        if (any) {
            (void)collection.DeleteMarked(gone);
            size_t k = 0;
            for (size_t i = 0; i < gone.size(); ++i)
                if (!gone[i])
                    impl->held[k++] = impl->held[i];
            impl->held.resize(k);
        }
    } else if (read1) {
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
    if (hasBounds && !(minx <= x2 && maxx >= x1 && miny <= y2 && maxy >= y1)) {
        impl->complete = true;
        return false;
    }
    impl->db.clearFailure();
    impl->db1.clearFailure();
    impl->version = keep ? version : impl->fileVersion();
    const int32_t values = fcolumns->count();
    const int32_t pointKind = obtype == obText ? obText : obPoint;
    std::vector<r_gpkg::TgpkgMember> members;
    std::vector<int32_t> places;
    // The row's values, the same strings filled row after row.
    std::vector<std::string> rowValues(static_cast<size_t>(std::max(values, 0)));
    std::string idText; // the row's id, its room used again row after row
    const size_t before = impl->held.size();
    // Makes the objects of one fetched row that meet the box (and, when the last read's objects
    // were kept, not the last box: those are held already).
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
        places.clear();
        size_t taken = 0;
        for (size_t m = 0; m < members.size(); ++m) {
            const TpolyXyValues& xy = members[m].xy;
            if (!meets(xy, x1, y1, x2, y2) ||
                (keep && meets(xy, last.x1, last.y1, last.x2, last.y2)))
                continue;
            places.push_back(static_cast<int32_t>(m));
            if (taken != m)
                members[taken] = std::move(members[m]);
            ++taken;
        }
        members.resize(taken);
        if (members.empty())
            return;
        for (int32_t k = 0; k < values; ++k)
            gpkgdb::textInto(row, k + 2, rowValues[static_cast<size_t>(k)]);
        const int32_t first = collection.getcount();
        (void)r_gpkg::addMembers(collection, members, pointKind, rowValues, [&](Tgob& gob) {
            gpkgdb::textInto(row, 1, idText);
            gob.fid = idText;
        });
        const int64_t key = sqlite3_column_int64(row, 1);
        for (size_t k = 0; k < places.size(); ++k)
            impl->held.push_back(
                {collection.slot(first + static_cast<int32_t>(k)), key, places[k]});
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
        const std::vector<Box> parts = keep ? outside(box, last) : std::vector<Box>{box};
        // A row may reach into more than one new part.
        std::unordered_set<int64_t> seen;
        for (const Box& part : parts) {
            sqlite3_stmt* rows = impl->boxRows.get();
            if (!rows)
                break;
            sqlite3_bind_double(rows, 1, part.x2);
            sqlite3_bind_double(rows, 2, part.y2);
            sqlite3_bind_double(rows, 3, part.x1);
            sqlite3_bind_double(rows, 4, part.y1);
            gpkgdb::Rows found(impl->db, rows);
            while (found.next())
                if (parts.size() == 1 || seen.insert(sqlite3_column_int64(rows, 1)).second)
                    takeRow(rows);
            // The statement ends its read here, not when the next view comes.
            (void)sqlite3_reset(rows);
            if (impl->db.failed() || impl->db1.failed())
                break;
        }
    }
    if (stopped(collection))
        return false;
    // The new objects in their places among the kept ones.
    std::vector<Impl::Held>& held = impl->held;
    const auto mid = held.begin() + static_cast<std::ptrdiff_t>(before);
    if (!std::is_sorted(mid, held.end()))
        std::sort(mid, held.end());
    if (before > 0 && mid != held.end() && *mid < *(mid - 1))
        std::inplace_merge(held.begin(), mid, held.end());
    for (size_t i = 0; i < held.size(); ++i) {
        const auto at = static_cast<int32_t>(i);
        if (collection.slot(at) == held[i].gob)
            continue;
        collection.putSlot(at, held[i].gob);
        held[i].gob->index = static_cast<uint32_t>(i);
    }
    impl->complete = true;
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
    impl->held.clear();
    impl->complete = false;
    lastx1 = lastx2 = std::numeric_limits<double>::quiet_NaN();
    broken = !file.escaped();
    return true;
}

} // namespace qv
