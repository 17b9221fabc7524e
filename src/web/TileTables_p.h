#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {
class TliteDB;
}

// The tile tables of the SQLite tile caches: one table per level, named by the level in
// decimal, with the columns col, row, date and tile and a unique index on (col, row), so that a
// look-up reads one row and a tile stored again replaces the old copy.
namespace qv::r_tiles::tables {

// Makes the level's table when it is missing; an existing table gets its index (rows that an
// older file holds twice are kept once, the newest).
void ensure(TliteDB& db, int32_t level);
// Adds the index to the level's table when the table exists.
void index(TliteDB& db, int32_t level);
[[nodiscard]] bool exists(TliteDB& db, int32_t level, int32_t col, int32_t row);
// The stored bytes of a tile; false when there is no row or its blob is empty.
bool blob(TliteDB& db, int32_t level, int32_t col, int32_t row, std::vector<uint8_t>& mem);
// Stores (replacing) a tile with the day number.
bool store(TliteDB& db, int32_t level, int32_t col, int32_t row, int32_t day,
           const std::vector<uint8_t>& bytes);
// Deletes the rows of the level stored before `day` (nothing when the table is missing).
void purgeBefore(TliteDB& db, int32_t level, int32_t day);
void clear(TliteDB& db, int32_t level);
// The file's bytes; false when it cannot be read.
bool readBytes(const std::string& file, std::vector<uint8_t>& bytes);

} // namespace qv::r_tiles::tables
