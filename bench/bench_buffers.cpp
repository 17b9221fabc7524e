// Round-ended buffers of lines against GEOSBufferWithStyle (round caps and joins, 6 segments a
// quadrant), on the same lines: wandering lines of 100, 1 000 and 10 000 vertices that turn by up
// to 30 degrees at each vertex and so come back across themselves now and then, buffered by half
// a segment's length and by two segments' lengths. GEOS gets its geometry built beforehand; each
// side's time covers the buffer alone and freeing its result.

#include "geometry/TbufferLite.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <random>

namespace {

using qv::Txyvalues;

Txyvalues wanderingLine(size_t n) {
    std::mt19937_64 gen(n);
    const auto next = [&](double lo, double hi) {
        return lo + (hi - lo) * static_cast<double>(gen() >> 11) * 0x1.0p-53;
    };
    Txyvalues xy{{400000, 200000}};
    double bearing = 0;
    for (size_t k = 1; k < n; ++k) {
        bearing += next(-30, 30) * std::numbers::pi / 180;
        const double step = next(5, 15);
        xy.push_back(
            {xy.back().x + step * std::sin(bearing), xy.back().y + step * std::cos(bearing)});
    }
    return xy;
}

const Txyvalues& lineOf(size_t n) {
    static std::map<size_t, Txyvalues> lines;
    Txyvalues& xy = lines[n];
    if (xy.empty())
        xy = wanderingLine(n);
    return xy;
}

// The geometry engine's globals, made once for the whole run.
qv::TlineMan& toolbox() {
    static qv::TlineMan* lm = [] {
        qv::trig = new qv::Ttrig();
        return new qv::TlineMan();
    }();
    return *lm;
}

void BM_ours(benchmark::State& state) {
    const Txyvalues& line = lineOf(static_cast<size_t>(state.range(0)));
    const double v = static_cast<double>(state.range(1));
    qv::TbufferLite buf(toolbox());
    size_t points = 0;
    for (auto _ : state) {
        buf.ExecuteRoundEnded(line, v);
        points = 0;
        for (const Txyvalues& ring : buf.results)
            points += ring.size();
        benchmark::DoNotOptimize(points);
    }
    state.counters["rings"] = static_cast<double>(buf.results.size());
    state.counters["points"] = static_cast<double>(points);
}

void BM_geos(benchmark::State& state) {
    const Txyvalues& line = lineOf(static_cast<size_t>(state.range(0)));
    const double v = static_cast<double>(state.range(1));
    const GEOSContextHandle_t h = GEOS_init_r();
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(line.size()), 2);
    for (size_t i = 0; i < line.size(); ++i)
        GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), line[i].x, line[i].y);
    GEOSGeometry* g = GEOSGeom_createLineString_r(h, seq);
    int points = 0;
    for (auto _ : state) {
        GEOSGeometry* b =
            GEOSBufferWithStyle_r(h, g, v, 6, GEOSBUF_CAP_ROUND, GEOSBUF_JOIN_ROUND, 5);
        points = GEOSGetNumCoordinates_r(h, b);
        benchmark::DoNotOptimize(points);
        GEOSGeom_destroy_r(h, b);
    }
    state.counters["points"] = points;
    GEOSGeom_destroy_r(h, g);
    GEOS_finish_r(h);
}

void sizes(benchmark::internal::Benchmark* b) {
    for (const int64_t n : {100, 1000, 10000})
        for (const int64_t v : {5, 20})
            b->Args({n, v});
    b->ArgNames({"vertices", "v"})->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_ours)->Apply(sizes);
BENCHMARK(BM_geos)->Apply(sizes);

BENCHMARK_MAIN();
