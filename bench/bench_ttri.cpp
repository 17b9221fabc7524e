// The triangulated surface of spot heights (Ttri: one point at a time with Delaunay flips, found
// by walking and an index of edges) against GEOSDelaunayTriangulation on the same points: builds
// of 10 000 and 100 000 uniform random points. GEOS gets its multi-point built beforehand. Every
// build is warmed up and repeated five times; the table after the runs gives the medians and
// GEOS's time over ours.

#include "support/BenchSupport.h"
#include "terrain/Ttri.h"

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using qv::Txyzvalues;

Txyzvalues randomPoints(int n, uint64_t seed) {
    std::mt19937_64 gen(seed);
    const auto next = [&gen] { return static_cast<double>(gen() >> 11) * 0x1.0p-53 * 10000; };
    Txyzvalues xyz;
    xyz.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double x = next();
        const double y = next();
        xyz.push_back({x, y, next() / 100});
    }
    return xyz;
}

const Txyzvalues& pointsFor(int n) {
    static std::map<int, Txyzvalues> cache;
    auto it = cache.find(n);
    if (it == cache.end())
        it = cache.emplace(n, randomPoints(n, static_cast<uint64_t>(n) * 7919)).first;
    return it->second;
}

struct Tgeos {
    GEOSContextHandle_t h = GEOS_init_r();
    ~Tgeos() { GEOS_finish_r(h); }
};

Tgeos& geos() {
    static Tgeos g;
    return g;
}

void BM_build_ours(benchmark::State& state) {
    const Txyzvalues& pts = pointsFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        qv::Ttri tin;
        tin.setXyz(pts);
        benchmark::DoNotOptimize(tin.tri->count());
    }
}

void BM_build_geos(benchmark::State& state) {
    const Txyzvalues& pts = pointsFor(static_cast<int>(state.range(0)));
    std::vector<GEOSGeometry*> points;
    for (const auto& p : pts)
        points.push_back(GEOSGeom_createPointFromXY_r(geos().h, p.x, p.y));
    GEOSGeometry* mp = GEOSGeom_createCollection_r(geos().h, GEOS_MULTIPOINT, points.data(),
                                                   static_cast<unsigned>(points.size()));
    for (auto _ : state) {
        GEOSGeometry* d = GEOSDelaunayTriangulation_r(geos().h, mp, 0, 0);
        benchmark::DoNotOptimize(d);
        GEOSGeom_destroy_r(geos().h, d);
    }
    GEOSGeom_destroy_r(geos().h, mp);
}

constexpr int kSizes[] = {10000, 100000};

void sizes(benchmark::internal::Benchmark* b) {
    for (const int n : kSizes)
        b->Arg(n);
    b->ArgName("points")->MinWarmUpTime(0.2)->Repetitions(5)->Unit(benchmark::kMillisecond);
}

void printTable(const qv::bench::Times& ms) {
    std::vector<qv::bench::Tpair> pairs;
    for (const int n : kSizes) {
        const std::string at = "/points:" + std::to_string(n);
        pairs.push_back({"build " + std::to_string(n) + " points", ms["BM_build_ours" + at],
                         ms["BM_build_geos" + at]});
    }
    qv::bench::printPairs("medians of five repetitions, against GEOS", "ms", pairs);
}

} // namespace

BENCHMARK(BM_build_ours)->Apply(sizes);
BENCHMARK(BM_build_geos)->Apply(sizes);

int main(int argc, char** argv) {
    return qv::bench::runProgram(argc, argv, {.table = printTable});
}
