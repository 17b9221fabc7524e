// Brush strokes and polygon cuts of the polygon overlay engine against GEOS on the same data.
//
// Layer: a grid of 100 x 100 squares of 10 m (10 000 polygons). Strokes: 200 brush discs of
// radius 15 m (48 vertices) at fixed random places. "Erase" takes each disc out of the layer
// (TpolyAdd.Erase); "AddOverwrite" takes it out and adds it on top. The GEOS peer finds the
// candidates with an STRtree built once over the layer (erasing only shrinks polygons, so the
// tree stays a superset; added discs are kept in a short side list), tests them against the
// prepared disc and replaces each by GEOSDifference; AddOverwrite also keeps the disc.
// CutWithPoly: 50 cutting polygons (a disc of radius 40 m) each over a fresh grid of 32 x 32
// squares (1 024 polygons); the peer replaces every candidate by its GEOSIntersection and its
// GEOSDifference with the cutter. Every round works on its own copy of the same data; each
// operation is timed as the median of five rounds with GEOS run once before them, and the table
// gives the time per operation and GEOS over ours (above 1: we are faster).
//
// Touching and near-identical pairs: "Join touching" joins 200 combs into the bars their 2 to 5
// teeth touch at points (the join is refused; the peer unions the pair and counts its parts);
// "Erase near 3 mm" and "Join near 3 mm" erase from and join 200 random polygons (some with a
// hole) the copies of themselves whose every vertex moved 3 mm (the peer's GEOSDifference and
// GEOSUnion).

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "geometry/r_Geom.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "support/BenchSupport.h"
#include "view/TpolyAdd.h"

#include <geos_c.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

namespace {

using qv::TgobArray;
using qv::TpolyXyValues;
using qv::Txyvalues;
using qv::xyrec;

TpolyXyValues square(double x, double y, double s) {
    return {{{x, y}, {x, y + s}, {x + s, y + s}, {x + s, y}, {x, y}}};
}

TpolyXyValues disc(double cx, double cy, double r, int n) {
    Txyvalues ring;
    for (int i = 0; i < n; ++i) {
        const double t = -2 * std::numbers::pi * i / n; // clockwise with y up
        ring.push_back({std::round((cx + r * std::cos(t)) * 1000) / 1000,
                        std::round((cy + r * std::sin(t)) * 1000) / 1000});
    }
    ring.push_back(ring.front());
    return {ring};
}

void fillGrid(TgobArray& g, int n) {
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            g.add(qv::obPolygon, square(i * 10.0, j * 10.0, 10));
    g.updateBounds();
}

GEOSGeometry* toGeos(GEOSContextHandle_t h, const TpolyXyValues& p) {
    std::vector<GEOSGeometry*> rings;
    for (const Txyvalues& r : p) {
        GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, static_cast<unsigned>(r.size()), 2);
        for (size_t k = 0; k < r.size(); ++k)
            GEOSCoordSeq_setXY_r(h, s, static_cast<unsigned>(k), r[k].x, r[k].y);
        rings.push_back(GEOSGeom_createLinearRing_r(h, s));
    }
    return GEOSGeom_createPolygon_r(h, rings[0], rings.size() > 1 ? &rings[1] : nullptr,
                                    static_cast<unsigned>(rings.size() - 1));
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// A comb of k teeth whose tips touch the lower side of a bar above it.
std::pair<TpolyXyValues, TpolyXyValues> combAndBar(std::mt19937& rng, double x, double y, int k) {
    std::uniform_real_distribution<double> unit(0, 1);
    const double w = 40 + 60 * unit(rng), h = 10 + 20 * unit(rng);
    Txyvalues comb{{x, y}, {x, y + h / 2}};
    for (int t = 0; t < k; ++t) {
        comb.push_back({x + w * (t + 0.5) / k, y + h});
        comb.push_back({x + w * (t + 1.0) / k, y + h * (0.3 + 0.4 * unit(rng))});
    }
    comb.back().y = y + h / 2;
    comb.push_back({x + w, y});
    comb.push_back({x, y});
    const Txyvalues bar{{x - 5, y + h},
                        {x - 5, y + h + 10},
                        {x + w + 5, y + h + 10},
                        {x + w + 5, y + h},
                        {x - 5, y + h}};
    return {{comb}, {bar}};
}

// A star-shaped polygon about (x, y), a hole in every other one, and the same with every vertex
// moved by d in a random direction.
std::pair<TpolyXyValues, TpolyXyValues> nearCopy(std::mt19937& rng, double x, double y, int i,
                                                 double d) {
    std::uniform_real_distribution<double> unit(0, 1);
    Txyvalues shell;
    for (int k = 0; k < 12; ++k) {
        const double t = -2 * std::numbers::pi * k / 12;
        const double r = 50 * (0.6 + 0.4 * unit(rng));
        shell.push_back({x + r * std::cos(t), y + r * std::sin(t)});
    }
    shell.push_back(shell.front());
    TpolyXyValues a{shell};
    if (i % 2)
        a.push_back({{x - 10, y - 10},
                     {x + 10, y - 10},
                     {x + 10, y + 10},
                     {x - 10, y + 10},
                     {x - 10, y - 10}});
    TpolyXyValues b = a;
    for (Txyvalues& r : b) {
        for (xyrec& v : r) {
            const double t = 2 * std::numbers::pi * unit(rng);
            v = {v.x + d * std::cos(t), v.y + d * std::sin(t)};
        }
        r.back() = r.front();
    }
    return {a, b};
}

// Answers of the peer that are one polygon, kept so that the count is made.
int onePolygon = 0;

// Five rounds of ours and of the peer, the peer run once before: the medians in seconds.
std::pair<double, double> medians(const std::function<double()>& ours,
                                  const std::function<double()>& peer) {
    (void)peer();
    std::vector<double> a, b;
    for (int round = 0; round < 5; ++round) {
        a.push_back(ours());
        b.push_back(peer());
    }
    return {qv::bench::Times::median(a), qv::bench::Times::median(b)};
}

// Each pair through our edit on a layer of its two polygons (made before the clock starts), and
// through the peer's operation on the same two geometries.
std::pair<double, double>
timePairs(GEOSContextHandle_t h, const std::vector<std::pair<TpolyXyValues, TpolyXyValues>>& pairs,
          const std::function<void(qv::TpolyAdd&, TgobArray&)>& edit,
          GEOSGeometry* (*op)(GEOSContextHandle_t, const GEOSGeometry*, const GEOSGeometry*)) {
    std::vector<GEOSGeometry*> ga, gb;
    for (const auto& [a, b] : pairs) {
        ga.push_back(toGeos(h, a));
        gb.push_back(toGeos(h, b));
    }
    qv::TpolyAdd pa;
    const auto ours = [&] {
        std::vector<std::unique_ptr<TgobArray>> layers;
        for (const auto& [a, b] : pairs) {
            layers.push_back(std::make_unique<TgobArray>());
            layers.back()->add(qv::obPolygon, a);
            layers.back()->add(qv::obPolygon, b);
            layers.back()->updateBounds();
        }
        const auto t0 = std::chrono::steady_clock::now();
        for (auto& g : layers)
            edit(pa, *g);
        return seconds(t0, std::chrono::steady_clock::now());
    };
    const auto peer = [&] {
        std::vector<GEOSGeometry*> out;
        const auto t0 = std::chrono::steady_clock::now();
        // Like a join, the peer tells whether one polygon holds the answer.
        for (size_t k = 0; k < ga.size(); ++k) {
            out.push_back(op(h, ga[k], gb[k]));
            onePolygon += GEOSGetNumGeometries_r(h, out.back()) == 1;
        }
        const double t = seconds(t0, std::chrono::steady_clock::now());
        for (GEOSGeometry* g : out)
            GEOSGeom_destroy_r(h, g);
        return t;
    };
    const auto result = medians(ours, peer);
    for (GEOSGeometry* g : ga)
        GEOSGeom_destroy_r(h, g);
    for (GEOSGeometry* g : gb)
        GEOSGeom_destroy_r(h, g);
    return result;
}

struct GeosLayer {
    GEOSContextHandle_t h;
    std::vector<GEOSGeometry*> polys;
    std::vector<GEOSGeometry*> extra;
    GEOSSTRtree* tree = nullptr;
    GeosLayer(GEOSContextHandle_t handle, int n) : h(handle) {
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                polys.push_back(toGeos(h, square(i * 10.0, j * 10.0, 10)));
        tree = GEOSSTRtree_create_r(h, 10);
        for (size_t k = 0; k < polys.size(); ++k)
            GEOSSTRtree_insert_r(h, tree, polys[k], reinterpret_cast<void*>(k)); // NOLINT
    }
    GeosLayer(const GeosLayer&) = delete;
    GeosLayer& operator=(const GeosLayer&) = delete;
    ~GeosLayer() {
        GEOSSTRtree_destroy_r(h, tree);
        for (GEOSGeometry* g : polys)
            GEOSGeom_destroy_r(h, g);
        for (GEOSGeometry* g : extra)
            GEOSGeom_destroy_r(h, g);
    }
    // Candidates from the tree (by the item index; the tree keeps the original envelopes).
    std::vector<size_t> candidates(const GEOSGeometry* shape) {
        std::vector<size_t> out;
        GEOSSTRtree_query_r(
            h, tree, shape,
            [](void* item, void* data) {
                static_cast<std::vector<size_t>*>(data)->push_back(
                    reinterpret_cast<size_t>(item)); // NOLINT
            },
            &out);
        return out;
    }
    void erase(const GEOSGeometry* shape) {
        const GEOSPreparedGeometry* prep = GEOSPrepare_r(h, shape);
        for (const size_t k : candidates(shape))
            if (!GEOSisEmpty_r(h, polys[k]) && GEOSPreparedIntersects_r(h, prep, polys[k])) {
                GEOSGeometry* d = GEOSDifference_r(h, polys[k], shape);
                GEOSGeom_destroy_r(h, polys[k]);
                polys[k] = d;
            }
        for (GEOSGeometry*& e : extra)
            if (GEOSPreparedIntersects_r(h, prep, e)) {
                GEOSGeometry* d = GEOSDifference_r(h, e, shape);
                GEOSGeom_destroy_r(h, e);
                e = d;
            }
        GEOSPreparedGeom_destroy_r(h, prep);
    }
};

} // namespace

int main() {
    using clock = std::chrono::steady_clock;
    qv::os = new qv::Tos();
    qv::trig = new qv::Ttrig();
    std::mt19937 rng(2026);
    std::uniform_real_distribution<double> place(20, 980);
    std::vector<TpolyXyValues> strokes;
    for (int i = 0; i < 200; ++i)
        strokes.push_back(disc(place(rng), place(rng), 15, 48));
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry*> gstrokes;
    for (const auto& s : strokes)
        gstrokes.push_back(toGeos(h, s));

    std::vector<qv::bench::Tpair> rows;
    const auto row = [&rows](const char* what, std::pair<double, double> times, double n) {
        rows.push_back({what, 1000 * times.first / n, 1000 * times.second / n});
    };
    for (const bool overwrite : {false, true}) {
        // Each round strokes a fresh grid, made before its clock starts.
        const auto ours = [&] {
            TgobArray g;
            fillGrid(g, 100);
            qv::TpolyAdd pa;
            const auto t0 = clock::now();
            for (const auto& s : strokes)
                overwrite ? pa.AddOverwrite(nullptr, g, s) : static_cast<void>(pa.Erase(g, s));
            return seconds(t0, clock::now());
        };
        const auto peer = [&] {
            GeosLayer layer(h, 100);
            const auto t0 = clock::now();
            for (GEOSGeometry* s : gstrokes) {
                layer.erase(s);
                if (overwrite)
                    layer.extra.push_back(GEOSGeom_clone_r(h, s));
            }
            return seconds(t0, clock::now());
        };
        row(overwrite ? "AddOverwrite (10 000 polys)" : "Erase (10 000 polys)", medians(ours, peer),
            static_cast<double>(strokes.size()));
    }
    {
        std::vector<TpolyXyValues> cutters;
        std::uniform_real_distribution<double> inner(60, 260);
        for (int i = 0; i < 50; ++i)
            cutters.push_back(disc(inner(rng), inner(rng), 40, 64));
        const auto ours = [&] {
            double t = 0;
            for (const auto& c : cutters) {
                TgobArray g;
                fillGrid(g, 32);
                g.add(qv::obPolygon, c);
                g.updateBounds();
                qv::TpolyAdd pa;
                const auto t0 = clock::now();
                pa.CutWithPoly(g, g.getcount() - 1);
                t += seconds(t0, clock::now());
            }
            return t;
        };
        const auto peer = [&] {
            double t = 0;
            for (const auto& c : cutters) {
                GeosLayer layer(h, 32);
                GEOSGeometry* gc = toGeos(h, c);
                const auto t0 = clock::now();
                const GEOSPreparedGeometry* prep = GEOSPrepare_r(h, gc);
                std::vector<GEOSGeometry*> out;
                for (const size_t k : layer.candidates(gc))
                    if (GEOSPreparedIntersects_r(h, prep, layer.polys[k])) {
                        out.push_back(GEOSIntersection_r(h, layer.polys[k], gc));
                        out.push_back(GEOSDifference_r(h, layer.polys[k], gc));
                    }
                GEOSPreparedGeom_destroy_r(h, prep);
                t += seconds(t0, clock::now());
                for (GEOSGeometry* g : out)
                    GEOSGeom_destroy_r(h, g);
                GEOSGeom_destroy_r(h, gc);
            }
            return t;
        };
        row("CutWithPoly (1 024 polys)", medians(ours, peer), 50);
    }
    {
        std::vector<std::pair<TpolyXyValues, TpolyXyValues>> touching, near;
        for (int i = 0; i < 200; ++i) {
            touching.push_back(combAndBar(rng, place(rng), place(rng), 2 + i % 4));
            near.push_back(nearCopy(rng, place(rng), place(rng), i, 0.003));
        }
        const auto join = [](qv::TpolyAdd& pa, TgobArray& g) { (void)pa.Join(g, 0, 1); };
        const auto erase = [](qv::TpolyAdd& pa, TgobArray& g) {
            // The second polygon is the shape; the first, on its own, loses it.
            const TpolyXyValues shape = g.getItem(1)->xy;
            g.Delete(1);
            (void)pa.Erase(g, shape);
        };
        const struct {
            const char* name;
            const std::vector<std::pair<TpolyXyValues, TpolyXyValues>>* pairs;
            std::function<void(qv::TpolyAdd&, TgobArray&)> edit;
            GEOSGeometry* (*op)(GEOSContextHandle_t, const GEOSGeometry*, const GEOSGeometry*);
        } cases[] = {
            {"Join touching (points)", &touching, join, GEOSUnion_r},
            {"Erase near 3 mm", &near, erase, GEOSDifference_r},
            {"Join near 3 mm", &near, join, GEOSUnion_r},
        };
        for (const auto& c : cases)
            row(c.name, timePairs(h, *c.pairs, c.edit, c.op), static_cast<double>(c.pairs->size()));
    }
    qv::bench::printPairs("per operation, medians of five rounds, GEOS run once before them",
                          "ms/op", rows);
    for (GEOSGeometry* g : gstrokes)
        GEOSGeom_destroy_r(h, g);
    GEOS_finish_r(h);
    qv::r_Geom::finalization();
    delete qv::trig;
    qv::r_base::finalization();
    return 0;
}
