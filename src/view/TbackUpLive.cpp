#include "view/TbackUpLive.h"

#include "foundation/TdateMan.h"
#include "foundation/Tos.h"
#include "foundation/r_date.h"
#include "objects/TgobArray.h"
#include "platform/ui/Application.h"
#include "platform/ui/Timer.h"
#include "storage/TliteDB.h"
#include "storage/r_sqlite.h"
#include "view/TgobMem.h"
#include "view/TgobMirror.h"
#include "view/r_backUp.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <unistd.h>
#include <vector>

namespace qv {

namespace {

const char* const kTable = "live";
const char* const kBaseTable = "base";
// How long after setBaseline the base row is written when no row asks for it sooner: past the
// first map of the layer just read.
constexpr uint32_t kBaseDelayMs = 2000;
// How long after setBaselineLater the state is taken when nothing asks for it sooner: past the
// first map of the layer just opened.
constexpr uint32_t kTakeDelayMs = 3000;

// The stores whose state is still to be taken.
std::vector<TbackUpLive*>& waitingToTake() {
    static std::vector<TbackUpLive*> stores;
    return stores;
}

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
// the blob's size, then writes the bytes into that blob, both or neither. The blob is written in
// place, so neither the binding nor the row's record makes a copy of it (a whole-layer snapshot
// may run to hundreds of megabytes).
bool writeRow(TliteDB& db, const char* table, const std::string& sql, const TsqlParams& params,
              bool inserting, int64_t row, const std::vector<uint8_t>& mem) {
    // The page cache holds a whole blob: a write that outgrows it writes pages out in the
    // middle of its transaction and meets them again. The cache takes memory only for the pages
    // in use; its limit follows the largest blob written (pages of 64 KiB when the limit is a
    // page count).
    const int64_t wantKiB = static_cast<int64_t>(mem.size() / 1024) + 4096;
    int64_t limit = 0;
    if (!db.queryInt64("PRAGMA cache_size", {}, limit) ||
        (limit < 0 ? -limit : 64 * limit) < wantKiB)
        db.RawExecSQL("PRAGMA cache_size = -" + std::to_string(wantKiB));
    return db.inSavepoint("snapshot", [&] {
        if (!db.ExecSQL(sql, params))
            return false;
        return db.writeBlob(table, "data", inserting ? db.lastInsertRowid() : row, mem.data(),
                            mem.size());
    });
}

// The layer the history starts from; false when the store has none (the older layout).
bool readBase(TliteDB& db, std::vector<uint8_t>& mem) {
    if (!db.tableExists(kBaseTable))
        return false;
    int64_t row = 0;
    return db.queryInt64("SELECT rowid FROM base ORDER BY rowid DESC LIMIT 1", {}, row) &&
           row != 0 && db.readBlob(kBaseTable, "data", row, mem);
}

// The layer at a serial rebuilt from the base and every step up to it, into `state`; false when
// a row is missing or does not hold together.
bool rebuild(TliteDB& db, int32_t serial, TgobMirror& state) {
    std::vector<uint8_t> mem;
    if (!readBase(db, mem) || !state.fromBlock(mem))
        return false;
    for (int32_t s = 1; s <= serial; ++s)
        if (!readRow(db, s, mem) || !state.apply(mem, true, nullptr))
            return false;
    return true;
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
    if (!db)
        return false;
    std::vector<uint8_t> mem;
    if (db->tableExists(kBaseTable)) {
        TgobMirror state(*gm);
        if (!rebuild(*db, serial, state))
            return false;
        state.toBlock(mem);
    } else if (!readRow(*db, serial, mem)) {
        return false; // the older layout: each row a whole snapshot
    }
    if (!gm->loadFromMem(*fg, mem))
        return false;
    fg->updateBounds();
    return fg->getcount() > 0;
}

// ---- TbackUpLive

std::string TbackUpLive::defaultFileName() {
    return r_backUp::instanceFolder() + "backUpLive.db";
}

TbackUpLive::TbackUpLive(const std::string& fileName)
    : frestore(std::make_unique<TrestoreLive>(fileName)), gm(std::make_unique<TgobMem>()),
      mirror(std::make_unique<TgobMirror>(*gm)) {
    mirror->clear();
    r_sqlite::deleteDatabase(fileName);
    if (!r_sqlite::libraryPresent())
        return;
    auto opened = std::make_unique<TliteDB>();
    opened->setfile(fileName);
    if (!opened->valid())
        return;
    // The base is a whole-layer snapshot, a chain of overflow pages that a delete or an
    // overwrite walks page by page: large pages make the chain short, and reading through a
    // mapping of the file spares a copy of every page read. The page size holds for a file
    // made anew, which this one is (deleted above).
    opened->RawExecSQL("PRAGMA page_size = 65536");
    opened->RawExecSQL("PRAGMA mmap_size = 2147418112");
    if (opened->tableExists(kTable)) {
        opened->Delete(kTable, "");
    } else {
        // The data comes last: a row is written with zeroblob(n) in its place and the bytes
        // then written into that blob, and only a zeroblob that ends the row is kept as a count
        // of zeros rather than made into n bytes of memory first.
        opened->addField("serial", 3, "0");
        opened->addField("date", 1);
        opened->addField("clue", 1);
        opened->addField("data", 15);
        if (!opened->createtable(opened->NewTableStr(kTable)))
            return;
    }
    if (!opened->ExecSQL("CREATE TABLE IF NOT EXISTS base (data BLOB)"))
        return;
    db = std::move(opened);
    writeBase();
}

TbackUpLive::~TbackUpLive() {
    // The live collection may be gone by now: only the rows are deleted.
    onChange = {};
    onNeedRedraw = {};
    cancelTimers();
    if (baseTimer)
        baseTimer->setEnabled(false);
    if (takeTimer)
        takeTimer->setEnabled(false);
    auto& waiting = waitingToTake();
    waiting.erase(std::remove(waiting.begin(), waiting.end(), this), waiting.end());
    if (db) {
        db->Delete(kTable, "");
        db->Delete(kBaseTable, "");
    }
}

void TbackUpLive::changed() {
    if (onChange)
        onChange(this);
}

void TbackUpLive::needRedraw() {
    if (onNeedRedraw)
        onNeedRedraw(this);
}

bool TbackUpLive::hasState() const {
    return mirror->hasState();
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
}

void TbackUpLive::writeBase() {
    ensureTaken();
    basePending_ = false;
    if (baseTimer)
        baseTimer->setEnabled(false);
    if (!db || !mirror->hasState())
        return;
    mirror->toBlock(gmem);
    db->Delete(kBaseTable, "");
    writeRow(*db, kBaseTable, "INSERT INTO base (data) VALUES (zeroblob(?))",
             TsqlParams{static_cast<int64_t>(gmem.size())}, true, 0, gmem);
    // The base may be large; its memory is not kept for the small rows that follow.
    gmem = std::vector<uint8_t>();
}

bool TbackUpLive::overwriteNewest() {
    ensureTaken();
    if (!mirror->hasState())
        return false;
    std::vector<uint8_t> since;
    if (!mirror->record(*fg, since))
        return true; // the newest row already leads to the layer as it is
    // The newest row's change and the change since then make one: the state goes back over
    // both, to the row before the newest, and the layer is recorded from there. Whatever fails,
    // the state stays the newest row's.
    mirror->apply(since, false, nullptr);
    const int64_t row = rowOf(*db, fcnt);
    std::vector<uint8_t> newest;
    if (row == 0 || !readRow(*db, fcnt, newest) || !mirror->apply(newest, false, nullptr))
        return false;
    mirror->record(*fg, gmem);
    if (writeRow(*db, kTable, "UPDATE live SET data = zeroblob(?) WHERE rowid = ?",
                 TsqlParams{static_cast<int64_t>(gmem.size()), row}, false, row, gmem))
        return true;
    mirror->apply(gmem, false, nullptr);
    mirror->apply(newest, true, nullptr);
    return false;
}

void TbackUpLive::discardUnrecorded() {
    ensureTaken();
    if (!mirror->hasState())
        return;
    std::vector<uint8_t> since;
    if (mirror->record(*fg, since))
        mirror->apply(since, false, fg);
}

void TbackUpLive::save(const std::string& clue) {
    (void)addRow(clue);
}

bool TbackUpLive::addRow(const std::string& clue, bool onlyAdded) {
    ensureTaken();
    // Without the layer's state a row would be a step from no layer.
    if (!db || !fg || !mirror->hasState())
        return false;
    // A row is a step from the base: a recovery needs the base before it. The record below
    // moves the state on, so the base is written from it first.
    writePendingBase();
    // An edit saved twice (at once and again by a delayed save), or a save with nothing
    // changed, is no step of its own: undo must always show a change. The redo branch stays.
    if (!(onlyAdded ? mirror->recordAdded(*fg, gmem) : mirror->record(*fg, gmem)))
        return false;
    if (fpos < fcnt) {
        truncateAbove(fpos);
        fcnt = fpos;
    }
    const int32_t serial = fcnt + 1;
    const std::string time = dateman ? dateman->TimeStrDT(r_backUp::now()) : std::string();
    if (!writeRow(*db, kTable,
                  "INSERT INTO live (data, serial, date, clue) VALUES (zeroblob(?), ?, ?, ?)",
                  TsqlParams{static_cast<int64_t>(gmem.size()), int64_t{serial}, time, clue}, true,
                  0, gmem)) {
        // Reported by the database layer; the history stays as it was, and so does the state
        // of its position.
        mirror->apply(gmem, false, nullptr);
        return false;
    }
    fcnt = fpos = serial;
    isMajorUpdate = true;
    changed();
    return true;
}

void TbackUpLive::DelayedSave(const std::string& clue) {
    DelayedSave(3, clue);
}

void TbackUpLive::DelayedSave(int32_t seconds, const std::string& clue) {
    ensureTaken();
    cancelTimers();
    fclue = clue;
    startTimer(timer, static_cast<uint32_t>(seconds < 1 ? 1 : seconds) * 1000u,
               &TbackUpLive::doTimer);
    // Undo can act now (it stores the pending save first); redo cannot.
    changed();
}

void TbackUpLive::DelayedMinorSave(const std::string& clue) {
    ensureTaken();
    if (minorTimer)
        minorTimer->setEnabled(false);
    fclue = clue;
    startTimer(minorTimer, 10000u, &TbackUpLive::doMinorTimer);
    changed();
}

void TbackUpLive::saveAdded(const std::string& clue) {
    (void)addRow(clue, !pending());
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
    overwriteNewest();
}

void TbackUpLive::applyPending() {
    if (timer && timer->enabled())
        doTimer(nullptr);
    else if (minorTimer && minorTimer->enabled())
        doMinorTimer(nullptr);
}

bool TbackUpLive::walkTo(int32_t serial, TgobArray* g) {
    ensureTaken();
    if (!mirror->hasState())
        return false;
    int32_t steps = 0;
    bool onlyObjects = g != nullptr;
    lastMoveKnown = false;
    while (fpos != serial) {
        const bool forward = fpos < serial;
        if (!readRow(*db, forward ? fpos + 1 : fpos, gmem))
            return false;
        // A change of the layer that no save recorded, where the step would undo or redo its
        // own, is put back first, as a whole load of the row's layer would.
        if (g && !mirror->fits(gmem, forward, *g)) {
            discardUnrecorded();
            onlyObjects = false;
        }
        if (!mirror->apply(gmem, forward, g))
            return false;
        ++steps;
        onlyObjects = onlyObjects && !mirror->appliedPart;
        fpos += forward ? 1 : -1;
    }
    if (steps == 1 && onlyObjects) {
        lastMove = mirror->applied;
        lastMoveKnown = true;
    }
    return true;
}

bool TbackUpLive::takeLastMove(TslotChange& out) {
    if (!lastMoveKnown)
        return false;
    lastMoveKnown = false;
    out = std::move(lastMove);
    return true;
}

bool TbackUpLive::undo() {
    ensureTaken();
    if (!fg || !db || !mirror->hasState())
        return false;
    // A pending save is the edit this undo takes back: it is stored first, also when it is the
    // first edit since the store was cleared.
    if (minorTimer && minorTimer->enabled())
        doMinorTimer(nullptr);
    if (timer && timer->enabled())
        doTimer(nullptr);
    if (fpos == 0 || !readRow(*db, fpos, gmem))
        return false;
    // The step's own objects still as it left them: the undo takes them back and nothing else,
    // so a change elsewhere that no save recorded stays, and a redo brings the layer back
    // exactly. Otherwise the newest row is first made to lead to the layer as it is.
    if (fpos == fcnt && !mirror->fits(gmem, false, *fg) && !overwriteNewest())
        return false;
    if (!walkTo(fpos - 1, fg))
        return false;
    changed();
    needRedraw();
    return true;
}

bool TbackUpLive::redo() {
    // A pending save stands for edits that a redo would throw away.
    if (fpos >= fcnt || !fg || pending() || !db)
        return false;
    cancelTimers();
    if (!walkTo(fpos + 1, fg))
        return false;
    changed();
    needRedraw();
    return true;
}

void TbackUpLive::setPos(int32_t serial) {
    if (serial < 1 || serial > fcnt || !fg || !db)
        return;
    if (minorTimer && minorTimer->enabled())
        doMinorTimer(nullptr);
    if (timer && timer->enabled())
        doTimer(nullptr);
    // A pending save made after an undo drops the rows above the position.
    if (serial > fcnt)
        return;
    GoToPosition(serial);
}

void TbackUpLive::GoToPosition(int32_t serial) {
    if (serial < 1 || serial > fcnt || !fg || !db)
        return;
    cancelTimers();
    const int32_t from = fpos;
    walkTo(serial, fg);
    if (fpos == from)
        return;
    changed();
    needRedraw();
}

void TbackUpLive::clear() {
    if (!db)
        return;
    cancelTimers();
    db->Delete(kTable, "");
    fcnt = fpos = 0;
    setBaseline();
    changed();
}

void TbackUpLive::setBaseline() {
    baseline(false);
}

void TbackUpLive::setBaselineLater() {
    baseline(fg && db && plat::ui::hasApplication());
}

void TbackUpLive::baseline(bool later) {
    auto& waiting = waitingToTake();
    waiting.erase(std::remove(waiting.begin(), waiting.end(), this), waiting.end());
    if (takeTimer)
        takeTimer->setEnabled(false);
    // Until a later take, an empty state stands in for the layer's, and every use of the store
    // takes it first.
    takePending_ = later;
    if (fg && !later)
        takeState();
    else
        mirror->clear();
    if (!db)
        return;
    // Every row is a step from the base: a new base leaves none of them.
    if (fcnt > 0) {
        cancelTimers();
        db->Delete(kTable, "");
        fcnt = fpos = 0;
        changed();
    }
    // The state is what undo needs; the file's copy of it waits for the message loop, when
    // there is one.
    basePending_ = true;
    if (later) {
        if (baseTimer)
            baseTimer->setEnabled(false);
        waiting.push_back(this);
        startTimer(takeTimer, kTakeDelayMs, &TbackUpLive::doTakeTimer);
    } else if (plat::ui::hasApplication()) {
        startTimer(baseTimer, kBaseDelayMs, &TbackUpLive::doBaseTimer);
    } else {
        writeBase();
    }
}

void TbackUpLive::ensureTaken() {
    if (!takePending_)
        return;
    takePending_ = false;
    if (takeTimer)
        takeTimer->setEnabled(false);
    auto& waiting = waitingToTake();
    waiting.erase(std::remove(waiting.begin(), waiting.end(), this), waiting.end());
    takeState();
    // The file's copy follows as setBaseline has it.
    if (basePending_ && db && plat::ui::hasApplication())
        startTimer(baseTimer, kBaseDelayMs, &TbackUpLive::doBaseTimer);
}

bool TbackUpLive::takeState() {
    if (!fg) {
        mirror->clear();
        return true;
    }
    try {
        mirror->take(*fg);
        return true;
    } catch (const std::exception& e) {
        // The store is left without a state until the next baseline or clear, and refuses
        // every step meanwhile rather than undo to a layer taken in part.
        log(std::string("no undo for the live layer: its state could not be taken: ") + e.what());
        return false;
    }
}

void TbackUpLive::takeEveryPending() {
    // Each take leaves the list.
    while (!waitingToTake().empty())
        waitingToTake().front()->ensureTaken();
}

void TbackUpLive::doTakeTimer(TObject*) {
    ensureTaken();
}

void TbackUpLive::writePendingBase() {
    if (basePending_)
        writeBase();
}

void TbackUpLive::doBaseTimer(TObject*) {
    writePendingBase();
}

void TbackUpLive::clearToPosition(int32_t serial) {
    if (!db)
        return;
    cancelTimers();
    serial = std::max(0, std::min(serial, fcnt));
    // The layer stays as its caller made it; what the store knows of the serial's layer is
    // walked to before the rows above it go.
    if (!walkTo(serial, nullptr))
        takeState();
    truncateAbove(serial);
    fcnt = fpos = serial;
    changed();
}

void TbackUpLive::clearLast() {
    if (!db || fcnt == 0)
        return;
    clearToPosition(fcnt - 1);
}

bool TbackUpLive::load(int32_t serial) {
    return fg && retrieve(*fg, serial);
}

bool TbackUpLive::retrieve(TgobArray& g, int32_t serial) {
    ensureTaken();
    cancelTimers();
    if (!db || serial < 1 || serial > fcnt || !mirror->hasState())
        return false;
    // The state of the position walked to the serial on a copy; the layer and the position
    // stay.
    TgobMirror state(*mirror);
    for (int32_t at = fpos; at != serial;) {
        const int32_t row = at > serial ? at : at + 1;
        if (!readRow(*db, row, gmem) || !state.apply(gmem, at < serial, nullptr))
            return false;
        at += at < serial ? 1 : -1;
    }
    state.toBlock(gmem);
    if (!gm->loadFromMem(g, gmem) && gm->damaged())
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
