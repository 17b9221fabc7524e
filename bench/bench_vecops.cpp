// The vector operations engine's heavy operations against GEOS on the same data.
//
// "Overlay": TtwoFiles.intersect of two grids of 100 x 50 cells of 10 m (5 000 polygons each)
// whose shared corners are jittered by up to 3 m, the second grid offset by (4, 6) m; the peer
// finds the candidate pairs with an STRtree over the second grid and computes GEOSIntersection
// of each pair whose envelopes meet. "Merge adjacent": the merge of touching polygons (code 1016)
// over a grid of 100 x 100 touching squares against GEOSUnaryUnion of the same squares. "Clip to
// box": code 601 over 100 000 objects (small squares and two-segment lines over a 3 160 m square)
// with a box of a quarter of the area, against GEOSClipByRect of each object, freeing each result
// at once or keeping the results until all are made as ours keeps them. Each operation is
// timed as the median of three rounds with GEOS run once before them; the table gives the time per
// operation and GEOS over ours (above 1: we are faster).

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "geometry/r_Geom.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "support/BenchSupport.h"
#include "topology/TtwoFiles.h"
#include "utilities/r_utilityVec.h"

#include <geos_c.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

using qv::TgobArray;
using qv::TpolyXyValues;
using qv::Txyvalues;
using clock_type = std::chrono::steady_clock;

double seconds(clock_type::time_point a, clock_type::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// A grid of nx x ny cells of size s from (ox, oy) whose inner corners move by up to j.
std::vector<TpolyXyValues> jitteredGrid(int nx, int ny, double s, double ox, double oy, double j,
                                        std::mt19937& rng) {
    std::uniform_real_distribution<double> d(-j, j);
    std::vector<std::vector<qv::xyrec>> nodes(static_cast<size_t>(nx + 1),
                                              std::vector<qv::xyrec>(static_cast<size_t>(ny + 1)));
    for (int i = 0; i <= nx; ++i)
        for (int k = 0; k <= ny; ++k) {
            const bool edge = i == 0 || k == 0 || i == nx || k == ny;
            nodes[static_cast<size_t>(i)][static_cast<size_t>(k)] = {
                std::round((ox + i * s + (edge ? 0 : d(rng))) * 1000) / 1000,
                std::round((oy + k * s + (edge ? 0 : d(rng))) * 1000) / 1000};
        }
    std::vector<TpolyXyValues> cells;
    for (int i = 0; i < nx; ++i)
        for (int k = 0; k < ny; ++k) {
            const auto& n = [&](int a, int b) {
                return nodes[static_cast<size_t>(i + a)][static_cast<size_t>(k + b)];
            };
            cells.push_back({{n(0, 0), n(0, 1), n(1, 1), n(1, 0), n(0, 0)}});
        }
    return cells;
}

GEOSGeometry* toGeos(GEOSContextHandle_t h, const TpolyXyValues& p, bool polygon) {
    std::vector<GEOSGeometry*> rings;
    for (const Txyvalues& r : p) {
        GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, static_cast<unsigned>(r.size()), 2);
        for (size_t k = 0; k < r.size(); ++k)
            GEOSCoordSeq_setXY_r(h, s, static_cast<unsigned>(k), r[k].x, r[k].y);
        if (!polygon)
            return GEOSGeom_createLineString_r(h, s);
        rings.push_back(GEOSGeom_createLinearRing_r(h, s));
    }
    return GEOSGeom_createPolygon_r(h, rings[0], rings.size() > 1 ? rings.data() + 1 : nullptr,
                                    static_cast<unsigned>(rings.size() - 1));
}

void fill(TgobArray& g, const std::vector<TpolyXyValues>& polys, int32_t type) {
    for (const auto& p : polys)
        g.add(type, p)->updateBounds();
    g.updateBounds();
}

std::pair<double, double> medians(const std::function<double()>& ours,
                                  const std::function<double()>& peer) {
    (void)peer();
    std::vector<double> a, b;
    for (int round = 0; round < 3; ++round) {
        a.push_back(ours());
        b.push_back(peer());
    }
    return {qv::bench::Times::median(a), qv::bench::Times::median(b)};
}

} // namespace

int main() {
    qv::bench::ScratchFolder home("bench_vecops", qv::bench::ScratchFolder::Use::home);
    qv::os = new qv::Tos();
    if (!qv::trig)
        qv::trig = new qv::Ttrig();
    if (!qv::lineman)
        qv::lineman = new qv::TlineMan();
    GEOSContextHandle_t h = GEOS_init_r();
    std::mt19937 rng(2026);
    std::vector<qv::bench::Tpair> rows;
    const auto row = [&rows](const char* what, std::pair<double, double> t) {
        rows.push_back({what, 1000 * t.first, 1000 * t.second});
    };

    {
        const auto a = jitteredGrid(100, 50, 10, 0, 0, 3, rng);
        const auto b = jitteredGrid(100, 50, 10, 4, 6, 3, rng);
        std::vector<GEOSGeometry*> ga, gb;
        for (const auto& p : a)
            ga.push_back(toGeos(h, p, true));
        for (const auto& p : b)
            gb.push_back(toGeos(h, p, true));
        const auto ours = [&] {
            TgobArray A, B;
            fill(A, a, qv::obPolygon);
            fill(B, b, qv::obPolygon);
            qv::TtwoFiles two;
            const auto t0 = clock_type::now();
            (void)two.intersect(A, B);
            return seconds(t0, clock_type::now());
        };
        const auto peer = [&] {
            const auto t0 = clock_type::now();
            GEOSSTRtree* tree = GEOSSTRtree_create_r(h, 10);
            for (GEOSGeometry* g : gb)
                GEOSSTRtree_insert_r(h, tree, g, g);
            struct Ctx {
                GEOSContextHandle_t h;
                const GEOSGeometry* a;
                size_t made;
            } ctx{h, nullptr, 0};
            for (GEOSGeometry* g : ga) {
                ctx.a = g;
                GEOSSTRtree_query_r(
                    h, tree, g,
                    [](void* item, void* data) {
                        auto* c = static_cast<Ctx*>(data);
                        GEOSGeometry* x =
                            GEOSIntersection_r(c->h, c->a, static_cast<GEOSGeometry*>(item));
                        if (x) {
                            c->made += GEOSisEmpty_r(c->h, x) ? 0 : 1;
                            GEOSGeom_destroy_r(c->h, x);
                        }
                    },
                    &ctx);
            }
            GEOSSTRtree_destroy_r(h, tree);
            return seconds(t0, clock_type::now());
        };
        row("Overlay 5 000 x 5 000 polygons", medians(ours, peer));
        for (GEOSGeometry* g : ga)
            GEOSGeom_destroy_r(h, g);
        for (GEOSGeometry* g : gb)
            GEOSGeom_destroy_r(h, g);
    }
    {
        std::vector<TpolyXyValues> squares;
        for (int i = 0; i < 100; ++i)
            for (int k = 0; k < 100; ++k) {
                const double x = i * 10.0, y = k * 10.0;
                squares.push_back({{{x, y}, {x, y + 10}, {x + 10, y + 10}, {x + 10, y}, {x, y}}});
            }
        const auto ours = [&] {
            TgobArray g;
            fill(g, squares, qv::obPolygon);
            qv::TutilityVec engine;
            const auto t0 = clock_type::now();
            (void)engine.Transform(g, 1016);
            return seconds(t0, clock_type::now());
        };
        const auto peer = [&] {
            std::vector<GEOSGeometry*> parts;
            for (const auto& p : squares)
                parts.push_back(toGeos(h, p, true));
            GEOSGeometry* all = GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, parts.data(),
                                                            static_cast<unsigned>(parts.size()));
            const auto t0 = clock_type::now();
            GEOSGeometry* u = GEOSUnaryUnion_r(h, all);
            const double t = seconds(t0, clock_type::now());
            GEOSGeom_destroy_r(h, u);
            GEOSGeom_destroy_r(h, all);
            return t;
        };
        row("Merge adjacent 10 000 polygons", medians(ours, peer));
    }
    {
        std::vector<std::pair<TpolyXyValues, int32_t>> objects;
        std::uniform_real_distribution<double> at(0, 3160), step(-20, 20);
        for (int i = 0; i < 100000; ++i) {
            const double x = std::round(at(rng) * 1000) / 1000,
                         y = std::round(at(rng) * 1000) / 1000;
            if (i % 2 == 0)
                objects.push_back(
                    {{{{x, y}, {x, y + 7}, {x + 7, y + 7}, {x + 7, y}, {x, y}}}, qv::obPolygon});
            else
                objects.push_back(
                    {{{{x, y}, {x + step(rng), y + step(rng)}, {x + step(rng), y + step(rng)}}},
                     qv::obLine});
        }
        std::vector<GEOSGeometry*> geos;
        for (const auto& [p, t] : objects)
            geos.push_back(toGeos(h, p, t == qv::obPolygon));
        const auto ours = [&] {
            TgobArray g;
            for (const auto& [p, t] : objects)
                g.add(t, p)->updateBounds();
            g.updateBounds();
            qv::TutilityVec engine;
            engine.clipx1 = 790;
            engine.clipy1 = 790;
            engine.clipx2 = 2370;
            engine.clipy2 = 2370;
            const auto t0 = clock_type::now();
            (void)engine.Transform(g, 601);
            return seconds(t0, clock_type::now());
        };
        const auto peer = [&] {
            const auto t0 = clock_type::now();
            for (GEOSGeometry* g : geos) {
                GEOSGeometry* c = GEOSClipByRect_r(h, g, 790, 790, 2370, 2370);
                if (c)
                    GEOSGeom_destroy_r(h, c);
            }
            return seconds(t0, clock_type::now());
        };
        // Our result stays in a collection and is freed after the timing; GEOS frees each clipped
        // object at once. The kept form holds every clipped object that is not empty until all are
        // clipped and frees them after the timing, as ours does.
        const auto peerKept = [&] {
            std::vector<GEOSGeometry*> kept;
            kept.reserve(geos.size());
            const auto t0 = clock_type::now();
            for (GEOSGeometry* g : geos) {
                GEOSGeometry* c = GEOSClipByRect_r(h, g, 790, 790, 2370, 2370);
                if (c && GEOSisEmpty_r(h, c) == 0)
                    kept.push_back(c);
                else if (c)
                    GEOSGeom_destroy_r(h, c);
            }
            const double t = seconds(t0, clock_type::now());
            for (GEOSGeometry* c : kept)
                GEOSGeom_destroy_r(h, c);
            return t;
        };
        row("Clip to box 100 000 objects", medians(ours, peer));
        row("Clip to box, GEOS keeping its results", medians(ours, peerKept));
        for (GEOSGeometry* g : geos)
            GEOSGeom_destroy_r(h, g);
    }
    qv::bench::printPairs("per operation, medians of three rounds, GEOS run once before them", "ms",
                          rows);
    GEOS_finish_r(h);
    return 0;
}
