#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/base/Utf8.h"
#include "storage/TliteDB.h"
#include "storage/TsqlBase.h"
#include "storage/r_sqlite_p.h"

#include <algorithm>
#include <limits>

// Column changes of existing tables.
//
// Vocabulary: a table's *shape* is its stored creation statement cut into column definitions
// (in column order), table constraints and table options. A *rebuild* makes the new shape under
// a scratch name, copies every row into it (row ids included), drops the old table, renames the
// new one and makes the old table's indexes and triggers again; it runs inside a savepoint and
// stops and rolls back at the first failing statement, so the table is never lost. Changes that
// SQLite's own ALTER TABLE can make (adding a column at the end, dropping columns, renaming a
// column) are made that way and need no rebuild.

namespace qv {

struct TliteDB::Trebuild {
    std::vector<std::string> definitions; // column definitions, then table constraints
    std::string tail;                     // table options (WITHOUT ROWID, STRICT)
    std::vector<std::string> targets;     // columns of the new table filled from...
    std::vector<std::string> sources;     // ...these columns of the old one
    std::vector<std::string> dropped;     // columns that go (indexes on them are not made again)
};

namespace {

std::string fileLine(const std::string& fname) {
    return "\rFile: " + fname;
}

int indexOfName(const std::vector<std::string>& names, const std::string& name) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (plat::sameTextAscii(names[i], name))
            return static_cast<int>(i);
    return -1;
}

std::string joinNames(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) {
        if (!s.empty())
            s += ", ";
        s += TsqlBase::quoteName(n);
    }
    return s;
}

std::string join(const std::vector<std::string>& parts, const std::string& separator) {
    std::string s;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            s += separator;
        s += parts[i];
    }
    return s;
}

// A default the caller gave for a numeric or other non-text column goes in as it stands when it
// is a number or a complete string literal; any other text becomes a string literal, so that no
// caller's text turns into SQL.
std::string literal(const std::string& v) {
    if (v == "null" || sqltext::isPlainNumber(v) || sqltext::isStringLiteral(v))
        return v;
    return TsqlBase::q(v);
}

// A text default: a complete string literal stays, anything else is quoted.
std::string textLiteral(const std::string& v) {
    return sqltext::isStringLiteral(v) ? v : TsqlBase::q(v);
}

} // namespace

// ---- column definitions ----

std::string TliteDB::getColDef(const std::string& fieldname, int32_t ftType, const std::string& def,
                               int32_t option) {
    std::string s = TsqlBase::q(fieldname) + " " + TsqlBase::TypeName(ftType);
    switch (option) {
    case 1:
        s += " PRIMARY KEY";
        break;
    case 2:
        s += " UNIQUE";
        break;
    case 3:
        s += " NOT NULL";
        break;
    case 4:
        s += " NOT NULL PRIMARY KEY";
        break;
    default:
        break;
    }
    const bool given = !def.empty();
    std::string d;
    switch (ftType) {
    case 1:
        if (given)
            d = (def == "empty" || def == "null") ? "''" : textLiteral(def);
        break;
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
    case 20:
    case 26:
    case 28:
    case 52:
        d = given ? literal(def) : "0";
        break;
    case 5:
        d = given ? textLiteral(def) : "'no'";
        break;
    case 11:
        d = given ? TsqlBase::q(def) : "(strftime('%Y-%m-%dT%H:%M:%fZ','now'))";
        break;
    case 14:
    case 25:
        if (given)
            d = literal(def);
        break;
    case 16:
        if (given)
            d = TsqlBase::q(def);
        break;
    case 51:
        d = given ? TsqlBase::q(def) : "'black:40'";
        break;
    default:
        if (given)
            d = TsqlBase::genericType(ftType) == 1 ? (def == "empty" ? "''" : textLiteral(def))
                                                   : literal(def);
        break;
    }
    if (!d.empty() && d != "null")
        s += " DEFAULT " + d;
    return s;
}

bool TliteDB::addField(const std::string& fieldname, int32_t ftType) {
    return insertField("", fieldname, ftType, -1, "", 0);
}

bool TliteDB::addField(const std::string& fieldname, int32_t ftType, const std::string& def) {
    return insertField("", fieldname, ftType, -1, def, 0);
}

bool TliteDB::addField(const std::string& tablename, const std::string& fieldname, int32_t ftType,
                       const std::string& def) {
    return insertField(tablename, fieldname, ftType, -1, def, 0);
}

bool TliteDB::addPrimaryKeyField(const std::string& fieldname, int32_t ftType) {
    return insertField("", fieldname, ftType, -1, "", 1);
}

bool TliteDB::addPrimaryKeyField(const std::string& tablename, const std::string& fieldname,
                                 int32_t ftType, const std::string& def) {
    return insertField(tablename, fieldname, ftType, -1, def, 1);
}

bool TliteDB::addUniqueField(const std::string& tablename, const std::string& fieldname,
                             int32_t ftType, const std::string& def) {
    return insertField(tablename, fieldname, ftType, -1, def, 2);
}

bool TliteDB::insertField(const std::string& tablename, const std::string& fieldname,
                          int32_t ftType, int32_t index, const std::string& def, int32_t option) {
    const std::string definition = getColDef(fieldname, ftType, def, option);
    if (tablename.empty()) {
        Tos::addListID(newfields, definition, (ftType == 14 || ftType == 25) ? 3 : ftType);
        return true;
    }
    return addColumnToTable(tablename, definition, index);
}

void TliteDB::createSettingsTable() {
    if (tableExists("settings"))
        return;
    startTable("settings");
    addField("group", 1);
    addField("key", 1);
    addField("value", 1);
    addField("blob", 15);
    finishTable();
}

// ---- the shape of a table ----

std::vector<std::string> TliteDB::tableColumns(const std::string& table) {
    std::string schema;
    std::string bare;
    sqltext::splitTableName(table, schema, bare);
    std::vector<std::string> names;
    TstmtPtr stmt = prepare("SELECT name FROM pragma_table_xinfo(?, ?)",
                            {bare, schema.empty() ? std::string("main") : schema}, true);
    while (stmt && stepBounded(stmt.get()) == SQLITE_ROW)
        names.push_back(getstr(stmt.get(), 0));
    return names;
}

namespace {

struct TtableShape {
    bool ok = false;
    std::vector<std::string> columns;    // names, in column order
    std::vector<std::string> columnDefs; // their definitions
    std::vector<std::string> constraints;
    std::string tail;
};

TtableShape shapeOf(const std::string& creation, const std::vector<std::string>& realColumns) {
    TtableShape shape;
    const sqltext::TcreateTable parts = sqltext::splitCreateTable(creation);
    if (!parts.ok)
        return shape;
    for (std::string& d : sqltext::splitTopLevel(parts.body)) {
        if (sqltext::isTableConstraint(d)) {
            shape.constraints.push_back(std::move(d));
        } else {
            shape.columns.push_back(sqltext::leadingName(d));
            shape.columnDefs.push_back(std::move(d));
        }
    }
    shape.tail = parts.tail;
    // The text must describe exactly the columns the library reports, or it is not understood.
    if (shape.columns.size() != realColumns.size())
        return shape;
    for (std::size_t i = 0; i < realColumns.size(); ++i)
        if (!plat::sameTextAscii(shape.columns[i], realColumns[i]))
            return shape;
    shape.columns = realColumns;
    shape.ok = true;
    return shape;
}

} // namespace

std::string TliteDB::TableCreationStr(const std::string& tablename) {
    std::string schema;
    std::string bare;
    sqltext::splitTableName(tablename, schema, bare);
    if (schema.empty() && bare.size() >= 2 &&
        (bare.front() == '"' || bare.front() == '\'' || bare.front() == '`'))
        bare = bare.substr(1, bare.size() - 2);
    const std::string master = schema.empty() ? "sqlite_master" : schema + ".sqlite_master";
    if (!tableExists(master, bare))
        return {};
    const std::string masterRef =
        schema.empty() ? "sqlite_master" : TsqlBase::quoteName(schema) + ".sqlite_master";
    TstmtPtr stmt = prepare("SELECT sql FROM " + masterRef +
                                " WHERE type = 'table' AND name = ? COLLATE NOCASE",
                            {bare});
    if (stmt && stepBounded(stmt.get()) == SQLITE_ROW)
        return getstr(stmt.get(), 0);
    return {};
}

std::string TliteDB::TableCreationStr(const std::string& tablename,
                                      const plat::TStringList& columnswanted) {
    const sqltext::TcreateTable parts = sqltext::splitCreateTable(TableCreationStr(tablename));
    if (!parts.ok)
        return {};
    std::vector<std::string> definitions;
    for (const std::string& d : sqltext::splitTopLevel(parts.body))
        if (!sqltext::isTableConstraint(d))
            definitions.push_back(d);
    std::vector<std::string> kept;
    for (int w = 0; w < columnswanted.count(); ++w)
        for (const std::string& d : definitions)
            if (plat::sameTextAscii(sqltext::leadingName(d), columnswanted[w])) {
                kept.push_back(d);
                break;
            }
    if (kept.empty())
        return {};
    return "CREATE TABLE " + sqltext::tableRef(tablename) + " (" + join(kept, ",\r") + ")";
}

int32_t TliteDB::ColumnType(const std::string& table, const std::string& column) {
    TstmtPtr stmt = prepare("SELECT " + TsqlBase::quoteName(column) + " FROM " +
                                sqltext::tableRef(table) + " WHERE 0",
                            {}, true);
    return stmt ? ColumnType(stmt.get(), 0) : 0;
}

// ---- changing columns ----

bool TliteDB::queryInt64(const std::string& sql, const TsqlParams& params, int64_t& value) {
    TstmtPtr stmt = prepare(sql, params, true);
    if (!stmt || stepBounded(stmt.get()) != SQLITE_ROW ||
        sqlite3_column_type(stmt.get(), 0) == SQLITE_NULL)
        return false;
    value = sqlite3_column_int64(stmt.get(), 0);
    return true;
}

bool TliteDB::rebuildTable(const std::string& tableName, const Trebuild& plan) {
    // The name as the database keeps it, so that the rebuilt table keeps its letter case.
    std::string table = tableName;
    {
        TstmtPtr stmt = prepare(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE",
            {tableName}, true);
        if (stmt && stepBounded(stmt.get()) == SQLITE_ROW)
            table = getstr(stmt.get(), 0);
    }
    // With foreign keys enforced, dropping the old table would delete rows of other tables;
    // enforcement can only be switched off outside a transaction.
    int64_t foreignKeys = 0;
    if (!queryInt64("PRAGMA foreign_keys", {}, foreignKeys))
        foreignKeys = 0;
    if (foreignKeys != 0) {
        if (inTransaction()) {
            RaiseError("Columns cannot be changed while foreign keys are enforced in a "
                       "transaction" +
                           fileLine(fname),
                       table);
            return false;
        }
        run("PRAGMA foreign_keys=OFF");
    }
    const bool ok = inSavepoint("qv_rebuild", [&] {
        // The table's own indexes and triggers, to be made again on the new table.
        std::vector<std::string> objects;
        {
            TstmtPtr stmt =
                prepare("SELECT type, name, sql FROM sqlite_master WHERE tbl_name = ? COLLATE "
                        "NOCASE AND type IN ('index', 'trigger') AND sql IS NOT NULL ORDER BY "
                        "type, rowid",
                        {table});
            if (!stmt)
                return false;
            while (stepBounded(stmt.get()) == SQLITE_ROW) {
                const std::string type = getstr(stmt.get(), 0);
                const std::string name = getstr(stmt.get(), 1);
                bool keep = true;
                if (type == "index" && !plan.dropped.empty()) {
                    TstmtPtr cols = prepare("SELECT name FROM pragma_index_info(?)", {name}, true);
                    while (cols && stepBounded(cols.get()) == SQLITE_ROW)
                        if (indexOfName(plan.dropped, getstr(cols.get(), 0)) >= 0)
                            keep = false;
                }
                if (keep)
                    objects.push_back(getstr(stmt.get(), 2));
                else
                    r_base::log("index " + name + " of " + table + " goes with its column");
            }
        }
        int64_t sequence = 0;
        const bool hasSequence =
            tableExists("sqlite_sequence") &&
            queryInt64("SELECT seq FROM sqlite_sequence WHERE name = ? COLLATE NOCASE", {table},
                       sequence);

        std::string scratch = "t1_backup";
        for (int n = 2; tableExists(scratch); ++n)
            scratch = "t1_backup" + std::to_string(n);

        // Row ids go across explicitly, under a name that no column takes.
        std::string rowid;
        if (plat::asciiUpper(plan.tail).find("WITHOUT ROWID") == std::string::npos)
            for (const char* candidate : {"rowid", "_rowid_", "oid"})
                if (indexOfName(plan.targets, candidate) < 0 &&
                    indexOfName(plan.sources, candidate) < 0 &&
                    indexOfName(plan.dropped, candidate) < 0) {
                    rowid = candidate;
                    break;
                }
        const std::string lead = rowid.empty() ? "" : rowid + ", ";
        const std::string target = TsqlBase::quoteName(table);
        const std::string temp = TsqlBase::quoteName(scratch);

        if (!run("CREATE TABLE " + temp + " (" + join(plan.definitions, ", ") + ")" +
                 (plan.tail.empty() ? "" : " " + plan.tail)))
            return false;
        if (!run("INSERT INTO " + temp + " (" + lead + joinNames(plan.targets) + ") SELECT " +
                 lead + joinNames(plan.sources) + " FROM " + target))
            return false;
        if (!run("DROP TABLE " + target))
            return false;
        // The legacy rename leaves the views that name the table alone; they see the new table.
        int64_t legacy = 0;
        if (!queryInt64("PRAGMA legacy_alter_table", {}, legacy))
            legacy = 0;
        run("PRAGMA legacy_alter_table=ON");
        const bool renamed = run("ALTER TABLE " + temp + " RENAME TO " + target);
        if (legacy == 0)
            run("PRAGMA legacy_alter_table=OFF");
        if (!renamed)
            return false;
        for (const std::string& sql : objects)
            if (!run(sql))
                return false;
        // Triggers and views are made without looking at the columns they name. Adding and
        // dropping a column of our own makes the library read every trigger and view again, and
        // fail on one that names a column that is gone, as its own DROP COLUMN does; the stored
        // creation statement comes back as it was.
        int64_t dependants = 0;
        if (queryInt64("SELECT count(*) FROM sqlite_master WHERE type IN ('trigger', 'view')", {},
                       dependants) &&
            dependants > 0) {
            std::string probe = "qv_schema_check";
            while (indexOfName(plan.targets, probe) >= 0)
                probe += "_";
            run("PRAGMA legacy_alter_table=OFF");
            const std::string name = TsqlBase::quoteName(probe);
            const bool checked = run("ALTER TABLE " + target + " ADD COLUMN " + name + " TEXT") &&
                                 run("ALTER TABLE " + target + " DROP COLUMN " + name);
            if (legacy != 0)
                run("PRAGMA legacy_alter_table=ON");
            if (!checked)
                return false;
        }
        if (hasSequence && plat::asciiUpper(join(plan.definitions, " ")).find("AUTOINCREMENT") !=
                               std::string::npos) {
            if (!run("UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?",
                     {sequence, table}))
                return false;
            if (sqlite3_changes(fDB) == 0 &&
                !run("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)", {table, sequence}))
                return false;
        }
        return true;
    });
    if (foreignKeys != 0)
        run("PRAGMA foreign_keys=ON");
    gettables();
    return ok;
}

bool TliteDB::addColumnToTable(const std::string& table, const std::string& definition,
                               int32_t index) {
    if (!tableExists(table)) {
        RaiseError("Table does not exist" + fileLine(fname), table);
        return false;
    }
    const TtableShape shape = shapeOf(TableCreationStr(table), tableColumns(table));
    if (!shape.ok) {
        RaiseError("The creation statement of the table could not be read" + fileLine(fname),
                   table);
        return false;
    }
    const auto count = static_cast<int32_t>(shape.columns.size());
    if (index > count) {
        RaiseError("Column position out of range" + fileLine(fname), definition);
        return false;
    }
    if (index < 0 || index == count) {
        const std::string sql =
            "ALTER TABLE " + sqltext::tableRef(table) + " ADD COLUMN " + definition;
        if (inSavepoint("qv_add", [&] { return run(sql, {}, true); }))
            return true;
        index = count; // a column SQLite cannot add (a non-constant default, a key) is rebuilt
    }
    Trebuild plan;
    plan.definitions = shape.columnDefs;
    plan.definitions.insert(plan.definitions.begin() + index, definition);
    plan.definitions.insert(plan.definitions.end(), shape.constraints.begin(),
                            shape.constraints.end());
    plan.tail = shape.tail;
    plan.targets = shape.columns;
    plan.sources = shape.columns;
    return rebuildTable(table, plan);
}

bool TliteDB::changeColumns(const std::string& table, const std::vector<std::string>& wanted) {
    if (!tableExists(table)) {
        RaiseError("Table does not exist" + fileLine(fname), table);
        return false;
    }
    const TtableShape shape = shapeOf(TableCreationStr(table), tableColumns(table));
    if (!shape.ok) {
        RaiseError("The creation statement of the table could not be read" + fileLine(fname),
                   table);
        return false;
    }
    std::vector<std::string> kept; // wanted columns that exist, in the wanted order
    for (const std::string& w : wanted) {
        const int i = indexOfName(shape.columns, w);
        if (i >= 0 && indexOfName(kept, w) < 0)
            kept.push_back(shape.columns[static_cast<std::size_t>(i)]);
    }
    if (kept.empty()) {
        RaiseError("A table keeps at least one column" + fileLine(fname), table);
        return false;
    }
    std::vector<std::string> dropped;
    std::vector<std::string> keptInPlace;
    for (const std::string& c : shape.columns)
        (indexOfName(kept, c) >= 0 ? keptInPlace : dropped).push_back(c);
    if (keptInPlace == kept) {
        if (dropped.empty())
            return true;
        // Columns that are keys, indexed or named by constraints cannot be dropped by the
        // library; the rebuild below takes them out.
        const std::string ref = sqltext::tableRef(table);
        if (inSavepoint("qv_drop", [&] {
                for (const std::string& d : dropped)
                    if (!run("ALTER TABLE " + ref + " DROP COLUMN " + TsqlBase::quoteName(d), {},
                             true))
                        return false;
                return true;
            }))
            return true;
    }
    Trebuild plan;
    for (const std::string& c : kept)
        plan.definitions.push_back(
            shape.columnDefs[static_cast<std::size_t>(indexOfName(shape.columns, c))]);
    plan.definitions.insert(plan.definitions.end(), shape.constraints.begin(),
                            shape.constraints.end());
    plan.tail = shape.tail;
    plan.targets = kept;
    plan.sources = kept;
    plan.dropped = dropped;
    return rebuildTable(table, plan);
}

bool TliteDB::ReorderColumns(const std::string& table, const plat::TStringList& columnswanted) {
    std::vector<std::string> wanted;
    for (int i = 0; i < columnswanted.count(); ++i)
        wanted.push_back(columnswanted[i]);
    return changeColumns(table, wanted);
}

bool TliteDB::DeleteColumn(const std::string& table, const std::string& name) {
    std::vector<std::string> columns = tableColumns(table);
    const int i = indexOfName(columns, name);
    if (i < 0)
        return false;
    columns.erase(columns.begin() + i);
    if (r_sqlite::processMessages)
        r_sqlite::processMessages();
    return changeColumns(table, columns);
}

bool TliteDB::DeleteColumns(const std::string& table, const std::string& barList) {
    std::vector<std::string> columns = tableColumns(table);
    std::string rest = barList;
    bool found = false;
    while (!rest.empty()) {
        const std::size_t bar = rest.find('|');
        std::string name = rest.substr(0, bar);
        rest = bar == std::string::npos ? std::string() : rest.substr(bar + 1);
        name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
        name = sqltext::trim(name);
        const int i = indexOfName(columns, name);
        if (i >= 0) {
            columns.erase(columns.begin() + i);
            found = true;
        }
    }
    if (!found)
        return false;
    if (r_sqlite::processMessages)
        r_sqlite::processMessages();
    return changeColumns(table, columns);
}

bool TliteDB::swapColumns(const std::string& table, const std::string& colnameA,
                          const std::string& colnameB) {
    if (!tableExists(table))
        return false;
    std::vector<std::string> columns = tableColumns(table);
    const int a = indexOfName(columns, colnameA);
    const int b = indexOfName(columns, colnameB);
    if (a < 0 || b < 0)
        return false;
    std::swap(columns[static_cast<std::size_t>(a)], columns[static_cast<std::size_t>(b)]);
    return changeColumns(table, columns);
}

bool TliteDB::renameColumn(const std::string& table, const std::string& oldname,
                           const std::string& newname) {
    if (newname.empty() || !tableExists(table))
        return false;
    const std::vector<std::string> columns = tableColumns(table);
    const int from = indexOfName(columns, oldname);
    const int clash = indexOfName(columns, newname);
    // A new name may differ from the old one in letter case only.
    if (from < 0 || (clash >= 0 && clash != from))
        return false;
    return ExecSQL("ALTER TABLE " + sqltext::tableRef(table) + " RENAME COLUMN " +
                   TsqlBase::quoteName(columns[static_cast<std::size_t>(from)]) + " TO " +
                   TsqlBase::quoteName(newname));
}

} // namespace qv
