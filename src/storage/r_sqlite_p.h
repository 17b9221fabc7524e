#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Reading SQL text of the database layer: stored creation statements are split into their
// column definitions and table constraints, and names are read back from definitions in any of
// SQLite's quoting styles ('name', "name", `name`, [name], bare).
namespace qv::sqltext {

// The library copies bound bytes at once.
inline sqlite3_destructor_type transient() {
    return reinterpret_cast<sqlite3_destructor_type>(static_cast<intptr_t>(-1));
}

[[nodiscard]] std::string trim(std::string_view s);

// The index just after the quoted name, string or comment that starts at `i`, or i + 1 when
// none starts there. An unterminated one runs to the end of the text.
[[nodiscard]] std::size_t skipToken(std::string_view s, std::size_t i);

// The pieces of a list split at its commas that stand outside parentheses, quotes and comments;
// each piece trimmed, empty pieces dropped.
[[nodiscard]] std::vector<std::string> splitTopLevel(std::string_view body);

// A name without its quotes: 'a''b', "a""b" and `a``b` give a'b, a"b and a`b; [a b] gives a b;
// anything else comes back trimmed.
[[nodiscard]] std::string unquote(std::string_view token);

// The first name of a definition (a column's name), without its quotes; leading comments are
// skipped.
[[nodiscard]] std::string leadingName(std::string_view definition);

// True for a table constraint (CONSTRAINT, PRIMARY KEY, UNIQUE, CHECK, FOREIGN KEY) rather than
// a column definition.
[[nodiscard]] bool isTableConstraint(std::string_view definition);

// A CREATE TABLE statement cut into the part before its column list, the list itself (without
// its parentheses) and the table options after it (WITHOUT ROWID, STRICT).
struct TcreateTable {
    bool ok = false;
    std::string head;
    std::string body;
    std::string tail;
};
[[nodiscard]] TcreateTable splitCreateTable(std::string_view sql);

// The geometry type names of GeoPackage and other spatial tables, upper case: their columns
// hold blobs.
[[nodiscard]] bool isGeometryName(std::string_view upper);

// A plain decimal number: optional sign, digits, optional fraction and exponent.
[[nodiscard]] bool isPlainNumber(std::string_view s);
// One complete string literal: single quotes around, inner ones doubled.
[[nodiscard]] bool isStringLiteral(std::string_view s);
// A plain SQL identifier: a letter or "_", then letters, digits or "_".
[[nodiscard]] bool isIdentifier(std::string_view s);

// A table name written "schema.'table'" (or with the table part in double quotes, backquotes
// or brackets) names a table of an attached database; any other name is one table name of the
// main database (`schema` empty). Both parts come back without their quotes.
void splitTableName(const std::string& table, std::string& schema, std::string& bare);
// The table name as it goes into a statement: each part quoted as an identifier.
[[nodiscard]] std::string tableRef(const std::string& table);

// The present local date and time as a date-time value (days since 30 December 1899).
[[nodiscard]] double nowDateTime();

} // namespace qv::sqltext
