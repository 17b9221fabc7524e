// Polygon fill and stroking of many small polygons through our DC, side by side with a plain
// pixman fill (aliased triangles composited through a 1-bit mask) and cairo (antialiasing off)
// on the same shapes and the same 32-bit surface size. Every benchmark reports polygons per
// second, so the rows read as ratios.

#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/DC.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

using qv::plat::TPoint;
namespace gfx = qv::plat::gfx;

constexpr int32_t kSize = 1024;
constexpr int kPolygons = 4000;

// Convex polygons of 3 to 8 corners, 6 to 30 pixels across, spread over the surface.
const std::vector<std::vector<TPoint>>& shapes() {
    // Built once, on the first call, and then shared by reference, so the DC, pixman and cairo
    // runs in one process draw identical corners.
    static const std::vector<std::vector<TPoint>> polys = [] {
        std::vector<std::vector<TPoint>> out;
        // The fixed seed repeats the same shapes from run to run. The values are drawn in sequence
        // from one generator, so adding, removing or reordering a call below changes the polygons
        // that follow, and new timings no longer compare with old ones.
        qv::plat::TDelphiRandom rnd(20240601u);
        for (int i = 0; i < kPolygons; ++i) {
            // Centres lie from 20 to 1003 and radii from 3 to 15, so corners stay between 5 and
            // 1018, inside the 1024-pixel surface, and no polygon is cut by its edge.
            const double cx = 20 + rnd.nextInt(kSize - 40);
            const double cy = 20 + rnd.nextInt(kSize - 40);
            const double r = 3 + rnd.nextInt(13);
            const int n = 3 + rnd.nextInt(6);
            const double a0 = rnd.nextReal() * 2 * std::numbers::pi;
            std::vector<TPoint> p;
            for (int k = 0; k < n; ++k) {
                const double a = a0 + 2 * std::numbers::pi * k / n;
                // Corners are rounded to whole pixels here, once, so the three libraries get the
                // same integers: with cx 100, r 10 and an angle of 45 degrees, x is 107.07 and
                // becomes 107.
                p.push_back({static_cast<int32_t>(std::nearbyint(cx + r * std::cos(a))),
                             static_cast<int32_t>(std::nearbyint(cy + r * std::sin(a)))});
            }
            out.push_back(std::move(p));
        }
        return out;
    }();
    return polys;
}

void reportPolygons(benchmark::State& state) {
    // One iteration draws the whole set, so 100 iterations count as 400000 items. A loop that drew
    // only part of the set would report too high a rate.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPolygons);
}

// ---- our DC

void dcRun(benchmark::State& state, const gfx::Pen& pen, const gfx::Brush& brush) {
    gfx::Bitmap bm(kSize, kSize, gfx::PixelFormat::Bgrx32);
    gfx::DC dc(&bm);
    // Pen and brush are selected once, before the timed loop, so creating and selecting them is
    // not measured.
    dc.selectPen(pen);
    dc.selectBrush(brush);
    for (auto _ : state) {
        for (const auto& p : shapes())
            dc.polygon(p);
        benchmark::DoNotOptimize(bm.bits());
    }
    reportPolygons(state);
}

void BM_DcFill(benchmark::State& state) {
    // The null pen leaves out the outline, so only the interior is painted, as in the pixman and
    // cairo fills.
    dcRun(state, gfx::stockPen(gfx::NULL_PEN), gfx::Brush::solid(0x3366CC));
}
void BM_DcStrokeCosmetic(benchmark::State& state) {
    dcRun(state, gfx::Pen::create(gfx::PS_SOLID, 0, 0x3366CC), gfx::stockBrush(gfx::NULL_BRUSH));
}
void BM_DcStrokeWide(benchmark::State& state) {
    // Three pixels wide with mitred joins, to match the line width and join of the cairo stroke it
    // is compared with.
    dcRun(state,
          gfx::Pen::extCreate(gfx::PS_GEOMETRIC | gfx::PS_SOLID | gfx::PS_JOIN_MITER, 3, 0x3366CC),
          gfx::stockBrush(gfx::NULL_BRUSH));
}
void BM_DcFillAndStroke(benchmark::State& state) {
    dcRun(state, gfx::Pen::create(gfx::PS_SOLID, 0, 0), gfx::Brush::solid(0x3366CC));
}

// ---- pixman: fans of triangles through an aliased (1-bit) mask

void BM_PixmanFill(benchmark::State& state) {
    // The pixman image draws straight into this vector and does not own it, so the vector must
    // outlive dst and must not be resized while dst exists.
    std::vector<uint32_t> pixels(static_cast<std::size_t>(kSize) * kSize, 0xFFFFFFFFu);
    pixman_image_t* dst =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, kSize, kSize, pixels.data(), kSize * 4);
    // Channels are 16 bits wide, so the byte 0x33 is repeated as 0x3333. The cairo source 0.2,
    // 0.4, 0.8 is the same colour: 51, 102 and 204 of 255.
    const pixman_color_t colour{0x3333, 0x6666, 0xCCCC, 0xFFFF};
    pixman_image_t* src = pixman_image_create_solid_fill(&colour);
    // The triangles are prepared before timing, so the loop measures compositing alone.
    std::vector<std::vector<pixman_triangle_t>> fans;
    for (const auto& p : shapes()) {
        std::vector<pixman_triangle_t> tris;
        // A fan from corner 0 gives n - 2 triangles, one for 3 corners and six for 8. It covers
        // the polygon exactly only because the shapes are convex.
        for (std::size_t k = 1; k + 1 < p.size(); ++k) {
            auto pt = [](TPoint q) {
                return pixman_point_fixed_t{pixman_int_to_fixed(q.x), pixman_int_to_fixed(q.y)};
            };
            tris.push_back({pt(p[0]), pt(p[k]), pt(p[k + 1])});
        }
        fans.push_back(std::move(tris));
    }
    for (auto _ : state) {
        // One call per polygon, not one for the whole set, keeps the count comparable with the
        // other benchmarks.
        for (const auto& tris : fans)
            pixman_composite_triangles(PIXMAN_OP_OVER, src, dst, PIXMAN_a1, 0, 0, 0, 0,
                                       static_cast<int>(tris.size()), tris.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    reportPolygons(state);
}

// ---- cairo without antialiasing

void cairoRun(benchmark::State& state, bool fill, double lineWidth) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSize, kSize);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgb(cr, 0.2, 0.4, 0.8);
    // The width matters only when stroking; a fill ignores it.
    cairo_set_line_width(cr, lineWidth);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    for (auto _ : state) {
        for (const auto& p : shapes()) {
            // Pixel centres are at half units in cairo.
            cairo_move_to(cr, p[0].x + 0.5, p[0].y + 0.5);
            for (std::size_t k = 1; k < p.size(); ++k)
                cairo_line_to(cr, p[k].x + 0.5, p[k].y + 0.5);
            // Closing the path joins the last corner to the first with a mitre; otherwise a stroke
            // would lack that edge and end in two caps.
            cairo_close_path(cr);
            // Both calls also clear the current path, so the next polygon starts from an empty
            // one.
            if (fill)
                cairo_fill(cr);
            else
                cairo_stroke(cr);
        }
        // Cairo requires a flush before the pixels are accessed directly, so that pending drawing
        // has reached them.
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    reportPolygons(state);
}

void BM_CairoFill(benchmark::State& state) {
    cairoRun(state, true, 1.0);
}
void BM_CairoStroke1(benchmark::State& state) {
    cairoRun(state, false, 1.0);
}
void BM_CairoStroke3(benchmark::State& state) {
    cairoRun(state, false, 3.0);
}

} // namespace

// Benchmarks run in the order registered, which puts rivals on neighbouring rows: fills first,
// then thin strokes, then strokes 3 wide.
BENCHMARK(BM_DcFill);
BENCHMARK(BM_PixmanFill);
BENCHMARK(BM_CairoFill);
BENCHMARK(BM_DcStrokeCosmetic);
BENCHMARK(BM_CairoStroke1);
BENCHMARK(BM_DcStrokeWide);
BENCHMARK(BM_CairoStroke3);
// This one has no pixman or cairo counterpart; its rate is read against the DC's own fill and thin
// stroke.
BENCHMARK(BM_DcFillAndStroke);

BENCHMARK_MAIN();
