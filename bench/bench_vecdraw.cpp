// The vector layer renderer on a full screen of polygons: 100,000 cells of a jittered grid, about
// 12 vertices each (three on every side), made from a fixed seed, in three styles (an opaque fill
// with a 0.2 mm border, a 60 % tinted fill with a border, a hatched fill), drawn by
// TvecDraw.Draw from memory into a 1920 x 1080 bitmap.
//
// Side by side, on the same polygons in the same run:
// - Mapnik (python3-mapnik) rendering them with polygon, pattern and line symbolizers into an
//   image of the same size; only `render` is timed, in the Python process, and reported here as
//   manual time. Mapnik antialiases its fills and strokes and we do not, so it does more work per
//   pixel: the ratio is not like for like.
// - cairo filling and stroking them with antialiasing off: a lower bound for plain fills.
// - gdal_rasterize burning them solid into a 1920 x 1080 byte raster: the whole program is timed,
//   reading the polygons included.
// - The id bitmap pass on its own: the renderer's walk painting every object in its index colour,
//   with the style drawing left out.
// Rows report polygons per second, so they read as ratios.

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

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace qv;

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr int kColumns = 422;
constexpr int kRows = 237; // 422 x 237 = 100,014 cells
constexpr int kCells = kColumns * kRows;

// The rings in world metres of a view of one metre a pixel centred on the screen's middle, and
// each cell's style (0, 1, 2).
struct Cells {
    std::vector<Txyvalues> rings;
    std::vector<int> style;
};

const Cells& cells() {
    static const Cells c = [] {
        Cells out;
        std::mt19937 rnd(20261212u);
        std::uniform_real_distribution<double> jitter(-0.3, 0.3);
        const double cw = static_cast<double>(kWidth) / kColumns;
        const double ch = static_cast<double>(kHeight) / kRows;
        std::vector<xyrec> corner(static_cast<std::size_t>((kColumns + 1) * (kRows + 1)));
        for (int r = 0; r <= kRows; ++r)
            for (int q = 0; q <= kColumns; ++q) {
                const bool edge = r == 0 || q == 0 || r == kRows || q == kColumns;
                corner[static_cast<std::size_t>(r * (kColumns + 1) + q)] = {
                    q * cw - kWidth / 2.0 + (edge ? 0 : jitter(rnd) * cw),
                    kHeight / 2.0 - r * ch + (edge ? 0 : jitter(rnd) * ch)};
            }
        auto at = [&](int q, int r) {
            return corner[static_cast<std::size_t>(r * (kColumns + 1) + q)];
        };
        for (int r = 0; r < kRows; ++r)
            for (int q = 0; q < kColumns; ++q) {
                const xyrec k[4] = {at(q, r), at(q + 1, r), at(q + 1, r + 1), at(q, r + 1)};
                Txyvalues ring;
                for (int s = 0; s < 4; ++s) {
                    const xyrec a = k[s];
                    const xyrec b = k[(s + 1) % 4];
                    for (int t = 0; t < 3; ++t)
                        ring.push_back({a.x + (b.x - a.x) * t / 3, a.y + (b.y - a.y) * t / 3});
                }
                ring.push_back(ring.front());
                out.rings.push_back(std::move(ring));
                out.style.push_back((r * kColumns + q) % 3);
            }
        return out;
    }();
    return c;
}

// The services the style object draws with, on a temporary home.
bench::DrawServices& services() {
    static bench::DrawServices s{"qv_bench_vecdraw"};
    return s;
}

// The three styles as style lists: fill type 601, opacity 602, colour 603, border width 10001
// in hundredths of a millimetre and its colour 10007.
void buildCollection(TgobArray& g) {
    const Cells& c = cells();
    for (std::size_t i = 0; i < c.rings.size(); ++i) {
        Tgob* gob = g.add(obPolygon, TpolyXyValues{c.rings[i]});
        switch (c.style[i]) {
        case 0:
            gob->microstyle = {{601, 1}, {603, 0x3366CC}, {10001, 20}, {10007, 0x202020}};
            break;
        case 1:
            gob->microstyle = {
                {601, 1}, {602, 60}, {603, 0x33AA55}, {10001, 20}, {10007, 0x202020}};
            break;
        default:
            gob->microstyle = {{601, 2}, {603, 0xAA3333}, {10001, 20}, {10007, 0x202020}};
            break;
        }
        gob->updateBounds();
    }
}

struct Scene {
    TgobArray objects;
    Tbm24 bm;
    Tbm24 ids;
    std::unique_ptr<plat::gfx::Canvas> canvas;
    Tview view;
    std::unique_ptr<TmicroStyle> ms;
    Scene() {
        (void)services();
        buildCollection(objects);
        bm.setsize(kWidth, kHeight);
        bm.fillWhite();
        ids.setsize(kWidth, kHeight);
        ids.fillWhite();
        canvas = std::make_unique<plat::gfx::Canvas>(bm.getBMdc());
        view.box = {0, 0, kWidth, kHeight};
        view.setppmm(96 / 25.4);
        view.setmp(1);
        view.centrex = 0;
        view.centrey = 0;
        view.canvas = canvas.get();
        view.fbm24 = &bm;
        ms = std::make_unique<TmicroStyle>();
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void report(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCells);
}

void BM_TvecDraw(benchmark::State& state) {
    Scene& s = scene();
    TvecDraw vd;
    vd.ms = s.ms.get();
    for (auto _ : state)
        vd.Draw(s.view, s.objects);
    report(state);
}

// The walk and the id painting alone: the style's drawing is left out.
class IdOnly : public TvecDraw {
protected:
    bool styleDraw(Tview&, Tgob&, const Tpoints*, int32_t) override { return true; }
};

void BM_TvecDrawIdPass(benchmark::State& state) {
    Scene& s = scene();
    IdOnly vd;
    vd.ms = s.ms.get();
    vd.idbm = &s.ids;
    for (auto _ : state)
        vd.Draw(s.view, s.objects);
    report(state);
}

void BM_CairoNoAntialias(benchmark::State& state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 0.2 * 96 / 25.4);
    const Cells& c = cells();
    for (auto _ : state) {
        for (std::size_t i = 0; i < c.rings.size(); ++i) {
            const Txyvalues& ring = c.rings[i];
            cairo_move_to(cr, ring[0].x + kWidth / 2.0, kHeight / 2.0 - ring[0].y);
            for (std::size_t k = 1; k < ring.size(); ++k)
                cairo_line_to(cr, ring[k].x + kWidth / 2.0, kHeight / 2.0 - ring[k].y);
            cairo_close_path(cr);
            switch (c.style[i]) {
            case 0:
                cairo_set_source_rgb(cr, 0.8, 0.4, 0.2);
                break;
            case 1:
                cairo_set_source_rgba(cr, 0.33, 0.67, 0.2, 0.6);
                break;
            default:
                cairo_set_source_rgb(cr, 0.2, 0.2, 0.67);
                break;
            }
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 0.125, 0.125, 0.125);
            cairo_stroke(cr);
        }
        cairo_surface_flush(surface);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    report(state);
}

// The polygons as a CSV of WKT (a column OGR takes as the geometry) in pixel coordinates (y
// down), with each one's style.
std::string polygonsCsv() {
    static const std::string path = [] {
        const std::string p = services().home.path() + "/cells.csv";
        std::ofstream out(p);
        out << "style,wkt\n";
        const Cells& c = cells();
        char num[64];
        for (std::size_t i = 0; i < c.rings.size(); ++i) {
            out << c.style[i] << ",\"POLYGON((";
            for (std::size_t k = 0; k < c.rings[i].size(); ++k) {
                std::snprintf(num, sizeof num, "%s%.3f %.3f", k ? "," : "",
                              c.rings[i][k].x + kWidth / 2.0, kHeight / 2.0 - c.rings[i][k].y);
                out << num;
            }
            out << "))\"\n";
        }
        return p;
    }();
    return path;
}

void BM_Mapnik(benchmark::State& state) {
    const std::string csv = polygonsCsv();
    const std::string cmd = std::string("/usr/bin/python3 '") + QV_BENCH_SOURCE +
                            "/mapnik_cells.py' '" + csv + "' " + std::to_string(kWidth) + " " +
                            std::to_string(kHeight) + " 2>&1";
    for (auto _ : state) {
        const double s = bench::lastNumberPrinted(cmd);
        if (s < 0) {
            state.SkipWithError("python3-mapnik did not run");
            break;
        }
        state.SetIterationTime(s);
    }
    report(state);
}

void BM_GdalRasterize(benchmark::State& state) {
    const std::string csv = polygonsCsv();
    const std::string out = services().home.path() + "/burn.tif";
    const std::string cmd = "gdal_rasterize -q -burn 255 -ot Byte -ts " + std::to_string(kWidth) +
                            " " + std::to_string(kHeight) + " -te 0 0 " + std::to_string(kWidth) +
                            " " + std::to_string(kHeight) + " '" + csv + "' '" + out +
                            "' >/dev/null 2>&1";
    for (auto _ : state) {
        std::filesystem::remove(out);
        const auto t0 = std::chrono::steady_clock::now();
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("gdal_rasterize failed");
            break;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    report(state);
}

} // namespace

BENCHMARK(BM_TvecDraw)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_TvecDrawIdPass)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_CairoNoAntialias)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Mapnik)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_GdalRasterize)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

BENCHMARK_MAIN();
