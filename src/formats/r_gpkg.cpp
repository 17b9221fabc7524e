#include "formats/r_gpkg.h"

#include "platform/sys/TStringList.h"

#include <sqlite3.h>

namespace qv::r_gpkg {

bool gpkgLayers(const std::string& filename, plat::TStringList& list) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(filename.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    struct Closer {
        sqlite3* db;
        ~Closer() { sqlite3_close(db); }
    } closer{db};
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT table_name FROM gpkg_contents WHERE lower(data_type) = "
                           "'features' ORDER BY rowid",
                           -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    bool ok = true;
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(stmt, 0);
            if (t)
                list.add(reinterpret_cast<const char*>(t));
        } else {
            ok = rc == SQLITE_DONE;
            break;
        }
    }
    sqlite3_finalize(stmt);
    return ok;
}

} // namespace qv::r_gpkg
