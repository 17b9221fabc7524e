// The collection's point hit tests against GEOS's STR tree, and the attribute filter against
// OGR's attribute filter on a GeoPackage, on the same objects.
//
// Hits: 10 000 query points with a snap distance over 10 000 and 100 000 objects, half
// polygons with a hole and half lines, spread so that each query meets a few boxes. "hit" is
// TgobArray::hit (every object within snap, inside records for polygons); GEOS answers the same
// question by querying an STR tree with the snap square and testing each candidate with
// GEOSDistance (0 inside a polygon). "hitPoly" is TgobArray::hitPoly against the STR tree and
// GEOSContains. The tree is built once, outside the timing.
//
// Filter: 1 000 000 point objects with a text, an integer and a real column; one to three
// criteria (count above 500; kind is "oak"; height at most 50) by TgobFilter.search against
// OGR_L_SetAttributeFilter and a walk over the matching features.
//
// After the runs a table gives each pair's time per run and the peer's time over ours.

#include "foundation/ThitList.h"
#include "foundation/Tos.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TgobFilter.h"
#include "platform/sys/TStringList.h"
#include "support/BenchSupport.h"

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <geos_c.h>
#include <ogr_api.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace qv;

// Both sides run this many queries in each timed iteration, so a reported time covers 10 000
// lookups and not one.
constexpr int queryCount = 10000;
constexpr double snap = 2;

// One set of objects in both forms. Position i in geoms is the object numbered i in the loop that
// fills g, and the tree stores that number as its item, so geoms must keep its order and stay
// alive as long as the tree is queried.
struct Tscene {
    std::unique_ptr<TgobArray> g;
    GEOSContextHandle_t h = nullptr;
    std::vector<GEOSGeometry*> geoms;
    GEOSSTRtree* tree = nullptr;
    std::vector<xyrec> queries;
};

// An axis-parallel square with its lower left corner at x, y. The first point is repeated at the
// end because GEOS accepts only closed linear rings.
Txyvalues ring(double x, double y, double s) {
    return {{x, y}, {x, y + s}, {x + s, y + s}, {x + s, y}, {x, y}};
}

// The sequence passes to the geometry made from it, so it is not destroyed here. The caller owns
// the geometry returned.
GEOSGeometry* geosRing(GEOSContextHandle_t h, const Txyvalues& r, bool asRing) {
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(r.size()), 2);
    for (std::size_t k = 0; k < r.size(); ++k)
        GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(k), r[k].x, r[k].y);
    return asRing ? GEOSGeom_createLinearRing_r(h, seq) : GEOSGeom_createLineString_r(h, seq);
}

// Builds the scene for n on the first call and returns the same one afterwards, so the hit and
// hitPoly runs of one size share objects and queries. Callers fetch it before their timing loop,
// which keeps the building out of the times.
Tscene& scene(int n) {
    static std::map<int, std::unique_ptr<Tscene>> scenes;
    // A reference into the map, so the assignment below fills the stored slot and the next call
    // finds it.
    auto& s = scenes[n];
    if (s)
        return *s;
    s = std::make_unique<Tscene>();
    s->g = std::make_unique<TgobArray>();
    s->h = GEOS_init_r();
    s->tree = GEOSSTRtree_create_r(s->h, 10);
    // A fixed seed gives the same objects and queries on every run of the program.
    std::mt19937_64 rng(7);
    // The side grows with the root of n, so the density stays at one object per 1600 square units:
    // 10 000 objects give a side of 4000, 100 000 a side of about 12 649. Larger scenes then test
    // the index and not more crowded ground.
    const double extent = std::sqrt(static_cast<double>(n)) * 40;
    std::uniform_real_distribution<double> at(0, extent), size(5, 40);
    for (int i = 0; i < n; ++i) {
        const double x = at(rng), y = at(rng), sz = size(rng);
        GEOSGeometry* geom = nullptr;
        if (i % 2 == 0) {
            const Txyvalues outer = ring(x, y, sz);
            // The hole is centred and half as wide: a square of 20 at the origin has its hole from
            // 5 to 15 each way.
            const Txyvalues hole = ring(x + sz / 4, y + sz / 4, sz / 2);
            s->g->add(obPolygon, TpolyXyValues{outer, hole});
            GEOSGeometry* holes[1] = {geosRing(s->h, hole, true)};
            // The polygon takes over the shell and the hole rings; only the small array of
            // pointers stays with this function.
            geom = GEOSGeom_createPolygon_r(s->h, geosRing(s->h, outer, true), holes, 1);
        } else {
            const Txyvalues line{{x, y}, {x + sz, y + sz / 3}, {x + sz / 2, y + sz}};
            s->g->add(obLine, line);
            geom = geosRing(s->h, line, false);
        }
        s->geoms.push_back(geom);
        // The item is the loop number cast to a pointer, not an address. Object 0 is therefore
        // stored as a null pointer, and geosVisit must cast the item back without testing or
        // dereferencing it.
        GEOSSTRtree_insert_r(s->h, s->tree, geom,
                             reinterpret_cast<void*>(static_cast<intptr_t>(i)));
    }
    // The tree builds itself on the first query; make that happen outside the timing.
    {
        GEOSGeometry* probe = GEOSGeom_createPointFromXY_r(s->h, 0, 0);
        GEOSSTRtree_query_r(
            s->h, s->tree, probe, [](void*, void*) {}, nullptr);
        GEOSGeom_destroy_r(s->h, probe);
    }
    for (int q = 0; q < queryCount; ++q)
        s->queries.push_back({at(rng), at(rng)});
    return *s;
}

void BM_ours_hit(benchmark::State& state) {
    Tscene& s = scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::size_t hits = 0;
        for (const xyrec& p : s.queries) {
            s.g->hit(p.x, p.y, snap);
            hits += static_cast<std::size_t>(s.g->hits().count());
        }
        benchmark::DoNotOptimize(hits);
    }
}

// What the tree's callback needs, passed through its single untyped argument. The point changes
// with each query, while found adds up over all queries of one iteration.
struct TgeosQuery {
    GEOSContextHandle_t h;
    const std::vector<GEOSGeometry*>* geoms;
    const GEOSGeometry* point;
    bool contains;
    std::size_t found;
};

void geosVisit(void* item, void* data) {
    auto& q = *static_cast<TgeosQuery*>(data);
    const GEOSGeometry* g = (*q.geoms)[static_cast<std::size_t>(reinterpret_cast<intptr_t>(item))];
    // The tree offers candidates by bounding box alone, so the exact test follows here.
    // GEOSContains_r returns 2 on an error, hence the comparison with 1; a point on the boundary
    // is not contained.
    if (q.contains) {
        q.found += GEOSContains_r(q.h, g, q.point) == 1;
    } else {
        double d = 0;
        GEOSDistance_r(q.h, g, q.point, &d);
        // A point in a hole is measured to the hole's edge. At the centre of a square of 40 that
        // is 10, no hit with a snap of 2; in a square of 5 it is 1.25, a hit.
        q.found += d <= snap;
    }
}

void geosRun(benchmark::State& state, bool contains) {
    Tscene& s = scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TgeosQuery q{s.h, &s.geoms, nullptr, contains, 0};
        for (const xyrec& p : s.queries) {
            GEOSGeometry* pt = GEOSGeom_createPointFromXY_r(s.h, p.x, p.y);
            const double r = contains ? 0 : snap;
            // For hitPoly the search shape is a copy of the point, so both cases can destroy box
            // and point alike. For hit it is a square 4 wide, whose corners lie about 2.83 from
            // the point, which is why candidates still need the distance test.
            GEOSGeometry* box =
                contains ? GEOSGeom_clone_r(s.h, pt)
                         : GEOSGeom_createRectangle_r(s.h, p.x - r, p.y - r, p.x + r, p.y + r);
            q.point = pt;
            GEOSSTRtree_query_r(s.h, s.tree, box, geosVisit, &q);
            GEOSGeom_destroy_r(s.h, box);
            GEOSGeom_destroy_r(s.h, pt);
        }
        benchmark::DoNotOptimize(q.found);
    }
}

void BM_geos_hit(benchmark::State& state) {
    geosRun(state, false);
}

void BM_ours_hitPoly(benchmark::State& state) {
    Tscene& s = scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int64_t found = 0;
        for (const xyrec& p : s.queries)
            found += s.g->hitPoly(p.x, p.y);
        benchmark::DoNotOptimize(found);
    }
}

void BM_geos_hitPoly(benchmark::State& state) {
    geosRun(state, true);
}

// The argument is the object count passed to scene. It also ends the run's name, as in
// "BM_ours_hit/10000", and printTable pairs runs by that name, so both sides need the same
// arguments.
BENCHMARK(BM_ours_hit)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_geos_hit)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ours_hitPoly)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_geos_hitPoly)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// ---- the attribute filter

constexpr int filterObjects = 1000000;
const char* const kinds[] = {"oak", "ash", "elm", "yew"};

// Built once and shared by our filter and by the writer of the GeoPackage, so both search the same
// values.
TgobArray& filterCollection() {
    static std::unique_ptr<TgobArray> g;
    if (g)
        return *g;
    g = std::make_unique<TgobArray>();
    g->addColumn("kind", "", 1);
    g->addColumn("count", "", 0, 3);
    g->addColumn("height", "", 2, 6);
    std::mt19937_64 rng(11);
    for (int i = 0; i < filterObjects; ++i) {
        // The points form a grid of 1000 by 1000: object 12345 lies at 345, 12.
        Tgob* gob = g->addPoint(static_cast<double>(i % 1000), static_cast<double>(i / 1000));
        gob->setRawValue(0, kinds[rng() % 4]);
        gob->setRawValue(1, std::to_string(rng() % 1000));
        // Counts run from 0 to 999 and heights from 0 to 99.99, so the criteria keep about a half,
        // a quarter and a half of the objects: roughly 499 000, 125 000 and 62 000 matches for
        // one, two and three criteria.
        gob->setRawValue(2, std::to_string(static_cast<double>(rng() % 10000) / 100));
    }
    return *g;
}

// The program's scratch folder, which holds the peer's GeoPackage.
std::string scratch;
std::string gpkgName;

// Writes the file on the first call and afterwards returns its name alone. The name is set before
// the writing is done, which holds because a failed feature ends the program.
std::string gpkgFile() {
    std::string& name = gpkgName;
    if (!name.empty())
        return name;
    name = scratch + "/filter.gpkg";
    GDALAllRegister();
    GDALDriverH driver = GDALGetDriverByName("GPKG");
    GDALDatasetH ds = GDALCreate(driver, name.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    OGRLayerH layer = GDALDatasetCreateLayer(ds, "objects", nullptr, wkbPoint, nullptr);
    const char* names[] = {"kind", "count", "height"};
    const OGRFieldType types[] = {OFTString, OFTInteger, OFTReal};
    for (int c = 0; c < 3; ++c) {
        OGRFieldDefnH f = OGR_Fld_Create(names[c], types[c]);
        OGR_L_CreateField(layer, f, TRUE);
        OGR_Fld_Destroy(f);
    }
    // One transaction holds all the inserts, as a commit for each of a million rows would make the
    // writing very slow.
    GDALDatasetStartTransaction(ds, TRUE);
    TgobArray& g = filterCollection();
    for (int i = 0; i < g.getcount(); ++i) {
        Tgob& gob = *g.item(i);
        OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        OGR_F_SetFieldString(f, 0, gob.rawValue(0).c_str());
        OGR_F_SetFieldInteger(f, 1, std::stoi(gob.rawValue(1)));
        OGR_F_SetFieldDouble(f, 2, std::stod(gob.rawValue(2)));
        OGRGeometryH p = OGR_G_CreateGeometry(wkbPoint);
        OGR_G_SetPoint_2D(p, 0, gob.xy[0][0].x, gob.xy[0][0].y);
        // The feature takes over the point, so destroying the feature frees both.
        OGR_F_SetGeometryDirectly(f, p);
        const OGRErr made = OGR_L_CreateFeature(layer, f);
        OGR_F_Destroy(f);
        // Stops the program, since a layer with fewer features would make the comparison uneven.
        if (made != OGRERR_NONE) {
            std::fprintf(stderr, "bench_hits: the GeoPackage peer's feature %d was not written\n",
                         i);
            std::exit(1);
        }
    }
    GDALDatasetCommitTransaction(ds);
    // Closing completes the file, which BM_ogr_filter then opens read-only.
    GDALClose(ds);
    return name;
}

// Entry k of both lists is the same criterion in each side's notation, and a run uses the first n.
// In ours the column name ends at the first equals sign, so "height=<= 50" means height at most
// 50.
const char* const ourLines[] = {"count=> 500", "kind== oak", "height=<= 50"};
const char* const sqlParts[] = {"count > 500", "kind = 'oak'", "height <= 50"};

void BM_ours_filter(benchmark::State& state) {
    TgobArray& g = filterCollection();
    const auto n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // A new filter in every iteration, so setting the criteria is timed along with the search,
        // as setting the filter is on the OGR side.
        TgobFilter f(&g);
        plat::TStringList lines;
        for (int k = 0; k < n; ++k)
            lines.add(ourLines[k]);
        f.setFilter(lines);
        f.search();
        benchmark::DoNotOptimize(f.selected.size());
    }
}

void BM_ogr_filter(benchmark::State& state) {
    const std::string file = gpkgFile();
    const auto n = static_cast<int>(state.range(0));
    std::string sql;
    // Two criteria give "count > 500 AND kind = 'oak'".
    for (int k = 0; k < n; ++k)
        sql += (k ? " AND " : "") + std::string(sqlParts[k]);
    GDALDatasetH ds =
        GDALOpenEx(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    for (auto _ : state) {
        OGR_L_SetAttributeFilter(layer, sql.c_str());
        // The iteration before has read the layer to its end, so reading must start again from the
        // first feature.
        OGR_L_ResetReading(layer);
        std::size_t found = 0;
        while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
            ++found;
            OGR_F_Destroy(f);
        }
        benchmark::DoNotOptimize(found);
    }
    GDALClose(ds);
}

// The range is the number of criteria and must not pass 3, the length of ourLines and sqlParts.
BENCHMARK(BM_ours_filter)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ogr_filter)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);

// Each of our runs against the peer's run of the same work and size.
void printTable(const bench::Times& times) {
    std::vector<bench::Tpair> pairs;
    for (const auto& [name, ours] : times.byName()) {
        if (name.rfind("BM_ours_", 0) != 0)
            continue;
        std::string peer = name;
        // Swaps the eight characters of "BM_ours_" for the peer's prefix: "BM_ours_filter/2" looks
        // for "BM_ogr_filter/2", "BM_ours_hit/10000" for "BM_geos_hit/10000". A run whose peer has
        // no time, as when only some benchmarks are chosen, gets no row.
        peer.replace(0, 8, name.find("filter") != std::string::npos ? "BM_ogr_" : "BM_geos_");
        if (times.has(peer))
            pairs.push_back({name.substr(8), ours, times[peer]});
    }
    bench::printPairs("each run against the peer's on the same objects", "ms", pairs);
}

} // namespace

int main(int argc, char** argv) {
    return bench::runProgram(argc, argv,
                             {.folder = "qv_bench_hits",
                              .setUp =
                                  [](const std::string& folder) {
                                      // gpkgFile takes its path from this on its first call, so it
                                      // must be set before any filter run; left empty, the path
                                      // would be "/filter.gpkg".
                                      scratch = folder;
                                      qv::os = new qv::Tos();
                                      qv::trig = new qv::Ttrig();
                                      return true;
                                  },
                              .table = printTable});
}
