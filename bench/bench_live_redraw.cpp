// The live layer display's full redraw: 100,000 small polygons in view (a 1920 x 1080 screen at
// one metre a pixel, filled at the style's default 60 % opacity with a 0.2 mm border) with 3 and
// with 1,000 distinct drawing orders, drawn by TliveMan.RedrawLive through the vector renderer
// with the id bitmap, as the drawing manager will. Side by side: cairo filling and stroking the
// same polygons with antialiasing off; its fill is opaque, which needs no read of the pixels
// underneath, and it keeps no id bitmap. Rows report polygons per second, so they read as ratios;
// the redraw rows also give their time as a fraction of the tool manager's 200 ms window
// ("of_200ms").
//
// Picking: TliveMan.getId at 100,000 screen points against a GEOS STR tree point query (envelope
// candidates, then the first polygon containing the point) over the same polygons.

#include "bitmap/Tbm24.h"
#include "bitmap/TosDraw.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Canvas.h"
#include "render/TvecDraw.h"
#include "styles/TmicroStyle.h"
#include "support/DrawServices.h"
#include "view/TliveMan.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <geos_c.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace qv;

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr int kObjects = 100000;

// Pentagons 3 to 8 m across at random places over the screen, from a fixed seed.
std::vector<Txyvalues> rings() {
    std::vector<Txyvalues> out;
    std::mt19937 rnd(20261212u);
    std::uniform_real_distribution<double> px(-kWidth / 2.0 + 5, kWidth / 2.0 - 5);
    std::uniform_real_distribution<double> py(-kHeight / 2.0 + 5, kHeight / 2.0 - 5);
    std::uniform_real_distribution<double> pr(1.5, 4);
    for (int i = 0; i < kObjects; ++i) {
        const double cx = px(rnd);
        const double cy = py(rnd);
        const double r = pr(rnd);
        Txyvalues ring;
        for (int k = 0; k < 5; ++k) {
            const double a = 2 * M_PI * k / 5;
            ring.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
        ring.push_back(ring.front());
        out.push_back(std::move(ring));
    }
    return out;
}

// The drawing manager's part: each object's order from its index, drawn through the renderer
// with the id bitmap.
struct Scene : plat::TObject {
    bench::DrawServices services{"qv_bench_live"};
    TgobArray objects;
    Tbm24 base;
    Tbm24 live;
    std::unique_ptr<plat::gfx::Canvas> canvas;
    Tview view;
    std::unique_ptr<TmicroStyle> ms;
    TvecDraw vd;
    TliveMan lm;
    int orders = 3;

    Scene() {
        for (const Txyvalues& r : rings()) {
            Tgob* gob = objects.add(obPolygon, TpolyXyValues{r});
            gob->microstyle = {{601, 1}, {603, 0x3366CC}, {10001, 20}, {10007, 0x202020}};
            gob->updateBounds();
        }
        base.setsize(kWidth, kHeight);
        base.fillWhite();
        live.setsize(kWidth, kHeight);
        canvas = std::make_unique<plat::gfx::Canvas>(live.getBMdc());
        view.box = {0, 0, kWidth, kHeight};
        view.setppmm(96 / 25.4);
        view.setmp(1);
        view.centrex = 0;
        view.centrey = 0;
        view.canvas = canvas.get();
        ms = std::make_unique<TmicroStyle>();
        vd.ms = ms.get();
        lm.view = &view;
        lm.basebm = &base;
        lm.livebm = &live;
        lm.liveG = &objects;
        lm.withCaptions = false;
        lm.onDrawLiveGob = {this, &Scene::drawLiveGob};
    }
    void drawLiveGob(plat::TObject* sender) {
        if (!sender) {
            vd.idbm = &lm.idbm();
            return;
        }
        if (auto* gob = dynamic_cast<Tgob*>(sender)) {
            gob->transitoryIndex = static_cast<int32_t>(gob->index % static_cast<uint32_t>(orders));
            return;
        }
        vd.idIndex = static_cast<int32_t>(lm.pendingGob->index);
        vd.doDraw(view, *lm.pendingGob);
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_RedrawLive(benchmark::State& state) {
    Scene& s = scene();
    s.orders = static_cast<int>(state.range(0));
    // The order is asked from the object's index, which the redraw assigns: set it once first.
    for (int32_t i = 0; i < s.objects.count(); ++i)
        s.objects.getItem(i)->index = static_cast<uint32_t>(i);
    for (auto _ : state)
        s.lm.RedrawLive();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kObjects);
    state.counters["of_200ms"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 0.2,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RedrawLive)->Arg(3)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_CairoSamePolygons(benchmark::State& state) {
    const std::vector<Txyvalues> rs = rings();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1);
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (const Txyvalues& ring : rs) {
            cairo_new_path(cr);
            for (const xyrec& p : ring)
                cairo_line_to(cr, std::nearbyint(p.x + kWidth / 2.0) + 0.5,
                              std::nearbyint(kHeight / 2.0 - p.y) + 0.5);
            cairo_set_source_rgb(cr, 0xCC / 255.0, 0x66 / 255.0, 0x33 / 255.0);
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 0x20 / 255.0, 0x20 / 255.0, 0x20 / 255.0);
            cairo_stroke(cr);
        }
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kObjects);
}
BENCHMARK(BM_CairoSamePolygons)->Unit(benchmark::kMillisecond);

// The same random screen points for both picking rows.
std::vector<std::pair<int32_t, int32_t>> probes() {
    std::vector<std::pair<int32_t, int32_t>> out;
    std::mt19937 rnd(7u);
    std::uniform_int_distribution<int32_t> x(0, kWidth - 1);
    std::uniform_int_distribution<int32_t> y(0, kHeight - 1);
    for (int i = 0; i < kObjects; ++i)
        out.emplace_back(x(rnd), y(rnd));
    return out;
}

void BM_GetId(benchmark::State& state) {
    Scene& s = scene();
    s.orders = 3;
    s.lm.RedrawLive();
    const auto ps = probes();
    for (auto _ : state) {
        int64_t hits = 0;
        for (const auto& [x, y] : ps)
            hits += s.lm.getId(x, y) != TliveMan::noId;
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kObjects);
}
BENCHMARK(BM_GetId);

struct QueryData {
    GEOSContextHandle_t ctx;
    const GEOSPreparedGeometry* found = nullptr;
    const GEOSGeometry* point = nullptr;
    std::vector<const GEOSPreparedGeometry*>* prepared = nullptr;
};

void BM_GeosStrTreePointQuery(benchmark::State& state) {
    GEOSContextHandle_t ctx = GEOS_init_r();
    const std::vector<Txyvalues> rs = rings();
    std::vector<GEOSGeometry*> polys;
    std::vector<const GEOSPreparedGeometry*> prepared;
    GEOSSTRtree* tree = GEOSSTRtree_create_r(ctx, 10);
    for (const Txyvalues& ring : rs) {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(ctx, static_cast<unsigned>(ring.size()), 2);
        for (unsigned k = 0; k < ring.size(); ++k)
            GEOSCoordSeq_setXY_r(ctx, seq, k, ring[k].x, ring[k].y);
        GEOSGeometry* poly =
            GEOSGeom_createPolygon_r(ctx, GEOSGeom_createLinearRing_r(ctx, seq), nullptr, 0);
        polys.push_back(poly);
        prepared.push_back(GEOSPrepare_r(ctx, poly));
    }
    for (size_t i = 0; i < polys.size(); ++i)
        GEOSSTRtree_insert_r(ctx, tree, polys[i], const_cast<GEOSPreparedGeometry*>(prepared[i]));
    const auto ps = probes();
    std::vector<GEOSGeometry*> points;
    for (const auto& [x, y] : ps)
        points.push_back(
            GEOSGeom_createPointFromXY_r(ctx, x - kWidth / 2.0 + 0.5, kHeight / 2.0 - y - 0.5));
    for (auto _ : state) {
        int64_t hits = 0;
        for (GEOSGeometry* pt : points) {
            QueryData q{ctx, nullptr, pt, &prepared};
            GEOSSTRtree_query_r(
                ctx, tree, pt,
                [](void* item, void* data) {
                    auto* d = static_cast<QueryData*>(data);
                    auto* p = static_cast<const GEOSPreparedGeometry*>(item);
                    if (!d->found && GEOSPreparedContains_r(d->ctx, p, d->point) == 1)
                        d->found = p;
                },
                &q);
            hits += q.found != nullptr;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kObjects);
    for (GEOSGeometry* pt : points)
        GEOSGeom_destroy_r(ctx, pt);
    GEOSSTRtree_destroy_r(ctx, tree);
    for (const GEOSPreparedGeometry* p : prepared)
        GEOSPreparedGeom_destroy_r(ctx, p);
    for (GEOSGeometry* p : polys)
        GEOSGeom_destroy_r(ctx, p);
    GEOS_finish_r(ctx);
}
BENCHMARK(BM_GeosStrTreePointQuery);

} // namespace

BENCHMARK_MAIN();
