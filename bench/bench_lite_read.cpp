// Reading a window of a SQLite table: our buffered table reader against a minimal program that
// reuses one prepared statement through the library's C API, on the same file. The table has
// 100 000 rows of 20 columns (10 texts, 6 integers, 4 reals) in a database made by our layer;
// one iteration reads a window of 50 rows by 20 columns as text, and every method runs 1 000
// iterations. After the runs a table gives each of our methods' time per window against the
// peer's.
//
//   TliteRead/getstr   the grid's path: one cell at a time by column and row number
//   TliteRead/gotorow  one row at a time, each column's value through its column object
//   sqlite3/prepared   one statement "SELECT * FROM t WHERE rowid = ?", bound and stepped per row

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "storage/TLiteColumn.h"
#include "storage/TliteDB.h"
#include "storage/TliteRead.h"
#include "storage/r_sqlite.h"
#include "support/BenchSupport.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

namespace bench = qv::bench;

constexpr int32_t kRows = 100000;
constexpr int32_t kColumns = 20;
constexpr int32_t kWindowRows = 50;
constexpr int32_t kFirstRow = 50000; // row number (from 0) of the window's first row
constexpr int64_t kIterations = 1000;

std::string benchFile;

const char* typeOf(int32_t col) {
    return col < 10 ? "TEXT" : col < 16 ? "INTEGER" : "DOUBLE";
}

// The table through our layer (so the file is UTF-16 like every database the program makes),
// the rows through the library in one transaction.
bool makeFile(const std::string& file) {
    qv::TliteDB db;
    db.setfile(file);
    std::string create = "CREATE TABLE t (";
    std::string marks;
    for (int32_t c = 0; c < kColumns; ++c) {
        create += (c > 0 ? ", " : "") + std::string("c") + std::to_string(c) + " " + typeOf(c);
        marks += c > 0 ? ", ?" : "?";
    }
    if (!db.ExecSQL(create + ")") || !db.beginUpdate())
        return false;
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db.db(), ("INSERT INTO t VALUES (" + marks + ")").c_str(), -1, &insert,
                           nullptr) != SQLITE_OK)
        return false;
    bench::XorShift next;
    for (int32_t r = 0; r < kRows; ++r) {
        sqlite3_reset(insert);
        for (int32_t c = 0; c < kColumns; ++c) {
            if (c < 10) {
                const std::string text = "Road " + std::to_string(next() % 100000);
                sqlite3_bind_text(insert, c + 1, text.c_str(), -1, SQLITE_TRANSIENT);
            } else if (c < 16) {
                sqlite3_bind_int64(insert, c + 1,
                                   static_cast<sqlite3_int64>(next() % 2000000) - 1000000);
            } else {
                sqlite3_bind_double(insert, c + 1, static_cast<double>(next() % 100000000) / 1000);
            }
        }
        if (sqlite3_step(insert) != SQLITE_DONE)
            return false;
    }
    sqlite3_finalize(insert);
    return db.endUpdate();
}

void BM_TliteReadCells(benchmark::State& state) {
    qv::TliteDB db;
    db.setfile(benchFile);
    qv::TliteRead lr(&db, "t");
    lr.refreshIDs();
    std::size_t total = 0;
    for (auto _ : state) {
        for (int32_t row = kFirstRow; row < kFirstRow + kWindowRows; ++row)
            for (int32_t col = 0; col < kColumns; ++col)
                total += lr.getstr(col, row).size();
    }
    benchmark::DoNotOptimize(total);
}

void BM_TliteReadRows(benchmark::State& state) {
    qv::TliteDB db;
    db.setfile(benchFile);
    qv::TliteRead lr(&db, "t");
    lr.refreshIDs();
    std::size_t total = 0;
    for (auto _ : state) {
        for (int32_t row = kFirstRow; row < kFirstRow + kWindowRows; ++row) {
            if (!lr.gotorow(row)) {
                state.SkipWithError("gotorow failed");
                return;
            }
            for (int32_t col = 0; col < kColumns; ++col)
                total += lr.getItem(col)->gets().size();
        }
        lr.finishRead();
    }
    benchmark::DoNotOptimize(total);
}

void BM_RawPrepared(benchmark::State& state) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(benchFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        state.SkipWithError("cannot open the file");
        sqlite3_close(db);
        return;
    }
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM t WHERE rowid = ?", -1, &stmt, nullptr);
    std::size_t total = 0;
    for (auto _ : state) {
        for (int32_t row = kFirstRow; row < kFirstRow + kWindowRows; ++row) {
            sqlite3_bind_int64(stmt, 1, row + 1);
            if (sqlite3_step(stmt) == SQLITE_ROW)
                for (int col = 0; col < kColumns; ++col) {
                    const unsigned char* text = sqlite3_column_text(stmt, col);
                    total += text != nullptr ? std::strlen(reinterpret_cast<const char*>(text)) : 0;
                }
            sqlite3_reset(stmt);
        }
    }
    benchmark::DoNotOptimize(total);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

BENCHMARK(BM_TliteReadCells)
    ->Name("TliteRead/getstr")
    ->Iterations(kIterations)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TliteReadRows)
    ->Name("TliteRead/gotorow")
    ->Iterations(kIterations)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawPrepared)
    ->Name("sqlite3/prepared")
    ->Iterations(kIterations)
    ->Unit(benchmark::kMicrosecond);

// Microseconds per window for each of our methods against the peer's.
void printTable(const bench::Times& us) {
    const double peer = us["sqlite3/prepared"];
    bench::printPairs(std::to_string(kWindowRows) + " x " + std::to_string(kColumns) +
                          " window of " + std::to_string(kRows) + " x " + std::to_string(kColumns) +
                          ", " + std::to_string(kIterations) + " times, against sqlite3/prepared",
                      "us/window",
                      {{"TliteRead/getstr", us["TliteRead/getstr"], peer},
                       {"TliteRead/gotorow", us["TliteRead/gotorow"], peer}});
}

} // namespace

int main(int argc, char** argv) {
    // The services object keeps its folders under the benchmark's own folder.
    return bench::runProgram(argc, argv,
                             {.folder = "qv_bench_lite",
                              .setUp =
                                  [](const std::string& folder) {
                                      qv::os = new qv::Tos();
                                      benchFile = folder + "/table.db";
                                      return bench::wrote(makeFile(benchFile), benchFile);
                                  },
                              .tearDown =
                                  [] {
                                      qv::r_sqlite::finalization();
                                      qv::r_base::finalization();
                                  },
                              .table = printTable});
}
