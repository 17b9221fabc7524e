// Selecting objects by attribute criteria: the Criteria section's refresh against SQLite running
// the same WHERE clause over the same rows in memory, once without and once with an index on
// every column queried. The data are 1 000 000 points with a text, an integer and a real column
// from a fixed seed (tools/seldata); the criteria grow from one row to three:
//
//   1  count equals a list of ten values             count IN (...)
//   2  and ratio greater than or equal to 250        AND ratio >= 250
//   3  and name contains "k 1"                       AND instr(name, 'k 1') > 0
//
//   selection/ours/N       TgobSelectPage2::refreshSelection with N rows (the selection copied)
//   selection/sqlite/N     the prepared SELECT rowid ... stepped to the end, rowids kept
//   selection/indexed/N    the same on a copy of the table with the three indexes
//
// The table after the runs gives the milliseconds of each and each peer's time over ours (above
// 1: we are faster).

#include "bitmap/TosDraw.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/r_edit.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "geometry/Ttrig.h"
#include "navigation/TgobSelectItem.h"
#include "navigation/TgobSelectPage2.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TgobFilter.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "seldata/SelectionData.h"
#include "support/BenchSupport.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace bench = qv::bench;
namespace plat = qv::plat;

constexpr int32_t kObjects = 1000000;
const std::string kList = "7,42,-3,999,5000,123,4567,8888,10,77";
const char* const kWhere[] = {
    "count IN (7,42,-3,999,5000,123,4567,8888,10,77)",
    "count IN (7,42,-3,999,5000,123,4567,8888,10,77) AND ratio >= 250",
    "count IN (7,42,-3,999,5000,123,4567,8888,10,77) AND ratio >= 250 AND instr(name, 'k 1') > 0",
};

// The objects in a criteria section on a headless screen, and the two in-memory databases.
struct World {
    std::unique_ptr<plat::backend::HeadlessBackend> hb;
    std::unique_ptr<plat::ui::Application> app;
    std::unique_ptr<plat::ui::TForm> form;
    qv::TgobArray g;
    qv::TgobSelectPage2* page = nullptr;
    sqlite3* plain = nullptr;
    sqlite3* indexed = nullptr;

    bool make() {
        qv::registerBitmapServices();
        qv::registerGeometryServices();
        hb = std::make_unique<plat::backend::HeadlessBackend>(
            plat::backend::HeadlessBackend::defaultMonitors());
        app = std::make_unique<plat::ui::Application>(*hb);
        qv::os = new qv::Tos();
        qv::r_edit::initialization();
        form = std::make_unique<plat::ui::TForm>(nullptr);
        form->setBounds(0, 0, 400, 600);
        form->show();
        qv::seldata::fill(g, kObjects);
        page = new qv::TgobSelectPage2(form.get());
        page->setBounds(0, 0, 300, 580);
        page->queryObjects = &g;
        return load(plain, false) && load(indexed, true);
    }

    bool load(sqlite3*& db, bool withIndex) {
        if (sqlite3_open(":memory:", &db) != SQLITE_OK)
            return false;
        if (sqlite3_exec(db,
                         "CREATE TABLE t (rowid INTEGER PRIMARY KEY, caption TEXT, name TEXT, "
                         "count INTEGER, ratio REAL); BEGIN;",
                         nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
        sqlite3_stmt* insert = nullptr;
        if (sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr) !=
            SQLITE_OK)
            return false;
        for (int32_t i = 0; i < g.getcount(); ++i) {
            qv::Tgob* gob = g.getItem(i);
            const std::string name = gob->rawValue(0);
            sqlite3_reset(insert);
            sqlite3_bind_int64(insert, 1, i + 1);
            sqlite3_bind_text(insert, 2, gob->fcaption.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 4, qv::Tos::StrToInt(gob->rawValue(1)));
            sqlite3_bind_double(insert, 5, qv::Tos::StrToDoubleUK(gob->rawValue(2)));
            if (sqlite3_step(insert) != SQLITE_DONE)
                return false;
        }
        sqlite3_finalize(insert);
        if (sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
        return !withIndex ||
               sqlite3_exec(db,
                            "CREATE INDEX t_count ON t(count); CREATE INDEX t_ratio ON t(ratio); "
                            "CREATE INDEX t_name ON t(name); ANALYZE;",
                            nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    void setRows(int64_t rows) {
        page->clear();
        qv::TgobSelectItem* row = page->addCriterion();
        (void)row->chooseAttribute(1);
        row->valEdit->settext(kList);
        if (rows >= 2) {
            row = page->addCriterion();
            (void)row->chooseAttribute(2);
            row->operatorBox->setselid(qv::filterop::greaterOrEqual);
            row->valEdit->settext("250");
        }
        if (rows >= 3) {
            row = page->addCriterion();
            (void)row->chooseAttribute(0);
            row->operatorBox->setselid(qv::filterop::like);
            row->valEdit->settext("k 1");
        }
    }

    ~World() {
        sqlite3_close(plain);
        sqlite3_close(indexed);
        form.reset();
        qv::r_edit::finalization();
        qv::r_base::finalization();
        app.reset();
        hb.reset();
    }
};

World* world = nullptr;

void BM_Ours(benchmark::State& state) {
    world->setRows(state.range(0));
    // One refresh before the timing, as SQLite's statements run on a table already read.
    world->page->refreshSelection();
    int64_t found = 0;
    for (auto _ : state) {
        world->page->refreshSelection();
        found = world->page->fg->getcount();
    }
    state.counters["found"] = static_cast<double>(found);
}

void runSql(benchmark::State& state, sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    const std::string sql =
        std::string("SELECT rowid FROM t WHERE ") + kWhere[state.range(0) - 1] + " ORDER BY rowid";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        return;
    }
    std::vector<int64_t> rows;
    for (auto _ : state) {
        rows.clear();
        sqlite3_reset(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            rows.push_back(sqlite3_column_int64(stmt, 0));
    }
    sqlite3_finalize(stmt);
    state.counters["found"] = static_cast<double>(rows.size());
}

void BM_Sqlite(benchmark::State& state) {
    runSql(state, world->plain);
}

void BM_Indexed(benchmark::State& state) {
    runSql(state, world->indexed);
}

BENCHMARK(BM_Ours)->Name("selection/ours")->DenseRange(1, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite)->Name("selection/sqlite")->DenseRange(1, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Indexed)->Name("selection/indexed")->DenseRange(1, 3)->Unit(benchmark::kMillisecond);

// Milliseconds per refresh and each peer's time over ours, by number of rows.
void printTable(const bench::Times& ms) {
    std::printf("\nselection of %d objects: ms per refresh, and peer / ours\n", kObjects);
    std::printf("%5s %10s %10s %10s %14s %14s\n", "rows", "ours", "sqlite", "indexed",
                "sqlite/ours", "indexed/ours");
    for (int rows = 1; rows <= 3; ++rows) {
        const std::string n = std::to_string(rows);
        const double ours = ms["selection/ours/" + n];
        const double plainMs = ms["selection/sqlite/" + n];
        const double indexedMs = ms["selection/indexed/" + n];
        std::printf("%5d %10.2f %10.2f %10.3f %14.2f %14.4f\n", rows, ours, plainMs, indexedMs,
                    bench::peerOverOurs(plainMs, ours), bench::peerOverOurs(indexedMs, ours));
    }
}

} // namespace

int main(int argc, char** argv) {
    return bench::runProgram(argc, argv,
                             {.folder = "qv_bench_selection",
                              .setUp =
                                  [](const std::string&) {
                                      world = new World();
                                      if (world->make())
                                          return true;
                                      std::fprintf(stderr, "cannot make the data\n");
                                      return false;
                                  },
                              .tearDown =
                                  [] {
                                      delete world;
                                      world = nullptr;
                                  },
                              .table = printTable});
}
