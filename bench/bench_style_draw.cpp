// The styled polygon and line renderers on the hot path of map drawing: the polygon rasteriser
// with the opaque and the tinted fill, and translucent strokes through the grey mask, for
// 100,000 small polygons and lines in a view, side by side with cairo filling and stroking the
// same shapes with antialiasing off (a yardstick). Every row reports shapes per second, so rows
// read as ratios; the view-size argument shows that the cost of a shape does not grow with the
// view.

#include "bitmap/Tbm24.h"
#include "foundation/Tview.h"
#include "platform/base/DelphiMath.h"
#include "styles/TFancyStyleData.h"
#include "styles/TlineDraw.h"
#include "styles/TpolyClip.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

using namespace qv;

constexpr int kShapes = 100000;

// Convex polygons of 3 to 8 corners, 6 to 30 pixels across, in world metres of a view at one
// metre a pixel, spread over a 1920 x 1080 area at the view's centre.
const std::vector<Txyvalues>& shapes() {
    static const std::vector<Txyvalues> polys = [] {
        std::vector<Txyvalues> out;
        plat::TDelphiRandom rnd(20240601u);
        for (int i = 0; i < kShapes; ++i) {
            const double cx = 20 + rnd.nextInt(1920 - 40) - 960;
            const double cy = 20 + rnd.nextInt(1080 - 40) - 540;
            const double r = 3 + rnd.nextInt(13);
            const int n = 3 + rnd.nextInt(6);
            const double a0 = rnd.nextReal() * 2 * std::numbers::pi;
            Txyvalues p;
            for (int k = 0; k < n; ++k) {
                const double a = a0 + 2 * std::numbers::pi * k / n;
                p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
            }
            p.push_back(p.front());
            out.push_back(std::move(p));
        }
        return out;
    }();
    return polys;
}

void setView(Tview& v, int32_t w, int32_t h) {
    v.setppmm(1);
    v.setscale(1000);
    v.box = {0, 0, w, h};
    v.centrex = 0;
    v.centrey = 0;
}

void extent(const Txyvalues& p, double& x1, double& y1, double& x2, double& y2) {
    x1 = y1 = 1e300;
    x2 = y2 = -1e300;
    for (const xyrec& q : p) {
        x1 = std::min(x1, q.x);
        y1 = std::min(y1, q.y);
        x2 = std::max(x2, q.x);
        y2 = std::max(y2, q.y);
    }
}

void report(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kShapes);
}

void polygons(benchmark::State& state, bool tinted) {
    const auto w = static_cast<int32_t>(state.range(0));
    const auto h = static_cast<int32_t>(state.range(1));
    Tview v;
    setView(v, w, h);
    TrawBitmap24 bm;
    bm.setsize(w, h);
    bm.fillWhite();
    TpolyClip pc;
    TpolyXyValues rings(1);
    for (auto _ : state) {
        for (const Txyvalues& p : shapes()) {
            rings[0] = p;
            double x1, y1, x2, y2;
            extent(p, x1, y1, x2, y2);
            if (!pc.Polygon(v, rings, x1, y1, x2, y2))
                continue;
            if (tinted)
                pc.Fill(bm, 0x3366CC, 40);
            else
                pc.Fill(bm, 0x3366CC);
        }
    }
    report(state);
}

void BM_PolygonOpaque(benchmark::State& state) {
    polygons(state, false);
}
void BM_PolygonTinted(benchmark::State& state) {
    polygons(state, true);
}

void BM_LineTranslucent(benchmark::State& state) {
    const auto w = static_cast<int32_t>(state.range(0));
    const auto h = static_cast<int32_t>(state.range(1));
    Tview v;
    setView(v, w, h);
    Tbm24 bm;
    bm.setsize(w, h);
    bm.fillWhite();
    v.fbm24 = &bm;
    TlineDraw ld;
    ld.fview = &v;
    TLineData line;
    line.linetype = 20;
    line.opacity = 60;
    std::vector<Tpoints> lines;
    for (const Txyvalues& p : shapes()) {
        Tpoints pts;
        for (const xyrec& q : p) {
            int32_t x = 0, y = 0;
            v.screenXY(q.x, q.y, x, y);
            pts.push_back({x, y});
        }
        lines.push_back(std::move(pts));
    }
    for (auto _ : state)
        for (const Tpoints& pts : lines)
            ld.doDraw(pts, 2, 0x3366CC, nullptr, line);
    report(state);
}

void cairoRun(benchmark::State& state, bool stroke) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1920, 1080);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_line_width(cr, 2);
    for (auto _ : state) {
        for (const Txyvalues& p : shapes()) {
            cairo_move_to(cr, p[0].x + 960, 540 - p[0].y);
            for (std::size_t i = 1; i < p.size(); ++i)
                cairo_line_to(cr, p[i].x + 960, 540 - p[i].y);
            if (stroke) {
                cairo_set_source_rgba(cr, 0.8, 0.4, 0.2, 0.6);
                cairo_stroke(cr);
            } else {
                cairo_set_source_rgba(cr, 0.8, 0.4, 0.2, 0.4);
                cairo_fill(cr);
            }
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    report(state);
}

void BM_CairoFillTranslucent(benchmark::State& state) {
    cairoRun(state, false);
}
void BM_CairoStrokeTranslucent(benchmark::State& state) {
    cairoRun(state, true);
}

} // namespace

BENCHMARK(BM_PolygonOpaque)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolygonTinted)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoFillTranslucent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineTranslucent)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoStrokeTranslucent)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
