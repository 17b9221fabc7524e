/*
 * Keeps a persistent record of chosen names, one row per name and table, in an SQLite file. The
 * constructor prepares folder, database and table and notes success in `ready_`; add depends on
 * that flag and does nothing without it. A repeated choice only gets a new time.
 */
#include "controls/Trecent2.h"

#include "foundation/Tos.h"
#include "platform/sys/Folders.h"
#include "storage/TliteDB.h"
#include "storage/r_sqlite.h"

#include <ctime>
#include <filesystem>
#include <system_error>

namespace qv {

std::unique_ptr<Trecent2> recent2;

namespace {

// The current local time as a date-time number.
double nowDateTime() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    const double seconds = static_cast<double>(t) + static_cast<double>(local.tm_gmtoff);
    // 86400 seconds make a day, and 25569 days separate 30 December 1899 from 1 January 1970:
    // local noon on that day gives 0.5 + 25569 = 25569.5.
    return seconds / 86400.0 + 25569.0;
}

} // namespace

std::string Trecent2::defaultFile() {
    return plat::folders().localData + "recent2.db";
}

Trecent2::Trecent2(const std::string& filename)
    : db_(std::make_unique<TliteDB>()), fname_(filename) {
    std::error_code ec;
    // With `ec` passed, a failure to create the folder throws no filesystem error.
    std::filesystem::create_directories(std::filesystem::path(filename).parent_path(), ec);
    db_->setfile(filename);
    ready_ = db_->ExecSQL("CREATE TABLE IF NOT EXISTS `files` (`name` TEXT, `table` TEXT, `type` "
                          "INTEGER, `datetime` REAL)");
}

// Defined here because `unique_ptr` needs the complete TliteDB to delete it, and the header only
// declares it.
Trecent2::~Trecent2() = default;

void Trecent2::add(const std::string& name, const std::string& table) {
    if (!ready_ || name.empty())
        return;
    const double when = nowDateTime();
    const int64_t type = os ? os->getFileType(name) : 0;
    bool found = false;
    if (sqlite3_stmt* s = db_->start("SELECT ROWID FROM `files` WHERE `name` = ? AND `table` = ?",
                                     {name, table})) {
        found = db_->getnext(s);
        // The lookup is finished before the same table is written.
        db_->finish(s);
    }
    if (found)
        (void)db_->ExecSQL("UPDATE `files` SET `datetime` = ? WHERE `name` = ? AND `table` = ?",
                           {when, name, table});
    else
        (void)db_->ExecSQL("INSERT INTO `files` VALUES (?, ?, ?, ?)", {name, table, type, when});
}

} // namespace qv
