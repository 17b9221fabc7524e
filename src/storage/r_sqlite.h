#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

// The library's own handle types; only the sources of this layer include <sqlite3.h>.
struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_blob;

namespace qv {

class TsqlBase;
class TliteDB;

// Blobs travel as byte vectors (the memory streams of the database layer). An array of blob
// pointers binds to the "?" parameters of a statement in order; a null pointer or an empty
// vector binds NULL.
using memArray = std::vector<const std::vector<uint8_t>*>;

// One value bound to a "?" parameter: NULL, an integer, a real, a text (UTF-8) or a blob (bytes
// borrowed for the length of the call; a null pointer or an empty vector binds NULL).
using TsqlValue =
    std::variant<std::nullptr_t, int64_t, double, std::string, const std::vector<uint8_t>*>;
// Values bound to parameters 1, 2, ... in order.
using TsqlParams = std::vector<TsqlValue>;

// Row ids are 64-bit in SQLite; lists of them keep every bit.
using TrowIds = std::vector<int64_t>;

namespace r_sqlite {

// The shared binding: created by the first database object, freed by finalization().
extern TsqlBase* q;

// The binding's instance, created when it does not exist yet.
TsqlBase& binding();

// The library is linked when the program is built, so it is always there. Parts of the program
// that could work without databases ask this before they create a database object.
[[nodiscard]] constexpr bool libraryPresent() {
    return true;
}

// True when the file's first six bytes are "SQLite" (the start of the SQLite file header); false
// for a file that cannot be read or holds fewer than six bytes.
[[nodiscard]] bool isSqlite(const std::string& filename);

// Copies the database `source` into the file `target` through the library's backup interface,
// so that a hot journal left by a process that died inside a transaction is rolled back first
// and the copy holds only committed data. The copy is written beside the target and renamed over
// it when complete; false (the target as it was) when the source cannot be read.
bool copyDatabase(const std::string& source, const std::string& target);

// Deletes a database file with its "-journal", "-wal" and "-shm" files; true when none is left.
bool deleteDatabase(const std::string& filename);

// Called before a column is deleted so that the user interface can handle the window messages
// that are waiting; the window layer installs it, and an empty hook does nothing.
extern std::function<void()> processMessages;

// The end of the unit at program exit: frees the shared binding (database objects that still
// exist are no longer registered).
void finalization();

} // namespace r_sqlite

} // namespace qv
