// The map page's drawing paths on the program's own objects: a map view of 1500 x 900 pixels with
// the tool manager, the drawing manager, the project's layer list and live layer, wired as the map
// page wires them, on the headless backend. The drawing is the jittered grid of small polygons
// that qv_cells writes (12 vertices each, 20 m across), 10 000, 100 000 and 1 000 000 of them,
// opened once as a passive drawing layer and once as the live layer, the view fitted round it;
// and the same polygons as a GeoPackage table that GDAL wrote (with its spatial index), added as a
// layer that reads each view from the file (open, redraw and pan only).
// The steps, each timed whole as a person meets it:
//   open     - the drawing added as a layer, or read into the live layer; its processor time,
//              minor page faults and user-space cycles and instructions per object are printed
//              after the runs, to tell work that grows from memory that is slower to reach;
//   redraw   - a full redraw of the tool manager (all layers, then the live layer); the clock is
//              moved past the redraw throttle before the timing starts, so that a timer due
//              meanwhile (the undo store's snapshot) runs in the idle time it would have had;
//   pan      - an arrow key released over the map (left, then right, in turn);
//   polygon  - a polygon drawn with the polygon tool: three clicks and the right click that
//              finishes it, which adds it, stores the undo snapshot and repaints the live layer;
//   undo     - the live layer put back as it was before the polygon.
// Side by side, on the same polygons at the same sizes: gdal_rasterize burning them solid into a
// raster of the view's size (the whole program, reading its shapefile included: a lower bound
// for a layer's drawing, with no style and no outline), and Mapnik (python3-mapnik) drawing them
// with a fill and a one-pixel outline, antialiased, which is more work per pixel than ours; only
// its render is timed, after a first one.
//
// After the runs a table gives each step's median time for every size, its growth from one size
// to the next (10 is linear), and each peer's time over our redraw of the passive layer.
//
// --map_sizes=N caps the largest size (1 000 000 when not given), so that a quick run can leave
// the million out; --map_repetitions=N runs every step N times (when not given, three times at a
// million and five below), for the spread of a step on a busy machine.

#include "bitmap/TosDraw.h"
#include "cells/CellsData.h"
#include "drawman/TdrawMan.h"
#include "drawman/TtoolPick.h"
#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "geometry/Ttrig.h"
#include "navigation/TmacroHub.h"
#include "objects/TgobArray.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/base/Messages.h"
#include "platform/sys/Report.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "project/Tlayer.h"
#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "project/Tproject.h"
#include "project/Trecent.h"
#include "styles/TmicroStyle.h"
#include "support/BenchSupport.h"
#include "support/ThreadCounters.h"
#include "view/TbackUpLive.h"
#include "view/TtoolMan.h"
#include "view/TviewPanel.h"
#include "view/r_backUp.h"

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <malloc.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qv;
namespace ui = plat::ui;
namespace bench = qv::bench;

constexpr int32_t kWidth = 1500;
constexpr int32_t kHeight = 900;
constexpr double kCell = 20;
constexpr double kX0 = 500000;
constexpr double kY0 = 200000;
const int32_t kSizes[] = {10000, 100000, 1000000};
int32_t largestSize = 1000000;
// Repetitions of every step; 0 for the default.
int32_t repetitions = 0;
std::string folder;

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

cells::Grid gridOf(int32_t n) {
    return cells::Grid::forCount(n, kCell, kX0, kY0);
}

std::string draFile(int32_t n) {
    return folder + "/cells" + std::to_string(n) + ".dra";
}

std::string shpFile(int32_t n) {
    return folder + "/cells" + std::to_string(n) + ".shp";
}

std::string gpkgFile(int32_t n) {
    return folder + "/cells" + std::to_string(n) + ".gpkg";
}

// The drawing, a passive layer of it, the live layer, or a passive layer of the GeoPackage.
enum Kind { kLayer, kLive, kGpkg };
const char* const kKindNames[] = {"layer", "live", "gpkg"};

// The same polygons as a shapefile, for the peers, or as a GeoPackage table "cells".
bool writeShapefile(int32_t n, const char* driverName = "ESRI Shapefile") {
    const bool gpkg = std::string(driverName) == "GPKG";
    GDALDriverH driver = GDALGetDriverByName(driverName);
    const std::string name = gpkg ? gpkgFile(n) : shpFile(n);
    GDALDatasetH ds = GDALCreate(driver, name.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    if (!ds)
        return false;
    OGRLayerH layer = GDALDatasetCreateLayer(ds, "cells", nullptr, wkbPolygon, nullptr);
    const cells::Grid grid = gridOf(n);
    bool ok = layer != nullptr;
    if (ok && gpkg)
        ok = OGR_L_StartTransaction(layer) == OGRERR_NONE;
    for (int32_t k = 0; k < n && ok; ++k) {
        OGRGeometryH ring = OGR_G_CreateGeometry(wkbLinearRing);
        for (const xyrec& p : grid.ring(k))
            OGR_G_AddPoint_2D(ring, p.x, p.y);
        OGRGeometryH poly = OGR_G_CreateGeometry(wkbPolygon);
        OGR_G_AddGeometryDirectly(poly, ring);
        OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        OGR_F_SetGeometryDirectly(f, poly);
        ok = OGR_L_CreateFeature(layer, f) == OGRERR_NONE;
        OGR_F_Destroy(f);
    }
    if (ok && gpkg)
        ok = OGR_L_CommitTransaction(layer) == OGRERR_NONE;
    GDALClose(ds);
    return ok;
}

// Bytes of the heap in use.
std::size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The program's services on the headless backend, as main() makes them on X11.
struct Services {
    std::unique_ptr<plat::backend::HeadlessBackend> hb;
    std::unique_ptr<ui::Application> app;
    Services() {
        plat::setReportSink([](plat::ReportKind, const std::string&) {});
        plat::setLogSink([](const std::string&) {});
        registerGeometryServices();
        registerBitmapServices();
        hb = std::make_unique<plat::backend::HeadlessBackend>();
        app = std::make_unique<ui::Application>(*hb);
        os = new Tos();
        os->attachApplication();
        if (!units)
            units = new Tunits();
        std::filesystem::create_directories(r_backUp::configFolder());
    }
    ~Services() {
        r_base::finalization();
        app.reset();
        hb.reset();
    }
};

Services* services = nullptr;

// A map page in small around one drawing: the view, the palette and scale panel under it, the
// project with its layer list and live layer, and the drawing manager wired to them as the map
// page wires it.
class MapPage {
public:
    MapPage(int32_t n, int asKind) : size(n), kind(asKind) {
        ms = std::make_unique<TmicroStyle>();
        r_microStyle::sysMs = ms.get();
        recent = new Trecent();
        project = new Tproject(nullptr, ms.get());
        project->readOnly = true;
        form = std::make_unique<ui::TForm>(nullptr);
        form->setBorderStyle(ui::TFormBorderStyle::bsNone);
        form->setBounds(0, 0, kWidth, kHeight + 60);
        form->show();
        panel = new TviewPanel(form.get());
        panel->setBounds(0, 0, kWidth, kHeight);
        panel->initView(0, 0, 10000, 10000);
        panel->forcerefresh = true;
        pick = new TtoolPick(form.get());
        pick->setBounds(0, kHeight + 30, 400, 20);
        scale = new TtoolPick(form.get());
        scale->setBounds(0, kHeight + 5, 400, 20);
        services->app->processMessages();

        const std::size_t heapBefore = heapInUse();
        const bench::ThreadCounters counters;
        const bench::ThreadCounters::Sample countersBefore = counters.now();
        const auto start = std::chrono::steady_clock::now();
        if (kind == kLive)
            project->live->LoadAsLive(draFile(n), "", nullptr);
        else
            (void)project->layers->add(kind == kGpkg ? gpkgFile(n) + "[cells]" : draFile(n));
        openSeconds = seconds(start);
        openCost = bench::ThreadCounters::between(countersBefore, counters.now());
        openCounted = counters.haveHardware();
        openBytes = static_cast<double>(heapInUse()) - static_cast<double>(heapBefore);

        dm = std::make_unique<TdrawMan>(ms.get(), project->live->fg);
        dm->bul->setBaseline();
        dm->setPick(pick);
        dm->setPanel(panel);
        dm->scalePanel = scale;
        dm->onRedraw = {project->layers.get(), &Tlayers::doDraw};
        dm->layers = project->layers.get();
        dm->live = project->live.get();
        dm->macroHub = &hub;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        gridOf(n).bounds(x1, y1, x2, y2);
        panel->ZoomToBoxPlus(x1, y1, x2, y2, false);
        // The pan tool, as the palette chooses it when the map page starts.
        pick->setTool(1);
        services->app->processMessages();
        redraw();
    }
    ~MapPage() {
        dm.reset();
        delete project;
        project = nullptr;
        delete recent;
        recent = nullptr;
        form.reset();
        r_microStyle::sysMs = nullptr;
        ms.reset();
    }
    MapPage(const MapPage&) = delete;
    MapPage& operator=(const MapPage&) = delete;

    // Past the tool manager's throttle, so that every request is drawn.
    void pastThrottle() { services->hb->advance(250); }
    void redraw() {
        pastThrottle();
        redrawNow();
    }
    void redrawNow() { dm->toolMan->Redraw(); }
    void pan() {
        pastThrottle();
        panel->setFocus();
        services->hb->mouseMove(kWidth / 2, kHeight / 2);
        services->app->processMessages();
        const int32_t before = dm->toolMan->redrawsRun;
        services->hb->keyUp(left ? ui::VK_LEFT : ui::VK_RIGHT);
        services->app->processMessages();
        if (dm->toolMan->redrawsRun != before + 1)
            std::fprintf(stderr, "the arrow key did not redraw the map\n");
        left = !left;
    }
    // A small triangle near the middle of the view, finished with the right button, drawn with
    // the polygon tool chosen on the palette; the pan tool is chosen again after it.
    void polygon() {
        pick->setTool(6);
        const TPoint at[3] = {{kWidth / 2 - 40, kHeight / 2 + 30},
                              {kWidth / 2 + 40, kHeight / 2 + 30},
                              {kWidth / 2, kHeight / 2 - 40}};
        for (const TPoint& p : at) {
            services->hb->advance(400);
            services->hb->click(p.x, p.y);
            services->app->processMessages();
        }
        services->hb->advance(400);
        services->hb->click(kWidth / 2, kHeight / 2, ui::PointerButton::Right);
        services->app->processMessages();
        pick->setTool(1);
        services->app->processMessages();
    }
    void undo() {
        dm->bul->undo();
        services->app->processMessages();
    }
    [[nodiscard]] int32_t liveCount() const { return project->live->fg->count(); }

    int32_t size;
    int kind;
    double openSeconds = 0;
    // What the heap grew by while the drawing was opened.
    double openBytes = 0;
    // Processor time, page faults, cycles and instructions of the opening.
    bench::ThreadCounters::Sample openCost;
    bool openCounted = false;

private:
    std::unique_ptr<TmicroStyle> ms;
    std::unique_ptr<ui::TForm> form;
    TviewPanel* panel = nullptr;
    TtoolPick* pick = nullptr;
    TtoolPick* scale = nullptr;
    TmacroHub hub;
    std::unique_ptr<TdrawMan> dm;
    bool left = true;
};

std::unique_ptr<MapPage> page;

// The map page of the size and kind, opened once and kept for the steps that follow.
MapPage& pageOf(int32_t n, int kind) {
    if (!page || page->size != n || page->kind != kind) {
        page.reset();
        page = std::make_unique<MapPage>(n, kind);
    }
    return *page;
}

// Runs a command; negative when it failed.
double run(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0)
        return -1;
    return seconds(start);
}

std::string extentArgs(int32_t n) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    gridOf(n).bounds(x1, y1, x2, y2);
    // The view's box round the drawing, as the view fits it: the longer side fills its pixels.
    const double mpp = std::max((x2 - x1) / kWidth, (y2 - y1) / kHeight) * 1.1;
    const double cx = (x1 + x2) / 2;
    const double cy = (y1 + y2) / 2;
    char buf[200];
    std::snprintf(buf, sizeof buf, "%.3f %.3f %.3f %.3f", cx - mpp * kWidth / 2,
                  cy - mpp * kHeight / 2, cx + mpp * kWidth / 2, cy + mpp * kHeight / 2);
    return buf;
}

// Each step's median time in milliseconds, by step, kind and size.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Aggregate &&
                r.aggregate_name == "median") {
                medians[r.run_name.function_name] = r.GetAdjustedRealTime();
                const auto it = r.counters.find("bytes_per_object");
                if (it != r.counters.end())
                    bytes[r.run_name.function_name] = it->second;
                for (const char* c : kOpenCounters) {
                    const auto at = r.counters.find(c);
                    if (at != r.counters.end())
                        openCounters[r.run_name.function_name][c] = at->second;
                }
            }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nMedian time of a step in ms by size; growth is the time over the time of "
                    "the size before (10 is linear)\n");
        std::printf("%-22s", "step");
        for (int32_t n : kSizes)
            std::printf(" %12d", n);
        std::printf(" %10s %10s\n", "x10 growth", "x100 growth");
        auto row = [&](const std::string& label, const std::string& name) {
            std::printf("%-22s", label.c_str());
            double t[3] = {0, 0, 0};
            for (int i = 0; i < 3; ++i) {
                const auto it = medians.find(name + "/" + std::to_string(kSizes[i]));
                t[i] = it == medians.end() ? 0 : it->second;
                std::printf(" %12.1f", t[i]);
            }
            std::printf(" %10.1f %10.1f\n", bench::ratio(t[1], t[0]), bench::ratio(t[2], t[1]));
        };
        for (const char* kind : kKindNames)
            for (const char* step : {"open", "redraw", "pan", "polygon", "undo"})
                row(std::string(step) + " " + kind, std::string(step) + "/" + kind);
        row("gdal_rasterize", "gdal_rasterize");
        row("mapnik", "mapnik");
        std::printf("\nHeap taken by opening, in bytes per object\n");
        for (const auto& [name, b] : bytes)
            std::printf("%-22s %10.0f\n", name.c_str(), b);
        std::printf("\nOpening per object (medians): processor ns, minor page faults, user-space "
                    "cycles and instructions (- where the processor offers no counters)\n%-22s",
                    "");
        for (const char* c : kOpenCounters)
            std::printf(" %14s", c);
        std::printf("\n");
        for (const auto& [name, values] : openCounters) {
            std::printf("%-22s", name.c_str());
            for (const char* c : kOpenCounters) {
                const auto it = values.find(c);
                if (it == values.end())
                    std::printf(" %14s", "-");
                else
                    std::printf(" %14.2f", it->second);
            }
            std::printf("\n");
        }
        std::printf("\nPeer time over our full redraw of the passive layer (above 1: we are "
                    "faster)\n");
        for (int32_t n : kSizes) {
            const std::string at = "/" + std::to_string(n);
            const double ours =
                medians.count("redraw/layer" + at) ? medians["redraw/layer" + at] : 0;
            std::printf("%8d  gdal_rasterize %6.2f   mapnik %6.2f\n", n,
                        bench::peerOverOurs(medians["gdal_rasterize" + at], ours),
                        bench::peerOverOurs(medians["mapnik" + at], ours));
        }
    }

private:
    static constexpr const char* kOpenCounters[] = {"cpu_ns/object", "faults/object",
                                                    "cycles/object", "instr/object"};
    std::map<std::string, double> medians;
    std::map<std::string, double> bytes;
    std::map<std::string, std::map<std::string, double>> openCounters;
};

using StepFn = void (*)(benchmark::State&, int32_t, int);

void stepOpen(benchmark::State& state, int32_t n, int kind) {
    for (auto _ : state) {
        page.reset();
        page = std::make_unique<MapPage>(n, kind);
        state.SetIterationTime(page->openSeconds);
        state.counters["bytes_per_object"] = page->openBytes / n;
        const bench::ThreadCounters::Sample& c = page->openCost;
        state.counters["cpu_ns/object"] = c.cpuSeconds * 1e9 / n;
        state.counters["faults/object"] = c.minorFaults / n;
        if (page->openCounted) {
            state.counters["cycles/object"] = c.cycles / n;
            state.counters["instr/object"] = c.instructions / n;
        }
    }
}

// The CPU time of this thread in seconds: on a loaded machine the wall time of a step also
// counts the time others had the core.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The step, after an untimed preparation when one is given.
template <void (MapPage::*Step)(), void (MapPage::*Before)() = nullptr>
void stepTimed(benchmark::State& state, int32_t n, int kind) {
    MapPage& p = pageOf(n, kind);
    for (auto _ : state) {
        if constexpr (Before != nullptr)
            (p.*Before)();
        const auto start = std::chrono::steady_clock::now();
        const double cpu = cpuSeconds();
        (p.*Step)();
        state.SetIterationTime(seconds(start));
        state.counters["cpu_ms"] = (cpuSeconds() - cpu) * 1000;
    }
}

void stepPolygon(benchmark::State& state, int32_t n, int kind) {
    MapPage& p = pageOf(n, kind);
    for (auto _ : state) {
        const int32_t before = p.liveCount();
        const auto start = std::chrono::steady_clock::now();
        p.polygon();
        state.SetIterationTime(seconds(start));
        // Taken out again, untimed, so that every step sees the same layer.
        p.undo();
        if (p.liveCount() != before)
            state.SkipWithError("the polygon was not added and taken out again");
    }
}

void stepUndo(benchmark::State& state, int32_t n, int kind) {
    MapPage& p = pageOf(n, kind);
    for (auto _ : state) {
        const int32_t before = p.liveCount();
        p.polygon();
        const auto start = std::chrono::steady_clock::now();
        p.undo();
        state.SetIterationTime(seconds(start));
        if (p.liveCount() != before)
            state.SkipWithError("the undo did not take the polygon out");
    }
}

void peerGdal(benchmark::State& state, int32_t n, int) {
    const std::string out = folder + "/burn.tif";
    const std::string cmd = "gdal_rasterize -q -burn 255 -ot Byte -ts " + std::to_string(kWidth) +
                            " " + std::to_string(kHeight) + " -te " + extentArgs(n) + " '" +
                            shpFile(n) + "' '" + out + "' >/dev/null 2>&1";
    // Warmed: the first run reads the file into the cache.
    (void)run(cmd);
    for (auto _ : state) {
        std::filesystem::remove(out);
        const double s = run(cmd);
        if (s < 0) {
            state.SkipWithError("gdal_rasterize failed");
            break;
        }
        state.SetIterationTime(s);
    }
}

void peerMapnik(benchmark::State& state, int32_t n, int) {
    const std::string cmd = std::string("/usr/bin/python3 '") + QV_BENCH_SOURCE +
                            "/mapnik_layer.py' '" + shpFile(n) + "' " + std::to_string(kWidth) +
                            " " + std::to_string(kHeight) + " " + extentArgs(n) + " 2>/dev/null";
    for (auto _ : state) {
        const double s = bench::lastNumberPrinted(cmd);
        if (s < 0) {
            state.SkipWithError("python3-mapnik did not run");
            break;
        }
        state.SetIterationTime(s);
    }
}

// Every step of one size and kind in turn, on one opened page: the runs are registered in that
// order. Each step is run once a repetition; the million, whose steps take seconds, has three
// repetitions, the others five.
void registerAll() {
    struct Step {
        const char* name;
        StepFn fn;
    };
    const Step ours[] = {{"open", stepOpen},
                         {"redraw", stepTimed<&MapPage::redrawNow, &MapPage::pastThrottle>},
                         {"pan", stepTimed<&MapPage::pan>},
                         {"polygon", stepPolygon},
                         {"undo", stepUndo}};
    for (int32_t n : kSizes) {
        if (n > largestSize)
            continue;
        const int reps = repetitions > 0 ? repetitions : n >= 1000000 ? 3 : 5;
        for (const int kind : {kLayer, kLive, kGpkg})
            for (const Step& s : ours) {
                // The GeoPackage layer is a passive one: no live objects to draw or undo.
                if (kind == kGpkg && (s.fn == stepPolygon || s.fn == stepUndo))
                    continue;
                benchmark::RegisterBenchmark(
                    (std::string(s.name) + "/" + kKindNames[kind] + "/" + std::to_string(n))
                        .c_str(),
                    [fn = s.fn, n, kind](benchmark::State& st) { fn(st, n, kind); })
                    ->Unit(benchmark::kMillisecond)
                    ->UseManualTime()
                    ->Iterations(1)
                    ->Repetitions(reps)
                    // The slowest repetition beside the median: a step must meet its time in
                    // every one.
                    ->ComputeStatistics("max",
                                        [](const std::vector<double>& v) {
                                            return *std::max_element(v.begin(), v.end());
                                        })
                    ->ReportAggregatesOnly(true);
            }
        const Step peers[] = {{"gdal_rasterize", peerGdal}, {"mapnik", peerMapnik}};
        for (const Step& s : peers)
            benchmark::RegisterBenchmark(
                (std::string(s.name) + "/" + std::to_string(n)).c_str(),
                [fn = s.fn, n](benchmark::State& st) { fn(st, n, kLayer); })
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(1)
                ->Repetitions(reps)
                ->ReportAggregatesOnly(true);
    }
}

} // namespace

int main(int argc, char** argv) {
    largestSize = bench::takeCount(argc, argv, "--map_sizes=", 1000000);
    repetitions = bench::takeCount(argc, argv, "--map_repetitions=", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::ScratchFolder scratch("qv_bench_map", bench::ScratchFolder::Use::home);
    folder = scratch.path();
    GDALAllRegister();
    for (int32_t n : kSizes) {
        if (n > largestSize)
            continue;
        if (!bench::wrote(cells::writeDra(draFile(n), gridOf(n)), draFile(n)) ||
            !bench::wrote(writeShapefile(n), shpFile(n)) ||
            !bench::wrote(writeShapefile(n, "GPKG"), gpkgFile(n)))
            return 1;
    }
    {
        Services s;
        services = &s;
        registerAll();
        MedianReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        page.reset();
        services = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
