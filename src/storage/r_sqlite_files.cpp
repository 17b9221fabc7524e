/*
 * Copies and deletes SQLite databases as files on disk. copyDatabase fills a ".part" file through
 * the backup interface and renames it into place; deleteDatabase clears that file before and after
 * a failed copy.
 */
#include "storage/r_sqlite.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace qv::r_sqlite {

namespace {

struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbPtr = std::unique_ptr<sqlite3, CloseDb>;

DbPtr openFile(const std::string& name, int flags) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    // SQLite can hand back a handle even when opening fails, so it is owned before `rc` is tested.
    DbPtr held(db);
    if (rc != SQLITE_OK)
        return nullptr;
    sqlite3_busy_timeout(db, 2000);
    return held;
}

bool removeFile(const std::string& name) {
    return ::unlink(name.c_str()) == 0 || errno == ENOENT;
}

} // namespace

bool copyDatabase(const std::string& source, const std::string& target) {
    if (::access(source.c_str(), F_OK) != 0)
        return false;
    // Read-write, so that the library may roll back a hot journal; never created.
    DbPtr from = openFile(source, SQLITE_OPEN_READWRITE);
    if (!from)
        return false;
    const std::string part = target + ".part";
    deleteDatabase(part);
    bool done = false;
    {
        // The inner block closes the new database before the file is renamed.
        DbPtr to = openFile(part, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (to) {
            sqlite3_backup* b = sqlite3_backup_init(to.get(), "main", from.get(), "main");
            if (b) {
                const int rc = sqlite3_backup_step(b, -1);
                done = rc == SQLITE_DONE;
                // The finish call stands first so that it runs, and frees the backup, also after a
                // failed step.
                done = sqlite3_backup_finish(b) == SQLITE_OK && done;
            }
        }
    }
    if (!done || std::rename(part.c_str(), target.c_str()) != 0) {
        deleteDatabase(part);
        return false;
    }
    return true;
}

bool deleteDatabase(const std::string& filename) {
    bool ok = true;
    // removeFile stands before `ok` so that one failure does not skip the remaining files.
    for (const char* suffix : {"-journal", "-wal", "-shm", ""})
        ok = removeFile(filename + suffix) && ok;
    return ok;
}

} // namespace qv::r_sqlite
