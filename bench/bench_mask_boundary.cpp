// The site mask's band and outline (DrawBoundary) on a 1000 x 800 view with bands of 20 and
// 2 000 pixels, beside cairo stroking the same outlines with the same n aliased pen passes that
// the band's picture is defined by. Quote the ratio: with wide bands the distance transform
// keeps the cost flat where the passes grow with n squared.

#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "platform/gfx/Bitmap.h"
#include "support/BenchSupport.h"
#include "view/TmetaClip.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qv;

constexpr int32_t kWidth = 1000;
constexpr int32_t kHeight = 800;

// A site of two polygons, one with a hole, filling most of the view.
TpolyXyValues site() {
    const auto ring = [](double x, double y, double w, double h) {
        return Txyvalues{{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}, {x, y}};
    };
    return {ring(50, 50, 600, 700), ring(200, 200, 200, 300)};
}

// A second polygon of the mask file, beside the site.
Txyvalues triangle() {
    return {{700, 100}, {700, 400}, {950, 400}, {700, 100}};
}

// Every outline the band is drawn along: the site's two rings and the triangle.
TpolyXyValues outlines() {
    TpolyXyValues rings = site();
    rings.push_back(triangle());
    return rings;
}

struct MaskWorld {
    bench::ScratchFolder home{"qv_bench_mask", bench::ScratchFolder::Use::home};
    std::unique_ptr<TQVini> ini;
    std::unique_ptr<TmetaClip> clip;
    Tview view;
    plat::gfx::Bitmap bm{kWidth, kHeight, plat::gfx::PixelFormat::Bgr24};

    MaskWorld() {
        os = new Tos();
        TgobArray g;
        g.add(obPolygon, site());
        g.add(obPolygon, TpolyXyValues{triangle()});
        const std::string file = home.path() + "/site.dra";
        if (!r_Dra::SaveDraFile(g, file))
            std::abort();
        view.setppmm(4);
        view.setmp(1);
        view.box = TRect{0, 0, kWidth, kHeight};
        view.centrex = kWidth / 2.0;
        view.centrey = kHeight / 2.0;
        view.fbm = &bm;
        ini = std::make_unique<TQVini>(std::vector<uint8_t>{});
        clip = std::make_unique<TmetaClip>(*ini);
        if (!clip->loadFromFile(file))
            std::abort();
        clip->refreshClip(view);
        clip->showBoundary = true;
        clip->asMetres = true;
    }
    ~MaskWorld() {
        view.fbm = nullptr;
        clip.reset();
    }
};

MaskWorld& world() {
    static MaskWorld w;
    return w;
}

void BM_DrawBoundary(benchmark::State& state) {
    MaskWorld& w = world();
    w.clip->bandMM = static_cast<double>(state.range(0)); // metres at 1 m a pixel
    for (auto _ : state) {
        // The map picture the band is drawn over is there already: making it is not the band's
        // work (cairo's side draws onto its own surface only).
        state.PauseTiming();
        std::memset(w.bm.bits(), 255, w.bm.sizeBytes());
        state.ResumeTiming();
        w.clip->DrawBoundary(w.view);
        benchmark::DoNotOptimize(w.bm.bits());
    }
}

void BM_CairoPenPasses(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, kWidth, kHeight);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    const TpolyXyValues rings = outlines();
    for (auto _ : state) {
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
        cairo_paint(cr);
        for (int32_t r = n; r >= 1; --r) {
            const double f = 1.0 - static_cast<double>(r) / (n + 1);
            cairo_set_source_rgba(cr, 0, 0, 0, f * f);
            cairo_set_line_width(cr, 2.0 * r);
            for (const Txyvalues& ring : rings) {
                cairo_new_path(cr);
                for (const xyrec& p : ring)
                    cairo_line_to(cr, p.x, kHeight - p.y);
                cairo_stroke(cr);
            }
        }
        cairo_surface_flush(s);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

} // namespace

BENCHMARK(BM_DrawBoundary)->Arg(20)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoPenPasses)->Arg(20)->Arg(2000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
