#include "view/TbackUpLive.h"

#include "foundation/TdateMan.h"
#include "foundation/Tos.h"
#include "foundation/r_date.h"
#include "objects/TgobArray.h"
#include "platform/ui/Timer.h"
#include "storage/TliteDB.h"
#include "storage/r_sqlite.h"
#include "view/TgobMem.h"
#include "view/r_backUp.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace qv {

namespace {

const char* const kTable = "live";

std::string folderOf(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

// The row id of a serial's row; 0 when there is none.
int64_t rowOf(TliteDB& db, int32_t serial) {
    int64_t row = 0;
    return db.queryInt64("SELECT rowid FROM live WHERE serial = ?", TsqlParams{int64_t{serial}},
                         row)
               ? row
               : 0;
}

// A serial's snapshot into `mem` (which keeps its memory from read to read); false for a
// missing row or an empty snapshot. The blob is read in place: a snapshot may run to hundreds
// of megabytes, which the library would otherwise copy whole into fresh memory first.
bool readRow(TliteDB& db, int32_t serial, std::vector<uint8_t>& mem) {
    const int64_t row = rowOf(db, serial);
    return row != 0 && db.readBlob(kTable, "data", row, mem) && !mem.empty();
}

// Runs an INSERT or UPDATE of one row whose data it sets as zeroblob(?) by the first parameter,
// the snapshot's size, then writes the snapshot into that blob, both or neither. The blob is
// written in place, so neither the binding nor the row's record makes a copy of the whole snapshot.
bool writeRow(TliteDB& db, const std::string& sql, const TsqlParams& params, bool inserting,
              int64_t row, const std::vector<uint8_t>& mem) {
    // The page cache holds a whole snapshot: a write that outgrows it writes pages out in the
    // middle of its transaction and meets them again, which costs more per object the larger
    // the layer. The cache takes memory only for the pages in use; its limit follows the
    // largest snapshot written (pages of 64 KiB when the limit is a page count).
    const int64_t wantKiB = static_cast<int64_t>(mem.size() / 1024) + 4096;
    int64_t limit = 0;
    if (!db.queryInt64("PRAGMA cache_size", {}, limit) ||
        (limit < 0 ? -limit : 64 * limit) < wantKiB)
        db.RawExecSQL("PRAGMA cache_size = -" + std::to_string(wantKiB));
    return db.inSavepoint("snapshot", [&] {
        if (!db.ExecSQL(sql, params))
            return false;
        return db.writeBlob(kTable, "data", inserting ? db.lastInsertRowid() : row, mem.data(),
                            mem.size());
    });
}

// Two snapshots hold the same layer when they agree in everything but the collection's bounds
// in the header (bytes 8 to 39): those are a cache that the store recomputes after every load,
// and a redraw may refresh them between two saves of one state.
constexpr std::size_t kBoundsFrom = 8;
constexpr std::size_t kBoundsTo = 40;

bool sameLayer(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size())
        return false;
    if (a.size() < kBoundsTo)
        return a == b;
    return std::memcmp(a.data(), b.data(), kBoundsFrom) == 0 &&
           std::memcmp(a.data() + kBoundsTo, b.data() + kBoundsTo, a.size() - kBoundsTo) == 0;
}

// A 64-bit digest of a snapshot (the bounds left out), taken eight bytes at a time: cheap next
// to writing the snapshot, and only ever a first test before the bytes themselves are compared.
uint64_t digestOf(const std::vector<uint8_t>& mem) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ mem.size();
    std::size_t i = mem.size() >= kBoundsTo ? kBoundsTo : 0;
    for (; i + 8 <= mem.size(); i += 8) {
        uint64_t w = 0;
        std::memcpy(&w, mem.data() + i, 8);
        h = (h ^ w) * 0x100000001B3ull;
        h ^= h >> 29;
    }
    uint64_t rest = 0;
    if (i < mem.size())
        std::memcpy(&rest, mem.data() + i, mem.size() - i);
    h = (h ^ rest) * 0x100000001B3ull;
    return h ^ (h >> 32);
}

} // namespace

// ---- TrestoreLive

TrestoreLive::TrestoreLive(const std::string& storeFile)
    : fg(std::make_unique<TgobArray>()), gm(std::make_unique<TgobMem>()) {
    if (!r_sqlite::libraryPresent())
        return;
    const std::string prior = folderOf(storeFile) + "priorlive.db";
    r_sqlite::deleteDatabase(prior);
    if (::access(storeFile.c_str(), F_OK) != 0 || !r_sqlite::copyDatabase(storeFile, prior))
        return;
    db = std::make_unique<TliteDB>();
    db->setfile(prior);
    const int32_t newest =
        db->valid() && db->tableExists(kTable) ? db->getMaxI(kTable, "serial") : 0;
    if (newest <= 0) {
        db.reset();
        return;
    }
    ffound = load(newest);
}

TrestoreLive::~TrestoreLive() = default;

bool TrestoreLive::load(int32_t serial) {
    std::vector<uint8_t> mem;
    if (!db || !readRow(*db, serial, mem) || !gm->loadFromMem(*fg, mem))
        return false;
    fg->updateBounds();
    return fg->getcount() > 0;
}

// ---- TbackUpLive

std::string TbackUpLive::defaultFileName() {
    return r_backUp::instanceFolder() + "backUpLive.db";
}

TbackUpLive::TbackUpLive(const std::string& fileName)
    : frestore(std::make_unique<TrestoreLive>(fileName)), gm(std::make_unique<TgobMem>()) {
    r_sqlite::deleteDatabase(fileName);
    if (!r_sqlite::libraryPresent())
        return;
    auto opened = std::make_unique<TliteDB>();
    opened->setfile(fileName);
    if (!opened->valid())
        return;
    // Snapshots run to hundreds of megabytes, each a chain of overflow pages that a delete or an
    // overwrite walks page by page: large pages make the chain short, and reading through a
    // mapping of the file spares a copy of every page read. The page size holds for a file
    // made anew, which this one is (deleted above).
    opened->RawExecSQL("PRAGMA page_size = 65536");
    opened->RawExecSQL("PRAGMA mmap_size = 2147418112");
    if (opened->tableExists(kTable)) {
        opened->Delete(kTable, "");
    } else {
        // The snapshot comes last: a row is written with zeroblob(n) in its place and the bytes
        // then written into that blob, and only a zeroblob that ends the row is kept as a count
        // of zeros rather than made into n bytes of memory first.
        opened->addField("serial", 3, "0");
        opened->addField("date", 1);
        opened->addField("clue", 1);
        opened->addField("data", 15);
        if (!opened->createtable(opened->NewTableStr(kTable)))
            return;
    }
    db = std::move(opened);
}

TbackUpLive::~TbackUpLive() {
    // The live collection may be gone by now: only the rows are deleted.
    onChange = {};
    onNeedRedraw = {};
    cancelTimers();
    if (db)
        db->Delete(kTable, "");
}

void TbackUpLive::changed() {
    if (onChange)
        onChange(this);
}

void TbackUpLive::needRedraw() {
    if (onNeedRedraw)
        onNeedRedraw(this);
}

bool TbackUpLive::pending() const {
    return (timer && timer->enabled()) || (minorTimer && minorTimer->enabled());
}

void TbackUpLive::cancelTimers() {
    if (timer)
        timer->setEnabled(false);
    if (minorTimer)
        minorTimer->setEnabled(false);
}

void TbackUpLive::startTimer(std::unique_ptr<plat::ui::TTimer>& t, uint32_t ms,
                             void (TbackUpLive::*fn)(TObject*)) {
    if (!t)
        t = std::make_unique<plat::ui::TTimer>(nullptr);
    t->setEnabled(false);
    t->setInterval(ms);
    t->setOnTimer(TNotifyEvent(this, fn));
    t->setEnabled(true);
}

void TbackUpLive::truncateAbove(int32_t serial) {
    db->ExecSQL("DELETE FROM live WHERE serial > ?", TsqlParams{int64_t{serial}});
    if (serial >= 0 && fdigest.size() > static_cast<std::size_t>(serial) + 1)
        fdigest.resize(static_cast<std::size_t>(serial) + 1);
}

void TbackUpLive::noteDigest(int32_t serial, const std::vector<uint8_t>& mem) {
    const auto at = static_cast<std::size_t>(serial);
    if (fdigest.size() <= at)
        fdigest.resize(at + 1, 0);
    fdigest[at] = digestOf(mem);
}

bool TbackUpLive::sameAsPosition(const std::vector<uint8_t>& mem) const {
    const auto at = static_cast<std::size_t>(fpos);
    if ((fpos == 0 && !fbaseSet) || at >= fdigest.size() || fdigest[at] != digestOf(mem))
        return false;
    if (fpos == 0)
        return sameLayer(fbase, mem);
    std::vector<uint8_t> stored;
    return readRow(*db, fpos, stored) && sameLayer(stored, mem);
}

bool TbackUpLive::overwrite(int32_t serial) {
    const int64_t row = rowOf(*db, serial);
    if (row == 0)
        return false;
    gm->saveToMem(*fg, gmem);
    if (!writeRow(*db, "UPDATE live SET data = zeroblob(?) WHERE rowid = ?",
                  TsqlParams{static_cast<int64_t>(gmem.size()), row}, false, row, gmem))
        return false;
    noteDigest(serial, gmem);
    return true;
}

void TbackUpLive::save(const std::string& clue) {
    (void)addRow(clue);
}

bool TbackUpLive::addRow(const std::string& clue) {
    if (!db || !fg)
        return false;
    gm->saveToMem(*fg, gmem);
    // An edit saved twice (at once and again by a delayed save), or a save with nothing
    // changed, is no step of its own: undo must always show a change. The redo branch stays.
    if (sameAsPosition(gmem))
        return false;
    if (fpos < fcnt) {
        truncateAbove(fpos);
        fcnt = fpos;
    }
    const int32_t serial = fcnt + 1;
    const std::string time = dateman ? dateman->TimeStrDT(r_backUp::now()) : std::string();
    if (!writeRow(*db, "INSERT INTO live (data, serial, date, clue) VALUES (zeroblob(?), ?, ?, ?)",
                  TsqlParams{static_cast<int64_t>(gmem.size()), int64_t{serial}, time, clue}, true,
                  0, gmem))
        return false; // reported by the database layer; the history stays as it was
    noteDigest(serial, gmem);
    fcnt = fpos = serial;
    isMajorUpdate = true;
    changed();
    return true;
}

void TbackUpLive::DelayedSave(const std::string& clue) {
    DelayedSave(3, clue);
}

void TbackUpLive::DelayedSave(int32_t seconds, const std::string& clue) {
    cancelTimers();
    fclue = clue;
    startTimer(timer, static_cast<uint32_t>(seconds < 1 ? 1 : seconds) * 1000u,
               &TbackUpLive::doTimer);
    // Undo can act now (it stores the pending save first); redo cannot.
    changed();
}

void TbackUpLive::DelayedMinorSave(const std::string& clue) {
    if (minorTimer)
        minorTimer->setEnabled(false);
    fclue = clue;
    startTimer(minorTimer, 10000u, &TbackUpLive::doMinorTimer);
    changed();
}

void TbackUpLive::doTimer(TObject*) {
    cancelTimers();
    save(fclue);
}

void TbackUpLive::doMinorTimer(TObject*) {
    if (minorTimer)
        minorTimer->setEnabled(false);
    if (!db || !fg)
        return;
    // With no row yet there is nothing to overwrite: the edit gets the first row.
    if (fpos != fcnt || isMajorUpdate || fcnt == 0) {
        // Only a row of its own is open to the next minor save.
        if (addRow(fclue))
            isMajorUpdate = false;
        return;
    }
    overwrite(fpos);
}

void TbackUpLive::applyPending() {
    if (timer && timer->enabled())
        doTimer(nullptr);
    else if (minorTimer && minorTimer->enabled())
        doMinorTimer(nullptr);
}

bool TbackUpLive::undo() {
    if (!fg || !db)
        return false;
    // A pending save is the edit this undo takes back: it is stored first, also when it is the
    // first edit since the store was cleared.
    if (minorTimer && minorTimer->enabled())
        doMinorTimer(nullptr);
    if (timer && timer->enabled())
        doTimer(nullptr);
    if (fpos == 0)
        return false;
    if (fpos == fcnt)
        overwrite(fcnt);
    if (fpos == 1) {
        // Position 0: the layer as the store last recorded it before any snapshot.
        if (!fbaseSet)
            fg->clear();
        else if (!gm->loadFromMem(*fg, fbase) && gm->damaged())
            return false;
        else
            fg->updateBounds();
    } else if (!retrieve(*fg, fpos - 1)) {
        return false;
    }
    --fpos;
    changed();
    needRedraw();
    return true;
}

bool TbackUpLive::redo() {
    // A pending save stands for edits that a redo would throw away.
    if (fpos >= fcnt || !fg || pending())
        return false;
    if (!retrieve(*fg, fpos + 1))
        return false;
    ++fpos;
    changed();
    needRedraw();
    return true;
}

void TbackUpLive::setPos(int32_t serial) {
    if (serial < 1 || serial > fcnt || !fg)
        return;
    if (minorTimer && minorTimer->enabled())
        doMinorTimer(nullptr);
    if (timer && timer->enabled())
        doTimer(nullptr);
    // A pending save made after an undo drops the rows above the position.
    if (serial > fcnt || !retrieve(*fg, serial))
        return;
    fpos = serial;
    changed();
    needRedraw();
}

void TbackUpLive::GoToPosition(int32_t serial) {
    if (serial < 1 || serial > fcnt || !fg || !retrieve(*fg, serial))
        return;
    fpos = serial;
    changed();
    needRedraw();
}

void TbackUpLive::clear() {
    if (!db)
        return;
    cancelTimers();
    db->Delete(kTable, "");
    fcnt = fpos = 0;
    fdigest.clear();
    setBaseline();
    changed();
}

void TbackUpLive::setBaseline() {
    fbaseSet = fg != nullptr;
    if (fg)
        gm->saveToMem(*fg, fbase);
    else
        fbase.clear();
    noteDigest(0, fbase);
}

void TbackUpLive::clearToPosition(int32_t serial) {
    if (!db)
        return;
    cancelTimers();
    serial = std::max(0, std::min(serial, fcnt));
    truncateAbove(serial);
    fcnt = fpos = serial;
    changed();
}

void TbackUpLive::clearLast() {
    if (!db || fcnt == 0)
        return;
    cancelTimers();
    truncateAbove(fcnt - 1);
    fcnt = fpos = fcnt - 1;
    changed();
}

bool TbackUpLive::load(int32_t serial) {
    return fg && retrieve(*fg, serial);
}

bool TbackUpLive::retrieve(TgobArray& g, int32_t serial) {
    cancelTimers();
    if (!db || !readRow(*db, serial, gmem) || (!gm->loadFromMem(g, gmem) && gm->damaged()))
        return false;
    g.updateBounds();
    return true;
}

plat::TStringList& TbackUpLive::getList() {
    fList.clear();
    if (!db)
        return fList;
    sqlite3_stmt* st = db->start("SELECT date, clue FROM live ORDER BY serial");
    if (st) {
        while (db->getnext(st))
            fList.add(db->getstr(st, 0) + "  " + db->getstr(st, 1));
        db->finish(st);
    }
    return fList;
}

} // namespace qv
