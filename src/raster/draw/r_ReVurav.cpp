/*
 * Keeps a raster as levels of square tiles in one SQLite file, draws a level into a view, and
 * builds such a file from a folder of tiles or from one image. A row of `datasets` describes each
 * level; its name is also the name of its tile table, with an index table of ground boxes beside
 * it. TreVurav reads these rows into fgroups and groupMp, picks a level by the view's pixel size
 * and holds on to the encoded tiles under the view between draws. TtileMaker stores the source
 * tiles as the finest level and then has addlayer make each coarser level from the one before it,
 * so levels are built in rising order of pixel size.
 */
#include "raster/draw/r_ReVurav.h"

#include "bitmap/Tbm24.h"
#include "bitmap/TbmSmooth.h"
#include "bitmap/TrawBitmap24.h"
#include "bitmap/Twic.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "objects/r_wait2.h"
#include "platform/base/DelphiMath.h"
#include "platform/sys/FileIO.h"
#include "raster/r_BitBase.h"
#include "storage/TliteDB.h"
#include "storage/TsqlBase.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qv {

namespace {

constexpr int32_t kString = 1;
constexpr int32_t kInteger = 3;
constexpr int32_t kDouble = 6;
constexpr int32_t kBlob = 15;
// The drop-out of a level that is drawn for every coarser view.
constexpr double kNoDropout = 9999999;

// A level name starts with a digit and may hold a dot, so it has to be quoted wherever it stands
// in SQL as a table name.
std::string quoted(const std::string& name) {
    return TsqlBase::quoteName(name);
}

// No level can have this name, because validLevelName wants the m to be the last character; an
// index table therefore never takes the place of a tile table.
std::string indexTable(const std::string& level) {
    return level + "_index";
}

// A value as the file stores it: rounded to that many decimals.
double stored(double v, int32_t decimals) {
    // The value goes out to text and back, so 2.34567 at 3 decimals gives 2.346. If the text does
    // not parse, the value is returned unrounded.
    double r = v;
    return Tos::StrToDoubleUK(Tos::DoubleToStrUK(decimals, v), r) ? r : v;
}

// Whether two pixel sizes are the same, allowing for the decimals a georeference was written
// with.
bool sameMp(double a, double b) {
    // The tolerance is relative: 0.5 and 0.5000000001 differ by 1e-10 and pass the limit of 5e-10,
    // while 0.5 and 0.500001 do not. Two zeros are the same.
    return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b));
}

// The folder's files with the extension of the format, in name order.
std::vector<std::string> filesOf(const std::string& folder, int32_t format) {
    std::vector<std::string> out;
    if (!os)
        return out;
    plat::TStringList list;
    std::string dir = folder;
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    os->FileList(dir, Tos::getEXT(format), list);
    for (int i = 0; i < list.count(); ++i)
        out.push_back(list[i]);
    // The order is that of the characters, so 10.tif comes before 2.tif. Tile ids are given out in
    // this order.
    std::sort(out.begin(), out.end());
    return out;
}

std::string nameOnly(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whole cells of side b over a length: a part of a cell counts as a whole one, but a length
// that is a whole number of cells up to rounding gives no extra cell.
int64_t cellsOver(double length, double b) {
    // The cap keeps the conversion to int64_t in range when b is tiny against the length.
    const double n = std::min(length / b, 1e15);
    const double whole = std::nearbyint(n);
    // With b = 1000, a length of 2500 gives 2.5 and so 3 cells. A length of 3000.0000001 is within
    // the tolerance of 3 and gives 3, where rounding up alone would give 4.
    if (std::fabs(n - whole) <= 1e-9 * std::max(1.0, whole))
        return static_cast<int64_t>(whole);
    return static_cast<int64_t>(std::ceil(n));
}

// Removes a work folder and everything in it.
void removeFolder(const std::string& folder) {
    if (os)
        os->clearDirectory(folder, true);
}

// Creates the tile table and the index table of a level (any old ones are replaced).
bool createLevelTables(TliteDB& db, const std::string& level) {
    db.startTable(level);
    db.addPrimaryKeyField("id", kInteger);
    db.addField("tile", kBlob);
    if (db.finishTable() < 0)
        return false;
    // Index rows are written in the order of their ids, starting at 1 and without gaps. addlayer
    // depends on this: it reads them by rowid and takes a row's position plus one as the tile's
    // id.
    db.startTable(indexTable(level));
    db.addField("id", kInteger, "0");
    for (const char* c : {"minx", "maxx", "miny", "maxy"})
        db.addField(c, kDouble, "0");
    db.addField("columns", kInteger, "0");
    db.addField("rows", kInteger, "0");
    return db.finishTable() >= 0;
}

// Drops a level's tables and its row of `datasets`.
bool dropLevel(TliteDB& db, const std::string& level) {
    // A file that has no `datasets` table yet has no row to delete, and that counts as success.
    return db.deleteTable(level) && db.deleteTable(indexTable(level)) &&
           (!db.tableExists("datasets") ||
            db.ExecSQL("DELETE FROM `datasets` WHERE name = ?", TsqlParams{level}));
}

bool addDatasetsRow(TliteDB& db, const std::string& level, int32_t count, double minx, double miny,
                    double maxx, double maxy, int32_t format, double mp, double dropin,
                    double dropout) {
    // Coordinates and drop limits are kept to three decimals but the pixel size to six: 0.1234
    // stays whole as mp and would become 0.123 as an edge. The format is written as a file
    // extension, which readLevels turns back into a type.
    return db.ExecSQL(
        "INSERT INTO `datasets` (name,count,minx,miny,maxx,maxy,format,mp,dropin,dropout) "
        "VALUES (?,?,?,?,?,?,?,?,?,?)",
        TsqlParams{level, int64_t{count}, stored(minx, 3), stored(miny, 3), stored(maxx, 3),
                   stored(maxy, 3), Tos::getEXT(format), stored(mp, 6), stored(dropin, 3),
                   stored(dropout, 3)});
}

bool addIndexRow(TliteDB& db, const std::string& level, int32_t id, double minx, double miny,
                 double maxx, double maxy, int32_t columns, int32_t rows) {
    // The table's columns run minx, maxx, miny, maxy while the arguments come as minx, miny, maxx,
    // maxy, so the values are put in the table's order here.
    return db.ExecSQL("INSERT INTO " + quoted(indexTable(level)) +
                          " (id,minx,maxx,miny,maxy,columns,rows) VALUES (?,?,?,?,?,?,?)",
                      TsqlParams{int64_t{id}, stored(minx, 3), stored(maxx, 3), stored(miny, 3),
                                 stored(maxy, 3), int64_t{columns}, int64_t{rows}});
}

bool addTileRow(TliteDB& db, const std::string& level, int32_t id,
                const std::vector<uint8_t>& blob) {
    // The bytes are handed over by address, so the vector must stay unchanged while the statement
    // runs.
    return db.ExecSQL("INSERT INTO " + quoted(level) + " (id,tile) VALUES (?,?)",
                      TsqlParams{int64_t{id}, &blob});
}

// The encoded tile `id` of a level; false when there is none.
bool readTile(TliteDB& db, const std::string& level, int32_t id, std::vector<uint8_t>& mem) {
    sqlite3_stmt* st =
        db.start("SELECT tile FROM " + quoted(level) + " WHERE id = ?", TsqlParams{int64_t{id}});
    bool ok = false;
    if (st && db.getnext(st))
        ok = db.getBlob(st, 0, mem);
    // Reached whether or not a row was found, so that the statement is not left open while later
    // ones write to the same file.
    db.finish(st);
    return ok;
}

// Points the decoder at an encoded tile; false when its header cannot be read.
bool decodeTile(Twic& wic, const std::vector<uint8_t>& mem, int32_t format) {
    // The size is zeroed first, since the decoder is used again for tile after tile: a header that
    // cannot be read would otherwise leave the last tile's size standing and pass the test below.
    wic.fwidth = 0;
    wic.fheight = 0;
    // The decoder gets a view of the caller's bytes, so callers keep the vector in place until the
    // tile's pixels have been drawn or copied.
    wic.changeMem(std::string_view(reinterpret_cast<const char*>(mem.data()), mem.size()), format);
    return wic.fwidth > 0 && wic.fheight > 0;
}

// The wait window for the length of a build step.
struct TwaitScope {
    explicit TwaitScope(const std::string& caption) { r_wait2::wait(caption, 0); }
    // Being a destructor, this hides the window on early returns and exceptions too.
    ~TwaitScope() { r_wait2::waitHide(); }
    TwaitScope(const TwaitScope&) = delete;
    TwaitScope& operator=(const TwaitScope&) = delete;
};

// The union of boxes; the first box sets it.
struct Tunion {
    bool any = false;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    void add(double bx1, double by1, double bx2, double by2) {
        // Without the flag the zeros of an empty union would count as a corner: a first box from
        // 100 to 150 would give 0 to 150. The flag is set last because all four edges read it.
        x1 = any ? std::min(x1, bx1) : bx1;
        y1 = any ? std::min(y1, by1) : by1;
        x2 = any ? std::max(x2, bx2) : bx2;
        y2 = any ? std::max(y2, by2) : by2;
        any = true;
    }
};

int32_t percentOf(std::size_t done, std::size_t all) {
    // Whole percents, rounded down: 1 of 3 gives 33. No work at all counts as finished, which also
    // avoids dividing by zero.
    return all == 0 ? 100 : static_cast<int32_t>(done * 100 / all);
}

} // namespace

// ==== level names ====

std::string r_ReVurav::levelName(double mp) {
    // addlayer finds the level below by making its name again from half the pixel size, so equal
    // sizes must always give equal text here.
    return Tos::DoubleToStringUK(3, mp) + "m";
}

// Accepts digits, an optional dot with digits after it, then a closing m: 4m and 0.25m pass, while
// .5m, 1.m and 1m_index do not. Names go into SQL as table names, so this is the gate that both
// reading and adding a level go through.
bool r_ReVurav::validLevelName(const std::string& name) {
    std::size_t i = 0;
    const std::size_t n = name.size();
    // Moves i past a run of digits and tells whether there was at least one.
    auto digits = [&] {
        const std::size_t from = i;
        while (i < n && name[i] >= '0' && name[i] <= '9')
            ++i;
        return i > from;
    };
    if (!digits())
        return false;
    if (i < n && name[i] == '.') {
        ++i;
        if (!digits())
            return false;
    }
    // The position is compared first, so an index past the end is not read, and nothing may follow
    // the m.
    return i + 1 == n && name[i] == 'm';
}

// ==== TreVurav ====

TreVurav::TreVurav(const std::string& filename) : fname(filename) {
    // A failure does not throw: it leaves db null, the reason in lasterror and the level list
    // empty, and the draw methods then return without drawing.
    struct stat st {};
    if (::stat(filename.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        lasterror = "tile set not found: " + filename;
        log(lasterror);
        return;
    }
    if (!r_sqlite::isSqlite(filename)) {
        lasterror = "not a tile set: " + filename;
        log(lasterror);
        return;
    }
    auto d = std::make_unique<TliteDB>();
    d->foreign = true;
    d->setfile(filename);
    if (!d->valid()) {
        lasterror = "the tile set cannot be opened: " + filename;
        log(lasterror);
        return;
    }
    // The database is taken over only once it is valid. The levels are read before the bounds
    // because updateBounds passes over rows whose names are not in fgroups.
    db = std::move(d);
    readLevels();
    updateBounds();
}

TreVurav::~TreVurav() = default;

// Unlike opening an existing set, a failure here gives a null pointer, so there is no object left
// to ask for lasterror.
std::unique_ptr<TreVurav> TreVurav::createNew(const std::string& filename) {
    std::unique_ptr<TreVurav> r(new TreVurav());
    r->fname = filename;
    auto d = TliteDB::createForWriting();
    d->setfile(filename);
    if (!d->valid())
        return nullptr;
    r->db = std::move(d);
    if (!r->init())
        return nullptr;
    return r;
}

bool TreVurav::init() {
    if (!db)
        return false;
    // A second call finds the table and changes nothing, so doAdd can call this before each level
    // it stores.
    if (db->tableExists("datasets"))
        return true;
    db->startTable("datasets");
    db->addField("name", kString);
    db->addField("count", kInteger, "0");
    for (const char* c : {"minx", "miny", "maxx", "maxy"})
        db->addField(c, kDouble, "0");
    db->addField("format", kString);
    db->addField("mp", kDouble, "1");
    db->addField("dropin", kDouble, "0");
    db->addField("dropout", kDouble, "0");
    return db->finishTable() >= 0;
}

// groupMp is read with the index that fgroups gives for a name, so the two lists must be cleared
// and filled together.
void TreVurav::readLevels() {
    fgroups.clear();
    groupMp.clear();
    if (!db || !db->tableExists("datasets"))
        return;
    sqlite3_stmt* st = db->start("SELECT name,mp,format FROM `datasets`");
    while (st && db->getnext(st)) {
        const std::string name = db->getstr(st, 0);
        const double mp = db->getdouble(st, 1);
        // Names become table names: anything but the maker's form is left out.
        if (!r_ReVurav::validLevelName(name) || !std::isfinite(mp) || mp <= 0 ||
            fgroups.indexOf(name) >= 0) {
            // A pixel size that is not a positive finite number also ends here, and so does a
            // repeated name: the first row of a name wins.
            log("level left out: " + name);
            continue;
        }
        const int k = fgroups.add(name);
        const std::string ext = db->getstr(st, 2);
        // Without the system object the type is worked out from a made-up file name, as r_BitBase
        // takes a name and not an extension.
        fgroups.setTag(k, os ? os->getFileType(ext) : r_BitBase::getfiletype("tile." + ext));
        groupMp.push_back(mp);
    }
    db->finish(st);
}

// The bounds are those of the finest level and not a union, because the cells of coarser levels
// reach past the image's right and top edges. fmp1 and fmp2 span all listed levels: with levels of
// 0.5, 1 and 2 the box comes from the 0.5 row and the range is 0.5 to 2.
void TreVurav::updateBounds() {
    fx1 = fy1 = fx2 = fy2 = 0;
    fmp1 = fmp2 = 0;
    if (!db || !db->tableExists("datasets"))
        return;
    double least = 99999999;
    bool any = false;
    sqlite3_stmt* st = db->start("SELECT minx,miny,maxx,maxy,mp,name FROM `datasets`");
    while (st && db->getnext(st)) {
        // Rows that readLevels left out must not set the bounds either, since they cannot be
        // drawn.
        if (fgroups.indexOf(db->getstr(st, 5)) < 0)
            continue;
        const double mp = db->getdouble(st, 4);
        if (mp < least) {
            least = mp;
            fx1 = db->getdouble(st, 0);
            fy1 = db->getdouble(st, 1);
            fx2 = db->getdouble(st, 2);
            fy2 = db->getdouble(st, 3);
        }
        fmp1 = any ? std::min(fmp1, mp) : mp;
        fmp2 = any ? std::max(fmp2, mp) : mp;
        any = true;
    }
    db->finish(st);
}

bool TreVurav::add(const std::string& name, const std::string& folder, int32_t format, double mp,
                   double dropin, double dropout) {
    return doAdd(name, folder, nullptr, format, mp, dropin, dropout);
}

bool TreVurav::add(const std::string& name, const std::vector<std::string>& files, int32_t format,
                   double mp, double dropin, double dropout) {
    return doAdd(name, "", &files, format, mp, dropin, dropout);
}

// Stores the files as one level, replacing a level of the same name. Files without a georeference
// or with another pixel size are skipped, but a file that cannot be read fails the whole level.
// When every file is skipped, the level is still written, with a count of 0 and a box of zeros.
bool TreVurav::doAdd(const std::string& name, const std::string& folder,
                     const std::vector<std::string>* list, int32_t format, double mp, double dropin,
                     double dropout) {
    if (!db || !r_ReVurav::validLevelName(name)) {
        lasterror = "not a level name: " + name;
        return false;
    }
    const std::vector<std::string> files = list ? *list : filesOf(folder, format);
    // Returning here, before the savepoint, leaves an old level of this name in place.
    if (files.empty())
        return false;
    if (!init())
        return false;
    const TwaitScope waiting(word("utility", "processing"));
    int32_t count = 0;
    Tunion box;
    std::vector<uint8_t> blob;
    // The old level goes only together with the new one's arrival: a failure part way leaves
    // the file as it was.
    const bool ok = db->inSavepoint("qv_level", [&] {
        // The old row of `datasets` has to go as well, or the row added at the end would be a
        // second one with the same name.
        if (!dropLevel(*db, name) || !createLevelTables(*db, name))
            return false;
        for (std::size_t i = 0; i < files.size(); ++i) {
            r_wait2::wait(percentOf(i, files.size()));
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0, fmp = 0;
            int32_t w = 0, h = 0;
            // A handler, when set, takes the place of the file's own georeference: it is told the
            // file by pendingIndex and answers through the other pending fields. pendingmp starts
            // as the level's pixel size, so a handler that leaves it alone passes the test below;
            // the box and size fields keep their last values unless it sets them.
            if (onNeedBounds) {
                pendingIndex = static_cast<int32_t>(i);
                pendingmp = mp;
                onNeedBounds.raise(this);
                x1 = pendingx1;
                y1 = pendingy1;
                x2 = pendingx2;
                y2 = pendingy2;
                fmp = pendingmp;
                w = pendingWidth;
                h = pendingHeight;
            } else if (!r_BitBase::getCalibration(files[i], x1, y1, x2, y2, fmp, w, h)) {
                continue;
            }
            if (!sameMp(fmp, mp))
                continue;
            auto bytes = plat::readWholeFile(files[i]);
            if (!bytes) {
                lasterror = "cannot read " + files[i];
                return false;
            }
            // The file's bytes are stored as they are, without decoding, so the finest level loses
            // nothing to a second encoding.
            blob.assign(bytes->begin(), bytes->end());
            // Counted only after the skips, so that the ids have no gaps.
            ++count;
            if (!addIndexRow(*db, name, count, x1, y1, x2, y2, w, h) ||
                !addTileRow(*db, name, count, blob)) {
                lasterror = "cannot write the tile set " + fname;
                return false;
            }
            box.add(x1, y1, x2, y2);
        }
        // Written last, because the count and the union of the boxes are known only after the
        // loop.
        return addDatasetsRow(*db, name, count, box.x1, box.y1, box.x2, box.y2, format, mp, dropin,
                              dropout);
    });
    if (!ok) {
        // A more exact message set inside the loop is kept.
        if (lasterror.empty())
            lasterror = "cannot write the tile set " + fname;
        // The lists are read again after a failure too, so that they match what the file holds and
        // not what was attempted.
        readLevels();
        updateBounds();
        return false;
    }
    readLevels();
    updateBounds();
    return true;
}

// An unknown name gives 0, and so does metresperPixel.
int32_t TreVurav::fileFormat(const std::string& name) const {
    const int k = fgroups.indexOf(name);
    return k < 0 ? 0 : static_cast<int32_t>(fgroups.tag(k));
}

double TreVurav::metresperPixel(const std::string& name) const {
    const int k = fgroups.indexOf(name);
    return k < 0 ? 0 : groupMp[static_cast<std::size_t>(k)];
}

// A level fits when dropin <= view size < dropout. With one level from 0 to 0.999 and the next
// from 1 on, a view of 0.7 takes the first and one of 1.2 the second. Should several rows fit, the
// last one the query returns is taken; the result is empty when none fits or the view's size is
// not finite.
std::string TreVurav::levelFor(double viewMp) {
    std::string chosen;
    if (!db || !db->tableExists("datasets") || !std::isfinite(viewMp))
        return chosen;
    // The view's pixel size as the comparison sees it: six decimals.
    const double v = stored(viewMp, 6);
    sqlite3_stmt* st = db->start("SELECT name FROM `datasets` WHERE dropin <= ? AND dropout > ?",
                                 TsqlParams{v, v});
    while (st && db->getnext(st)) {
        const std::string name = db->getstr(st, 0);
        if (fgroups.indexOf(name) >= 0)
            chosen = name;
    }
    db->finish(st);
    return chosen;
}

void TreVurav::Draw(Tview& view) {
    const std::string level = levelFor(view.mp());
    if (!level.empty())
        Draw(view, level);
}

// Brings the records in a into line with the view before drawing: those still under it keep their
// encoded bytes, new ones are added from the index table, and the rest are dropped. Moving the
// view a little therefore reads only the tiles that came in.
void TreVurav::Draw(Tview& view, const std::string& name) {
    const int k = fgroups.indexOf(name);
    if (!db || k < 0)
        return;
    const auto format = static_cast<int32_t>(fgroups.tag(k));
    const double mp = groupMp[static_cast<std::size_t>(k)];
    // Records keep the ids of their own level: another level's tile of the same number is
    // another picture.
    if (name != drawnLevel) {
        a.clear();
        drawnLevel = fgroups[k];
    }
    if (!wic)
        wic = std::make_unique<Twic>();
    // Maps a tile's id to its place in a. The places stay right during the query because records
    // are only appended there; the removal comes after the map's last use.
    std::unordered_map<int32_t, std::size_t> byId;
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i]->used = false;
        byId.emplace(a[i]->id, i);
    }
    double vx1 = 0, vy1 = 0, vx2 = 0, vy2 = 0;
    view.bounds(vx1, vy1, vx2, vy2);
    // Strict comparisons leave out tiles that only touch the view: one ending at x = 1000 is not
    // taken for a view that starts at 1000. The values are bound as right, top, left, bottom.
    sqlite3_stmt* st =
        db->start("SELECT id,minx,miny,maxx,maxy FROM " + quoted(indexTable(fgroups[k])) +
                      " WHERE minx<? AND miny<? AND maxx>? AND maxy>?",
                  TsqlParams{vx2, vy2, vx1, vy1});
    while (st && db->getnext(st)) {
        const int32_t tileId = db->getint(st, 0);
        auto at = byId.find(tileId);
        if (at == byId.end()) {
            auto rec = std::make_unique<TqvTileRec>();
            rec->id = tileId;
            rec->x1 = db->getdouble(st, 1);
            rec->y1 = db->getdouble(st, 2);
            rec->x2 = db->getdouble(st, 3);
            rec->y2 = db->getdouble(st, 4);
            // The size before the append is the index the new record will get, so the map entry
            // must be made before push_back.
            at = byId.emplace(tileId, a.size()).first;
            a.push_back(std::move(rec));
        }
        a[at->second]->used = true;
    }
    db->finish(st);
    // Runs from the back, so that an erase moves only records that have been looked at already.
    for (std::size_t i = a.size(); i-- > 0;)
        if (!a[i]->used)
            a.erase(a.begin() + static_cast<std::ptrdiff_t>(i));
    // True ends the drawing; false means the joined way did not work out and each tile is drawn on
    // its own below.
    if (drawJoined(view, fgroups[k], format, mp))
        return;
    for (std::size_t i = a.size(); i-- > 0;) {
        TqvTileRec& r = *a[i];
        // The bytes are read once and stay in the record. A tile that cannot be read or decoded is
        // left out and the others are still drawn.
        if (r.mem.empty() && !readTile(*db, fgroups[k], r.id, r.mem))
            continue;
        if (!decodeTile(*wic, r.mem, format))
            continue;
        // The ground box comes from the index row and the pixel size from the level, replacing
        // whatever the decoder held for the tile before.
        wic->fx1 = r.x1;
        wic->fy1 = r.y1;
        wic->fx2 = r.x2;
        wic->fy2 = r.y2;
        wic->fmp = mp;
        wic->fcalibrated = true;
        try {
            wic->Draw(view);
        } catch (const std::exception& e) {
            log("tile " + std::to_string(r.id) + " of " + fgroups[k] + ": " + e.what());
        }
    }
}

// Each tile drawn on its own would be stretched onto whole pixels of the view at its own edges,
// shifting it by up to half a pixel against its neighbours: a seam where two tiles meet whenever
// the view's scale or position puts the join between pixels. Joined first, the tiles are drawn
// through one mapping, as the image they were cut from would be.
bool TreVurav::drawJoined(Tview& view, const std::string& level, int32_t format, double mp) {
    // False hands the level back to the tile by tile loop in Draw, while true means nothing is
    // left to do, even if no pixel fell in the view. Writing !(mp > 0) catches a NaN as well.
    if (a.empty() || !(mp > 0) || !std::isfinite(mp) || (!view.fbm24 && !view.fbm) || !wicBase)
        return false;
    double vx1 = 0, vy1 = 0, vx2 = 0, vy2 = 0;
    view.bounds(vx1, vy1, vx2, vy2);
    double ux1 = a.front()->x1, uy1 = a.front()->y1, ux2 = a.front()->x2, uy2 = a.front()->y2;
    for (const auto& r : a) {
        ux1 = std::min(ux1, r->x1);
        uy1 = std::min(uy1, r->y1);
        ux2 = std::max(ux2, r->x2);
        uy2 = std::max(uy2, r->y2);
    }
    // The picture: whole pixels of the level counted from the tiles' top left corner, those
    // under the view.
    const auto whole = [](double v) { return static_cast<int64_t>(std::llround(v)); };
    // With mp 2, tiles from 100 to 200 and a view from 105 to 131, the first column is floor(2.5)
    // = 2 and the end is the lesser of 50 and ceil(15.5) = 16, so 14 columns are joined. The left
    // side is rounded down and the right side up, so that pixels cut by the view's edge are
    // included.
    const int64_t c0 = std::max<int64_t>(0, static_cast<int64_t>(std::floor((vx1 - ux1) / mp)));
    const int64_t c1 =
        std::min(whole((ux2 - ux1) / mp), static_cast<int64_t>(std::ceil((vx2 - ux1) / mp)));
    // Rows are counted down from the tiles' top edge while ground y runs up, so the view's top vy2
    // gives the first row and its bottom the last.
    const int64_t r0 = std::max<int64_t>(0, static_cast<int64_t>(std::floor((uy2 - vy2) / mp)));
    const int64_t r1 =
        std::min(whole((uy2 - uy1) / mp), static_cast<int64_t>(std::ceil((uy2 - vy1) / mp)));
    const int64_t w = c1 - c0;
    const int64_t h = r1 - r0;
    // 67,108,864 pixels, which at three bytes each is 192 MiB. The limit is tested before the
    // picture is allocated.
    constexpr int64_t kMaxPixels = int64_t{1} << 26;
    if (w <= 0 || h <= 0 || w * h > kMaxPixels)
        return false;
    const auto rowLen = static_cast<std::size_t>(w) * 3;
    std::vector<uint8_t> picture(rowLen * static_cast<std::size_t>(h), 0xFF);
    int64_t covered = 0;
    TrawBitmap24 tile;
    // Goes from the last record to the first, as the loop in Draw does.
    for (std::size_t i = a.size(); i-- > 0;) {
        TqvTileRec& r = *a[i];
        if ((r.mem.empty() && !readTile(*db, level, r.id, r.mem)) ||
            !decodeTile(*wic, r.mem, format))
            return false;
        // A tile whose pixels cannot be read sends the level to the tile by tile drawing, which
        // leaves that tile out and says so.
        try {
            if (!wic->getAsBm(tile))
                return false;
        } catch (const std::exception&) {
            return false;
        }
        // The tile's place in the picture can be negative when it starts outside the view. With c0
        // = 2, a tile at the tiles' left edge gets left = -2 and from = 0, and the copy below
        // starts at the tile's third pixel.
        const int64_t left = whole((r.x1 - ux1) / mp) - c0;
        const int64_t top = whole((uy2 - r.y2) / mp) - r0;
        const int64_t from = std::max<int64_t>(left, 0);
        const int64_t to = std::min<int64_t>(left + tile.width(), w);
        if (to <= from)
            continue;
        for (int64_t y = std::max<int64_t>(top, 0); y < std::min<int64_t>(top + tile.height(), h);
             ++y) {
            const uint8_t* src = tile.rowPt(static_cast<int32_t>(y - top));
            std::memcpy(picture.data() + static_cast<std::size_t>(y) * rowLen +
                            static_cast<std::size_t>(from) * 3,
                        src + (from - left) * 3, static_cast<std::size_t>(to - from) * 3);
            covered += to - from;
        }
    }
    // A gap lowers the count and an overlap raises it. When it does not come to the picture's
    // area, the joined picture is dropped and the level goes to the tile by tile drawing.
    if (covered != w * h)
        return false;
    // As an image of the picture's ground box would be drawn.
    const double px1 = ux1 + static_cast<double>(c0) * mp;
    const double py2 = uy2 - static_cast<double>(r0) * mp;
    // The ground box that view and picture share; both the target and the source rectangle are
    // derived from it, so they keep the same scale.
    const double bx1 = std::max(vx1, px1);
    const double bx2 = std::min(vx2, px1 + static_cast<double>(w) * mp);
    const double by1 = std::max(vy1, py2 - static_cast<double>(h) * mp);
    const double by2 = std::min(vy2, py2);
    if (!(bx1 < bx2) || !(by1 < by2))
        return true;
    TRect target;
    // The top left corner on the screen is the least x with the greatest y, as ground y runs up
    // and screen rows run down.
    view.screenXY(bx1, by2, target.left, target.top);
    view.screenXY(bx2, by1, target.right, target.bottom);
    // Turns fractional picture pixels into whole ones: 2.6 to 10.3 becomes 3 to 10. From 3.2 to
    // 3.4 both ends round to 3, which would be empty, so it is widened to 3 to 4. The clamp keeps
    // the result inside the picture.
    const auto edges = [](double from, double to, int64_t size, int32_t& lo, int32_t& hi) {
        lo = plat::round32(from);
        hi = plat::round32(to);
        // A view within one pixel (or on the edge of two) shows them.
        if (hi <= lo) {
            lo = plat::trunc32(std::floor(from));
            hi = plat::trunc32(std::ceil(to));
        }
        lo = std::clamp<int32_t>(lo, 0, static_cast<int32_t>(size));
        hi = std::clamp<int32_t>(hi, 0, static_cast<int32_t>(size));
    };
    TRect source;
    edges((bx1 - px1) / mp, (bx2 - px1) / mp, w, source.left, source.right);
    edges((py2 - by2) / mp, (py2 - by1) / mp, h, source.top, source.bottom);
    if (source.width() <= 0 || source.height() <= 0)
        return true;
    // The source part is drawn in place: the span starts at its first pixel and the row length
    // stays that of the whole picture, so no copy is needed.
    const std::size_t offset =
        static_cast<std::size_t>(source.top) * rowLen + static_cast<std::size_t>(source.left) * 3;
    const std::span<const uint8_t> rows(picture.data() + offset, picture.size() - offset);
    if (view.fbm24)
        wicBase->smooth->Draw(*view.fbm24, target, rows, static_cast<int32_t>(rowLen),
                              source.width(), source.height());
    else
        wicBase->smooth->Draw(*view.fbm, target, rows, static_cast<int32_t>(rowLen), source.width(),
                              source.height());
    return true;
}

// ==== TtileMaker ====

TtileMaker::TtileMaker() = default;
TtileMaker::~TtileMaker() = default;

// Tries cells of 1000, 500 and 250 pixels and stops once either direction has at least 12 cells.
// An image of 8000 by 5000 gives 8 by 5 and then 16 by 10, so 500 is kept; one of 2000 by 1500
// ends at 250 with 8 by 6. The counts are rounded up, so the last column and row may be partly
// empty.
void TtileMaker::setcell(int32_t w, int32_t h) {
    auto counts = [&](int32_t c) {
        cell = c;
        cols = (w + c - 1) / c;
        rows = (h + c - 1) / c;
    };
    counts(1000);
    if (cols < 12 && rows < 12)
        counts(500);
    if (cols < 12 && rows < 12)
        counts(250);
}

bool TtileMaker::makeFile(const std::string& source, const std::string& target) {
    ferror.clear();
    double ix1 = 0, iy1 = 0, ix2 = 0, iy2 = 0, mp = 0;
    int32_t w = 0, h = 0;
    // Checked before anything is created on disk, because each cut tile's georeference is worked
    // out from the image's own.
    if (!r_BitBase::getCalibration(source, ix1, iy1, ix2, iy2, mp, w, h)) {
        ferror = "uncalibrated file found (" + nameOnly(source) + ")";
        return false;
    }
    if (!os) {
        ferror = "no temporary folder";
        return false;
    }
    std::string base = os->getTempDir();
    if (!base.empty() && base.back() != '/')
        base += '/';
    // A work folder of this build's own, so that two builds never share tiles.
    std::string pattern = base + "temptiles-XXXXXX";
    // mkdtemp writes the name it chose over the X's, so from here on the string holds the folder's
    // real name.
    if (!::mkdtemp(pattern.data())) {
        ferror = "cannot make a work folder in " + base + ": " + std::strerror(errno);
        return false;
    }
    const std::string work = pattern + "/";
    // The format must be the one cutImage writes, because the tiles are found again by its
    // extension. The last argument lets a single tile through; without it an image that fits in
    // one cell would be sent back to be cut again without end.
    bool ok = cutImage(source, work) && buildFromFolder(work, target, 4, true);
    // Runs whether or not the build succeeded.
    removeFolder(work);
    return ok;
}

bool TtileMaker::cutImage(const std::string& source, const std::string& work) {
    double ix1 = 0, iy1 = 0, ix2 = 0, iy2 = 0, mp = 0;
    int32_t w = 0, h = 0;
    (void)r_BitBase::getCalibration(source, ix1, iy1, ix2, iy2, mp, w, h);
    setcell(w, h);
    const TwaitScope waiting(word("utility", "extracting tiles"));
    Twic image(source);
    TrawBitmap24 part;
    Tbm24 tile;
    tile.setsize(cell, cell);
    int32_t n = 0;
    const auto all = static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows);
    for (int32_t row = 0; row < rows; ++row)
        for (int32_t col = 0; col < cols; ++col) {
            r_wait2::wait(percentOf(static_cast<std::size_t>(row * cols + col), all));
            const int32_t left = col * cell;
            const int32_t top = row * cell;
            try {
                // A cell that yields no pixels is skipped and takes no number, so it is simply
                // missing from the level.
                if (!image.getAsBm(part, left, top, left + cell, top + cell))
                    continue;
            } catch (const std::exception& e) {
                ferror = "the image cannot be read (" + nameOnly(source) + "): " + e.what();
                return false;
            }
            // The one tile bitmap serves for every cell, so it must be wiped each time. It also
            // fills what the image does not reach: at 12100 pixels wide with cells of 1000, the
            // thirteenth column has 100 pixels of image and 900 of white.
            tile.fillWhite();
            for (int32_t y = 0; y < part.height(); ++y)
                std::memcpy(tile.rowPt(y), part.rowPt(y),
                            static_cast<std::size_t>(part.width()) * 3);
            const std::string name = work + std::to_string(++n) + ".tif";
            // The world file takes the lower left corner, while the cells are counted from the
            // top. With the image's top at 5000, mp 0.5, top 1000 and cells of 1000, the lower
            // edge is 5000 - 2000 * 0.5 = 4000.
            if (!r_wic::BMsave(tile, name) ||
                !r_BitBase::MakeWorldFile(name, cell, cell, ix1 + left * mp,
                                          iy2 - (top + cell) * mp, mp)) {
                ferror = "cannot write a work tile in " + work;
                return false;
            }
        }
    return true;
}

bool TtileMaker::makeFile(const std::string& folder, const std::string& target, int32_t format) {
    return buildFromFolder(folder, target, format, false);
}

// Tests all the tiles before writing anything, stores them unchanged as the finest level, then
// adds the coarser ones. The member fields set here, among them cell, defmp and ftype, are what
// addlayer and addTile work from.
bool TtileMaker::buildFromFolder(const std::string& folder, const std::string& target,
                                 int32_t format, bool singleAllowed) {
    ferror.clear();
    ftype = format;
    {
        // The inner block closes this window before the level steps open their own.
        const TwaitScope waiting(word("utility", "loading files"));
        List = filesOf(folder, format);
        if (List.empty()) {
            ferror = "no files found";
            return false;
        }
        // One large image is cut into tiles first; a single tile cut from an image is stored as
        // a level of one tile.
        if (List.size() == 1 && !singleAllowed)
            return makeFile(List.front(), target);
        for (std::size_t i = 0; i < List.size(); ++i) {
            r_wait2::wait(percentOf(i, List.size()));
            double fx1 = 0, fy1 = 0, fx2 = 0, fy2 = 0, fmp = 0;
            int32_t w = 0, h = 0;
            if (!r_BitBase::getCalibration(List[i], fx1, fy1, fx2, fy2, fmp, w, h)) {
                ferror = "uncalibrated file found (" + nameOnly(List[i]) + ")";
                return false;
            }
            // The first file sets the measure that all the others are held to.
            if (i == 0) {
                cell = w;
                defmp = fmp;
                edge = fx2 - fx1;
                x1 = fx1;
                y1 = fy1;
                x2 = fx2;
                y2 = fy2;
            }
            // The first file is tested as well: its width became cell, so it fails here unless it
            // is square. addlayer needs this, as it composes into one bitmap of cell by cell
            // pixels.
            if (w != cell || h != cell || !sameMp(fmp, defmp)) {
                ferror = "the tiles differ in size and/or resolution";
                return false;
            }
            x1 = std::min(x1, fx1);
            y1 = std::min(y1, fy1);
            x2 = std::max(x2, fx2);
            y2 = std::max(y2, fy2);
        }
    }
    cols = static_cast<int32_t>(std::nearbyint((x2 - x1) / edge));
    rows = static_cast<int32_t>(std::nearbyint((y2 - y1) / edge));
    // The new file is built beside the target and replaces it only when whole.
    plat::AtomicFile out;
    if (!out.open(target)) {
        ferror = "cannot write " + target + ": " + std::strerror(errno);
        return false;
    }
    mmt = TreVurav::createNew(out.tempName());
    if (!mmt) {
        ferror = "cannot write " + target;
        return false;
    }
    group = r_ReVurav::levelName(defmp);
    // The bitmap on which addlayer composes each cell and from which addTile encodes it.
    bm = std::make_unique<Tbm24>();
    bm->setsize(cell, cell);
    // The finest level starts out valid for every view size; addlayer limits it once there is a
    // coarser level to take over.
    bool ok = mmt->add(group, folder, format, defmp, 0, kNoDropout);
    if (!ok)
        ferror = "cannot write " + target + ": " + mmt->lasterror;
    // Five more levels, at 2, 4, 8, 16 and 32 times the source's pixel size: 0.5 gives 1, 2, 4, 8
    // and 16. The order matters, since each is made from the one before, and the first failure
    // ends the loop.
    for (int32_t f = 2; ok && f <= 32; f *= 2)
        ok = addlayer(f * defmp);
    // The tile set must be let go before the commit below puts its file in the target's place.
    mmt.reset();
    bm.reset();
    wic.reset();
    a.clear();
    if (!ok) {
        out.discard();
        return false;
    }
    if (!out.commit()) {
        ferror = "cannot write " + target + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Makes the level of pixel size m from the level of m / 2, which must already be in the file.
// Lower tiles are grouped by the cell they fall in, each group is shrunk onto one bitmap, and the
// result is stored as a tile of the same pixel size but twice the ground side.
bool TtileMaker::addlayer(double m) {
    if (!mmt || !bm || cell <= 0 || !(m > 0)) {
        ferror = "no tile set is being built";
        return false;
    }
    TliteDB& db = *mmt->db;
    const std::string lower = r_ReVurav::levelName(m / 2);
    const std::string name = r_ReVurav::levelName(m);
    a.clear();
    Tunion lowerBox;
    // The order gives each row the position its id was given out in, so a[i] is the tile with id i
    // + 1.
    sqlite3_stmt* st = db.start("SELECT minx,maxx,miny,maxy,columns FROM " +
                                quoted(indexTable(lower)) + " ORDER BY rowid");
    while (st && db.getnext(st)) {
        // The query returns minx, maxx, miny, maxy; columns 1 and 2 are swapped here to give the
        // box as x1, y1, x2, y2.
        Trec r{db.getdouble(st, 0), db.getdouble(st, 2), db.getdouble(st, 1), db.getdouble(st, 3),
               db.getdouble(st, 4)};
        lowerBox.add(r.x1, r.y1, r.x2, r.y2);
        a.push_back(r);
    }
    db.finish(st);
    // The lower left corner of the level below becomes the origin of the new grid.
    x1 = lowerBox.x1;
    y1 = lowerBox.y1;
    x2 = lowerBox.x2;
    y2 = lowerBox.y2;
    if (a.empty()) {
        ferror = "the level " + lower + " holds no tiles";
        return false;
    }
    // The ground side of a cell: with m = 1 and 1000 pixels it is 1000, room for two by two lower
    // tiles of 500.
    const double b = m * cell;
    const int64_t gc = cellsOver(x2 - x1, b);
    const int64_t gr = cellsOver(y2 - y1, b);
    // Each lower tile goes to the cell that holds its centre, found in one pass; only cells that
    // hold tiles are kept, ordered from the bottom row and the left column, so that neither the
    // number of lower tiles nor the empty stretches of a sparse set make the work grow faster
    // than the tiles do.
    std::map<std::pair<int64_t, int64_t>, std::vector<std::size_t>> cells;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // An edge can lie exactly on a cell boundary, where rounding could put it on either side;
        // the centre lies well inside. With cells of 1000 from 0, the tile from 500 to 1000 has
        // its centre at 750 and goes to column 0, the next one at 1250 to column 1.
        const double cx = (a[i].x1 + a[i].x2) / 2;
        const double cy = (a[i].y1 + a[i].y2) / 2;
        const auto col = std::clamp(static_cast<int64_t>(std::floor((cx - x1) / b)), int64_t{0},
                                    std::max(gc - 1, int64_t{0}));
        const auto row = std::clamp(static_cast<int64_t>(std::floor((cy - y1) / b)), int64_t{0},
                                    std::max(gr - 1, int64_t{0}));
        cells[{row, col}].push_back(i);
    }
    if (!wic)
        wic = std::make_unique<Twic>();
    const TwaitScope waiting(word("utility", "tiling") + " " + name);
    // Thousands of tiles are stretched: the stretcher's trace lines would flood the log.
    struct TquietStretch {
        TbmSmooth& s;
        bool was;
        explicit TquietStretch(TbmSmooth& smooth) : s(smooth), was(smooth.logging) {
            s.logging = false;
        }
        // Puts back the setting found on entry, also when the build stops early, as the stretcher
        // is shared with drawing.
        ~TquietStretch() { s.logging = was; }
        TquietStretch(const TquietStretch&) = delete;
        TquietStretch& operator=(const TquietStretch&) = delete;
    } quiet(*wicBase->smooth);
    std::vector<uint8_t> mem;
    int32_t made = 0;
    Tunion madeBox;
    const bool ok = db.inSavepoint("qv_layer", [&] {
        if (!createLevelTables(db, name))
            return false;
        std::size_t done = 0;
        for (const auto& [at, gathered] : cells) {
            r_wait2::wait(percentOf(done++, cells.size()));
            const auto [row, col] = at;
            const double cl = x1 + b * static_cast<double>(col);
            const double cb = y1 + b * static_cast<double>(row);
            // The bitmap is reused for each cell, and parts of a cell that no lower tile covers
            // stay white.
            bm->fillWhite();
            for (std::size_t i : gathered) {
                const Trec& t = a[i];
                const auto tileId = static_cast<int32_t>(i + 1);
                if (!readTile(db, lower, tileId, mem) || !decodeTile(*wic, mem, ftype)) {
                    ferror = "tile " + std::to_string(tileId) + " of " + lower + " cannot be read";
                    return false;
                }
                // Rows run down, so the tile's top comes from its upper ground edge. With m = 1
                // and a cell of 1000 at the origin, a tile from 500 to 1000 both ways goes to left
                // 500, top 0, right 1000, bottom 500. Edges and not sizes are rounded, so two
                // tiles that share an edge meet without a gap.
                const TRect place{
                    plat::round32((t.x1 - cl) / m), cell - plat::round32((t.y2 - cb) / m),
                    plat::round32((t.x2 - cl) / m), cell - plat::round32((t.y1 - cb) / m)};
                try {
                    // The pixels are taken from the buffer of wicBase, not from this decoder, so
                    // the stretch must follow before the next tile is decoded. A plain failure is
                    // thrown to share the message of the handler below.
                    if (!wic->doGetBuf(0, 0, wic->fwidth, wic->fheight, false))
                        throw std::runtime_error("no pixels");
                    wicBase->smooth->Draw(*bm, place, wicBase->buf, wic->rowL, wic->wid, wic->hei);
                } catch (const std::exception& e) {
                    ferror = "tile " + std::to_string(tileId) + " of " + lower +
                             " cannot be read: " + e.what();
                    return false;
                }
            }
            ++made;
            // The box stored is the whole cell, even where lower tiles fill only part of it, so
            // that it agrees with the bitmap's full size.
            if (!addTile(name, made, cl, cb, cl + b, cb + b))
                return false;
            madeBox.add(cl, cb, cl + b, cb + b);
        }
        // Adding the level and limiting the one below belong together: after building 1 from 0.5,
        // the new level starts at 1 and the lower one ends at 0.999. Without the update both would
        // fit every coarser view in levelFor.
        if (!addDatasetsRow(db, name, made, madeBox.x1, madeBox.y1, madeBox.x2, madeBox.y2, ftype,
                            m, m, kNoDropout) ||
            !db.ExecSQL("UPDATE `datasets` SET dropout = ? WHERE name = ?",
                        TsqlParams{stored(m - 0.001, 3), lower})) {
            ferror = "cannot write the level " + name;
            return false;
        }
        return true;
    });
    // add is not used for this level, so the lists of the tile set have to be brought up to date
    // here.
    mmt->readLevels();
    mmt->updateBounds();
    if (!ok && ferror.empty())
        ferror = "cannot write the level " + name;
    return ok;
}

// Encodes the composed bitmap in the format of the source tiles and writes its index row and its
// tile row under the same id. It runs inside addlayer's savepoint, so a false return gives up the
// whole level and not just this tile.
bool TtileMaker::addTile(const std::string& name, int32_t tileId, double minx, double miny,
                         double maxx, double maxy) {
    if (!mmt || !bm)
        return false;
    std::string encoded;
    Twic picture(*bm);
    if (!picture.SaveAs(encoded, ftype)) {
        ferror = "a tile cannot be encoded as " + Tos::getEXT(ftype);
        return false;
    }
    const std::vector<uint8_t> blob(encoded.begin(), encoded.end());
    if (!addIndexRow(*mmt->db, name, tileId, minx, miny, maxx, maxy, cell, cell) ||
        !addTileRow(*mmt->db, name, tileId, blob)) {
        ferror = "cannot write the level " + name;
        return false;
    }
    return true;
}

} // namespace qv
