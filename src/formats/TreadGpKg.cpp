#include "formats/TreadGpKg.h"

#include "formats/gpkgDb_p.h"
#include "formats/r_gpkg.h"
#include "formats/r_vectors.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/sys/TStringList.h"
#include "storage/Tcolumns.h"
#include "storage/TsqlBase.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace qv {

struct TreadGpKg::Db {
    gpkgdb::Db db;
};

namespace gpkgread {

bool isOwnColumn(std::string_view name) {
    return name.substr(0, 3) == "qv_";
}

uint32_t columnType(const std::string& declared) {
    const int32_t code = TsqlBase::TypeCode(declared);
    if (code != 1)
        return static_cast<uint32_t>(code == 25 ? 3 : code);
    std::string upper;
    for (char c : declared)
        upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    // Other programs' type words: SQLite's affinity rules decide.
    if (upper.find("INT") != std::string::npos || upper == "BOOLEAN")
        return 3;
    if (upper.find("REAL") != std::string::npos || upper.find("FLOA") != std::string::npos ||
        upper.find("DOUB") != std::string::npos)
        return 6;
    return 1;
}

int32_t objectKind(int32_t raw, const std::string& table) {
    switch (raw) {
    case obPoint:
        return table.find("Text") != std::string::npos ? obText : obPoint;
    case obMultipoint:
        return obPoint;
    case obMultiline:
        return obLine;
    case obMultipolygon:
        return obPolygon;
    default:
        return raw;
    }
}

} // namespace gpkgread

namespace {

constexpr int32_t kGpkg = 0x47504B47; // 'GPKG'
constexpr int32_t kGp10 = 0x47503130; // 'GP10'

double toDouble(const std::string& text) {
    double v = 0;
    const char* end = text.data() + text.size();
    const char* at = text.data();
    while (at < end && *at == ' ')
        ++at;
    if (at < end && *at == '+')
        ++at;
    if (std::from_chars(at, end, v).ec != std::errc())
        return 0;
    return v;
}

// The object fields that the own columns keep; `none` for an own column this reader does not
// know (a later version's), which is left unread.
enum class TownField {
    none,
    caption,
    id,
    styleNumber,
    labelX,
    labelY,
    tipX,
    tipY,
    rotation,
    height,
    hjustify,
    vjustify
};

TownField ownFieldOf(std::string_view name) {
    static constexpr std::pair<std::string_view, TownField> kFields[] = {
        {"qv_caption", TownField::caption},
        {"qv_id", TownField::id},
        {"qv_style_number", TownField::styleNumber},
        {"qv_label_x", TownField::labelX},
        {"qv_label_y", TownField::labelY},
        {"qv_tip_x", TownField::tipX},
        {"qv_tip_y", TownField::tipY},
        {"qv_rotation", TownField::rotation},
        {"qv_height", TownField::height},
        {"qv_hjustify", TownField::hjustify},
        {"qv_vjustify", TownField::vjustify},
    };
    for (const auto& [text, field] : kFields)
        if (name == text)
            return field;
    return TownField::none;
}

// The value of an own column as the row gave it: a text for the caption and the id, a whole
// number for the style number and the justification codes, a real for the rest.
struct TownValue {
    std::string text;
    double real = 0;
    int32_t whole = 0;
};

bool ownIsText(TownField field) {
    return field == TownField::caption || field == TownField::id;
}

bool ownIsWhole(TownField field) {
    return field == TownField::styleNumber || field == TownField::hjustify ||
           field == TownField::vjustify;
}

void readOwnValue(TownField field, sqlite3_stmt* stmt, int col, TownValue& out) {
    if (ownIsText(field))
        gpkgdb::textInto(stmt, col, out.text);
    else if (ownIsWhole(field))
        out.whole = sqlite3_column_int(stmt, col);
    else
        out.real = sqlite3_column_double(stmt, col);
}

// The row's value of an own column sets the object field it keeps. The field is found once per
// table, not once per row: a table of many rows would otherwise compare every own column's name
// against each field's for every row.
void setOwnField(Tgob& gob, TownField field, TownValue& value) {
    switch (field) {
    case TownField::none:
        return;
    case TownField::caption:
        gob.fcaption = std::move(value.text);
        return;
    case TownField::id:
        gob.fid = std::move(value.text);
        return;
    case TownField::styleNumber:
        gob.styleNumber = value.whole;
        return;
    case TownField::hjustify:
        gob.fHjustify = value.whole;
        return;
    case TownField::vjustify:
        gob.fVjustify = value.whole;
        return;
    default:
        break;
    }
    const double v = value.real;
    switch (field) {
    case TownField::labelX:
        gob.labelx = v;
        break;
    case TownField::labelY:
        gob.labely = v;
        break;
    case TownField::tipX:
        gob.tipx = v;
        break;
    case TownField::tipY:
        gob.tipy = v;
        break;
    case TownField::rotation:
        if (gob.obType() == obText)
            gob.textrotation = v;
        else
            gob.labelRotation = v;
        break;
    case TownField::height:
        gob.textheight = v;
        break;
    default:
        break;
    }
}

// The pass a table is read in: multipolygons, polygons, lines, points.
int32_t passOf(int32_t raw) {
    switch (raw) {
    case obMultipolygon:
        return 0;
    case obPolygon:
        return 1;
    case obLine:
    case obMultiline:
        return 2;
    case obPoint:
    case obMultipoint:
    case obText:
        return 3;
    case r_gpkg::obAnyGeometry:
        // Read once, with the polygons; its objects are put in pass order afterwards.
        return 1;
    default:
        return -1;
    }
}

// Vocabulary of the table read: the calling thread steps the table's rows and decodes each
// row's geometry into its members' vertex lists (a row read, kept in a batch of rows); a maker
// makes the objects of each row, in row order. A table of more rows than one batch is made by a
// thread of its own while the next rows are read and decoded, so that the two overlap (for a
// large table, much of either is the first touch of fresh memory: the vertex lists on one side,
// the objects and their values on the other). The vertex lists are made by the calling thread:
// its heap keeps their memory when the collection is freed, for the next read to use again (a
// second thread's heap gives it back to the system). Only the calling thread uses the database,
// so that its guard watches for Esc where the window system lives.

// One feature row read and decoded, waiting to be made into objects.
struct TgpkgRowRead {
    std::vector<r_gpkg::TgpkgMember> members;
    // The attribute values in the collection's column order; the columns of other tables stay
    // empty, as their defaults are.
    std::vector<std::string> values;
    std::string fid;
    // The own columns' values, in the order of the table's own targets.
    std::vector<TownValue> own;
};

// Rows read, in row order; their room (strings, member lists) is used again batch after batch.
struct TgpkgRowBatch {
    std::vector<TgpkgRowRead> rows;
    size_t used = 0;
};

constexpr size_t kGpkgRowsPerBatch = 256;
// Batches waiting for the maker at most: bounds what a fast reader holds ahead.
constexpr size_t kGpkgBatchesAhead = 8;

// Batches from the reader to the maker, in order.
class TgpkgHandOff {
public:
    // Waits while kGpkgBatchesAhead batches wait for the maker.
    void put(std::unique_ptr<TgpkgRowBatch> batch) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return full_.size() < kGpkgBatchesAhead; });
        full_.push_back(std::move(batch));
        ready_.notify_one();
    }
    // No more batches will come.
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        ready_.notify_one();
    }
    // The next batch; nullptr once closed and every batch taken.
    std::unique_ptr<TgpkgRowBatch> take() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !full_.empty() || closed_; });
        if (full_.empty())
            return nullptr;
        std::unique_ptr<TgpkgRowBatch> batch = std::move(full_.front());
        full_.pop_front();
        room_.notify_one();
        return batch;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;
    std::deque<std::unique_ptr<TgpkgRowBatch>> full_;
    bool closed_ = false;
};

// Batches whose rows were made, kept for the reader to fill again.
class TgpkgSpares {
public:
    void giveBack(std::unique_ptr<TgpkgRowBatch> batch) {
        batch->used = 0;
        std::lock_guard lock(mutex_);
        spare_.push_back(std::move(batch));
    }
    // A batch given back, or a new one.
    std::unique_ptr<TgpkgRowBatch> take() {
        std::lock_guard lock(mutex_);
        if (spare_.empty())
            return std::make_unique<TgpkgRowBatch>();
        std::unique_ptr<TgpkgRowBatch> batch = std::move(spare_.back());
        spare_.pop_back();
        return batch;
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<TgpkgRowBatch>> spare_;
};

// The maker's thread: makes the objects of each batch `in` gives, in order, and gives the batch
// back. After a failure (kept in `failed` for the caller, once the thread has ended) the batches
// still coming are given back unmade, so that the reader never waits on a maker that stopped.
template <typename Make>
std::thread gpkgMaker(TgpkgHandOff& in, TgpkgSpares& spares, std::exception_ptr& failed,
                      Make make) {
    return std::thread([&in, &spares, &failed, make]() mutable {
        while (std::unique_ptr<TgpkgRowBatch> batch = in.take()) {
            if (!failed)
                try {
                    make(*batch);
                } catch (...) {
                    failed = std::current_exception();
                }
            spares.giveBack(std::move(batch));
        }
    });
}

} // namespace

TreadGpKg::TreadGpKg() = default;
TreadGpKg::~TreadGpKg() = default;

TtableRec* TreadGpKg::getTable(int32_t index) const {
    if (index < 0 || index >= fcount())
        return nullptr;
    return geomTables[static_cast<size_t>(index)].get();
}

int32_t TreadGpKg::getEpsg(int32_t index) const {
    const TtableRec* t = getTable(index);
    return t ? t->epsg : 0;
}

bool TreadGpKg::setname(const std::string& name) {
    fname = name;
    fvalid = false;
    fversion = 0;
    geomTables.clear();
    db.reset();
    error.clear();
    gpkgdb::Db file = gpkgdb::openReadOnly(name);
    if (!file)
        return false;
    const gpkgdb::Db& d = file;
    {
        // The first statement reads the schema: a file whose schema does not read within the
        // budget is refused here with the reason.
        gpkgdb::Stmt appId = gpkgdb::prepare(d, "PRAGMA application_id");
        if (!appId || !gpkgdb::firstRow(file, appId.get())) {
            (void)refused(file);
            return false;
        }
        const int32_t app = sqlite3_column_int(appId.get(), 0);
        if (app != kGpkg && app != kGp10) {
            r_base::log("GeoPackage " + name + ": not a GeoPackage application id");
            return false;
        }
    }
    if (!gpkgdb::tableExists(d, "gpkg_geometry_columns")) {
        (void)refused(file);
        return false;
    }
    if (gpkgdb::tableExists(d, "Quorvane_metadata")) {
        gpkgdb::Stmt v =
            gpkgdb::prepare(d, "SELECT value FROM Quorvane_metadata WHERE key = 'version'");
        fversion = v && gpkgdb::firstRow(file, v.get()) ? toDouble(gpkgdb::text(v.get(), 0)) : 0;
        if (!(fversion > 0))
            fversion = 1;
    }
    (void)gpkgdb::contentsExtent(file, fminx, fminy, fmaxx, fmaxy);
    gpkgdb::Stmt list = gpkgdb::prepare(d, "SELECT table_name, column_name, geometry_type_name, "
                                           "srs_id FROM gpkg_geometry_columns ORDER BY rowid");
    gpkgdb::Rows listed(file, list.get());
    while (listed.next()) {
        auto t = std::make_unique<TtableRec>();
        t->gpkg = this;
        t->name = gpkgdb::text(list.get(), 0);
        t->geomColumn = gpkgdb::text(list.get(), 1);
        t->rawObtype = r_gpkg::geomType(gpkgdb::text(list.get(), 2));
        t->obType = gpkgread::objectKind(t->rawObtype, t->name);
        t->epsg = sqlite3_column_int(list.get(), 3);
        geomTables.push_back(std::move(t));
    }
    for (auto& t : geomTables) {
        const std::vector<gpkgdb::ColumnInfo> cols = gpkgdb::tableColumns(d, t->name);
        bool hasGeom = false;
        for (size_t i = 0; i < cols.size(); ++i) {
            const gpkgdb::ColumnInfo& c = cols[i];
            if (c.integerKey) {
                t->idColumn = c.name;
                continue;
            }
            if (sqlite3_stricmp(c.name.c_str(), t->geomColumn.c_str()) == 0) {
                hasGeom = true;
                continue;
            }
            TgpkgColumn column{c.name, gpkgread::columnType(c.type), static_cast<int32_t>(i)};
            (gpkgread::isOwnColumn(c.name) ? t->qvColumns : t->columns).push_back(column);
        }
        // A table that is not there, or lacks its geometry column, reads nothing.
        if (!hasGeom)
            t->rawObtype = t->obType = 0;
        gpkgdb::Stmt b = gpkgdb::prepare(
            d, "SELECT min_x, min_y, max_x, max_y FROM gpkg_contents WHERE table_name = ?1");
        if (b) {
            gpkgdb::bindText(b.get(), 1, t->name);
            (void)gpkgdb::extentRow(file, b.get(), t->minx, t->miny, t->maxx, t->maxy);
        }
    }
    if (refused(file))
        return false;
    db = std::make_unique<Db>(Db{std::move(file)});
    fvalid = true;
    return true;
}

bool TreadGpKg::read(TgobArray& collection, const std::set<int32_t>& tables) {
    collection.clear();
    leftOut.clear();
    if (!fvalid || !db)
        return false;
    r_formats::heapForWholeReads();
    for (int32_t i = 0; i < fcount(); ++i) {
        TtableRec& t = *geomTables[static_cast<size_t>(i)];
        t.inView = tables.empty() || tables.count(i) > 0;
        if (!t.inView)
            continue;
        for (const TgpkgColumn& c : t.columns)
            if (collection.getColumns().indexOf(std::string_view(c.name)) < 0)
                collection.addColumn(c.name, "", c.type);
    }
    {
        // One read transaction for every table: the file's lock is taken once, and the pages
        // read for one table stay valid in the cache for the next.
        const bool began =
            sqlite3_exec(db->db.get(), "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
        for (int32_t pass = 0; pass < 4; ++pass)
            for (int32_t i = 0; i < fcount(); ++i) {
                const TtableRec& t = *geomTables[static_cast<size_t>(i)];
                if (t.inView && passOf(t.rawObtype) == pass)
                    readTable(collection, i);
            }
        if (began)
            (void)sqlite3_exec(db->db.get(), "COMMIT", nullptr, nullptr, nullptr);
    }
    if (refused(db->db)) {
        // Nothing of a read that was stopped is kept: what was read may be any part of it.
        collection.clear();
        return false;
    }
    collection.updateBounds();
    return true;
}

void TreadGpKg::readTable(TgobArray& collection, int32_t index) {
    const TtableRec& t = *geomTables[static_cast<size_t>(index)];
    const bool own = static_cast<int64_t>(fversion) >= 1;
    // The values selected after the geometry and the feature id, and where each goes: an
    // attribute column of the collection, or (own) an object field.
    struct Target {
        int32_t column = -1;
        bool field = false;
        TownField own = TownField::none;
    };
    std::vector<Target> targets;
    std::vector<TownField> ownFields;
    std::string sql = "SELECT " + gpkgdb::ident(t.geomColumn) + ", " +
                      (t.idColumn.empty() ? std::string("rowid") : gpkgdb::ident(t.idColumn));
    for (const TgpkgColumn& c : t.columns) {
        sql += ", " + gpkgdb::ident(c.name);
        targets.push_back({collection.getColumns().indexOf(std::string_view(c.name))});
    }
    if (own)
        for (const TgpkgColumn& c : t.qvColumns)
            if (const TownField field = ownFieldOf(c.name); field != TownField::none) {
                sql += ", " + gpkgdb::ident(c.name);
                targets.push_back({-1, true, field});
                ownFields.push_back(field);
            }
    sql += " FROM " + gpkgdb::ident(t.name);
    gpkgdb::Stmt stmt = gpkgdb::prepare(db->db, sql);
    if (!stmt)
        return;
    gpkgdb::Rows rows(db->db, stmt.get());
    const uint8_t group = static_cast<uint8_t>(index % 256);
    const int32_t pointKind = t.obType == obText ? obText : obPoint;
    const int32_t first = collection.getcount();
    const size_t columns = static_cast<size_t>(std::max(collection.getColumns().count(), 0));
    TtableLeftOut left{t.name};

    auto make = [&](TgpkgRowBatch& batch) {
        for (size_t r = 0; r < batch.used; ++r) {
            TgpkgRowRead& row = batch.rows[r];
            (void)r_gpkg::addMembers(collection, row.members, pointKind, row.values,
                                     [&](Tgob& gob) {
                                         gob.groupId = group;
                                         gob.fid = std::move(row.fid);
                                         for (size_t k = 0; k < ownFields.size(); ++k)
                                             setOwnField(gob, ownFields[k], row.own[k]);
                                     });
        }
    };

    // The maker's thread, started when the first batch is full. Listeners of the collection hear
    // of each object added, and of the change, on the thread that adds it: a collection with one
    // is filled by the calling thread alone.
    bool aside = !collection.onAdd && !collection.onChanged;
    TgpkgHandOff toMaker;
    TgpkgSpares spares;
    std::exception_ptr makerFailed;
    std::thread maker;
    auto stopMaker = [&] {
        toMaker.close();
        maker.join();
    };

    std::unique_ptr<TgpkgRowBatch> batch = spares.take();
    try {
        while (rows.next()) {
            if (batch->used == batch->rows.size())
                batch->rows.emplace_back();
            TgpkgRowRead& row = batch->rows[batch->used];
            switch (r_gpkg::decodeMembers(t.rawObtype, gpkgdb::bytes(stmt.get(), 0), row.members)) {
            case r_gpkg::TrowGeometry::members:
                break;
            case r_gpkg::TrowGeometry::none:
                ++left.withoutGeometry;
                continue;
            case r_gpkg::TrowGeometry::unreadable:
                ++left.unreadable;
                continue;
            }
            ++batch->used;
            row.values.resize(columns);
            for (size_t k = 0; k < targets.size(); ++k)
                if (!targets[k].field && targets[k].column >= 0)
                    gpkgdb::textInto(stmt.get(), static_cast<int>(k) + 2,
                                     row.values[static_cast<size_t>(targets[k].column)]);
            gpkgdb::textInto(stmt.get(), 1, row.fid);
            row.own.resize(ownFields.size());
            for (size_t k = 0, o = 0; k < targets.size(); ++k)
                if (targets[k].field)
                    readOwnValue(targets[k].own, stmt.get(), static_cast<int>(k) + 2, row.own[o++]);
            if (batch->used < kGpkgRowsPerBatch)
                continue;
            if (!maker.joinable() && aside)
                try {
                    maker = gpkgMaker(toMaker, spares, makerFailed, make);
                } catch (const std::system_error&) {
                    // No thread to be had: the calling thread makes the objects itself.
                    aside = false;
                }
            if (maker.joinable()) {
                toMaker.put(std::move(batch));
                batch = spares.take();
            } else {
                make(*batch);
                batch->used = 0;
            }
        }
    } catch (...) {
        if (maker.joinable())
            stopMaker();
        throw;
    }
    if (maker.joinable()) {
        toMaker.put(std::move(batch));
        stopMaker();
        if (makerFailed)
            std::rethrow_exception(makerFailed);
    } else {
        make(*batch);
    }
    // A table of any geometry keeps the drawing order of the passes inside itself: its polygons
    // first, then its lines, then its points, each kind in row order.
    if (t.rawObtype == r_gpkg::obAnyGeometry) {
        std::vector<Tgob*> made;
        for (int32_t i = first; i < collection.getcount(); ++i)
            made.push_back(collection.slot(i));
        std::stable_sort(made.begin(), made.end(), [](const Tgob* a, const Tgob* b) {
            return passOf(a->obType()) < passOf(b->obType());
        });
        for (size_t k = 0; k < made.size(); ++k)
            collection.putSlot(first + static_cast<int32_t>(k), made[k]);
    }
    if (left.withoutGeometry + left.unreadable > 0) {
        r_base::log("GeoPackage " + fname + ": " + left.text());
        leftOut.push_back(left);
    }
    if (db->db.failed() && error.empty())
        error = "the table " + t.name + " of " + fname + " was not read: " + db->db.failure();
    else if (!rows.error().empty())
        r_base::log("GeoPackage " + fname + ", table " + t.name + ": " + rows.error());
}

bool TreadGpKg::refused(const gpkgdb::Db& file) {
    if (!file.failed())
        return false;
    if (error.empty())
        error = "the GeoPackage " + fname + " was not read: " + file.failure();
    r_base::log(error);
    return true;
}

std::string TtableLeftOut::text() const {
    std::string s = "table " + table + ": ";
    if (unreadable > 0)
        s += std::to_string(unreadable) + (unreadable == 1 ? " row" : " rows") +
             " whose geometry cannot be read";
    if (unreadable > 0 && withoutGeometry > 0)
        s += " and ";
    if (withoutGeometry > 0)
        s += std::to_string(withoutGeometry) + (withoutGeometry == 1 ? " row" : " rows") +
             " without geometry";
    return s + " left out";
}

std::string TreadGpKg::leftOutText() const {
    std::string s;
    for (const TtableLeftOut& t : leftOut)
        s += (s.empty() ? "" : "; ") + t.text();
    return s;
}

namespace r_formats {

bool getGpkg(TgobArray& collection, int32_t& epsg, const std::string& name,
             plat::TStringList* list) {
    lastwarning.clear();
    TreadGpKg reader;
    if (!reader.setname(name) || reader.fcount() == 0) {
        lasterror =
            reader.error.empty() ? "not a GeoPackage with feature tables: " + name : reader.error;
        return false;
    }
    epsg = reader.getEpsg(0);
    std::set<int32_t> chosen;
    if (list && !list->empty()) {
        for (int i = 0; i < list->count(); ++i)
            for (int32_t k = 0; k < reader.fcount(); ++k)
                if (reader.geomTables[static_cast<size_t>(k)]->name == (*list)[i])
                    chosen.insert(k);
        if (chosen.empty()) {
            lasterror = "the GeoPackage has none of the tables asked for: " + name;
            return false;
        }
    }
    TgobArray fresh;
    if (!reader.read(fresh, chosen)) {
        lasterror = reader.error.empty() ? "the GeoPackage cannot be read: " + name : reader.error;
        return false;
    }
    if (list && list->empty())
        for (const auto& t : reader.geomTables)
            list->setTag(list->add(t->name), t->obType);
    takeOver(fresh, collection);
    lasterror.clear();
    lastwarning = reader.leftOutText();
    return true;
}

bool getGpkg(TgobArray& collection, const std::string& name) {
    int32_t epsg = 0;
    return getGpkg(collection, epsg, name, nullptr);
}

} // namespace r_formats

} // namespace qv
