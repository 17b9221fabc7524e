/*
 * Builds SQLite terrain databases for tests and runs further Python scripts for them. A caller
 * fills DbDataset values with DbTile entries, by hand or through nodeTile, and hands them to
 * writeTerrainDb. That turns the whole description into one JSON plan, with the blobs as hex text,
 * stores it in the TestHome beside a fixed script, and has python3 create the tables and rows. A
 * script that fails becomes a gtest failure carrying its error text.
 */
#pragma once

// Terrain databases written by python3's sqlite3 from the file format alone (tables, columns,
// blob layout), so that the reader is never judged against our own writer.

#include "support/Programs.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test {

// Nothing checks the fields against each other, so a test can describe a tile whose box, node
// counts and blob disagree. Only `id` is constrained: it is the primary key of the dataset's
// table, so a repeated id within one dataset makes the script fail.
struct DbTile {
    int64_t id = 1;
    std::string name;
    double minx = 0;
    double miny = 0;
    double maxx = 0;
    double maxy = 0;
    int64_t cols = 0;
    int64_t rows = 0;
    // The blob's heights in millimetres, row 0 first; raw bytes when `rawBlob` is set.
    std::vector<int32_t> mm;
    std::string rawBlob;
    // A flag of its own, because an empty rawBlob is also a possible blob: with useRaw set it is
    // written as zero bytes, and `mm` is ignored.
    bool useRaw = false;
};

// The box is written as given, not computed from the tiles, so it stays all zero unless the caller
// sets it. The stored count, by contrast, is taken from the length of `tiles`.
struct DbDataset {
    std::string name;
    double cellSize = 50;
    double minx = 0;
    double miny = 0;
    double maxx = 0;
    double maxy = 0;
    std::vector<DbTile> tiles;
};

// A tile of `cols` × `rows` nodes from its first node (x0, y0), its box reaching one cell less a
// millimetre past its last node, heights from a function of the node's world position.
inline DbTile nodeTile(int64_t id, double x0, double y0, int64_t cols, int64_t rows, double cell,
                       const std::function<double(double, double)>& z) {
    DbTile t;
    t.id = id;
    t.name = "t" + std::to_string(id);
    t.minx = x0;
    t.miny = y0;
    // With x0 = 0, cols = 3 and cell = 10 the last node lies at 20 and maxx is 29.999, just short
    // of 30, where an adjoining tile would start.
    t.maxx = x0 + static_cast<double>(cols) * cell - 0.001;
    t.maxy = y0 + static_cast<double>(rows) * cell - 0.001;
    t.cols = cols;
    t.rows = rows;
    // Columns vary fastest, so node (c, r) lands at mm[r * cols + c]; a height of 12.34 is stored
    // as 12340.
    for (int64_t r = 0; r < rows; ++r)
        for (int64_t c = 0; c < cols; ++c)
            t.mm.push_back(static_cast<int32_t>(std::lround(
                z(x0 + static_cast<double>(c) * cell, y0 + static_cast<double>(r) * cell) * 1000)));
    return t;
}

// Escapes only quotes and backslashes, so names must not hold control characters such as newlines,
// which Python's json.load rejects inside strings.
inline std::string jsonText(const std::string& s) {
    std::string out = "\"";
    for (const char ch : s) {
        if (ch == '"' || ch == '\\')
            out += '\\';
        out += ch;
    }
    return out + "\"";
}

// Seventeen significant digits let a double survive the trip through text unchanged. NaN and the
// infinities use the spellings Python's json module accepts beyond standard JSON.
inline std::string jsonNumber(double v) {
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v > 0 ? "Infinity" : "-Infinity";
    std::ostringstream o;
    o.precision(17);
    o << v;
    return o.str();
}

// Writes the database; `fixedTables` adds settings with its row (datasets is always made).
inline void writeTerrainDb(const TestHome& home, const std::string& file,
                           const std::vector<DbDataset>& sets, bool fixedTables = true) {
    static const char* hex = "0123456789abcdef";
    std::string plan =
        std::string("{\"fixed\": ") + (fixedTables ? "true" : "false") + ", \"sets\": [";
    for (size_t i = 0; i < sets.size(); ++i) {
        const DbDataset& s = sets[i];
        plan += (i ? ", " : "") + std::string("{\"name\": ") + jsonText(s.name) +
                ", \"cell\": " + jsonNumber(s.cellSize) + ", \"box\": [" + jsonNumber(s.minx) +
                ", " + jsonNumber(s.miny) + ", " + jsonNumber(s.maxx) + ", " + jsonNumber(s.maxy) +
                "], \"tiles\": [";
        for (size_t k = 0; k < s.tiles.size(); ++k) {
            const DbTile& t = s.tiles[k];
            std::string bytes = t.rawBlob;
            if (!t.useRaw) {
                bytes.clear();
                for (const int32_t v : t.mm) {
                    // Goes through unsigned so that the shifts see the two's complement bits; the
                    // bytes come out lowest first, whatever the host's byte order. 1000 becomes e8
                    // 03 00 00, and -2 becomes fe ff ff ff.
                    const auto u = static_cast<uint32_t>(v);
                    for (int b = 0; b < 4; ++b)
                        bytes += static_cast<char>((u >> (8 * b)) & 0xff);
                }
            }
            // JSON text cannot carry arbitrary bytes, so the blob travels as two hex digits per
            // byte and bytes.fromhex restores it.
            std::string h;
            for (const char ch : bytes) {
                h += hex[(static_cast<unsigned char>(ch) >> 4) & 15];
                h += hex[static_cast<unsigned char>(ch) & 15];
            }
            plan += (k ? ", " : "") + std::string("{\"id\": ") + std::to_string(t.id) +
                    ", \"name\": " + jsonText(t.name) + ", \"box\": [" + jsonNumber(t.minx) + ", " +
                    jsonNumber(t.miny) + ", " + jsonNumber(t.maxx) + ", " + jsonNumber(t.maxy) +
                    "], \"cols\": " + std::to_string(t.cols) +
                    ", \"rows\": " + std::to_string(t.rows) + ", \"blob\": \"" + h + "\"}";
        }
        plan += "]}";
    }
    plan += "]}";
    const std::string planFile = home.writeFile("plan.json", plan);
    // The tables are created without IF NOT EXISTS, so `file` must not already contain them.
    const std::string script = home.writeFile("makedb.py", R"PY(
import json, sqlite3, sys
plan = json.load(open(sys.argv[1]))
db = sqlite3.connect(sys.argv[2])
def q(name):
    return "`" + name.replace("`", "``") + "`"
def create(table, cols):
    db.execute("CREATE TABLE " + q(table) + " (" + ", ".join(cols) + ");")
if plan["fixed"]:
    create("settings", ["'group' TEXT", "'key' TEXT", "'value' TEXT"])
    db.execute("INSERT INTO settings VALUES ('general','type','terrain')")
create("datasets", ["'name' TEXT", "'cellSize' DOUBLE DEFAULT 0", "'count' INTEGER DEFAULT 0",
                    "'minx' DOUBLE DEFAULT 0", "'miny' DOUBLE DEFAULT 0",
                    "'maxx' DOUBLE DEFAULT 0", "'maxy' DOUBLE DEFAULT 0"])
for s in plan["sets"]:
    db.execute("INSERT INTO datasets VALUES (?,?,?,?,?,?,?)",
               (s["name"], s["cell"], len(s["tiles"]), *s["box"]))
    create(s["name"], ["'id' INTEGER PRIMARY KEY", "'name' TEXT", "'tile' BLOB"])
    create(s["name"] + "_index", ["'id' TEXT", "'minx' DOUBLE DEFAULT 0", "'miny' DOUBLE DEFAULT 0",
                                  "'maxx' DOUBLE DEFAULT 0", "'maxy' DOUBLE DEFAULT 0",
                                  "'columns' INTEGER DEFAULT 0", "'rows' INTEGER DEFAULT 0"])
    for t in s["tiles"]:
        db.execute("INSERT INTO " + q(s["name"]) + " VALUES (?,?,?)",
                   (t["id"], t["name"], bytes.fromhex(t["blob"])))
        db.execute("INSERT INTO " + q(s["name"] + "_index") + " VALUES (?,?,?,?,?,?,?)",
                   (str(t["id"]), *t["box"], t["cols"], t["rows"]))
db.commit()
db.close()
)PY");
    // A fatal assertion leaves only this function; the calling test goes on unless it checks for
    // the failure itself.
    ASSERT_EQ(runProgram({"python3", script, planFile, file}, home.path() + "python.log"), 0)
        << slurp(home.path() + "python.log");
}

// Runs a python3 script with arguments; its standard output, or a failure with its errors.
inline std::string python(const TestHome& home, const std::string& code,
                          const std::vector<std::string>& args) {
    const std::string script = home.writeFile("check.py", code);
    std::vector<std::string> argv{"python3", script};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string out = home.path() + "py.out";
    const std::string err = home.path() + "py.err";
    const int rc = runProgramSplit(argv, out, err);
    // Not an ASSERT, since gtest's fatal assertions need a void function. The caller therefore
    // still receives whatever was printed before the script failed.
    EXPECT_EQ(rc, 0) << slurp(err);
    return slurp(out);
}

} // namespace qv::test
