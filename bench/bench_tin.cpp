// The triangulated network against GEOSDelaunayTriangulation on the same points: building from
// 1 000, 10 000, 100 000 and 1 000 000 uniform random points, and 1e6 point-location and weight
// queries on a network of about 100 000 triangles against GEOS finding the triangle of each point
// (an STR tree of its triangles, each candidate tested by GEOSContains).
// GEOS gets its multi-point built beforehand. Both run in the heap the program runs with (huge
// pages). Every run is repeated five times (the builds after a warm-up of their own), and the
// table after the runs gives the medians and GEOS's time over ours.

#include "geometry/Ttin.h"
#include "geometry/Ttrig.h"
#include "support/BenchSupport.h"

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace {

using qv::Txyvalues;

Txyvalues randomPoints(int n, uint64_t seed) {
    std::mt19937_64 gen(seed);
    const auto next = [&gen] { return static_cast<double>(gen() >> 11) * 0x1.0p-53 * 10000; };
    Txyvalues xy;
    xy.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double x = next();
        xy.push_back({x, next()});
    }
    return xy;
}

const Txyvalues& pointsFor(int n) {
    static std::map<int, Txyvalues> cache;
    auto it = cache.find(n);
    if (it == cache.end())
        it = cache.emplace(n, randomPoints(n, static_cast<uint64_t>(n) * 7919)).first;
    return it->second;
}

void ensureGlobals() {
    static const bool done = [] {
        qv::trig = new qv::Ttrig();
        return true;
    }();
    (void)done;
}

struct Tgeos {
    GEOSContextHandle_t h = GEOS_init_r();
    ~Tgeos() { GEOS_finish_r(h); }
};

Tgeos& geos() {
    static Tgeos g;
    return g;
}

GEOSGeometry* multiPoint(const Txyvalues& xy) {
    std::vector<GEOSGeometry*> pts;
    pts.reserve(xy.size());
    for (const auto& p : xy)
        pts.push_back(GEOSGeom_createPointFromXY_r(geos().h, p.x, p.y));
    return GEOSGeom_createCollection_r(geos().h, GEOS_MULTIPOINT, pts.data(),
                                       static_cast<unsigned>(pts.size()));
}

void BM_build_ours(benchmark::State& state) {
    ensureGlobals();
    const Txyvalues& pts = pointsFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        qv::Ttriangles tin;
        tin.setXY(pts);
        benchmark::DoNotOptimize(tin.count());
    }
}

void BM_build_geos(benchmark::State& state) {
    const Txyvalues& pts = pointsFor(static_cast<int>(state.range(0)));
    GEOSGeometry* mp = multiPoint(pts);
    for (auto _ : state) {
        GEOSGeometry* d = GEOSDelaunayTriangulation_r(geos().h, mp, 0, 0);
        benchmark::DoNotOptimize(d);
        GEOSGeom_destroy_r(geos().h, d);
    }
    GEOSGeom_destroy_r(geos().h, mp);
}

// About 100 000 triangles: twice the points.
constexpr int queryPoints = 50000;
constexpr int queries = 1000000;

const Txyvalues& queryXY() {
    static const Txyvalues q = randomPoints(queries, 4242);
    return q;
}

void BM_query_ours(benchmark::State& state) {
    ensureGlobals();
    static qv::Ttriangles* tin = [] {
        auto* t = new qv::Ttriangles();
        t->setXY(pointsFor(queryPoints));
        return t;
    }();
    const Txyvalues& q = queryXY();
    (void)tin->InTriangle(0, 0); // the query grid is built once, outside the timing
    for (auto _ : state) {
        int64_t hits = 0;
        double sum = 0;
        for (const auto& p : q) {
            hits += tin->InTriangle(p.x, p.y) >= 0 ? 1 : 0;
            uint32_t a = 0, b = 0, c = 0;
            double wa = 0, wb = 0, wc = 0;
            tin->getWeights(p.x, p.y, a, b, c, wa, wb, wc);
            sum += wa;
        }
        benchmark::DoNotOptimize(hits);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["triangles"] = tin->count();
}

void BM_query_geos(benchmark::State& state) {
    GEOSContextHandle_t h = geos().h;
    static GEOSGeometry* tris = [h] {
        GEOSGeometry* mp = multiPoint(pointsFor(queryPoints));
        GEOSGeometry* d = GEOSDelaunayTriangulation_r(h, mp, 0, 0);
        GEOSGeom_destroy_r(h, mp);
        return d;
    }();
    static GEOSSTRtree* tree = [h] {
        GEOSSTRtree* t = GEOSSTRtree_create_r(h, 10);
        for (int i = 0; i < GEOSGetNumGeometries_r(h, tris); ++i) {
            auto* g = const_cast<GEOSGeometry*>(GEOSGetGeometryN_r(h, tris, i));
            GEOSSTRtree_insert_r(h, t, g, g);
        }
        return t;
    }();
    const Txyvalues& q = queryXY();
    struct Tprobe {
        GEOSContextHandle_t h;
        double x, y;
        int64_t hits;
    };
    for (auto _ : state) {
        Tprobe probe{h, 0, 0, 0};
        for (const auto& p : q) {
            probe.x = p.x;
            probe.y = p.y;
            GEOSGeometry* pt = GEOSGeom_createPointFromXY_r(h, p.x, p.y);
            GEOSSTRtree_query_r(
                h, tree, pt,
                [](void* item, void* data) {
                    auto* pr = static_cast<Tprobe*>(data);
                    GEOSGeometry* pp = GEOSGeom_createPointFromXY_r(pr->h, pr->x, pr->y);
                    const char in = GEOSContains_r(pr->h, static_cast<GEOSGeometry*>(item), pp);
                    GEOSGeom_destroy_r(pr->h, pp);
                    pr->hits += in == 1 ? 1 : 0;
                },
                &probe);
            GEOSGeom_destroy_r(h, pt);
        }
        benchmark::DoNotOptimize(probe.hits);
    }
    state.counters["triangles"] = GEOSGetNumGeometries_r(h, tris);
}

constexpr int kSizes[] = {1000, 10000, 100000, 1000000};

// Five repetitions: the median leaves out a first, cold one (page faults, cold caches).
void repeated(benchmark::internal::Benchmark* b) {
    b->Repetitions(5)->Unit(benchmark::kMillisecond);
}

// The builds are also warmed up before their repetitions.
void sizes(benchmark::internal::Benchmark* b) {
    for (const int n : kSizes)
        b->Arg(n);
    b->ArgName("points")->MinWarmUpTime(0.2);
    repeated(b);
}

// The median time of each build and of the queries, ours against GEOS's.
void printTable(const qv::bench::Times& ms) {
    std::vector<qv::bench::Tpair> pairs;
    for (const int n : kSizes) {
        const std::string at = "/points:" + std::to_string(n);
        pairs.push_back({"build " + std::to_string(n) + " points", ms["BM_build_ours" + at],
                         ms["BM_build_geos" + at]});
    }
    pairs.push_back({"1 000 000 queries", ms["BM_query_ours"], ms["BM_query_geos"]});
    qv::bench::printPairs("medians of five repetitions, against GEOS", "ms", pairs);
}

} // namespace

BENCHMARK(BM_build_ours)->Apply(sizes);
BENCHMARK(BM_build_geos)->Apply(sizes);
BENCHMARK(BM_query_ours)->Iterations(1)->Apply(repeated);
BENCHMARK(BM_query_geos)->Iterations(1)->Apply(repeated);

int main(int argc, char** argv) {
    qv::bench::startWithProgramHeap(argv);
    return qv::bench::runProgram(argc, argv, {.table = printTable});
}
