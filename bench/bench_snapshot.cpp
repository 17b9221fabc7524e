// The live layer's snapshot: writing a collection to a block (saveToMem) and reading it back
// (loadFromMem), for 1,000 to 1,000,000 objects, whose time per object must stay flat as the
// layer grows; and one undo step of the store (a save, an undo and a redo of one changed
// object), whose time per step must. The peer writes
// the same geometries as WKB with GEOS and inserts one blob of the same size with
// sqlite3_bind_blob; for reading, GEOS reads the same geometries back from WKB. "faults/object"
// counts the page faults of the timed work: memory the process takes from the system anew is
// cleared page by page on first touch, which no code path of ours can avoid. The memory control
// makes the allocations of a first load (an object, its part list and its vertices) and writes
// them once, nothing else, to show what the memory system alone costs per object at each size.

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "storage/r_sqlite.h"
#include "support/BenchSupport.h"
#include "view/TbackUpLive.h"
#include "view/TgobMem.h"

#include <benchmark/benchmark.h>
#include <geos_c.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace qv;

std::string folder;

// Points, five-vertex lines and closed five-vertex polygons in turn, every third with a caption.
TgobArray& layer(int64_t n) {
    static std::map<int64_t, std::unique_ptr<TgobArray>> made;
    auto& g = made[n];
    if (!g) {
        g = std::make_unique<TgobArray>();
        for (int64_t k = 0; k < n; ++k) {
            const double x = static_cast<double>(k % 1000) * 10,
                         y = static_cast<double>(k / 1000) * 10;
            Tgob* gob = nullptr;
            switch (k % 3) {
            case 0:
                gob = g->add(obPoint, TpolyXyValues{{{x, y}}});
                break;
            case 1:
                gob = g->add(obLine,
                             TpolyXyValues{
                                 {{x, y}, {x + 2, y + 1}, {x + 4, y}, {x + 6, y + 2}, {x + 8, y}}});
                break;
            default:
                gob =
                    g->add(obPolygon,
                           TpolyXyValues{{{x, y}, {x, y + 5}, {x + 5, y + 5}, {x + 5, y}, {x, y}}});
                break;
            }
            if (k % 3 == 0)
                gob->fcaption = "Object " + std::to_string(k);
        }
        g->updateBounds();
    }
    return *g;
}

// The minor page faults of this thread so far.
long faultsNow() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt;
}

// Page faults counted over the timed parts only: timed() around each timed stretch.
struct Faults {
    long total = 0;
    template <class F> void timed(F&& f) {
        const long before = faultsNow();
        f();
        total += faultsNow() - before;
    }
};

void perObject(benchmark::State& state, const Faults* faults = nullptr) {
    state.counters["ns/object"] = benchmark::Counter(static_cast<double>(state.range(0)) * 1e-9,
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
    if (faults)
        state.counters["faults/object"] =
            static_cast<double>(faults->total) /
            (static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)));
}

void BM_saveToMem(benchmark::State& state) {
    TgobArray& g = layer(state.range(0));
    TgobMem gm;
    std::vector<uint8_t> mem;
    gm.saveToMem(g, mem); // the block's memory, which every later write reuses
    Faults faults;
    for (auto _ : state) {
        faults.timed([&] { gm.saveToMem(g, mem); });
        benchmark::DoNotOptimize(mem.data());
    }
    perObject(state, &faults);
}

// A reload, as undo and redo do it: the target holds the layer the previous load gave.
void BM_loadFromMem(benchmark::State& state) {
    TgobArray& g = layer(state.range(0));
    TgobMem gm;
    std::vector<uint8_t> mem;
    gm.saveToMem(g, mem);
    TgobArray back;
    gm.loadFromMem(back, mem);
    Faults faults;
    for (auto _ : state)
        faults.timed([&] { benchmark::DoNotOptimize(gm.loadFromMem(back, mem)); });
    perObject(state, &faults);
}

// A first load into an empty collection, as opening a project does; freeing the previous
// collection is not timed, and its memory goes back to the system first, so the objects take
// fresh memory as in a program just started.
void BM_loadFromMemFresh(benchmark::State& state) {
    TgobArray& g = layer(state.range(0));
    TgobMem gm;
    std::vector<uint8_t> mem;
    gm.saveToMem(g, mem);
    auto back = std::make_unique<TgobArray>();
    Faults faults;
    for (auto _ : state) {
        state.PauseTiming();
        back = std::make_unique<TgobArray>();
        malloc_trim(0);
        state.ResumeTiming();
        faults.timed([&] { benchmark::DoNotOptimize(gm.loadFromMem(*back, mem)); });
    }
    perObject(state, &faults);
}

// One undo step as a person makes it: one object of the layer changed and saved. The store holds
// the layer as it started (its base) and writes only the change, so the time per step stays
// flat as the layer grows and ns/object falls; what grows with the layer is the pass comparing
// the objects with what the store holds in memory.
void BM_undoStoreSave(benchmark::State& state) {
    TgobArray live;
    live.copy(layer(state.range(0)));
    TbackUpLive store(folder + "/backUpLive.db");
    store.fg = &live;
    store.setBaseline();
    Tgob& changed = *live.getItem(static_cast<int32_t>(state.range(0) / 2));
    Faults faults;
    for (auto _ : state) {
        changed.xy[0][0].x += 1;
        faults.timed([&] { store.save("move vertex"); });
        state.PauseTiming();
        store.clearLast(); // the history stays one row long
        state.ResumeTiming();
    }
    perObject(state, &faults);
}

// Undo and redo of a step that changed one object, end to end: the undo checks that the object
// is as the step left it and puts the one before back; the redo the other way round.
void BM_undoStoreUndoRedo(benchmark::State& state) {
    TgobArray live;
    live.copy(layer(state.range(0)));
    TbackUpLive store(folder + "/backUpLiveUndo.db");
    store.fg = &live;
    store.setBaseline();
    live.getItem(static_cast<int32_t>(state.range(0) / 2))->xy[0][0].x += 1;
    store.save("move vertex");
    Faults faults;
    for (auto _ : state) {
        bool done = false;
        faults.timed([&] { done = store.undo() && store.redo(); });
        if (!done)
            state.SkipWithError("undo or redo refused");
    }
    perObject(state, &faults);
}

// The peer: every geometry written as WKB, then one blob of all those bytes inserted.
void BM_geosWkbAndInsert(benchmark::State& state) {
    TgobArray& g = layer(state.range(0));
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry*> geoms;
    for (int32_t k = 0; k < g.getcount(); ++k) {
        const Tgob& gob = *g.getItem(k);
        const Txyvalues& v = gob.xy[0];
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(v.size()), 2);
        for (size_t i = 0; i < v.size(); ++i)
            GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), v[i].x, v[i].y);
        if (gob.fobtype == obPoint)
            geoms.push_back(GEOSGeom_createPoint_r(h, seq));
        else if (gob.fobtype == obLine)
            geoms.push_back(GEOSGeom_createLineString_r(h, seq));
        else
            geoms.push_back(
                GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0));
    }
    sqlite3* db = nullptr;
    const std::string file = folder + "/peer.db";
    ::unlink(file.c_str());
    sqlite3_open(file.c_str(), &db);
    // The durability the undo store keeps: no flush to disk, the journal in memory.
    sqlite3_exec(db, "PRAGMA synchronous=OFF; PRAGMA journal_mode=MEMORY", nullptr, nullptr,
                 nullptr);
    sqlite3_exec(db, "CREATE TABLE live (serial INTEGER, data BLOB)", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO live VALUES (1, ?)", -1, &ins, nullptr);
    GEOSWKBWriter* w = GEOSWKBWriter_create_r(h);
    std::vector<uint8_t> all;
    Faults faults;
    for (auto _ : state) {
        faults.timed([&] {
            all.clear();
            for (const GEOSGeometry* geom : geoms) {
                size_t size = 0;
                unsigned char* wkb = GEOSWKBWriter_write_r(h, w, geom, &size);
                all.insert(all.end(), wkb, wkb + size);
                GEOSFree_r(h, wkb);
            }
            sqlite3_bind_blob(ins, 1, all.data(), static_cast<int>(all.size()), SQLITE_STATIC);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        });
        state.PauseTiming();
        sqlite3_exec(db, "DELETE FROM live", nullptr, nullptr, nullptr);
        state.ResumeTiming();
    }
    perObject(state, &faults);
    sqlite3_finalize(ins);
    sqlite3_close(db);
    GEOSWKBWriter_destroy_r(h, w);
    for (GEOSGeometry* geom : geoms)
        GEOSGeom_destroy_r(h, geom);
    GEOS_finish_r(h);
}

// The reading peer: the same geometries read back from WKB into GEOS geometries, the previous
// set freed first, as a reload frees the layer it replaces.
void BM_geosWkbRead(benchmark::State& state) {
    TgobArray& g = layer(state.range(0));
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSWKBWriter* w = GEOSWKBWriter_create_r(h);
    GEOSWKBReader* rd = GEOSWKBReader_create_r(h);
    std::vector<std::vector<unsigned char>> wkbs;
    for (int32_t k = 0; k < g.getcount(); ++k) {
        const Tgob& gob = *g.getItem(k);
        const Txyvalues& v = gob.xy[0];
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(v.size()), 2);
        for (size_t i = 0; i < v.size(); ++i)
            GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), v[i].x, v[i].y);
        GEOSGeometry* geom =
            gob.fobtype == obPoint ? GEOSGeom_createPoint_r(h, seq)
            : gob.fobtype == obLine
                ? GEOSGeom_createLineString_r(h, seq)
                : GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
        size_t size = 0;
        unsigned char* wkb = GEOSWKBWriter_write_r(h, w, geom, &size);
        wkbs.emplace_back(wkb, wkb + size);
        GEOSFree_r(h, wkb);
        GEOSGeom_destroy_r(h, geom);
    }
    std::vector<GEOSGeometry*> read;
    const auto freeRead = [&] {
        for (GEOSGeometry* geom : read)
            GEOSGeom_destroy_r(h, geom);
        read.clear();
    };
    Faults faults;
    for (auto _ : state) {
        faults.timed([&] {
            freeRead();
            for (const auto& wkb : wkbs)
                read.push_back(GEOSWKBReader_read_r(h, rd, wkb.data(), wkb.size()));
        });
        benchmark::DoNotOptimize(read.data());
    }
    perObject(state, &faults);
    freeRead();
    GEOSWKBReader_destroy_r(h, rd);
    GEOSWKBWriter_destroy_r(h, w);
    GEOS_finish_r(h);
}

// The memory control: the allocations a first load makes (an object, its part list, its vertices),
// each written once, in memory given back to the system before every run, as for a first load.
void BM_freshMemory(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<void*> blocks;
    blocks.reserve(3 * n);
    const auto freeAll = [&] {
        for (void* b : blocks)
            std::free(b);
        blocks.clear();
    };
    Faults faults;
    for (auto _ : state) {
        state.PauseTiming();
        freeAll();
        malloc_trim(0);
        state.ResumeTiming();
        faults.timed([&] {
            for (std::size_t k = 0; k < n; ++k) {
                for (const std::size_t size :
                     {sizeof(Tgob), sizeof(Txyvalues), k % 3 == 0 ? std::size_t{16} : 80}) {
                    void* b = std::malloc(size);
                    std::memset(b, 1, size);
                    blocks.push_back(b);
                }
            }
        });
        benchmark::DoNotOptimize(blocks.data());
    }
    freeAll();
    perObject(state, &faults);
}

#define SIZES ->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_saveToMem) SIZES;
BENCHMARK(BM_loadFromMem) SIZES;
BENCHMARK(BM_loadFromMemFresh) SIZES;
BENCHMARK(BM_undoStoreSave) SIZES;
BENCHMARK(BM_undoStoreUndoRedo) SIZES;
BENCHMARK(BM_geosWkbAndInsert) SIZES;
BENCHMARK(BM_geosWkbRead) SIZES;
BENCHMARK(BM_freshMemory) SIZES;

} // namespace

int main(int argc, char** argv) {
    return bench::runProgram(argc, argv,
                             {.folder = "qv_bench_snapshot",
                              .setUp =
                                  [](const std::string& home) {
                                      folder = home;
                                      qv::os = new qv::Tos();
                                      return true;
                                  },
                              .tearDown =
                                  [] {
                                      qv::r_sqlite::finalization();
                                      qv::r_base::finalization();
                                  }});
}
