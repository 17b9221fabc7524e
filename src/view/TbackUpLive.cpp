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
#include <unistd.h>

namespace qv {

namespace {

const char* const kTable = "live";

std::string folderOf(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

// Hands one row's `data` blob to `use` where SQLite holds it, without a copy (a snapshot may run
// to hundreds of megabytes; the bytes stay valid until the statement finishes); false for a
// missing row or an empty blob, else what `use` gives.
template <class Use> bool withRow(TliteDB& db, int32_t serial, Use use) {
    sqlite3_stmt* st =
        db.start("SELECT data FROM live WHERE serial = ?", TsqlParams{int64_t{serial}});
    if (!st)
        return false;
    bool result = false;
    try {
        const void* data = nullptr;
        int64_t size = 0;
        if (db.getnext(st) && db.getBlob(st, 0, data, size))
            result = use(static_cast<const uint8_t*>(data), static_cast<std::size_t>(size));
    } catch (...) {
        db.finish(st);
        throw;
    }
    db.finish(st);
    return result;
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
    if (!db || !withRow(*db, serial, [this](const uint8_t* data, std::size_t size) {
            return gm->loadFromMem(*fg, data, size, nullptr, nullptr);
        }))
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
    if (opened->tableExists(kTable)) {
        opened->Delete(kTable, "");
    } else {
        opened->addField("serial", 3, "0");
        opened->addField("data", 15);
        opened->addField("date", 1);
        opened->addField("clue", 1);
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
}

bool TbackUpLive::overwrite(int32_t serial) {
    gm->saveToMem(*fg, gmem);
    return db->ExecSQL("UPDATE live SET data = ? WHERE serial = ?",
                       TsqlParams{&gmem, int64_t{serial}});
}

void TbackUpLive::save(const std::string& clue) {
    if (!db || !fg)
        return;
    if (fpos < fcnt) {
        truncateAbove(fpos);
        fcnt = fpos;
    }
    gm->saveToMem(*fg, gmem);
    const int32_t serial = fcnt + 1;
    const std::string time = dateman ? dateman->TimeStrDT(r_backUp::now()) : std::string();
    if (!db->ExecSQL("INSERT INTO live (serial, data, date, clue) VALUES (?, ?, ?, ?)",
                     TsqlParams{int64_t{serial}, &gmem, time, clue}))
        return; // reported by the database layer; the history stays as it was
    fcnt = fpos = serial;
    isMajorUpdate = true;
    changed();
}

void TbackUpLive::DelayedSave(const std::string& clue) {
    DelayedSave(3, clue);
}

void TbackUpLive::DelayedSave(int32_t seconds, const std::string& clue) {
    cancelTimers();
    fclue = clue;
    startTimer(timer, static_cast<uint32_t>(seconds < 1 ? 1 : seconds) * 1000u,
               &TbackUpLive::doTimer);
}

void TbackUpLive::DelayedMinorSave(const std::string& clue) {
    if (minorTimer)
        minorTimer->setEnabled(false);
    fclue = clue;
    startTimer(minorTimer, 10000u, &TbackUpLive::doMinorTimer);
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
    if (fpos != fcnt || isMajorUpdate) {
        save(fclue);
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
    if (fpos == 0 || !fg || !db)
        return false;
    if (minorTimer && minorTimer->enabled())
        doMinorTimer(nullptr);
    if (timer && timer->enabled())
        doTimer(nullptr);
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
    setBaseline();
    changed();
}

void TbackUpLive::setBaseline() {
    fbaseSet = fg != nullptr;
    if (fg)
        gm->saveToMem(*fg, fbase);
    else
        fbase.clear();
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
    if (!db || !withRow(*db, serial, [this, &g](const uint8_t* data, std::size_t size) {
            return gm->loadFromMem(g, data, size, nullptr, nullptr) || !gm->damaged();
        }))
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
