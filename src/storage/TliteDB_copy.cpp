#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/base/Utf8.h"
#include "storage/TLiteColumn.h"
#include "storage/TliteDB.h"
#include "storage/TliteRead.h"
#include "storage/TsqlBase.h"
#include "storage/csvText_p.h"
#include "storage/r_sqlite_p.h"

#include <algorithm>
#include <deque>
#include <unordered_set>

// Copying tables between databases and the CSV export of a table.
//
// Vocabulary: the *other* file is the database file named by the caller. It is *attached* to
// this connection as the schema "newdb" when both files have the same text encoding and no
// transaction is open (the library refuses anything else); otherwise it is opened with a second
// connection and rows travel *across*: read there, inserted here with each value bound as the
// other file holds it. A *replacement* makes the copy under a temporary name, then drops the old
// table and renames the copy in the same transaction.

namespace qv {

namespace {

std::string fileLine(const std::string& fname) {
    return "\rFile: " + fname;
}

std::string optionalWhere(const std::string& wherestr) {
    return wherestr.empty() ? std::string() : " WHERE (" + wherestr + ")";
}

std::string join(const std::vector<std::string>& parts, const std::string& separator) {
    std::string s;
    for (std::size_t i = 0; i < parts.size(); ++i)
        s += (i > 0 ? separator : "") + parts[i];
    return s;
}

bool isInternalTable(const std::string& name) {
    return plat::asciiLower(name).rfind("sqlite_", 0) == 0;
}

} // namespace

struct TliteDB::Tcopy {
    // The other file, which must exist (a missing file is reported, not created).
    static std::unique_ptr<TliteDB> openExisting(TliteDB& self, const std::string& filename) {
        if (os == nullptr || !os->FileExists(filename)) {
            self.RaiseError("The database file does not exist" + fileLine(self.fname), filename);
            return nullptr;
        }
        auto other = std::make_unique<TliteDB>();
        other->foreign = true;
        other->setfile(filename);
        if (!other->valid())
            return nullptr;
        return other;
    }

    static bool attachable(const TliteDB& self, const TliteDB& other) {
        return !self.inTransaction() && self.encoding == other.encoding;
    }

    static bool attach(TliteDB& self, const std::string& filename) {
        return self.ExecSQL("ATTACH DATABASE ? AS newdb", TsqlParams{filename}, false);
    }

    static void detach(TliteDB& self) { self.ExecSQL("DETACH newdb", TsqlParams{}, false); }

    // The table of the attached file.
    static std::string attached(const std::string& table) { return "newdb." + TsqlBase::q(table); }

    // `base`, or `base` with " (2)", " (3)" ..., whichever is neither a table of the schema nor
    // one of the names already taken.
    static std::string freeName(TliteDB& db, const std::string& schema, const std::string& base,
                                plat::TStringList& taken) {
        const std::string master = schema.empty() ? "sqlite_master" : schema + ".sqlite_master";
        std::string name = base;
        for (int n = 2; db.tableExists(master, name) || taken.indexOf(name) >= 0; ++n)
            name = base + " (" + std::to_string(n) + ")";
        taken.add(name);
        return name;
    }

    static std::string ref(const std::string& schema, const std::string& table) {
        return (schema.empty() ? "" : TsqlBase::quoteName(schema) + ".") +
               TsqlBase::quoteName(table);
    }

    static bool dropIfThere(TliteDB& db, const std::string& schema, const std::string& table) {
        const std::string master = schema.empty() ? "sqlite_master" : schema + ".sqlite_master";
        return !db.tableExists(master, table) || db.run("DROP TABLE " + ref(schema, table));
    }

    // Renamed in the legacy way, so that a view naming a table that is gone for the moment does
    // not stop the rename; views and triggers that name the new name see the new table.
    static bool rename(TliteDB& db, const std::string& schema, const std::string& from,
                       const std::string& to) {
        int64_t legacy = 0;
        if (!db.queryInt64("PRAGMA legacy_alter_table", {}, legacy))
            legacy = 0;
        db.run("PRAGMA legacy_alter_table=ON");
        const bool ok =
            db.run("ALTER TABLE " + ref(schema, from) + " RENAME TO " + TsqlBase::quoteName(to));
        if (legacy == 0)
            db.run("PRAGMA legacy_alter_table=OFF");
        return ok;
    }

    // A new table of `to` with the structure of a table of `from` (only the wanted columns when
    // a list is given), filled with the rows of the clause.
    static bool copyAcross(TliteDB& from, const std::string& fromTable, TliteDB& to,
                           const std::string& toTable, const std::string& wherestr,
                           const plat::TStringList* columnswanted) {
        const std::string creation = columnswanted != nullptr
                                         ? from.TableCreationStr(fromTable, *columnswanted)
                                         : from.TableCreationStr(fromTable);
        const sqltext::TcreateTable parts = sqltext::splitCreateTable(creation);
        if (!parts.ok) {
            to.RaiseError("The table to copy has no creation statement" + fileLine(from.fname),
                          fromTable);
            return false;
        }
        std::vector<std::string> names;
        for (const std::string& d : sqltext::splitTopLevel(parts.body))
            if (!sqltext::isTableConstraint(d))
                names.push_back(TsqlBase::quoteName(sqltext::leadingName(d)));
        if (!to.run("CREATE TABLE " + sqltext::tableRef(toTable) + " (" + parts.body + ")" +
                    (parts.tail.empty() ? "" : " " + parts.tail)))
            return false;
        const std::string cols = join(names, ", ");
        return to.copyRowsFrom(
                   from,
                   "SELECT " + cols + " FROM " + sqltext::tableRef(fromTable) +
                       optionalWhere(wherestr),
                   {}, "INSERT INTO " + sqltext::tableRef(toTable) + " (" + cols + ")") >= 0;
    }

    // Copies the tables of another file under temporary names, then replaces the local tables
    // of the same names by them; with `onlyThese` every other local table goes as well. All or
    // nothing.
    static bool importTables(TliteDB& self, const std::string& filename,
                             const std::vector<std::string>& tables, bool onlyThese) {
        std::unique_ptr<TliteDB> other = openExisting(self, filename);
        if (!other)
            return false;
        plat::TStringList finals;
        for (const std::string& t : tables)
            if (!t.empty() && finals.indexOf(t) < 0)
                finals.add(t);
        const bool viaAttach = attachable(self, *other);
        if (viaAttach) {
            other.reset();
            if (!attach(self, filename))
                return false;
        }
        const bool ok = self.inSavepoint("qv_import", [&] {
            // No temporary name may be the final name of another table.
            plat::TStringList taken;
            for (int i = 0; i < finals.count(); ++i)
                taken.add(finals[i]);
            std::vector<std::string> temps;
            for (int i = 0; i < finals.count(); ++i) {
                const std::string temp = freeName(self, "", "x-" + finals[i], taken);
                const bool copied =
                    viaAttach ? self.docopyTable(attached(finals[i]), temp, "", nullptr, false)
                              : copyAcross(*other, finals[i], self, temp, "", nullptr);
                if (!copied)
                    return false;
                temps.push_back(temp);
            }
            for (int i = 0; i < finals.count(); ++i)
                if (!dropIfThere(self, "", finals[i]) ||
                    !rename(self, "", temps[static_cast<std::size_t>(i)], finals[i]))
                    return false;
            if (onlyThese) {
                std::vector<std::string> others;
                {
                    TstmtPtr stmt =
                        self.prepare("SELECT name FROM sqlite_master WHERE type = 'table'");
                    while (stmt && self.stepBounded(stmt.get()) == SQLITE_ROW)
                        others.push_back(self.getstr(stmt.get(), 0));
                }
                for (const std::string& t : others)
                    if (finals.indexOf(t) < 0 && !isInternalTable(t) &&
                        !self.run("DROP TABLE " + TsqlBase::quoteName(t)))
                        return false;
            }
            return true;
        });
        if (viaAttach)
            detach(self);
        self.gettables();
        return ok;
    }

    // A value of the current row of a statement, to be bound elsewhere; blob bytes are kept in
    // `store`.
    static TsqlValue valueOf(sqlite3_stmt* stmt, int32_t col,
                             std::deque<std::vector<uint8_t>>& store) {
        if (stmt == nullptr || col < 0)
            return nullptr;
        switch (sqlite3_column_type(stmt, col)) {
        case SQLITE_INTEGER:
            return static_cast<int64_t>(sqlite3_column_int64(stmt, col));
        case SQLITE_FLOAT:
            return sqlite3_column_double(stmt, col);
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
            const auto n = static_cast<std::size_t>(sqlite3_column_bytes(stmt, col));
            return text != nullptr ? std::string(text, n) : std::string();
        }
        case SQLITE_BLOB: {
            const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, col));
            const auto n = static_cast<std::size_t>(sqlite3_column_bytes(stmt, col));
            store.emplace_back(p, p + (p != nullptr ? n : 0));
            return &store.back();
        }
        default:
            return nullptr;
        }
    }
};

// ---- CSV ----

bool TliteDB::SaveAsCSV(const std::string& filename, const std::string& table,
                        const std::string& wherestr, const std::vector<int64_t>& rowIdList) {
    plat::TStringList lines;
    TstmtPtr stmt =
        prepare("SELECT ROWID,* FROM " + sqltext::tableRef(table) + optionalWhere(wherestr));
    if (stmt) {
        const std::unordered_set<int64_t> wanted(rowIdList.begin(), rowIdList.end());
        const int32_t n = ColumnCount(stmt.get());
        std::vector<int32_t> generic(static_cast<std::size_t>(std::max(n, 0)), 1);
        std::vector<std::string> fields;
        for (int32_t i = 1; i < n; ++i) {
            generic[static_cast<std::size_t>(i)] = TsqlBase::genericType(ColumnType(stmt.get(), i));
            if (generic[static_cast<std::size_t>(i)] != 15)
                fields.push_back(csv_detail::field(ColumnName(stmt.get(), i), true));
        }
        lines.add(join(fields, ","));
        while (stepBounded(stmt.get()) == SQLITE_ROW) {
            if (!wanted.empty() && wanted.count(getint64(stmt.get(), 0)) == 0)
                continue;
            fields.clear();
            for (int32_t i = 1; i < n; ++i) {
                const int32_t g = generic[static_cast<std::size_t>(i)];
                if (g == 15)
                    continue;
                // Numbers as the library renders them ("." whatever the locale); texts always
                // quoted; a NULL number stays an empty field.
                fields.push_back(csv_detail::field(getstr(stmt.get(), i), g == 1));
            }
            lines.add(join(fields, ","));
        }
    }
    return lines.saveToFile(filename, "\r\n");
}

// ---- copies within this database ----

bool TliteDB::copyTableStructure(const std::string& source, const std::string& newname) {
    std::string schema;
    std::string bare;
    sqltext::splitTableName(newname, schema, bare);
    std::string sourceSchema;
    std::string sourceBare;
    sqltext::splitTableName(source, sourceSchema, sourceBare);
    // The new table replaces any table of its name, so it must not be the source itself.
    if (schema == sourceSchema && plat::sameTextAscii(bare, sourceBare)) {
        RaiseError("A table cannot be copied onto itself" + fileLine(fname), source);
        return false;
    }
    const sqltext::TcreateTable parts = sqltext::splitCreateTable(TableCreationStr(source));
    if (!parts.ok)
        return false;
    if (schema.empty() && !deleteTable(newname))
        return false;
    if (!ExecSQL("CREATE TABLE " + sqltext::tableRef(newname) + " (" + parts.body + ")" +
                 (parts.tail.empty() ? "" : " " + parts.tail)))
        return false;
    if (schema.empty() && ftables.indexOf(newname) < 0)
        ftables.add(newname);
    return true;
}

bool TliteDB::copyTableStructure(const std::string& source, const std::string& newname,
                                 const plat::TStringList& columnswanted) {
    std::string schema;
    std::string bare;
    sqltext::splitTableName(newname, schema, bare);
    std::string sourceSchema;
    std::string sourceBare;
    sqltext::splitTableName(source, sourceSchema, sourceBare);
    if (schema == sourceSchema && plat::sameTextAscii(bare, sourceBare)) {
        RaiseError("A table cannot be copied onto itself" + fileLine(fname), source);
        return false;
    }
    const sqltext::TcreateTable parts =
        sqltext::splitCreateTable(TableCreationStr(source, columnswanted));
    if (!parts.ok)
        return false;
    if (schema.empty() && !deleteTable(newname))
        return false;
    if (!ExecSQL("CREATE TABLE " + sqltext::tableRef(newname) + " (" + parts.body + ")"))
        return false;
    if (schema.empty() && ftables.indexOf(newname) < 0)
        ftables.add(newname);
    return true;
}

bool TliteDB::docopyTable(const std::string& source, const std::string& newname,
                          const std::string& wherestr, const plat::TStringList* columnswanted,
                          bool addToList) {
    std::string cols = "*";
    if (columnswanted != nullptr) {
        // The wanted columns that the source has, in the order of the list.
        const sqltext::TcreateTable parts =
            sqltext::splitCreateTable(TableCreationStr(source, *columnswanted));
        std::vector<std::string> names;
        for (const std::string& d : sqltext::splitTopLevel(parts.body))
            if (!sqltext::isTableConstraint(d))
                names.push_back(TsqlBase::quoteName(sqltext::leadingName(d)));
        cols = join(names, ", ");
    }
    const bool ok = inSavepoint("qv_copy", [&] {
        const bool made = columnswanted != nullptr
                              ? copyTableStructure(source, newname, *columnswanted)
                              : copyTableStructure(source, newname);
        return made && ExecSQL("INSERT INTO " + sqltext::tableRef(newname) + " SELECT " + cols +
                               " FROM " + sqltext::tableRef(source) + optionalWhere(wherestr));
    });
    std::string schema;
    std::string bare;
    sqltext::splitTableName(newname, schema, bare);
    if (!ok) {
        gettables();
        return false;
    }
    if (addToList && schema.empty() && ftables.indexOf(newname) < 0)
        ftables.add(newname);
    return true;
}

bool TliteDB::copyTable(const std::string& source, const std::string& newname) {
    return docopyTable(source, newname, "", nullptr, true);
}

bool TliteDB::copyTable(const std::string& source, const std::string& newname,
                        const std::string& wherestr) {
    return docopyTable(source, newname, wherestr, nullptr, true);
}

bool TliteDB::copyTable(const std::string& source, const std::string& newname,
                        const std::string& wherestr, const plat::TStringList& columnswanted) {
    return docopyTable(source, newname, wherestr, &columnswanted, true);
}

// ---- rows across connections ----

int64_t TliteDB::copyRowsFrom(TliteDB& from, const std::string& select, const TsqlParams& params,
                              const std::string& insertHead) {
    TstmtPtr src = from.prepare(select, params);
    if (!src)
        return -1;
    const int n = sqlite3_column_count(src.get());
    if (n <= 0) {
        RaiseError("The statement gives no columns" + fileLine(from.fname), select);
        return -1;
    }
    std::string sql = insertHead + " VALUES (";
    for (int i = 0; i < n; ++i)
        sql += i > 0 ? ", ?" : "?";
    sql += ")";
    lastquery = sql;
    int64_t rows = -1;
    inSavepoint("qv_across", [&] {
        TstmtPtr dst = prepare(sql);
        if (!dst)
            return false;
        int64_t copied = 0;
        for (;;) {
            int32_t rc = from.stepBounded(src.get());
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW) {
                from.RaiseError("Error executing SQL statement\rError: " +
                                    TsqlBase::errorMessage(rc) + fileLine(from.fname),
                                select);
                return false;
            }
            sqlite3_reset(dst.get());
            rc = SQLITE_OK;
            for (int i = 0; i < n && rc == SQLITE_OK; ++i)
                rc = sqlite3_bind_value(dst.get(), i + 1, sqlite3_column_value(src.get(), i));
            if (rc == SQLITE_OK)
                rc = stepBounded(dst.get());
            if (rc != SQLITE_DONE) {
                RaiseError("Error executing SQL statement\rError: " + TsqlBase::errorMessage(rc) +
                               fileLine(fname),
                           sql);
                return false;
            }
            ++copied;
        }
        rows = copied;
        return true;
    });
    return rows;
}

// ---- imports and exports ----

bool TliteDB::ImportTables(const std::string& filename, const plat::TStringList& tablelist) {
    std::vector<std::string> tables;
    for (int i = 0; i < tablelist.count(); ++i)
        tables.push_back(tablelist[i]);
    return Tcopy::importTables(*this, filename, tables, false);
}

bool TliteDB::Replace(const std::string& filename) {
    std::vector<std::string> tables;
    {
        std::unique_ptr<TliteDB> other = Tcopy::openExisting(*this, filename);
        if (!other)
            return false;
        for (int i = 0; i < other->tables().count(); ++i)
            if (!isInternalTable(other->tables()[i]))
                tables.push_back(other->tables()[i]);
    }
    return Tcopy::importTables(*this, filename, tables, true);
}

bool TliteDB::ImportTable(const std::string& localTable, const std::string& filename,
                          const std::string& table, const std::string& wherestr,
                          const plat::TStringList* columnswanted) {
    std::unique_ptr<TliteDB> other = Tcopy::openExisting(*this, filename);
    if (!other)
        return false;
    // Names that differ only in letter case end as the other file's name.
    const std::string finalName = plat::sameTextAscii(table, localTable) ? table : localTable;
    const bool viaAttach = Tcopy::attachable(*this, *other);
    if (viaAttach) {
        other.reset();
        if (!Tcopy::attach(*this, filename))
            return false;
    }
    const bool ok = inSavepoint("qv_import", [&] {
        plat::TStringList taken;
        taken.add(finalName);
        const std::string temp = Tcopy::freeName(*this, "", "x-" + localTable, taken);
        const bool copied =
            viaAttach ? docopyTable(Tcopy::attached(table), temp, wherestr, columnswanted, false)
                      : Tcopy::copyAcross(*other, table, *this, temp, wherestr, columnswanted);
        return copied && Tcopy::dropIfThere(*this, "", localTable) &&
               Tcopy::rename(*this, "", temp, finalName);
    });
    if (viaAttach)
        Tcopy::detach(*this);
    gettables();
    return ok;
}

bool TliteDB::ExportTable(const std::string& localTable, const std::string& filename,
                          const std::string& table) {
    return ExportTable(localTable, nullptr, filename, table, "");
}

bool TliteDB::ExportTable(const std::string& localTable, const std::string& filename,
                          const std::string& table, const std::string& wherestr) {
    return ExportTable(localTable, nullptr, filename, table, wherestr);
}

bool TliteDB::ExportTable(const std::string& localTable, const plat::TStringList* columnswanted,
                          const std::string& filename, const std::string& table,
                          const std::string& wherestr) {
    if (!tableExists(localTable)) {
        RaiseError("Table does not exist" + fileLine(fname), localTable);
        return false;
    }
    // The other file is made when it does not exist yet.
    auto other = std::make_unique<TliteDB>();
    other->setfile(filename);
    if (!other->valid())
        return false;
    if (Tcopy::attachable(*this, *other)) {
        other.reset();
        if (!Tcopy::attach(*this, filename))
            return false;
        const bool ok = inSavepoint("qv_export", [&] {
            plat::TStringList taken;
            taken.add(table);
            const std::string temp = Tcopy::freeName(*this, "newdb", "x-" + table, taken);
            return docopyTable(localTable, Tcopy::attached(temp), wherestr, columnswanted, false) &&
                   Tcopy::dropIfThere(*this, "newdb", table) &&
                   Tcopy::rename(*this, "newdb", temp, table);
        });
        Tcopy::detach(*this);
        // Looking up tables of the attached file adds their names to the list of this one.
        gettables();
        return ok;
    }
    return other->inSavepoint("qv_export", [&] {
        plat::TStringList taken;
        taken.add(table);
        const std::string temp = Tcopy::freeName(*other, "", "x-" + table, taken);
        return Tcopy::copyAcross(*this, localTable, *other, temp, wherestr, columnswanted) &&
               Tcopy::dropIfThere(*other, "", table) && Tcopy::rename(*other, "", temp, table);
    });
}

// ---- appending and merging ----

bool TliteDB::AppendRecords(const std::string& localTable, const std::string& table,
                            const std::string& wherestr) {
    return ExecSQL("INSERT INTO " + sqltext::tableRef(localTable) + " SELECT * FROM " +
                   sqltext::tableRef(table) + " WHERE (" + wherestr + ")");
}

bool TliteDB::AppendRecords(const std::string& localTable, const std::string& filename,
                            const std::string& table, const std::string& wherestr) {
    if (filename.empty() || filename == fname)
        return AppendRecords(localTable, table, wherestr);
    std::unique_ptr<TliteDB> other = Tcopy::openExisting(*this, filename);
    if (!other)
        return false;
    if (!Tcopy::attachable(*this, *other))
        return copyRowsFrom(*other,
                            "SELECT * FROM " + sqltext::tableRef(table) + " WHERE (" + wherestr +
                                ")",
                            {}, "INSERT INTO " + sqltext::tableRef(localTable)) >= 0;
    if (!Tcopy::attach(*this, filename))
        return false;
    const bool ok = ExecSQL("INSERT INTO " + sqltext::tableRef(localTable) + " SELECT * FROM " +
                            Tcopy::ref("newdb", table) + " WHERE (" + wherestr + ")");
    Tcopy::detach(*this);
    return ok;
}

bool TliteDB::AppendRecords(const std::string& localTable, const std::string& filename,
                            const std::string& table, const std::string& indexcol,
                            const std::string& wherestr, bool overwriteExistingOfSameName) {
    std::unique_ptr<TliteDB> other = Tcopy::openExisting(*this, filename);
    if (!other)
        return false;
    plat::TStringList local;
    getColumnValues(localTable, indexcol, "", local);
    plat::TStringList found;
    other->getColumnValues(table, indexcol, wherestr, found);
    // Each key once: its rows come over together.
    plat::TStringList keys;
    for (int i = 0; i < found.count(); ++i)
        if (keys.indexOf(found[i]) < 0)
            keys.add(found[i]);
    const bool viaAttach = Tcopy::attachable(*this, *other);
    if (viaAttach && !Tcopy::attach(*this, filename))
        return false;
    const std::string key = TsqlBase::quoteName(indexcol);
    const std::string target = sqltext::tableRef(localTable);
    bool appended = false;
    const bool ok = inSavepoint("qv_append", [&] {
        for (int i = 0; i < keys.count(); ++i) {
            const std::string& value = keys[i];
            const bool here = local.indexOf(value) >= 0;
            if (here && !overwriteExistingOfSameName)
                continue;
            if (here &&
                !run("DELETE FROM " + target + " WHERE " + key + " = ? COLLATE NOCASE", {value}))
                return false;
            int64_t rows = 0;
            if (viaAttach) {
                if (!run("INSERT INTO " + target + " SELECT * FROM " + Tcopy::ref("newdb", table) +
                             " WHERE " + key + " = ?",
                         {value}))
                    return false;
                rows = sqlite3_changes64(fDB);
            } else {
                rows = copyRowsFrom(
                    *other, "SELECT * FROM " + sqltext::tableRef(table) + " WHERE " + key + " = ?",
                    {value}, "INSERT INTO " + target);
                if (rows < 0)
                    return false;
            }
            if (rows > 0)
                appended = true;
        }
        return true;
    });
    if (viaAttach)
        Tcopy::detach(*this);
    return ok && appended;
}

bool TliteDB::mergeTables(const std::string& localTable, const std::string& filename,
                          const std::string& table, const plat::TStringList& indexcols,
                          const std::string& wherestr) {
    if (!tableExists(localTable))
        return false;
    std::unique_ptr<TliteDB> other = Tcopy::openExisting(*this, filename);
    if (!other || !other->tableExists(table))
        return false;
    TliteRead theirs(other.get(), table);
    // Every missing column first, in one go, before the local reader reads the columns.
    {
        const std::vector<std::string> here = tableColumns(localTable);
        std::vector<std::string> definitions;
        for (int32_t i = 0; i < theirs.columnCount(); ++i) {
            const std::string& name = theirs.columns()[i];
            bool known = false;
            for (const std::string& h : here)
                known = known || plat::sameTextAscii(h, name);
            if (known)
                continue;
            int32_t code = theirs.getItem(i)->ftType;
            if (code == 14 || code == 25)
                code = 3; // keys are never copied, so the column is a plain integer here
            definitions.push_back(getColDef(name, code, "", 0));
        }
        if (!definitions.empty() && !inSavepoint("qv_addcols", [&] {
                for (const std::string& d : definitions)
                    if (!addColumnToTable(localTable, d, -1))
                        return false;
                return true;
            }))
            return false;
    }
    TliteRead mine(this, localTable);
    return inSavepoint("qv_merge", [&] {
        if (!theirs.StartRead(wherestr))
            return false;
        while (theirs.nextRow()) {
            std::string condition;
            TsqlParams keys;
            std::deque<std::vector<uint8_t>> blobKeys;
            for (int k = 0; k < indexcols.count(); ++k) {
                TLiteColumn* kc = theirs.getnamed(indexcols[k]);
                if (kc->colnameIndex < 0)
                    continue;
                condition +=
                    (condition.empty() ? "" : " AND ") + TsqlBase::quoteName(indexcols[k]) + " = ?";
                keys.push_back(Tcopy::valueOf(theirs.stmt, kc->startIndex, blobKeys));
            }
            const bool known = !condition.empty() && mine.exists(condition, keys);
            mine.clearvalues();
            for (int32_t i = 0; i < theirs.columnCount(); ++i) {
                TLiteColumn* target = mine.getnamed(theirs.columns()[i]);
                if (target->colnameIndex < 0 || target->primary)
                    continue;
                target->assign(*theirs.getItem(i));
            }
            if (!(known ? mine.update(condition, keys) : mine.insertNew())) {
                theirs.finishRead();
                return false;
            }
        }
        return theirs.validRead;
    });
}

bool TliteDB::renameTable(const std::string& oldname, const std::string& newname) {
    if (newname.empty() || ftables.indexOf(newname) >= 0 || tableExists(newname))
        return false;
    if (!ExecSQL("ALTER TABLE " + sqltext::tableRef(oldname) + " RENAME TO " +
                 TsqlBase::quoteName(newname)))
        return false;
    const int i = ftables.indexOf(oldname);
    if (i >= 0)
        ftables.setString(i, newname);
    else
        gettables();
    return true;
}

} // namespace qv
