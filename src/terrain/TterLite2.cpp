#include "terrain/TterLite2.h"

#include "foundation/Tview.h"
#include "foundation/r_base.h"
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

namespace r_TerLite {

namespace {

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
    if (db->getnext(st)) {
        cellsize = db->getdouble(st, 1);
        tiles = db->getint(st, 2);
        x1 = db->getdouble(st, 3);
        y1 = db->getdouble(st, 4);
        x2 = db->getdouble(st, 5);
        y2 = db->getdouble(st, 6);
    }
    db->finish(st);
}

TterSet::~TterSet() {
    clear();
}

void TterSet::clear() {
    for (terTile& t : a)
        closeBlob(t);
    a.clear();
    lastTile = -1;
}

TgridGeom3& TterSet::surface() {
    if (!gg)
        gg = std::make_unique<TgridGeom3>(plat::TNotifyEvent(this, &TterSet::doFetch), "");
    return *gg;
}

void TterSet::setSteps(int32_t steps) {
    surface().setSteps(steps);
}

bool TterSet::StartView(double minx, double miny, double maxx, double maxy) {
    if (!(maxx > x1 && maxy > y1 && minx < x2 && miny < y2)) {
        clear();
        inView = false;
        return false;
    }
    surface();
    for (terTile& t : a)
        t.used = false;
    lastTile = -1;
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
                    const int64_t bytes = r_sqlite::binding().SQLite3_blob_bytes(blob);
                    if (bytes == cols * rows * 4) {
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

bool TterSet::gridZ(int32_t tile, double& z, double x, double y) {
    z = nullZ;
    if (tile < 0 || static_cast<size_t>(tile) >= a.size())
        return false;
    const terTile& t = a[static_cast<size_t>(tile)];
    if (t.empty || t.pt == nullptr)
        return false;
    const double fc = std::trunc((x - t.x1) / t.cellsize);
    const double fr = std::trunc((y - t.y1) / t.cellsize);
    if (std::isnan(fc) || std::isnan(fr))
        return false;
    const auto c = static_cast<int64_t>(std::clamp(fc, 0.0, static_cast<double>(t.cols - 1)));
    const auto r = static_cast<int64_t>(std::clamp(fr, 0.0, static_cast<double>(t.rows - 1)));
    const int64_t offset = (r * t.cols + c) * 4;
    if (offset > INT32_MAX - 4)
        return false;
    unsigned char b[4];
    ++nodeReads;
    if (r_sqlite::binding().SQLite3_blob_read(t.pt, b, 4, static_cast<int32_t>(offset)) != 0)
        return false;
    const auto v = static_cast<int32_t>(
        static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
        (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
    z = v / 1000.0;
    return true;
}

void TterSet::doFetch(plat::TObject* sender) {
    auto* g = dynamic_cast<TgridGeom3*>(sender);
    if (g == nullptr)
        return;
    fetched_ = true;
    g->requestedZ = nullZ;
    const double x = g->requestedcol * cellsize;
    const double y = g->requestedrow * cellsize;
    try {
        bool ok = false;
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
            g->requestedZ = 0;
            validGG = false;
        }
    } catch (...) {
        g->requestedZ = 0;
        validGG = false;
    }
    if (g->requestedZ == nullZ)
        validGG = false;
}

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
    return answer([&](TgridGeom3& s) { return s.getZ(x / cellsize, y / cellsize); });
}

double TterSet::getZ(double& slope, double& bearing, double x, double y) {
    return answer([&](TgridGeom3& s) {
        const double z = s.getZ(slope, bearing, x / cellsize, y / cellsize, cellsize);
        if (!s.valid)
            validGG = false;
        return z;
    });
}

} // namespace r_TerLite

TterLite2::TterLite2(const std::string& filename) : fname(filename) {
    setSunPosition(30, 135);
}

TterLite2::~TterLite2() {
    clear();
    fcolours.reset();
    db.reset();
}

void TterLite2::clear() {
    ts.clear();
    lastset = nullptr;
    lastTile = -1;
}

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
    std::string folder = p.parent_path().string();
    if (folder.empty())
        folder = ".";
    if (!plat::writeAccess(folder))
        return false;
    return !std::filesystem::exists(p, ec) || plat::writeAccess(file);
}

std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

} // namespace

bool TterLite2::open() {
    if (db)
        return db->valid();
    db = std::make_unique<TliteDB>();
    db->openReadOnly = !canWrite(fname);
    if (!fname.empty())
        db->setfile(fname);
    if (db->valid() && !db->readOnly())
        makeFixedTables();
    reLoad();
    fcolours = std::make_unique<TaltColours>(db->valid() ? db.get() : nullptr);
    return db->valid();
}

void TterLite2::makeFixedTables() {
    if (!db->tableExists("settings")) {
        db->startTable("settings");
        db->addField("group", 1);
        db->addField("key", 1);
        db->addField("value", 1);
        if (db->finishTable() >= 0)
            db->addnewRow("settings", "'general','type','terrain'");
    }
    if (!db->tableExists("datasets")) {
        db->startTable("datasets");
        db->addField("name", 1);
        db->addField("cellSize", 6, "0");
        db->addField("count", 3, "0");
        db->addField("minx", 6, "0");
        db->addField("miny", 6, "0");
        db->addField("maxx", 6, "0");
        db->addField("maxy", 6, "0");
        db->finishTable();
    }
}

void TterLite2::reLoad() {
    clear();
    if (!db->valid() || !db->tableExists("datasets"))
        return;
    std::vector<std::pair<std::string, std::string>> keys;
    if (sqlite3_stmt* st = db->start("SELECT * FROM datasets")) {
        while (db->getnext(st)) {
            const double cell = db->getdouble(st, 1);
            // A cell size that is not finite and above 0 would divide every position by zero.
            if (!std::isfinite(cell) || cell <= 0 || cell > 1e12)
                continue;
            std::string sortKey = fixed(cell, 1);
            while (sortKey.size() <= 6)
                sortKey.insert(sortKey.begin(), '0');
            keys.emplace_back(sortKey + "=" + db->getstr(st, 0), db->getstr(st, 0));
        }
        db->finish(st);
    }
    std::sort(keys.begin(), keys.end());
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        auto set = std::make_unique<r_TerLite::TterSet>(db.get(), it->second);
        if (!ts.empty())
            set->baseSet = ts.front().get();
        ts.push_back(std::move(set));
    }
}

TaltColours& TterLite2::colours() {
    open();
    return *fcolours;
}

double TterLite2::cellSize() {
    if (ts.empty())
        open();
    return ts.empty() ? 0 : ts.front()->cellsize;
}

int64_t TterLite2::nodeReads() const {
    int64_t n = 0;
    for (const auto& s : ts)
        n += s->nodeReads;
    return n;
}

bool TterLite2::StartView(Tview& view) {
    vw = &view;
    return StartView(view.leftx(), view.bottomy(), view.rightx(), view.topy());
}

bool TterLite2::StartView(double minx, double miny, double maxx, double maxy) {
    open();
    r_base::log("START VIEW ****************************");
    bool any = false;
    for (size_t i = 0; i < ts.size(); ++i) {
        r_TerLite::TterSet& s = *ts[i];
        if (!useFineSets && i > 0)
            break;
        if (s.StartView(minx, miny, maxx, maxy)) {
            any = true;
            int32_t steps = 4;
            if (vw != nullptr && vw->mp() > 0) {
                const double v = plat::roundEven(s.cellsize * 0.25 / vw->mp());
                steps = static_cast<int32_t>(std::clamp(v, 0.0, 100000.0));
            }
            s.setSteps(steps);
        }
    }
    lastBox = boxrec{minx, maxy, maxx, miny};
    return any;
}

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
    if (lastset == nullptr)
        lastset = ts.front().get();
    flastResolution = lastset->cellsize;
    return lastset;
}

template <class Query> bool TterLite2::query(double& z, double x, double y, Query&& ask) {
    z = 0;
    for (auto& s : ts)
        s->validValue = true;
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
    bearing = be + std::numbers::pi;
    if (bearing > std::numbers::pi)
        bearing -= 2 * std::numbers::pi;
    return true;
}

bool TterLite2::remake() {
    clear();
    fcolours.reset();
    db.reset();
    std::error_code ec;
    std::filesystem::remove(fname, ec);
    return open();
}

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
    std::sort(out.begin(), out.end(),
              [](const SourceFile& l, const SourceFile& r) { return l.path < r.path; });
    return out;
}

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
    db->startTable(index);
    db->addField("id", 1);
    for (const char* c : {"minx", "miny", "maxx", "maxy"})
        db->addField(c, 6, "0");
    db->addField("columns", 3, "0");
    db->addField("rows", 3, "0");
    if (db->finishTable() < 0)
        return false;
    double cell = 0;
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
        if (count == 0)
            cell = g.fstep;
        else if (g.fstep != cell)
            continue;
        const uint64_t nodes = static_cast<uint64_t>(g.fcols) * g.frows;
        if (nodes * 4 > static_cast<uint64_t>(INT32_MAX))
            continue;
        blob.resize(static_cast<size_t>(nodes) * 4);
        for (uint32_t r = 0; r < g.frows; ++r) {
            for (uint32_t c = 0; c < g.fcols; ++c) {
                const double z = g.getItem(c, r);
                const double mm = std::isnan(z) ? r_TerLite::TterSet::nullZ * 1000
                                                : std::clamp(plat::roundEven(z * 1000),
                                                             -2147483648.0, 2147483647.0);
                const auto v = static_cast<uint32_t>(static_cast<int32_t>(mm));
                uint8_t* p = &blob[(static_cast<size_t>(r) * g.fcols + c) * 4];
                p[0] = static_cast<uint8_t>(v);
                p[1] = static_cast<uint8_t>(v >> 8);
                p[2] = static_cast<uint8_t>(v >> 16);
                p[3] = static_cast<uint8_t>(v >> 24);
            }
        }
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
        minx = count == 0 ? g.fminx : std::min(minx, g.fminx);
        miny = count == 0 ? g.fminy : std::min(miny, g.fminy);
        maxx = count == 0 ? g.fmaxx : std::max(maxx, g.fmaxx);
        maxy = count == 0 ? g.fmaxy : std::max(maxy, g.fmaxy);
        ++count;
    }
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
