/*
 * Reads and writes settings by group and key, with every value bound as a parameter instead of
 * pasted into the SQL. The typed calls turn numbers and yes/no values into text and end in the
 * string pair readString and writestring, while blobs have statements of their own. An operation
 * first runs init, which prepares the table, then usable, which reports a closed database, and
 * only then starts its statement. A started statement is finished before the method returns. The
 * overloads without a database argument forward to the object's own database, and r_settings hands
 * out one shared object created on first use.
 */
#include "storage/TsettingsDB.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/base/Utf8.h"
#include "platform/sys/Report.h"
#include "storage/TliteDB.h"
#include "storage/TsqlBase.h"
#include "storage/r_settings.h"
#include "storage/r_sqlite_p.h"

namespace qv {

namespace {

// Appended directly to a statement, hence the leading space. Its two placeholders come after those
// of the statement itself, so parameter lists end with group, key. The backquotes are needed
// because both column names are SQL keywords.
const std::string kSetting = " WHERE `group` = ? AND `key` = ?";

} // namespace

// Before os exists, a fixed name stands in for the program's name.
TsettingsDB::TsettingsDB() : TsettingsDB(os != nullptr ? os->fapp : std::string("quorvane")) {}

// The file must be set before init, which does nothing on a database that is not open. The member
// defaults already apply here, so init works on the table "settings". Without os the folder part
// is empty and the file name is relative, such as "quorvane.db".
TsettingsDB::TsettingsDB(const std::string& appname)
    : st(std::make_unique<plat::TStringList>()), db(std::make_unique<TliteDB>()) {
    db->setfile((os != nullptr ? os->fconfig : std::string()) + appname + ".db");
    init(*db);
}

TsettingsDB::~TsettingsDB() {
    db.reset();
    st.reset();
}

// Only the own database is prepared at once. Any other database gets the new table at its next
// operation, because the entries in `checked` are matched by table name too.
void TsettingsDB::setTable(const std::string& value) {
    ftable = value;
    init(*db);
}

// Called after init, which passes over a closed database in silence, so the report comes from
// here. The text includes the file name to show which database was meant.
bool TsettingsDB::usable(TliteDB& adb) {
    if (adb.db() != nullptr)
        return true;
    plat::report(plat::ReportKind::Error,
                 ClassName() + " the settings database is not open: " + adb.database());
    return false;
}

// Cheap enough to run before each operation: a remembered check costs only a look in the table
// list. The file name is part of the match because the same TliteDB object can be pointed at
// another file, which then needs its own check.
void TsettingsDB::init(TliteDB& adb) {
    if (adb.db() == nullptr)
        return;
    // Checked once per database file and table; the database's own table list tells whether
    // the table has gone since.
    for (const Tchecked& c : checked)
        if (c.db == &adb && c.file == adb.database() && plat::sameTextAscii(c.table, ftable) &&
            adb.tables().indexOf(ftable) >= 0)
            return;
    // Three cases: a missing table is created with all four columns, a table without "blob" gets
    // that column added, and a complete table is left alone. The type codes 1 and 15 are TEXT and
    // BLOB in TsqlBase's kTypeNames.
    if (!adb.tableExists(ftable)) {
        adb.startTable(ftable);
        adb.addField("group", 1);
        adb.addField("key", 1);
        adb.addField("value", 1);
        adb.addField("blob", 15);
        adb.finishTable();
    } else if (!adb.columnExists(ftable, "blob")) {
        adb.addField(ftable, "blob", 15, "");
    }
    // Tested again instead of assumed, so a failed creation is not remembered and the next
    // operation tries once more.
    if (adb.tableExists(ftable) && adb.columnExists(ftable, "blob")) {
        // Drops the entry of the same object and table first, which keeps one entry per pair. If
        // the object went from a.db to b.db, the entry for a.db is replaced here.
        std::erase_if(checked, [&](const Tchecked& c) {
            return c.db == &adb && plat::sameTextAscii(c.table, ftable);
        });
        checked.push_back({&adb, adb.database(), ftable});
    }
}

// Only asks whether a row is there, so it selects a constant. It neither prepares the table nor
// tests the connection; callers do both beforehand. A statement that cannot be started counts as
// not found.
bool TsettingsDB::existsIn(TliteDB& adb, const std::string& table, const std::string& group,
                           const std::string& akey) {
    sqlite3_stmt* s =
        adb.start("SELECT 1 FROM " + sqltext::tableRef(table) + kSetting, TsqlParams{group, akey});
    if (s == nullptr)
        return false;
    const bool found = adb.getnext(s);
    adb.finish(s);
    return found;
}

// The default is returned for a closed database, a failed statement and a missing row alike. A row
// that holds an empty text is a stored setting, so its text is returned and not the default.
std::string TsettingsDB::readString(TliteDB& adb, const std::string& tablename,
                                    const std::string& group, const std::string& akey,
                                    const std::string& def) {
    init(adb);
    if (!usable(adb))
        return def;
    sqlite3_stmt* s = adb.start("SELECT `value` FROM " + sqltext::tableRef(tablename) + kSetting,
                                TsqlParams{group, akey});
    if (s == nullptr)
        return def;
    std::string value = def;
    // The text has to be fetched before finish ends the statement.
    if (adb.getnext(s))
        value = adb.getstr(s, 0);
    adb.finish(s);
    return value;
}

// Updates the row if there is one, else inserts it. This look-up is what keeps one row per group
// and key, since init asks for no unique index. The update leaves a blob in the same row
// untouched.
bool TsettingsDB::writestring(TliteDB& adb, const std::string& tablename, const std::string& group,
                              const std::string& akey, const std::string& value) {
    init(adb);
    if (!usable(adb))
        return false;
    const std::string ref = sqltext::tableRef(tablename);
    if (existsIn(adb, tablename, group, akey))
        return adb.ExecSQL("UPDATE " + ref + " SET `value` = ?" + kSetting,
                           TsqlParams{value, group, akey});
    return adb.ExecSQL("INSERT INTO " + ref + " (`group`, `key`, `value`) VALUES (?, ?, ?)",
                       TsqlParams{group, akey, value});
}

std::string TsettingsDB::readString(TliteDB& adb, const std::string& group, const std::string& akey,
                                    const std::string& def) {
    return readString(adb, ftable, group, akey, def);
}

bool TsettingsDB::writestring(TliteDB& adb, const std::string& group, const std::string& akey,
                              const std::string& value) {
    return writestring(adb, ftable, group, akey, value);
}

// The default travels as text through the same conversion as a stored value: with no row and a
// default of 12, "12" is read back as 12. A stored text that is no integer does not bring the
// default back.
int32_t TsettingsDB::readInt(TliteDB& adb, const std::string& group, const std::string& akey,
                             int32_t def) {
    return Tos::StrToInt(readString(adb, group, akey, std::to_string(def)));
}

bool TsettingsDB::writeInt(TliteDB& adb, const std::string& group, const std::string& akey,
                           int32_t value) {
    return writestring(adb, group, akey, std::to_string(value));
}

// Because of the six decimals, a default of 0.0000001 comes back as 0.
double TsettingsDB::readDouble(TliteDB& adb, const std::string& group, const std::string& akey,
                               double def) {
    return Tos::StrToDoubleUK(readString(adb, group, akey, Tos::DoubleToStrUK(6, def)));
}

// The number of decimals decides what is kept; digits beyond it are lost for later reads.
bool TsettingsDB::writeDouble(TliteDB& adb, const std::string& group, const std::string& akey,
                              double value, int32_t decplaces) {
    return writestring(adb, group, akey, Tos::DoubleToStrUK(decplaces, value));
}

bool TsettingsDB::writeDouble(TliteDB& adb, const std::string& group, const std::string& akey,
                              double value) {
    return writeDouble(adb, group, akey, value, 6);
}

// The comparison is exact, so a stored "YES" or "1" reads as false even when the default is true.
bool TsettingsDB::readBool(TliteDB& adb, const std::string& group, const std::string& akey,
                           bool def) {
    return readString(adb, group, akey, Tos::BoolAsStr(def)) == "yes";
}

bool TsettingsDB::writeBool(TliteDB& adb, const std::string& group, const std::string& akey,
                            bool value) {
    return writestring(adb, group, akey, Tos::BoolAsStr(value));
}

// The buffer is emptied first, so no failure leaves old bytes in it. A row whose blob is empty
// returns false, just like a missing row.
bool TsettingsDB::readBlob(TliteDB& adb, const std::string& group, const std::string& akey,
                           std::vector<uint8_t>& mem) {
    mem.clear();
    init(adb);
    if (!usable(adb) || !existsIn(adb, ftable, group, akey))
        return false;
    sqlite3_stmt* s = adb.start("SELECT `blob` FROM " + sqltext::tableRef(ftable) + kSetting,
                                TsqlParams{group, akey});
    if (s == nullptr)
        return false;
    const bool found = adb.getnext(s) && adb.getBlob(s, 0, mem);
    adb.finish(s);
    return found && !mem.empty();
}

// The blob is passed by address, so `mem` must stay unchanged until ExecSQL returns. A new row
// gets an empty value text, which readString then finds instead of its default; an existing row
// keeps its text.
bool TsettingsDB::writeBlob(TliteDB& adb, const std::string& group, const std::string& akey,
                            const std::vector<uint8_t>& mem) {
    init(adb);
    if (!usable(adb))
        return false;
    const std::string ref = sqltext::tableRef(ftable);
    if (existsIn(adb, ftable, group, akey))
        return adb.ExecSQL("UPDATE " + ref + " SET `blob` = ?" + kSetting,
                           TsqlParams{&mem, group, akey});
    return adb.ExecSQL("INSERT INTO " + ref +
                           " (`group`, `key`, `value`, `blob`) VALUES (?, ?, '', ?)",
                       TsqlParams{group, akey, &mem});
}

bool TsettingsDB::exists(TliteDB& adb, const std::string& group, const std::string& akey) {
    init(adb);
    return usable(adb) && existsIn(adb, ftable, group, akey);
}

// The call to exists has already prepared the table and tested the connection. False therefore
// also means that there was nothing to delete.
bool TsettingsDB::eraseValue(TliteDB& adb, const std::string& group, const std::string& akey) {
    if (!exists(adb, group, akey))
        return false;
    return adb.ExecSQL("DELETE FROM " + sqltext::tableRef(ftable) + kSetting,
                       TsqlParams{group, akey});
}

// Unlike eraseValue, this does not look for rows before deleting.
bool TsettingsDB::eraseSection(TliteDB& adb, const std::string& group) {
    init(adb);
    if (!usable(adb))
        return false;
    return adb.ExecSQL("DELETE FROM " + sqltext::tableRef(ftable) + " WHERE `group` = ?",
                       TsqlParams{group});
}

bool TsettingsDB::eraseSection(const std::string& group) {
    return eraseSection(*db, group);
}

// Cleared before the checks, so a failure gives an empty list and not the lines of the group asked
// for last. Both overloads fill this one list; copy it if two groups are needed together.
const plat::TStringList& TsettingsDB::getSection(TliteDB& adb, const std::string& group) {
    st->clear();
    init(adb);
    if (!usable(adb))
        return *st;
    sqlite3_stmt* s =
        adb.start("SELECT `key`, `value` FROM " + sqltext::tableRef(ftable) + " WHERE `group` = ?",
                  TsqlParams{group});
    if (s == nullptr)
        return *st;
    while (adb.getnext(s))
        st->add(adb.getstr(s, 0) + "=" + adb.getstr(s, 1));
    adb.finish(s);
    return *st;
}

const plat::TStringList& TsettingsDB::getSection(const std::string& group) {
    return getSection(*db, group);
}

// This and the following overloads rely on `db`, which the constructor creates, and leave table
// checks and error reports to the methods they call.
std::string TsettingsDB::readString(const std::string& group, const std::string& akey,
                                    const std::string& def) {
    return readString(*db, group, akey, def);
}

bool TsettingsDB::writestring(const std::string& group, const std::string& akey,
                              const std::string& value) {
    return writestring(*db, group, akey, value);
}

double TsettingsDB::readDouble(const std::string& group, const std::string& akey, double def) {
    return readDouble(*db, group, akey, def);
}

bool TsettingsDB::writeDouble(const std::string& group, const std::string& akey, double value) {
    return writeDouble(*db, group, akey, value, 6);
}

int32_t TsettingsDB::readInt(const std::string& group, const std::string& akey, int32_t def) {
    return readInt(*db, group, akey, def);
}

bool TsettingsDB::writeInt(const std::string& group, const std::string& akey, int32_t value) {
    return writeInt(*db, group, akey, value);
}

bool TsettingsDB::readBool(const std::string& group, const std::string& akey, bool def) {
    return readBool(*db, group, akey, def);
}

bool TsettingsDB::writeBool(const std::string& group, const std::string& akey, bool value) {
    return writeBool(*db, group, akey, value);
}

// ---- the shared instance ----

namespace r_settings {

// Owned here: created by settings() and deleted by finalization().
TsettingsDB* fsettings = nullptr;

// The constructor takes the folder and program name from os, so os should be set up before the
// first call; otherwise the fallback name is used for the object's whole life.
TsettingsDB& settings() {
    if (fsettings == nullptr)
        fsettings = new TsettingsDB();
    return *fsettings;
}

// Setting the pointer to null makes a second call harmless and lets a later settings() build a new
// object. References obtained earlier are no longer valid after this.
void finalization() {
    delete fsettings;
    fsettings = nullptr;
}

} // namespace r_settings

} // namespace qv
