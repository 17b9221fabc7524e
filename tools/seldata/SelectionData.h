#pragma once

#include <cstdint>
#include <string>

namespace qv {

class TgobArray;

// Random objects for the selection's tests and benchmark, the same on every run: points with
// a caption and three attribute columns, "name" (text), "count" (integer) and "ratio" (real, two
// decimals, stored with "."). Names are a word of a small vocabulary, a blank and a number, with
// the odd empty one; counts run from -50 to 9 999; ratios from 0 to 999.99.
namespace seldata {

inline constexpr uint64_t defaultSeed = 0x5EEDC0FFEE123457ull;

// Appends `count` objects to the collection, making the three columns first when it has none.
void fill(TgobArray& g, int32_t count, uint64_t seed = defaultSeed);

// An SQL text for the sqlite3 shell that makes table t (rowid, caption TEXT, name TEXT, count
// INTEGER, ratio REAL) holding the collection's objects, rowid = slot + 1, in one transaction.
[[nodiscard]] std::string sqlScript(TgobArray& g);

// A text as an SQL string literal.
[[nodiscard]] std::string sqlQuoted(const std::string& text);

} // namespace seldata
} // namespace qv
