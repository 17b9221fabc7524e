// A full redraw and repaint of a map view of 1000 x 800 pixels holding 100 000 random lines and
// polygons, each drawn on its own as the preview pages draw them, and one step of dragging the
// map in pan mode (which redraws and repaints too); side by side with cairo drawing the same
// paths, aliased, into an image surface of the same size. Every row reports objects per second,
// so the rows read as ratios; the view rows also give their time as a fraction of the tool
// manager's 200 ms redraw window ("of_200ms").

#include "bitmap/TosDraw.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "support/BenchSupport.h"
#include "view/TviewPanel.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace qv;

constexpr int32_t kWidth = 1000;
constexpr int32_t kHeight = 800;
constexpr int kObjects = 100000;

// Half lines of 2 to 5 vertices, half closed polygons of 4 to 7 corners, a few to 30 metres
// across, over the view's world box (0, 0)-(1000, 800) at 1 m a pixel.
const std::vector<std::unique_ptr<Tgob>>& objects() {
    static const std::vector<std::unique_ptr<Tgob>> gobs = [] {
        std::vector<std::unique_ptr<Tgob>> out;
        plat::TDelphiRandom rnd(20261212u);
        for (int i = 0; i < kObjects; ++i) {
            auto g = std::make_unique<Tgob>();
            const double cx = 15 + rnd.nextInt(kWidth - 30);
            const double cy = 15 + rnd.nextInt(kHeight - 30);
            Txyvalues ring;
            if (i % 2 == 0) {
                g->fobtype = 2;
                const int n = 2 + rnd.nextInt(4);
                double x = cx, y = cy;
                for (int k = 0; k < n; ++k) {
                    ring.push_back({x, y});
                    x += rnd.nextInt(21) - 10;
                    y += rnd.nextInt(21) - 10;
                }
            } else {
                g->fobtype = 6;
                const int n = 3 + rnd.nextInt(4);
                const double r = 3 + rnd.nextInt(13);
                const double a0 = rnd.nextReal() * 2 * std::numbers::pi;
                for (int k = 0; k < n; ++k) {
                    const double a = a0 + 2 * std::numbers::pi * k / n;
                    ring.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
                }
                ring.push_back(ring.front());
            }
            g->xy = {std::move(ring)};
            out.push_back(std::move(g));
        }
        return out;
    }();
    return gobs;
}

// The services object on a headless screen with a form holding the view; QUORVANE_HOME points at
// a temporary folder so that nothing of the user's is touched.
struct ViewWorld {
    bench::ScratchFolder home{"qv_bench_view", bench::ScratchFolder::Use::home};
    std::unique_ptr<plat::backend::HeadlessBackend> hb;
    std::unique_ptr<plat::ui::Application> app;
    std::unique_ptr<plat::ui::TForm> form;
    TviewPanel* panel = nullptr;
    plat::gfx::Bitmap bm{kWidth, kHeight, plat::gfx::PixelFormat::Bgr24};

    ViewWorld() {
        registerBitmapServices();
        hb = std::make_unique<plat::backend::HeadlessBackend>(
            plat::backend::HeadlessBackend::defaultMonitors());
        app = std::make_unique<plat::ui::Application>(*hb);
        os = new Tos();
        form = std::make_unique<plat::ui::TForm>(nullptr);
        form->setBorderStyle(plat::ui::TFormBorderStyle::bsNone);
        form->setBounds(0, 0, kWidth, kHeight);
        form->show();
        panel = new TviewPanel(form.get());
        panel->setBounds(0, 0, kWidth, kHeight);
        panel->view->fbm = &bm;
        panel->view->centrex = kWidth / 2.0;
        panel->view->centrey = kHeight / 2.0;
        panel->view->setmp(1);
        panel->onDraw = TNotifyEvent(this, &ViewWorld::draw);
        app->processMessages();
    }
    ~ViewWorld() {
        panel->view->fbm = nullptr;
        form.reset();
        r_base::finalization();
        app.reset();
        hb.reset();
    }
    ViewWorld(const ViewWorld&) = delete;
    ViewWorld& operator=(const ViewWorld&) = delete;

    void draw(plat::TObject*) {
        plat::gfx::Canvas& cv = *panel->view->canvas;
        cv.pen().setColor(0x202020);
        cv.brush().setColor(0xC08040);
        for (const auto& g : objects())
            panel->drawgob(*g, false);
    }
};

void report(benchmark::State& state, bool window) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kObjects);
    if (window)
        state.counters["of_200ms"] =
            benchmark::Counter(static_cast<double>(state.iterations()) * 0.2,
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ViewRedrawRefresh(benchmark::State& state) {
    objects();
    ViewWorld w;
    for (auto _ : state) {
        w.panel->redraw();
        w.panel->refresh();
        benchmark::DoNotOptimize(w.bm.bits());
    }
    report(state, true);
}

void BM_ViewPanStep(benchmark::State& state) {
    objects();
    ViewWorld w;
    w.panel->setPan(true);
    w.panel->dragok = true;
    w.panel->view->downx = 500;
    w.panel->view->downy = 400;
    int32_t step = 1;
    for (auto _ : state) {
        // One move of the drag: the view pans by one pixel and is drawn and shown again.
        w.panel->doMouseMove(w.panel, plat::ui::ssLeft, 500 + step, 400);
        step = -step;
        benchmark::DoNotOptimize(w.bm.bits());
    }
    report(state, true);
}

// The same paths into a cairo image surface: lines stroked, polygons filled at one fifth opacity
// and outlined, antialiasing off.
void BM_CairoSamePaths(benchmark::State& state) {
    const auto& gobs = objects();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1);
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (const auto& g : gobs) {
            const Txyvalues& ring = g->xy[0];
            cairo_new_path(cr);
            // Pixel centres, y down, as the view maps the world at 1 m a pixel.
            for (const xyrec& p : ring)
                cairo_line_to(cr, std::nearbyint(p.x) + 0.5, kHeight - std::nearbyint(p.y) + 0.5);
            if (g->fobtype == 6) {
                cairo_set_source_rgba(cr, 0x40 / 255.0, 0x80 / 255.0, 0xC0 / 255.0, 0.2);
                cairo_fill_preserve(cr);
            }
            cairo_set_source_rgb(cr, 0x20 / 255.0, 0x20 / 255.0, 0x20 / 255.0);
            cairo_stroke(cr);
        }
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    report(state, false);
}

BENCHMARK(BM_ViewRedrawRefresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewPanStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoSamePaths)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
