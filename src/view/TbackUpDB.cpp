/*
 * Keeps versions of drawings as rows in an SQLite table and mirrors their names and dates in an
 * in-memory tree. Saving turns a drawing into a memory block through gm and inserts it; loading
 * takes the block back out by name and date. Methods that change versions end in refreshTree,
 * which rebuilds the tree from the table and then calls onRefreshTree. Safety copies of the live
 * layer share the table but are told apart by their name. If the database can't be opened, db
 * stays null and the operations on it do nothing or return false.
 */
#include "view/TbackUpDB.h"

#include "foundation/TQVini.h"
#include "foundation/TdateMan.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_date.h"
#include "objects/TgobArray.h"
#include "objects/TreadDra2.h"
#include "platform/base/Utf8.h"
#include "storage/TliteDB.h"
#include "view/TgobMem.h"
#include "view/r_backUp.h"

#include <filesystem>
#include <system_error>
#include <unordered_map>

namespace qv {

namespace {

const char* const kTable = "files";

bool isDrawing(const std::string& name) {
    // Without os no name counts as a drawing, so save and the loading get then do nothing.
    return os && os->getFileType(name) == 1;
}

std::string timestamp() {
    return dateman ? dateman->SQLtimestampDT(r_backUp::now()) : std::string();
}

} // namespace

// Instance 0 gives "tempbackup.dra" in the temporary folder, instance 3 gives "tempbackup 3.dra".
// refreshTree recognises the copies by this beginning and ending, so both places must change
// together.
std::string TbackUpDB::liveName() {
    std::string name = os ? os->getTempDir() : std::string();
    name += "tempbackup";
    if (instanceID > 0)
        name += " " + std::to_string(instanceID);
    return name + ".dra";
}

TbackUpDB::TbackUpDB(const std::string& fileName)
    : g(std::make_unique<TgobArray>()), gm(std::make_unique<TgobMem>()) {
    db = std::make_unique<TliteDB>();
    // The store may be the first file of its folder (a new user's configuration folder).
    if (const std::filesystem::path folder = std::filesystem::path(fileName).parent_path();
        !folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
    }
    db->setfile(fileName);
    if (!db->valid()) {
        // A null db is the mark of an unusable store that the other methods test for.
        db.reset();
        return;
    }
    // Only the older layout is dropped: a clock set wrong must not cost the saved versions.
    if (db->tableExists(kTable)) {
        const plat::TStringList& cols = db->columnNames(kTable);
        const bool ours = cols.count() == 3 && plat::sameTextAscii(cols[0], "data") &&
                          plat::sameTextAscii(cols[1], "filename") &&
                          plat::sameTextAscii(cols[2], "date");
        if (!ours)
            db->deleteTable(kTable);
    }
    if (!db->tableExists(kTable)) {
        // The order of these fields has to match the layout check above, or the next opening would
        // take the table for an older one and drop it.
        db->addField("data", 15);
        db->addField("filename", 1);
        db->addField("date", 1);
        if (!db->createtable(db->NewTableStr(kTable))) {
            db.reset();
            return;
        }
    }
    // The tree must be built before the purge, which finds old versions by walking it.
    refreshTree();
    purge(r_base::settings().readInteger("live", "days to save", 90));
}

TbackUpDB::~TbackUpDB() {
    try {
        // clearTree is used rather than refreshTree, so no handler is called during destruction.
        clearTree();
        purgeLive();
    } catch (...) {
        log("closing the back-up store failed");
    }
}

bool TbackUpDB::store(TgobArray& collection, const std::string& name) {
    if (!db)
        return false;
    std::vector<uint8_t> mem;
    gm->saveToMem(collection, mem);
    return db->ExecSQL("INSERT INTO files (data, filename, date) VALUES (?, ?, ?)",
                       TsqlParams{&mem, name, timestamp()});
}

bool TbackUpDB::save(const std::string& fileName) {
    if (!db || !isDrawing(fileName))
        return false;
    TgobArray drawing;
    bool ok = false;
    {
        TreadDra2 reader;
        ok = reader.Read(drawing, fileName);
    }
    ok = ok && store(drawing, fileName);
    // Runs after a failed read or insert too, so onRefreshTree fires either way.
    refreshTree();
    return ok;
}

// Each call adds a row and leaves earlier copies in place. The tree needs no refresh, since it
// leaves these rows out.
bool TbackUpDB::saveLive(TgobArray& collection) {
    return store(collection, liveName());
}

bool TbackUpDB::livePresent() {
    if (!db)
        return false;
    sqlite3_stmt* s = db->start("SELECT 1 FROM files WHERE filename = ?", TsqlParams{liveName()});
    const bool found = s && db->getnext(s);
    db->finish(s);
    return found;
}

bool TbackUpDB::getLastLive(TgobArray& collection) {
    if (!db)
        return false;
    sqlite3_stmt* s = db->start("SELECT ROWID, data FROM files WHERE filename = ? ORDER BY ROWID",
                                TsqlParams{liveName()});
    if (!s)
        return false;
    int64_t rowid = -1;
    std::vector<uint8_t> mem;
    // Rows come in ascending ROWID, each overwriting the last, so the newest remains. With rows 4
    // and 9 the loop ends on 9, which is deleted below; a further call would then load 4.
    while (db->getnext(s)) {
        rowid = db->getint64(s, 0);
        db->getBlob(s, 1, mem);
    }
    db->finish(s);
    if (rowid < 0)
        return false;
    db->ExecSQL("DELETE FROM files WHERE ROWID = ?", TsqlParams{rowid});
    // A copy that does not read leaves the collection as it was.
    return gm->loadFromMem(collection, mem) || !gm->damaged();
}

void TbackUpDB::purgeLive() {
    if (db)
        db->ExecSQL("DELETE FROM files WHERE filename = ?", TsqlParams{liveName()});
}

bool TbackUpDB::get(const std::string& fileName, const std::string& date,
                    std::vector<uint8_t>& mem) {
    mem.clear();
    if (!db)
        return false;
    sqlite3_stmt* s = db->start("SELECT data FROM files WHERE filename = ? AND date = ?",
                                TsqlParams{fileName, date});
    const bool found = s && db->getnext(s) && db->getBlob(s, 0, mem);
    db->finish(s);
    return found;
}

// The result refers to the shared g, so the next call replaces what an earlier caller was given.
TgobArray& TbackUpDB::get(const std::string& fileName, const std::string& date) {
    g->clear();
    std::vector<uint8_t> mem;
    if (isDrawing(fileName) && get(fileName, date, mem))
        gm->loadFromMem(*g, mem);
    return *g;
}

void TbackUpDB::purge(int32_t days) {
    if (!db)
        return;
    // Times are counted in days: with now at 45000.5 and 90 days, versions dated before 44910.5
    // go.
    const double limit = r_backUp::now() - days;
    for (int i = 0; i < st.count(); ++i) {
        const auto* dates = static_cast<const plat::TStringList*>(st.objects(i));
        for (int k = 0; k < dates->count(); ++k) {
            // A date that does not read is kept: it cannot be shown to be old.
            const double dt = dateman ? dateman->SQLtimeDT((*dates)[k]) : 0.0;
            if (dt != 0 && dt < limit)
                db->ExecSQL("DELETE FROM files WHERE filename = ? AND date = ?",
                            TsqlParams{st[i], (*dates)[k]});
        }
    }
    // Refreshed only after the loops, because a rebuild destroys the date lists they are walking.
    refreshTree();
}

void TbackUpDB::purge(const std::string& fileName) {
    if (db)
        db->ExecSQL("DELETE FROM files WHERE filename = ?", TsqlParams{fileName});
    refreshTree();
}

void TbackUpDB::deleteVersion(const std::string& fileName, const std::string& date) {
    if (db)
        db->ExecSQL("DELETE FROM files WHERE filename = ? AND date = ?",
                    TsqlParams{fileName, date});
    refreshTree();
}

// The returned list lasts only until the next refreshTree or clearTree; an unknown name gets the
// shared empty list.
const plat::TStringList& TbackUpDB::getVersions(const std::string& fileName) const {
    for (int i = 0; i < st.count(); ++i)
        if (st[i] == fileName)
            return *static_cast<const plat::TStringList*>(st.objects(i));
    return empty;
}

void TbackUpDB::clearTree() {
    // st holds plain pointers to lists owned by dateLists, so it is emptied first.
    st.clear();
    dateLists.clear();
}

void TbackUpDB::refreshTree() {
    clearTree();
    if (db) {
        // The safety copies of every main window stay out of the tree.
        const std::string copies = (os ? os->getTempDir() : std::string()) + "tempbackup";
        std::unordered_map<std::string, plat::TStringList*> byName;
        sqlite3_stmt* s = db->start("SELECT filename, date FROM files ORDER BY ROWID");
        while (s && db->getnext(s)) {
            const std::string name = db->getstr(s, 0);
            if (name.rfind(copies, 0) == 0 && name.size() >= 4 &&
                name.compare(name.size() - 4, 4, ".dra") == 0)
                continue;
            // The slot is null the first time a name appears; later rows of that name add to the
            // same list, so its dates stay in the order they were stored.
            plat::TStringList*& dates = byName[name];
            if (!dates) {
                dateLists.push_back(std::make_unique<plat::TStringList>());
                dates = dateLists.back().get();
                st.addObject(name, dates);
            }
            dates->add(db->getstr(s, 1));
        }
        db->finish(s);
    }
    st.sort();
    if (onRefreshTree)
        onRefreshTree(this);
}

} // namespace qv
