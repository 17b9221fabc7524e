// Stitching contour pieces against GEOSLineMerge, on the same pieces: the two-point segments that
// marching squares makes of a smooth field at five levels, in the order a scan of the grid makes
// them, about 10 000, 50 000 and 200 000 of them. Neighbouring cells compute each shared edge's
// crossing once, so the pieces meet exactly and both sides join the same chains and rings. GEOS
// gets its multi-line built beforehand; our pieces are copied outside the timing, since the
// stitching edits them in place.

#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

namespace {

using qv::TpolyXyValues;
using qv::xyrec;

double field(double x, double y) {
    return std::sin(x * 0.14) * std::cos(y * 0.12) + 0.6 * std::sin(x * 0.058 + y * 0.094) +
           0.3 * std::cos(x * 0.26 - y * 0.22);
}

// Marching squares on a side x side grid of unit cells.
TpolyXyValues contourPieces(int side) {
    TpolyXyValues pieces;
    const auto at = [side](int i, int j) { return static_cast<size_t>(j) * (side + 1) + i; };
    std::vector<double> f(static_cast<size_t>((side + 1) * (side + 1)));
    for (int j = 0; j <= side; ++j)
        for (int i = 0; i <= side; ++i)
            f[at(i, j)] = field(i, j);
    for (const double level : {-1.0, -0.5, 0.0, 0.5, 1.0}) {
        // The crossing on the edge from grid point a to b, always computed from the lower index.
        const auto cross = [&](int ia, int ja, int ib, int jb) {
            if (at(ib, jb) < at(ia, ja)) {
                std::swap(ia, ib);
                std::swap(ja, jb);
            }
            const double fa = f[at(ia, ja)] - level;
            const double fb = f[at(ib, jb)] - level;
            const double t = fa / (fa - fb);
            return xyrec{ia + (ib - ia) * t, ja + (jb - ja) * t};
        };
        for (int j = 0; j < side; ++j) {
            for (int i = 0; i < side; ++i) {
                const bool c0 = f[at(i, j)] > level;
                const bool c1 = f[at(i + 1, j)] > level;
                const bool c2 = f[at(i + 1, j + 1)] > level;
                const bool c3 = f[at(i, j + 1)] > level;
                // The crossed edges in order round the cell: bottom, right, top, left.
                std::vector<xyrec> e;
                if (c0 != c1)
                    e.push_back(cross(i, j, i + 1, j));
                if (c1 != c2)
                    e.push_back(cross(i + 1, j, i + 1, j + 1));
                if (c2 != c3)
                    e.push_back(cross(i + 1, j + 1, i, j + 1));
                if (c3 != c0)
                    e.push_back(cross(i, j + 1, i, j));
                if (e.size() == 2) {
                    pieces.push_back({e[0], e[1]});
                } else if (e.size() == 4) {
                    // A saddle: pair the crossings round the corners that lie above the level.
                    if (c0) {
                        pieces.push_back({e[0], e[3]});
                        pieces.push_back({e[1], e[2]});
                    } else {
                        pieces.push_back({e[0], e[1]});
                        pieces.push_back({e[2], e[3]});
                    }
                }
            }
        }
    }
    return pieces;
}

const TpolyXyValues& piecesFor(int side) {
    static std::map<int, TpolyXyValues> cache;
    TpolyXyValues& p = cache[side];
    if (p.empty())
        p = contourPieces(side);
    return p;
}

qv::TlineMan& toolbox() {
    static qv::TlineMan* lm = [] {
        qv::trig = new qv::Ttrig();
        return new qv::TlineMan();
    }();
    return *lm;
}

void BM_ours(benchmark::State& state) {
    const TpolyXyValues& pieces = piecesFor(static_cast<int>(state.range(0)));
    qv::TlineMan& lm = toolbox();
    size_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TpolyXyValues work = pieces;
        state.ResumeTiming();
        lm.StitchLines(work);
        lines = work.size();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["pieces"] = static_cast<double>(pieces.size());
    state.counters["lines"] = static_cast<double>(lines);
}

void BM_geos(benchmark::State& state) {
    const TpolyXyValues& pieces = piecesFor(static_cast<int>(state.range(0)));
    const GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry*> parts;
    for (const auto& piece : pieces) {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(piece.size()), 2);
        for (size_t i = 0; i < piece.size(); ++i)
            GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), piece[i].x, piece[i].y);
        parts.push_back(GEOSGeom_createLineString_r(h, seq));
    }
    GEOSGeometry* all = GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, parts.data(),
                                                    static_cast<unsigned>(parts.size()));
    int lines = 0;
    for (auto _ : state) {
        GEOSGeometry* merged = GEOSLineMerge_r(h, all);
        lines = GEOSGetNumGeometries_r(h, merged);
        benchmark::DoNotOptimize(lines);
        GEOSGeom_destroy_r(h, merged);
    }
    state.counters["pieces"] = static_cast<double>(pieces.size());
    state.counters["lines"] = lines;
    GEOSGeom_destroy_r(h, all);
    GEOS_finish_r(h);
}

// Grid sides that give about 10 000, 50 000 and 200 000 pieces.
void sizes(benchmark::internal::Benchmark* b) {
    for (const int64_t side : {190, 425, 850})
        b->Arg(side);
    b->ArgName("side")->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_ours)->Apply(sizes);
BENCHMARK(BM_geos)->Apply(sizes);

BENCHMARK_MAIN();
