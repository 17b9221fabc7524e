// The site mask's band and outline (DrawBoundary) on a 1000 x 800 view with bands of 20 and
// 2 000 pixels, beside cairo making the same picture: the same n aliased pen passes along the
// same outlines that the band's picture is defined by (BM_CairoPenPasses), and those passes kept
// to the site and blended in the band's colour and share into a view, with the one-pixel
// outline drawn over them (BM_CairoBand), the work DrawBoundary does. Quote the ratios: with
// wide bands the distance transform keeps the cost flat where the passes grow with n squared.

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

// The n pen passes of one band into an 8-bit surface, cleared first: cairo's part of the
// picture that the band's definition gives.
void cairoPasses(cairo_t* cr, int32_t n, const TpolyXyValues& rings) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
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
}

void BM_CairoPenPasses(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, kWidth, kHeight);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    const TpolyXyValues rings = outlines();
    for (auto _ : state) {
        cairoPasses(cr, n, rings);
        cairo_surface_flush(s);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

// The whole picture DrawBoundary makes, the cairo way: the passes, kept to the site (an 8-bit
// surface of the site's polygons made beforehand, as the mask's own bitmap is), the band
// blended in the band's colour at its share over a view holding the map picture, and the
// outlines drawn over it one pixel wide in the boundary's colour.
void BM_CairoBand(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    const TmetaClip& clip = *world().clip;
    const TpolyXyValues rings = outlines();
    cairo_surface_t* site = cairo_image_surface_create(CAIRO_FORMAT_A8, kWidth, kHeight);
    {
        cairo_t* cr = cairo_create(site);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        for (const Txyvalues& ring : rings) {
            cairo_new_sub_path(cr);
            for (const xyrec& p : ring)
                cairo_line_to(cr, p.x, kHeight - p.y);
            cairo_close_path(cr);
        }
        cairo_fill(cr);
        cairo_destroy(cr);
    }
    cairo_surface_t* band = cairo_image_surface_create(CAIRO_FORMAT_A8, kWidth, kHeight);
    cairo_t* bcr = cairo_create(band);
    cairo_set_antialias(bcr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_cap(bcr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(bcr, CAIRO_LINE_JOIN_ROUND);
    cairo_surface_t* view = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* vcr = cairo_create(view);
    cairo_set_antialias(vcr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_cap(vcr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(vcr, CAIRO_LINE_JOIN_ROUND);
    const auto channel = [](uint8_t v) { return v / 255.0; };
    const TColor colour = clip.bandColour;
    const TColor line = clip.boundaryColour;
    for (auto _ : state) {
        state.PauseTiming();
        cairo_surface_flush(view);
        std::memset(cairo_image_surface_get_data(view), 255,
                    static_cast<std::size_t>(cairo_image_surface_get_stride(view)) * kHeight);
        cairo_surface_mark_dirty(view);
        state.ResumeTiming();
        cairoPasses(bcr, n, rings);
        cairo_set_operator(bcr, CAIRO_OPERATOR_IN);
        cairo_set_source_surface(bcr, site, 0, 0);
        cairo_paint(bcr);
        cairo_surface_flush(band);
        cairo_set_source_rgba(vcr, channel(plat::gfx::getR(colour)),
                              channel(plat::gfx::getG(colour)), channel(plat::gfx::getB(colour)),
                              clip.bandPercent / 100.0);
        cairo_mask_surface(vcr, band, 0, 0);
        cairo_set_source_rgb(vcr, channel(plat::gfx::getR(line)), channel(plat::gfx::getG(line)),
                             channel(plat::gfx::getB(line)));
        cairo_set_line_width(vcr, 1);
        for (const Txyvalues& ring : rings) {
            cairo_new_path(vcr);
            for (const xyrec& p : ring)
                cairo_line_to(vcr, p.x, kHeight - p.y);
            cairo_stroke(vcr);
        }
        cairo_surface_flush(view);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(view));
    }
    cairo_destroy(vcr);
    cairo_surface_destroy(view);
    cairo_destroy(bcr);
    cairo_surface_destroy(band);
    cairo_surface_destroy(site);
}

} // namespace

BENCHMARK(BM_DrawBoundary)->Arg(20)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoPenPasses)->Arg(20)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoBand)->Arg(20)->Arg(2000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
