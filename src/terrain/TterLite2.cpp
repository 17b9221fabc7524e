/*
 * Keeps gridded heights in SQLite files and answers height, slope and bearing from them. A dataset
 * is a table of tile blobs, an index table of their boxes and a row in the datasets table.
 * StartView has to come before the height queries: it opens the blobs of the tiles that meet the
 * view, and single nodes are read from those. A query asks the finest dataset covering the point
 * and falls back to coarser ones where it finds no height. Sets and colours hold pointers to the
 * open database and are released before it.
 */
#include "terrain/TterLite2.h"

#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "geometry/r_Geom3D.h"
#include "platform/base/DelphiMath.h"
#include "platform/sys/Volumes.h"
#include "storage/TliteDB.h"
#include "storage/TsqlBase.h"
#include "terrain/TArcGrid.h"
#include "terrain/TTer.h"
#include "terrain/TaltColours.h"
#include "terrain/TgridGeom.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>

namespace qv {

namespace {

// Formats with a fixed number of decimals; text beyond 63 characters is cut, not written past the
// buffer.
std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Where a lattice of spacing `cell` through `v` crosses the axis, in 0..cell: 0 when v lies on a
// multiple of the cell (to a millionth of it), as every dataset of samples at whole cells does.
double latticeOffset(double v, double cell) {
    if (!(cell > 0) || !std::isfinite(v) || !std::isfinite(cell))
        return 0;
    // Taking the floor keeps the offset positive on both sides of zero: 12.5 with a cell of 5
    // gives 2.5, and -3 gives 2. A fraction just below 1 is a multiple missed by rounding, so it
    // counts as 0 too.
    const double q = v / cell;
    const double f = q - std::floor(q);
    return f < 1e-6 || f > 1 - 1e-6 ? 0 : f * cell;
}

// The bearing up a slope turned to the one down it, in −π..π.
double downhill(double uphill) {
    // Half a turn is added and a whole one taken off when the sum passes π: π/2 becomes 3π/2 and
    // then -π/2.
    const double b = uphill + std::numbers::pi;
    return b > std::numbers::pi ? b - 2 * std::numbers::pi : b;
}

// Whether v lies on the lattice of spacing `cell` through `origin`, to a millionth of a cell.
bool sameLattice(double v, double origin, double cell) {
    // With origin 1000 and cell 50, 1100 lies 2 cells away and passes, while 1025 lies half a cell
    // off and fails.
    const double q = (v - origin) / cell;
    return std::fabs(q - std::nearbyint(q)) < 1e-6;
}

} // namespace

namespace r_TerLite {

namespace {

// The handle is set to null afterwards, so closing the same entry twice does no harm. Copies of an
// entry share one handle, and just one of them may be closed.
void closeBlob(terTile& t) {
    if (t.pt != nullptr)
        r_sqlite::binding().SQLite3_blob_close(t.pt);
    t.pt = nullptr;
}

} // namespace

TterSet::TterSet(TliteDB* database, const std::string& datasetName)
    : db(database), name(datasetName) {
    if (db == nullptr)
        return;
    // The name comes from the file: bound, never pasted into the statement.
    sqlite3_stmt* st = db->start("SELECT * FROM datasets WHERE name = ?", {datasetName});
    if (st == nullptr)
        return;
    // Columns are read by position, in the order makeFixedTables creates them: name, cell size,
    // count, then the extent.
    if (db->getnext(st)) {
        cellsize = db->getdouble(st, 1);
        tiles = db->getint(st, 2);
        x1 = db->getdouble(st, 3);
        y1 = db->getdouble(st, 4);
        x2 = db->getdouble(st, 5);
        y2 = db->getdouble(st, 6);
    }
    db->finish(st);
    // The surface counts its nodes from a lattice line near zero, not from x1, so the extent is
    // reduced to the lattice's offset from the multiples of the cell.
    ox = latticeOffset(x1, cellsize);
    oy = latticeOffset(y1, cellsize);
}

TterSet::~TterSet() {
    clear();
}

// lastTile is an index into the tiles and lastCol marks a plane built from them, so both are
// forgotten along with the list.
void TterSet::clear() {
    for (terTile& t : a)
        closeBlob(t);
    a.clear();
    lastTile = -1;
    lastCol = -1;
}

// Made on first use. The surface fetches its nodes through doFetch on this very object, so a set
// must stay at its address; TterLite2 holds the sets by pointer for that reason among others.
TgridGeom3& TterSet::surface() {
    if (!gg)
        gg = std::make_unique<TgridGeom3>(plat::TNotifyEvent(this, &TterSet::doFetch), "");
    return *gg;
}

void TterSet::setSteps(int32_t steps) {
    surface().setSteps(steps);
}

bool TterSet::StartView(double minx, double miny, double maxx, double maxy) {
    // A view that merely touches the extent has no overlap, and a NaN edge also fails the test.
    // The tiles are then closed at once.
    if (!(maxx > x1 && maxy > y1 && minx < x2 && miny < y2)) {
        clear();
        inView = false;
        return false;
    }
    surface();
    // Tiles are marked, then swept: those the index still reports are kept open with their
    // handles, new ones are opened, and the rest are closed at the end. Panning therefore does not
    // reopen tiles that stay in view.
    for (terTile& t : a)
        t.used = false;
    // The sweep below changes the positions in the list, so a remembered index could point to
    // another tile.
    lastTile = -1;
    lastCol = -1;
    // A table name cannot be bound as a parameter, so it is quoted instead. The values are bound
    // crosswise: a tile overlaps the view when its minimum is below the view's maximum and its
    // maximum above the view's minimum.
    const std::string sql = "SELECT * FROM " + TsqlBase::quoteName(name + "_index") +
                            " WHERE minx<? AND miny<? AND maxx>? AND maxy>?";
    if (sqlite3_stmt* st = db != nullptr ? db->start(sql, {maxx, maxy, minx, miny}) : nullptr) {
        while (db->getnext(st)) {
            const int64_t id = db->getint64(st, 0);
            auto open =
                std::find_if(a.begin(), a.end(), [id](const terTile& t) { return t.id == id; });
            if (open != a.end()) {
                open->used = true;
                continue;
            }
            terTile t;
            t.id = id;
            t.x1 = db->getdouble(st, 1);
            t.y1 = db->getdouble(st, 2);
            t.x2 = db->getdouble(st, 3);
            t.y2 = db->getdouble(st, 4);
            const int64_t cols = db->getint64(st, 5);
            const int64_t rows = db->getint64(st, 6);
            t.cellsize = cellsize;
            t.used = true;
            // The tile counts as empty until its blob has been opened and found to match its
            // counts. An empty tile still enters the list and covers its area, but gridZ finds no
            // height in it.
            t.empty = true;
            // A tile whose counts do not describe its blob is never read: its offsets would
            // leave the blob or read another row's heights.
            if (cols >= 1 && rows >= 1 && cols <= INT32_MAX && rows <= INT32_MAX) {
                t.cols = static_cast<int32_t>(cols);
                t.rows = static_cast<int32_t>(rows);
                sqlite3_blob* blob = nullptr;
                if (r_sqlite::binding().SQLite3_blob_open(db->db(), "main", name.c_str(), "tile",
                                                          id, 0, blob) == 0 &&
                    blob != nullptr) {
                    // With 100 columns and 50 rows the blob must have 20,000 bytes: 5,000 nodes,
                    // divisible by 100, giving 50 rows.
                    const int64_t bytes = r_sqlite::binding().SQLite3_blob_bytes(blob);
                    // cols * rows * 4 may not fit in 64 bits; compare by division instead.
                    if (bytes > 0 && bytes % 4 == 0 && (bytes / 4) % cols == 0 &&
                        (bytes / 4) / cols == rows) {
                        t.pt = blob;
                        t.empty = false;
                    } else {
                        r_sqlite::binding().SQLite3_blob_close(blob);
                    }
                } else if (blob != nullptr) {
                    r_sqlite::binding().SQLite3_blob_close(blob);
                }
            }
            a.push_back(t);
        }
        db->finish(st);
    }
    // Entries are copied along with their open handles, so those copied are not closed here, and
    // the old list is dropped without closing anything more. If the index could not be queried,
    // nothing was marked and every tile is closed.
    std::vector<terTile> kept;
    kept.reserve(a.size());
    for (terTile& t : a) {
        if (t.used)
            kept.push_back(t);
        else
            closeBlob(t);
    }
    a.swap(kept);
    inView = !a.empty();
    return inView;
}

// Gives the position of the first tile holding the point, or -1. The index is good until the next
// StartView or clear. Boxes are half open, so a point on a shared edge belongs to the tile east or
// north of it.
int32_t TterSet::inTile(double x, double y) const {
    if (x < x1 || y < y1 || x >= x2 || y >= y2)
        return -1;
    for (size_t i = 0; i < a.size(); ++i) {
        const terTile& t = a[i];
        if (t.x1 <= x && x < t.x2 && t.y1 <= y && y < t.y2)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// Reads one node, without interpolation. True means that the read worked, not that there is a
// height: a node stored as null comes back as nullZ with true, so callers compare z as well.
bool TterSet::gridZ(int32_t tile, double& z, double x, double y) {
    z = nullZ;
    if (tile < 0 || static_cast<size_t>(tile) >= a.size())
        return false;
    const terTile& t = a[static_cast<size_t>(tile)];
    if (t.empty || t.pt == nullptr)
        return false;
    // A position on the lattice reads its own node, though it be a hair short of it.
    const double fc = std::trunc((x - t.x1) / t.cellsize + 1e-9);
    const double fr = std::trunc((y - t.y1) / t.cellsize + 1e-9);
    if (std::isnan(fc) || std::isnan(fr))
        return false;
    // A tile's box reaches almost a cell beyond its last node; positions there read that last
    // node.
    const auto c = static_cast<int64_t>(std::clamp(fc, 0.0, static_cast<double>(t.cols - 1)));
    const auto r = static_cast<int64_t>(std::clamp(fr, 0.0, static_cast<double>(t.rows - 1)));
    // Rows follow one another from the tile's southern edge with 4 bytes a node: row 3, column 7
    // of a tile 200 wide is at (600 + 7) * 4 = 2,428. The blob interface takes a 32-bit offset,
    // hence the limit.
    const int64_t offset = (r * t.cols + c) * 4;
    if (offset > INT32_MAX - 4)
        return false;
    unsigned char b[4];
    ++nodeReads;
    if (r_sqlite::binding().SQLite3_blob_read(t.pt, b, 4, static_cast<int32_t>(offset)) != 0)
        return false;
    // The bytes are put together lowest first, as fill writes them, so the result does not depend
    // on the machine's byte order. The value is in millimetres: 1234 gives 1.234.
    const auto v = static_cast<int32_t>(
        static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
        (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
    z = v / 1000.0;
    return true;
}

// Folds no tile, a failed read and a stored null into the one answer nullZ.
double TterSet::gridZ(double x, double y) {
    double z = nullZ;
    const int32_t t = inTile(x, y);
    if (t < 0 || !gridZ(t, z, x, y))
        return nullZ;
    return z;
}

// Prepares the plane of the triangle under the point: each cell is split along its diagonal from
// south-west to north-east. The plane is kept, so neighbouring queries in the same triangle read
// no nodes. False means that a corner is missing or the position is out of range.
bool TterSet::initPlane(double x, double y) {
    if (!pm)
        pm = std::make_unique<TplaneMin>();
    const double fc = (x - x1) / cellsize;
    const double fr = (y - y1) / cellsize;
    const double tc = std::trunc(fc);
    const double tr = std::trunc(fr);
    if (!(std::fabs(tc) < INT32_MAX && std::fabs(tr) < INT32_MAX))
        return false;
    const auto col = static_cast<int32_t>(tc);
    const auto row = static_cast<int32_t>(tr);
    // The point is below the diagonal when its fraction northwards is not above the one eastwards.
    // At 4.75 across and 2.25 up, the corners are (4,2), (5,3) and (5,2).
    const bool lower = fr - tr <= fc - tc;
    if (lastCol >= 0 && col == lastCol && row == lastRow && lower == lastLowerLeft)
        return true;
    // Forgotten before the corners are read: if one is missing, the next call must not take the
    // old plane for a valid one.
    lastCol = -1;
    // Corners in cell units from the cell's south-west corner.
    const int corners[2][3][2] = {{{0, 0}, {0, 1}, {1, 1}}, {{0, 0}, {1, 1}, {1, 0}}};
    double p[3][3];
    for (int k = 0; k < 3; ++k) {
        const int* c = corners[lower ? 1 : 0][k];
        p[k][0] = x1 + (col + c[0]) * cellsize;
        p[k][1] = y1 + (row + c[1]) * cellsize;
        // Each corner is looked up by position, so a triangle may span two tiles. A corner past
        // the dataset's extent gives nullZ, and the cells beyond the last nodes therefore have no
        // facet.
        p[k][2] = gridZ(p[k][0], p[k][1]);
        // A plane through a missing corner would tilt towards −999 m.
        if (p[k][2] == nullZ)
            return false;
    }
    pm->init(p[0][0], p[0][1], p[0][2], p[1][0], p[1][1], p[1][2], p[2][0], p[2][1], p[2][2]);
    lastCol = col;
    lastRow = row;
    lastLowerLeft = lower;
    return true;
}

bool TterSet::FacetZ(double& z, double& slope, double& bearing, double x, double y) {
    z = nullZ;
    slope = 0;
    bearing = 0;
    bool ok = false;
    // A failure while reading is treated like a missing corner: the position is logged and the
    // outputs keep nullZ, 0 and 0.
    try {
        ok = initPlane(x, y);
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        r_base::log(fixed(x, 3) + " " + fixed(y, 3));
        return false;
    }
    z = pm->z(x, y);
    pm->slopeBearing(slope, bearing);
    return true;
}

// Called by the surface for each node it needs. The answer goes back in requestedZ, and a missing
// node is reported through validGG, which answer looks at once the evaluation is over.
void TterSet::doFetch(plat::TObject* sender) {
    auto* g = dynamic_cast<TgridGeom3*>(sender);
    if (g == nullptr)
        return;
    fetched_ = true;
    g->requestedZ = nullZ;
    // With an offset of 2.5 and a cell of 5, column 3 lies at 17.5.
    const double x = ox + g->requestedcol * cellsize;
    const double y = oy + g->requestedrow * cellsize;
    try {
        bool ok = false;
        // The tile that gave the last node is tried first, which saves the search in the common
        // case. Once the node lies outside it, the index is dropped and the search below runs.
        if (lastTile >= 0 && static_cast<size_t>(lastTile) < a.size()) {
            const terTile& t = a[static_cast<size_t>(lastTile)];
            if (t.x1 <= x && x < t.x2 && t.y1 <= y && y < t.y2)
                ok = gridZ(lastTile, g->requestedZ, x, y);
            else
                lastTile = -1;
        }
        if (lastTile < 0) {
            const int32_t i = inTile(x, y);
            if (i >= 0) {
                lastTile = i;
                ok = gridZ(i, g->requestedZ, x, y);
            }
        }
        if (!ok) {
            // The surface gets a finite 0 to calculate with instead of nullZ; the result is thrown
            // away because validGG is now false.
            g->requestedZ = 0;
            validGG = false;
        }
    } catch (...) {
        g->requestedZ = 0;
        validGG = false;
    }
    // A node stored as null was read successfully and gets past the test above, so it is caught
    // here.
    if (g->requestedZ == nullZ)
        validGG = false;
}

// Runs one query on the surface and decides whether its result counts. If a cell's first query
// meets a missing node, cellValid_ becomes false; a second query in that cell fetches nothing, so
// its own validGG stays true and the remembered flag turns it into nullZ.
template <class Evaluate> double TterSet::answer(Evaluate&& evaluate) {
    TgridGeom3& s = surface();
    validGG = true;
    fetched_ = false;
    double z = 0;
    try {
        z = evaluate(s);
    } catch (...) {
        validGG = false;
    }
    // Nodes are fetched only when the cell changes: a cell that met a missing node stays
    // without a height for every query in it.
    if (fetched_)
        cellValid_ = validGG;
    else
        validGG = validGG && cellValid_;
    return validGG ? z : nullZ;
}

double TterSet::getZ(double x, double y) {
    return answer([&](TgridGeom3& s) { return s.getZ((x - ox) / cellsize, (y - oy) / cellsize); });
}

double TterSet::getZ(double& slope, double& bearing, double x, double y) {
    return answer([&](TgridGeom3& s) {
        // The surface works in cells, so the cell size is passed for the slope to come out in
        // ground units. Its own valid flag is checked inside the evaluation, so that answer takes
        // it into account.
        const double z = s.getZ(slope, bearing, (x - ox) / cellsize, (y - oy) / cellsize, cellsize);
        if (!s.valid)
            validGG = false;
        return z;
    });
}

} // namespace r_TerLite

TterLite2::TterLite2(const std::string& filename) : fname(filename) {
    setSunPosition(30, 135);
}

// The sets close their blobs and the colours let go of their database pointer before the databases
// themselves are closed. Closing in another order would leave them holding dead handles.
TterLite2::~TterLite2() {
    clear();
    fcolours.reset();
    db.reset();
    db2.reset();
}

// lastset points into ts, so it may not outlive the sets.
void TterLite2::clear() {
    ts.clear();
    lastset = nullptr;
    lastTile = -1;
}

// Builds a direction towards the sun, with x to the east and y to the north. The horizontal part
// has length 1, so the tangent gives the right elevation: 30 and 135 degrees give about 0.707,
// -0.707 and 0.577.
void TterLite2::setSunPosition(double elevation, double azimuth) {
    const double deg = std::numbers::pi / 180;
    sx = std::sin(azimuth * deg);
    sy = std::cos(azimuth * deg);
    sz = std::tan(elevation * deg);
}

namespace {

// Whether the database file could be written (or made) by this user: the file and its folder,
// since the library writes a journal beside the file.
bool canWrite(const std::string& file) {
    std::error_code ec;
    const std::filesystem::path p(file);
    // A bare file name has no parent path and stands for the current folder.
    std::string folder = p.parent_path().string();
    if (folder.empty())
        folder = ".";
    if (!plat::writeAccess(folder))
        return false;
    // A file that does not exist yet counts as writable when its folder is, since it can be made
    // there.
    return !std::filesystem::exists(p, ec) || plat::writeAccess(file);
}

} // namespace

// Always returns an object, even for a file that could not be opened, so callers ask valid(). The
// read-only choice is made before setfile opens the file, and the fixed tables are added only
// where writing is possible.
std::unique_ptr<TliteDB> TterLite2::openDatabase(const std::string& file) {
    auto base = std::make_unique<TliteDB>();
    base->openReadOnly = !canWrite(file);
    base->foreign = true;
    if (!file.empty())
        base->setfile(file);
    if (base->valid() && !base->readOnly())
        makeFixedTables(*base);
    return base;
}

// Opens at most once: a file that failed is not tried again until db is reset, as setFilename, add
// and remake do. The query methods call this themselves, so the file is opened on first use.
bool TterLite2::open() {
    if (db)
        return db->valid();
    db = openDatabase(fname);
    reLoad();
    // Made even when the database is not valid, then without one, so that colours() has an object
    // to return.
    fcolours = std::make_unique<TaltColours>(db->valid() ? db.get() : nullptr);
    return db->valid();
}

void TterLite2::setFilename(const std::string& value) {
    // Sets and colours go before the database they point to. A name that does not exist yet is
    // just remembered; it is not opened here.
    clear();
    fcolours.reset();
    db.reset();
    fname = value;
    std::error_code ec;
    if (!value.empty() && std::filesystem::exists(value, ec))
        open();
}

bool TterLite2::addSecondFile(const std::string& filename) {
    db2.reset();
    auto second = openDatabase(filename);
    if (!second->valid())
        return false;
    db2 = std::move(second);
    // The datasets are read again with the second file's joined to them.
    if (db)
        reLoad();
    return true;
}

// Adds the tables that are missing and leaves those present as they are, so it can run at each
// opening.
void TterLite2::makeFixedTables(TliteDB& base) {
    if (!base.tableExists("settings")) {
        base.startTable("settings");
        base.addField("group", 1);
        base.addField("key", 1);
        base.addField("value", 1);
        if (base.finishTable() >= 0)
            base.addnewRow("settings", "'general','type','terrain'");
    }
    // The order of these fields is relied on: the datasets are read by column number and inserted
    // without naming the columns, so a new field belongs at the end and needs fill changed too.
    if (!base.tableExists("datasets")) {
        base.startTable("datasets");
        base.addField("name", 1);
        base.addField("cellSize", 6, "0");
        base.addField("count", 3, "0");
        base.addField("minx", 6, "0");
        base.addField("miny", 6, "0");
        base.addField("maxx", 6, "0");
        base.addField("maxy", 6, "0");
        base.finishTable();
    }
}

// Rebuilds the sets from both files, coarsest first. The rest of the class relies on that order:
// ts.front() is the fallback and the source of cellSize, and queries walk from the back to meet
// the finest first.
void TterLite2::reLoad() {
    clear();
    struct Key {
        std::string key;
        std::string name;
        TliteDB* base;
    };
    std::vector<Key> keys;
    for (TliteDB* base : {db.get(), db2.get()}) {
        if (base == nullptr || !base->valid() || !base->tableExists("datasets"))
            continue;
        sqlite3_stmt* st = base->start("SELECT * FROM datasets");
        if (st == nullptr)
            continue;
        while (base->getnext(st)) {
            const double cell = base->getdouble(st, 1);
            // A cell size that is not finite and above 0 would divide every position by zero.
            if (!std::isfinite(cell) || cell <= 0 || cell > 1e12)
                continue;
            // Padding to 7 characters makes text order follow the cell size up to 99999.9: 5
            // becomes 00005.0 and 50 becomes 00050.0, where unpadded text would put 50.0 ahead of
            // 6.0. Cells equal to a tenth are ordered by name.
            std::string sortKey = fixed(cell, 1);
            while (sortKey.size() <= 6)
                sortKey.insert(sortKey.begin(), '0');
            const std::string name = base->getstr(st, 0);
            keys.push_back({sortKey + "=" + name, name, base});
        }
        base->finish(st);
    }
    // A stable sort keeps the main file ahead of the second one for equal keys. After the reversal
    // below and the walk from the back in queries, the main file's dataset is asked first.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Key& l, const Key& r) { return l.key < r.key; });
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        auto set = std::make_unique<r_TerLite::TterSet>(it->base, it->name);
        // Later sets point to the coarsest one. It is held by unique_ptr, so its address stays the
        // same while the vector grows.
        if (!ts.empty())
            set->baseSet = ts.front().get();
        ts.push_back(std::move(set));
    }
}

// The reference is good until the colours are reset, which setFilename, add and remake do.
TaltColours& TterLite2::colours() {
    open();
    return *fcolours;
}

// The cell of the coarsest dataset, or 0 when there is none.
double TterLite2::cellSize() {
    if (ts.empty())
        open();
    return ts.empty() ? 0 : ts.front()->cellsize;
}

void TterLite2::nodeOrigin(double& ox, double& oy) {
    ox = 0;
    oy = 0;
    if (ts.empty())
        open();
    if (!ts.empty()) {
        ox = ts.front()->ox;
        oy = ts.front()->oy;
    }
}

// The sets are made anew by reLoad, so the total starts again whenever the datasets are read.
int64_t TterLite2::nodeReads() const {
    int64_t n = 0;
    for (const auto& s : ts)
        n += s->nodeReads;
    return n;
}

bool TterLite2::StartView(Tview& view) {
    // The view is kept by address for the step count and DrawView, so it must live as long as
    // either is used.
    vw = &view;
    return StartView(view.leftx(), view.bottomy(), view.rightx(), view.topy());
}

bool TterLite2::StartView(double minx, double miny, double maxx, double maxy) {
    open();
    r_base::log("START VIEW ****************************");
    bool any = false;
    for (size_t i = 0; i < ts.size(); ++i) {
        r_TerLite::TterSet& s = *ts[i];
        // Without fine sets, just the coarsest dataset, at index 0, is prepared.
        if (!useFineSets && i > 0)
            break;
        if (s.StartView(minx, miny, maxx, maxy)) {
            any = true;
            // Used when no view has been given, as there is no pixel size to go by.
            int32_t steps = 4;
            if (vw != nullptr && vw->mp() > 0) {
                // A quarter of a cell measured in pixels: a cell of 50 at 0.5 a pixel gives 25
                // steps, while at 20 a pixel 0.625 rounds to 1. The clamp keeps the cast in range.
                const double v = plat::roundEven(s.cellsize * 0.25 / vw->mp());
                steps = static_cast<int32_t>(std::clamp(v, 0.0, 100000.0));
            }
            s.setSteps(steps);
        }
    }
    lastBox = boxrec{minx, maxy, maxx, miny};
    return any;
}

// Picks the finest set that still counts as valid and has a tile at the point. Null is returned
// just when there are no datasets.
r_TerLite::TterSet* TterLite2::findSet(double x, double y) {
    open();
    lastset = nullptr;
    lastTile = -1;
    if (ts.empty())
        return nullptr;
    if (useFineSets) {
        for (auto it = ts.rbegin(); it != ts.rend(); ++it) {
            r_TerLite::TterSet& s = **it;
            if (!s.validValue)
                continue;
            const int32_t t = s.inTile(x, y);
            if (t >= 0) {
                lastset = &s;
                lastTile = t;
                break;
            }
        }
    }
    // When no set qualifies, the coarsest is returned even if it does not cover the point or has
    // already failed; query checks validValue to recognise the second case.
    if (lastset == nullptr)
        lastset = ts.front().get();
    flastResolution = lastset->cellsize;
    return lastset;
}

// Asks set after set until one gives a height. Take cells of 50, 10 and 2 with a void in the
// finest: the 2 set answers nullZ and is marked, then the 10 set is asked. On success lastset is
// the set that answered; on failure z is 0.
template <class Query> bool TterLite2::query(double& z, double x, double y, Query&& ask) {
    z = 0;
    for (auto& s : ts)
        s->validValue = true;
    // The loop ends because each failed round marks one more set. Once all candidates are marked,
    // findSet returns the coarsest with its mark set, and the check below stops.
    for (;;) {
        r_TerLite::TterSet* s = nullptr;
        try {
            s = findSet(x, y);
        } catch (...) {
            s = nullptr;
        }
        if (s == nullptr || !s->validValue)
            return false;
        double v = r_TerLite::TterSet::nullZ;
        // An error while evaluating counts as no height, so that a coarser dataset gets its turn.
        try {
            v = ask(*s);
        } catch (...) {
            v = r_TerLite::TterSet::nullZ;
        }
        if (v != r_TerLite::TterSet::nullZ) {
            z = v;
            return true;
        }
        s->validValue = false;
    }
}

bool TterLite2::ViewZ(double& z, double x, double y) {
    return query(z, x, y, [x, y](r_TerLite::TterSet& s) { return s.getZ(x, y); });
}

bool TterLite2::ViewZ(double& z, double& slope, double& bearing, double x, double y) {
    // Local values are used because a set that fails may already have written its slope and
    // bearing.
    double sl = 0;
    double be = 0;
    const bool ok = query(z, x, y, [&](r_TerLite::TterSet& s) { return s.getZ(sl, be, x, y); });
    if (!ok) {
        slope = 0;
        bearing = 0;
        return false;
    }
    slope = sl;
    // The curved surface gives the bearing up the slope; every terrain source answers the one
    // in which the ground falls.
    bearing = downhill(be);
    return true;
}

bool TterLite2::ViewZ(double& z, double& angleToSun, double x, double y) {
    angleToSun = 0;
    double sl = 0;
    double be = 0;
    const bool ok = query(z, x, y, [&](r_TerLite::TterSet& s) { return s.getZ(sl, be, x, y); });
    // query stops at the set that answered, so lastset's surface is the one just evaluated.
    // Another query in between would leave a different plane there.
    if (!ok || lastset == nullptr || !lastset->gg)
        return false;
    // The slope form left the surface's plane at the position in the dataset's surface.
    angleToSun = std::fabs(lastset->gg->plane().angleToLine(0, 0, 0, sx, sy, sz));
    return true;
}

bool TterLite2::FacetZ(double& z, double& slope, double& bearing, double x, double y) {
    double sl = 0;
    double be = 0;
    // The set reports failure by its return value, which is turned into nullZ here, the sign by
    // which query moves on to a coarser set.
    const bool ok = query(z, x, y, [&](r_TerLite::TterSet& s) {
        double v = r_TerLite::TterSet::nullZ;
        return s.FacetZ(v, sl, be, x, y) ? v : r_TerLite::TterSet::nullZ;
    });
    // The facet's plane gives the bearing up the slope, as the curved surface does.
    slope = ok ? sl : 0;
    bearing = ok ? downhill(be) : 0;
    return ok;
}

// Calls the handler once for each pixel of the view's box, with the values in the pending fields.
// The surface fetches nodes when its cell changes, so the pixels are visited cell by cell instead
// of along whole rows. StartView with the view has to run first.
void TterLite2::DrawView(const plat::TNotifyEvent& handler) {
    if (vw == nullptr || !(vw->mp() > 0))
        return;
    open();
    const TRect box = vw->box;
    const double mp = vw->mp();
    const double left = vw->leftx();
    const double bottom = vw->bottomy();
    // The coarsest dataset's cells group the pixels, so that the finer surfaces too mostly stay
    // in one cell from pixel to pixel.
    const double cell = ts.empty() ? 0 : ts.front()->cellsize;
    const auto worldX = [&](int32_t col) { return left + (col - box.left) * mp; };
    const auto worldY = [&](int32_t row) { return bottom + (box.bottom - row) * mp; };
    // Without a dataset every position gives cell 0, so the whole box forms a single run.
    const auto cellOf = [cell](double v) { return cell > 0 ? std::floor(v / cell) : 0.0; };
    // Runs of columns, west to east, and of rows, bottom to top, each within one cell.
    std::vector<std::pair<int32_t, int32_t>> colRuns;
    // A run is half open. With a cell of 50, 20 to a pixel and the left edge at 0, columns 0 to 2
    // form the first run, 3 and 4 the second, and 5 to 7 the third.
    for (int32_t c = box.left; c < box.right;) {
        int32_t e = c + 1;
        while (e < box.right && cellOf(worldX(e)) == cellOf(worldX(c)))
            ++e;
        colRuns.emplace_back(c, e);
        c = e;
    }
    // Row numbers grow downwards on the screen while y grows upwards, so the bands start at the
    // last row and count down; e is the first row that is no longer in the band.
    for (int32_t r = box.bottom - 1; r >= box.top;) {
        int32_t e = r - 1;
        while (e >= box.top && cellOf(worldY(e)) == cellOf(worldY(r)))
            --e;
        for (const auto& [c0, c1] : colRuns) {
            for (int32_t row = r; row > e; --row) {
                for (int32_t col = c0; col < c1; ++col) {
                    // The result is not checked: a pixel without a height still reaches the
                    // handler, with height, slope and bearing 0.
                    ViewZ(pendingZ, pendingSlope, pendingBearing, worldX(col), worldY(row));
                    pendingcol = col;
                    pendingRow = row;
                    if (handler)
                        handler(this);
                }
            }
        }
        r = e;
    }
}

// The stored node at the south-west of the point, without interpolation, from the finest dataset
// that has one. The marks used by query play no part here.
bool TterLite2::GridZ(double& z, double x, double y) {
    z = 0;
    open();
    for (auto it = ts.rbegin(); it != ts.rend(); ++it) {
        const double v = (*it)->gridZ(x, y);
        if (v != r_TerLite::TterSet::nullZ) {
            z = v;
            return true;
        }
    }
    return false;
}

// Both branches leave 0 in height, slope and bearing when nothing is found, so a return of 0 may
// mean no height. Callers that must know use ViewZ or FacetZ.
double TterLite2::getZ(double& slope, double& bearing, double x, double y) {
    double z = 0;
    if (draft)
        FacetZ(z, slope, bearing, x, y);
    else
        ViewZ(z, slope, bearing, x, y);
    return z;
}

// Leaves the slope and bearing of the point in lastSlope and lastBearing.
double TterLite2::getZ(double x, double y) {
    return getZ(lastSlope, lastBearing, x, y);
}

// Gives a shade from 0 to 25 that grows with the slope and with the turn away from a bearing of
// -45 degrees. Slope and bearing are in radians, maxSlope in degrees.
double TterLite2::SlopeShade(double maxSlope, double slope, double bearing) {
    const double deg = 180 / std::numbers::pi;
    // Brings the angle into -180 to 180, with 0 at a bearing of -45 degrees and the extreme at
    // 135.
    const double b = std::remainder(bearing * deg + 45, 360);
    // The first 1.5 degrees of slope give no shade, and a slope above maxSlope is shaded as
    // maxSlope. The negated test below also turns NaN into 0.
    const double s = std::min(std::fabs(slope * deg), maxSlope) - 1.5;
    if (!(s > 0))
        return 0;
    // For a slope of 21.5 degrees s is 20: a bearing of -45 gives 0.9 * 80 * 3 * 20 / 500 = 8.64,
    // while 135 gives 28.08, cut to 25.
    return std::min(25.0, 0.9 * (std::fabs(b) + 80) * 3 * s / 500);
}

// Everything that uses the file is released before it is deleted, then open() makes it again with
// its fixed tables. A file that is not there is no error.
bool TterLite2::remake() {
    clear();
    fcolours.reset();
    db.reset();
    std::error_code ec;
    std::filesystem::remove(fname, ec);
    return open();
}

// The files of one folder with the given extension, which must be passed in lower case with its
// dot, since the file's own extension is lowered before the comparison.
std::vector<TterLite2::SourceFile> TterLite2::terrainFiles(const std::string& folder,
                                                           const std::string& ext) {
    std::vector<SourceFile> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        if (!e.is_regular_file(ec))
            continue;
        std::string x = e.path().extension().string();
        std::transform(x.begin(), x.end(), x.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (x == ext)
            out.push_back({e.path().string(), e.path().stem().string()});
    }
    // The order matters: the position becomes the tile's row id, and the first usable file sets
    // the dataset's lattice. Sorting makes both the same on each run.
    std::sort(out.begin(), out.end(),
              [](const SourceFile& l, const SourceFile& r) { return l.path < r.path; });
    return out;
}

// Makes a dataset from the .ter files (type 11) or .asc files (type 154) of a folder. Other types,
// an empty name and a database that cannot be written are turned away before anything changes.
bool TterLite2::add(const std::string& folder, const std::string& name, int32_t fileType) {
    if (name.empty() || (fileType != 11 && fileType != 154))
        return false;
    if (!open() || db->readOnly())
        return false;
    const std::vector<SourceFile> files = terrainFiles(folder, fileType == 11 ? ".ter" : ".asc");
    // Everything in one savepoint: a fill that fails leaves the file as it was.
    const bool ok = db->inSavepoint("terrain_add", [&] { return fill(files, name, fileType); });
    // The file is closed; the next query opens it again with the new dataset.
    clear();
    fcolours.reset();
    db.reset();
    return ok;
}

// Writes the tile table, the index table and the datasets row. Files that cannot be read or do not
// fit are passed over, while a failing statement ends the work with false. It runs inside the
// savepoint of add, so the tables dropped first come back on failure.
bool TterLite2::fill(const std::vector<SourceFile>& files, const std::string& name,
                     int32_t fileType) {
    const std::string index = name + "_index";
    if (!db->deleteTable(name) || !db->deleteTable(index))
        return false;
    db->startTable(name);
    db->addPrimaryKeyField("id", 3);
    db->addField("name", 1);
    db->addField("tile", 15);
    if (db->finishTable() < 0)
        return false;
    // The order of the fields is the one StartView reads by position: id, the box, then the
    // counts.
    db->startTable(index);
    db->addField("id", 1);
    for (const char* c : {"minx", "miny", "maxx", "maxy"})
        db->addField(c, 6, "0");
    db->addField("columns", 3, "0");
    db->addField("rows", 3, "0");
    if (db->finishTable() < 0)
        return false;
    double cell = 0;
    double firstX = 0;
    double firstY = 0;
    int64_t count = 0;
    double minx = 0;
    double miny = 0;
    double maxx = 0;
    double maxy = 0;
    std::vector<uint8_t> blob;
    for (size_t k = 0; k < files.size(); ++k) {
        std::unique_ptr<Tgrid> grid;
        if (fileType == 11) {
            auto t = std::make_unique<TTer>();
            t->logging = false;
            if (!t->setname(files[k].path))
                continue;
            grid = std::move(t);
        } else {
            auto t = std::make_unique<TArcGrid>();
            t->logging = false;
            if (!t->setname(files[k].path))
                continue;
            grid = std::move(t);
        }
        const Tgrid& g = *grid;
        if (g.fcols == 0 || g.frows == 0 || !(g.fstep > 0) || !std::isfinite(g.fstep))
            continue;
        // The first usable file fixes the cell and the origin of the lattice. With a cell of 50, a
        // tile starting 5,025 further on is 100.5 cells away and is left out.
        if (count == 0) {
            cell = g.fstep;
            firstX = g.fminx;
            firstY = g.fminy;
        } else if (g.fstep != cell || !sameLattice(g.fminx, firstX, cell) ||
                   !sameLattice(g.fminy, firstY, cell)) {
            // A dataset has one lattice: a tile whose samples lie between its nodes would be
            // read shifted.
            continue;
        }
        // Counted in 64 bits, because the product of two 32-bit counts may overflow. The limit
        // keeps the byte offsets within the 32 bits gridZ can pass on: at most 536,870,911 nodes.
        const uint64_t nodes = static_cast<uint64_t>(g.fcols) * g.frows;
        if (nodes * 4 > static_cast<uint64_t>(INT32_MAX))
            continue;
        blob.resize(static_cast<size_t>(nodes) * 4);
        for (uint32_t r = 0; r < g.frows; ++r) {
            for (uint32_t c = 0; c < g.fcols; ++c) {
                // Heights are stored as whole millimetres: 12.3456 becomes 12346. A NaN is written
                // as nullZ times 1000, which gridZ divides back to nullZ. Clamping keeps the cast
                // to 32 bits defined.
                const double z = g.getItem(c, r);
                const double mm = std::isnan(z) ? r_TerLite::TterSet::nullZ * 1000
                                                : std::clamp(plat::roundEven(z * 1000),
                                                             -2147483648.0, 2147483647.0);
                const auto v = static_cast<uint32_t>(static_cast<int32_t>(mm));
                // Row by row with the lowest byte first, the layout gridZ reads back; it takes row
                // 0 to lie at the tile's miny.
                uint8_t* p = &blob[(static_cast<size_t>(r) * g.fcols + c) * 4];
                p[0] = static_cast<uint8_t>(v);
                p[1] = static_cast<uint8_t>(v >> 8);
                p[2] = static_cast<uint8_t>(v >> 16);
                p[3] = static_cast<uint8_t>(v >> 24);
            }
        }
        // The same id goes into both tables: StartView finds it in the index and opens the blob of
        // that row. Files passed over leave gaps in the numbering.
        const auto rowId = static_cast<int64_t>(k + 1);
        if (!db->ExecSQL("INSERT INTO " + TsqlBase::quoteName(name) + " VALUES (?, ?, ?)",
                         TsqlParams{rowId, files[k].stem, &blob}))
            return false;
        // The box reaches one cell less a millimetre beyond the last node, so that every node
        // is read back where it lies and the next tile's first node belongs to that tile.
        if (!db->ExecSQL(
                "INSERT INTO " + TsqlBase::quoteName(index) + " VALUES (?, ?, ?, ?, ?, ?, ?)",
                TsqlParams{rowId, g.fminx, g.fminy, g.fmaxx + cell - 0.001, g.fmaxy + cell - 0.001,
                           static_cast<int64_t>(g.fcols), static_cast<int64_t>(g.frows)}))
            return false;
        // These are the positions of the outermost nodes; the reach beyond them is added once,
        // when the datasets row is written.
        minx = count == 0 ? g.fminx : std::min(minx, g.fminx);
        miny = count == 0 ? g.fminy : std::min(miny, g.fminy);
        maxx = count == 0 ? g.fmaxx : std::max(maxx, g.fmaxx);
        maxy = count == 0 ? g.fmaxy : std::max(maxy, g.fmaxy);
        ++count;
    }
    // No usable file counts as a failure, so a dataset of the same name that was there before is
    // not lost.
    if (count == 0)
        return false;
    int64_t have = 0;
    if (db->queryInt64("SELECT count(*) FROM datasets WHERE name = ?", {name}, have) && have > 0)
        return db->ExecSQL("UPDATE datasets SET count = ? WHERE name = ?", TsqlParams{count, name});
    // The extent reaches as far as the tiles' boxes.
    return db->ExecSQL(
        "INSERT INTO datasets VALUES (?, ?, ?, ?, ?, ?, ?)",
        TsqlParams{name, cell, count, minx, miny, maxx + cell - 0.001, maxy + cell - 0.001});
}

} // namespace qv
