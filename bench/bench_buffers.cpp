// Round-ended buffers of lines against GEOSBufferWithStyle (round caps and joins, 6 segments a
// quadrant), on the same lines: wandering lines of 100, 1 000 and 10 000 vertices that turn by up
// to 30 degrees at each vertex and so come back across themselves now and then, buffered by half
// a segment's length and by two segments' lengths; and a dense smooth track of 10 000 vertices
// (shown as vertices 1000010000), a vertex every 1.5 units, buffered by 5 and 20. GEOS gets its
// geometry built beforehand; each side's time covers the buffer alone and freeing its result.

#include "geometry/TbufferLite.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <algorithm>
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

// A dense smooth track, as a GPS records it: a vertex every unit or two, a turn that changes only
// a little from one vertex to the next, and a little noise on every vertex.
Txyvalues denseTrack(size_t n) {
    std::mt19937_64 gen(n + 1);
    const auto next = [&](double lo, double hi) {
        return lo + (hi - lo) * static_cast<double>(gen() >> 11) * 0x1.0p-53;
    };
    Txyvalues xy{{400000, 200000}};
    double bearing = 0;
    double turn = 0;
    for (size_t k = 1; k < n; ++k) {
        turn = std::clamp(turn + next(-0.4, 0.4), -4.0, 4.0);
        bearing += turn * std::numbers::pi / 180;
        xy.push_back({xy.back().x + 1.5 * std::sin(bearing) + next(-0.2, 0.2),
                      xy.back().y + 1.5 * std::cos(bearing) + next(-0.2, 0.2)});
    }
    return xy;
}

// Sizes below denseBase are wandering lines; a size of denseBase + n is a dense track of n
// vertices.
constexpr int64_t denseBase = 1000000000;

const Txyvalues& lineOf(size_t n) {
    static std::map<size_t, Txyvalues> lines;
    Txyvalues& xy = lines[n];
    if (xy.empty())
        xy = n >= static_cast<size_t>(denseBase) ? denseTrack(n - static_cast<size_t>(denseBase))
                                                 : wanderingLine(n);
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
    for (const int64_t v : {5, 20})
        b->Args({denseBase + 10000, v});
    b->ArgNames({"vertices", "v"})->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_ours)->Apply(sizes);
BENCHMARK(BM_geos)->Apply(sizes);

BENCHMARK_MAIN();
