// The snapper's work per mouse move against GEOS on the same objects.
//
// A live layer of 100 000 lines and polygons and one snap layer of 100 000 more, each object of
// 10 to 1 000 vertices (log-uniform), spread over 60 km; a view of 1 m a pixel with a snap
// distance of 5 pixels. Half the pointer positions lie within a metre or two of a random vertex,
// half anywhere.
//
// "snap" is Tsnapper::snap as the line tool calls it on every move: the object snap over the
// live layer and then the snap layer, and the proximity marks within 50 pixels. "object snap"
// is the object snap alone. GEOS answers the object snap's question with an STR tree per layer
// queried by the snap square, then GEOSNearestPoints (and GEOSDistance) on each candidate; the
// snap layer is asked only when the live layer had nothing within snap. The trees are built
// outside the timing, and so is our collections' hit index.
//
// After the runs a table gives each time per move and the ratio of ours to GEOS.

#include "foundation/Tunits.h"
#include "foundation/Tview.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "support/BenchSupport.h"
#include "view/Tsnapper.h"

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace qv;

constexpr int objectsPerLayer = 100000;
constexpr int moveCount = 5000;
constexpr double worldSide = 60000;

struct Tlayer {
    std::unique_ptr<TgobArray> g;
    std::vector<GEOSGeometry*> geoms;
    GEOSSTRtree* tree = nullptr;
};

struct Tscene {
    GEOSContextHandle_t h = nullptr;
    Tlayer live;
    Tlayer other;
    std::unique_ptr<TgobArrays> snapLayers;
    std::unique_ptr<Tview> view;
    std::unique_ptr<Tsnapper> sn;
    std::vector<xyrec> moves;
};

GEOSGeometry* geosLine(GEOSContextHandle_t h, const Txyvalues& xy, bool ring) {
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(xy.size()), 2);
    for (std::size_t k = 0; k < xy.size(); ++k)
        GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(k), xy[k].x, xy[k].y);
    if (!ring)
        return GEOSGeom_createLineString_r(h, seq);
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
}

void fill(Tlayer& layer, GEOSContextHandle_t h, std::mt19937_64& rng) {
    layer.g = std::make_unique<TgobArray>();
    layer.tree = GEOSSTRtree_create_r(h, 10);
    std::uniform_real_distribution<double> at(0, worldSide), unit(0, 1);
    for (int i = 0; i < objectsPerLayer; ++i) {
        const auto n = static_cast<int>(std::lround(10 * std::pow(100.0, unit(rng))));
        const double cx = at(rng), cy = at(rng);
        Txyvalues xy;
        const bool ring = i % 2 == 0;
        if (ring) {
            // A star-shaped ring round its centre.
            const double r = 5 + 0.1 * n;
            for (int k = 0; k < n; ++k) {
                const double t = 2 * 3.141592653589793 * k / n;
                const double rr = r * (0.7 + 0.3 * unit(rng));
                xy.push_back({cx + rr * std::cos(t), cy + rr * std::sin(t)});
            }
            xy.push_back(xy.front());
        } else {
            // A wandering line of steps of 1 to 3 m.
            double x = cx, y = cy, heading = 2 * 3.141592653589793 * unit(rng);
            for (int k = 0; k < n; ++k) {
                xy.push_back({x, y});
                heading += (unit(rng) - 0.5) * 0.6;
                const double step = 1 + 2 * unit(rng);
                x += step * std::cos(heading);
                y += step * std::sin(heading);
            }
        }
        Tgob* gob = layer.g->add(ring ? obPolygon : obLine, TpolyXyValues{xy});
        gob->updateBounds();
        GEOSGeometry* geom = geosLine(h, xy, ring);
        layer.geoms.push_back(geom);
        GEOSSTRtree_insert_r(h, layer.tree, geom,
                             reinterpret_cast<void*>(static_cast<intptr_t>(i)));
    }
    GEOSGeometry* probe = GEOSGeom_createPointFromXY_r(h, 0, 0);
    GEOSSTRtree_query_r(
        h, layer.tree, probe, [](void*, void*) {}, nullptr);
    GEOSGeom_destroy_r(h, probe);
}

Tscene& scene() {
    static std::unique_ptr<Tscene> s;
    if (s)
        return *s;
    if (!trig)
        trig = new Ttrig();
    if (!lineman)
        lineman = new TlineMan();
    if (!units)
        units = new Tunits();
    s = std::make_unique<Tscene>();
    s->h = GEOS_init_r();
    std::mt19937_64 rng(5);
    fill(s->live, s->h, rng);
    fill(s->other, s->h, rng);
    s->snapLayers = std::make_unique<TgobArrays>();
    s->snapLayers->add(s->other.g.get());
    s->view = std::make_unique<Tview>();
    Tview& v = *s->view;
    v.box = TRect{0, 0, 1000, 800};
    v.centrex = worldSide / 2;
    v.centrey = worldSide / 2;
    v.snapPixels = 5;
    v.setmp(1);
    v.tool = 7;
    s->sn = std::make_unique<Tsnapper>();
    Tsnapper& sn = *s->sn;
    sn.view = &v;
    sn.g = s->live.g.get();
    sn.snapLayers = s->snapLayers.get();
    sn.snapToExisting = true;
    sn.withProximity = true;
    sn.proximityPixels = 50;
    std::uniform_real_distribution<double> at(0, worldSide), near(-2, 2);
    std::uniform_int_distribution<int> pick(0, objectsPerLayer - 1);
    for (int q = 0; q < moveCount; ++q) {
        if (q % 2 == 0) {
            TgobArray& g = q % 4 == 0 ? *s->live.g : *s->other.g;
            const Txyvalues& part = g.getItem(pick(rng))->xy[0];
            const xyrec& p = part[static_cast<std::size_t>(rng() % part.size())];
            s->moves.push_back({p.x + near(rng), p.y + near(rng)});
        } else {
            s->moves.push_back({at(rng), at(rng)});
        }
    }
    // Our collections build their hit index on the first tests.
    for (int k = 0; k < 20; ++k) {
        double x = s->moves[0].x, y = s->moves[0].y;
        v.worldx = x;
        v.worldy = y;
        sn.snap();
    }
    return *s;
}

void pointerAt(Tview& v, const xyrec& p) {
    v.worldx = p.x;
    v.worldy = p.y;
    v.cursorx = 500;
    v.cursory = 400;
}

void BM_ours_snap(benchmark::State& state) {
    Tscene& s = scene();
    int64_t kinds = 0;
    for (auto _ : state) {
        for (const xyrec& p : s.moves) {
            pointerAt(*s.view, p);
            s.sn->snap();
            kinds += s.sn->snapType;
        }
    }
    benchmark::DoNotOptimize(kinds);
    state.SetItemsProcessed(state.iterations() * moveCount);
}

void BM_ours_objectSnap(benchmark::State& state) {
    Tscene& s = scene();
    double sum = 0;
    for (auto _ : state) {
        for (const xyrec& p : s.moves) {
            pointerAt(*s.view, p);
            double x = p.x, y = p.y;
            if (s.sn->snap(x, y))
                sum += x;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * moveCount);
}

struct TgeosMove {
    GEOSContextHandle_t h;
    const std::vector<GEOSGeometry*>* geoms;
    const GEOSGeometry* point;
    double best;
    double x, y;
};

void geosVisit(void* item, void* data) {
    auto& q = *static_cast<TgeosMove*>(data);
    const GEOSGeometry* g = (*q.geoms)[static_cast<std::size_t>(reinterpret_cast<intptr_t>(item))];
    // The boundary, so that a pointer inside a polygon finds its edge, as the snapper does.
    const GEOSGeometry* edge =
        GEOSGeomTypeId_r(q.h, g) == GEOS_POLYGON ? GEOSGetExteriorRing_r(q.h, g) : g;
    GEOSCoordSequence* seq = GEOSNearestPoints_r(q.h, edge, q.point);
    if (!seq)
        return;
    double x = 0, y = 0;
    GEOSCoordSeq_getXY_r(q.h, seq, 0, &x, &y);
    GEOSCoordSeq_destroy_r(q.h, seq);
    double px = 0, py = 0;
    GEOSGeomGetX_r(q.h, q.point, &px);
    GEOSGeomGetY_r(q.h, q.point, &py);
    const double d = std::hypot(x - px, y - py);
    if (d < q.best) {
        q.best = d;
        q.x = x;
        q.y = y;
    }
}

void BM_geos_objectSnap(benchmark::State& state) {
    Tscene& s = scene();
    const double snap = s.view->snap();
    double sum = 0;
    for (auto _ : state) {
        for (const xyrec& p : s.moves) {
            GEOSGeometry* pt = GEOSGeom_createPointFromXY_r(s.h, p.x, p.y);
            GEOSGeometry* box =
                GEOSGeom_createRectangle_r(s.h, p.x - snap, p.y - snap, p.x + snap, p.y + snap);
            TgeosMove q{s.h, &s.live.geoms, pt, snap, 0, 0};
            q.best = snap + 1e-12;
            GEOSSTRtree_query_r(s.h, s.live.tree, box, geosVisit, &q);
            if (!(q.best <= snap)) {
                q.geoms = &s.other.geoms;
                GEOSSTRtree_query_r(s.h, s.other.tree, box, geosVisit, &q);
            }
            if (q.best <= snap)
                sum += q.x;
            GEOSGeom_destroy_r(s.h, box);
            GEOSGeom_destroy_r(s.h, pt);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * moveCount);
}

BENCHMARK(BM_ours_snap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ours_objectSnap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_geos_objectSnap)->Unit(benchmark::kMillisecond);

// Microseconds per mouse move of the snapper and of its object snap, against the peer's.
void printTable(const bench::Times& ms) {
    const auto perMove = [&ms](const char* name) {
        return ms[name] * 1000 / static_cast<double>(moveCount);
    };
    const double ours = perMove("BM_ours_objectSnap");
    const double whole = perMove("BM_ours_snap");
    const double geos = perMove("BM_geos_objectSnap");
    bench::printPairs(
        "per mouse move, against GEOS STR tree + nearest points", "us",
        {{"object snap", ours, geos}, {"snap (object snap and proximity)", whole, geos}});
}

} // namespace

int main(int argc, char** argv) {
    return bench::runProgram(argc, argv, {.table = printTable});
}
