// The terrain jobs against GDAL on the same grids of 1000 x 1000 and 4000 x 4000 samples of
// 10 m cells:
// - contours every 10 m: the terrain page's contour job on a .ter file (the tile set over the
//   file traced on its nodes, the lines gathered and made into line objects) against GDAL's
//   contour generator (gdal_contour's) on the grid as a memory dataset, lines into a memory layer;
// - hill shading: the tile set's shading of a view of one pixel a sample over the grid held as
//   .ter tiles of 1000 x 1000 (generateShade, its tiles read by a first pass) against gdaldem
//   hillshade of the grid in memory; the shading's processor time is the whole program's (all
//   its threads).
// After the runs a table gives each pair of times and the peer's time over ours.

#include "foundation/Tview.h"
#include "geometry/Ttrig.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Bitmap.h"
#include "support/BenchSupport.h"
#include "terrain/TTer.h"
#include "terrain/Tcontours.h"
#include "terrain/TterSet.h"

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <gdal_alg.h>
#include <gdal_utils.h>
#include <ogr_api.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace bench = qv::bench;

constexpr double kCell = 10;
constexpr double kX0 = 400000;
constexpr double kY0 = 100000;
constexpr int kTile = 1000;
std::string scratch;

double heightAt(double x, double y) {
    return 300 + 180 * std::sin(x / 700) * std::cos(y / 900) + 60 * std::sin((x + y) / 230);
}

std::string gridFile(int side) {
    return scratch + "/grid" + std::to_string(side) + ".ter";
}

std::string tileFolder(int side) {
    return scratch + "/tiles" + std::to_string(side) + "/";
}

// The grid of side × side samples as one .ter file and as tiles of 1000 × 1000 named by their
// 10 km squares (square SU from 400 km east, 100 km north).
bool makeData(int side) {
    {
        qv::Tgrid g(static_cast<uint32_t>(side), static_cast<uint32_t>(side), kX0, kY0, kCell);
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c)
                g.setItem(c, r, heightAt(kX0 + c * kCell, kY0 + r * kCell));
        if (!qv::TTerWrite::create(gridFile(side), g))
            return bench::wrote(false, gridFile(side));
    }
    std::filesystem::create_directories(tileFolder(side));
    for (int e = 0; e < side / kTile; ++e) {
        for (int n = 0; n < side / kTile; ++n) {
            const double x0 = kX0 + e * kTile * kCell;
            const double y0 = kY0 + n * kTile * kCell;
            qv::Tgrid g(kTile, kTile, x0, y0, kCell);
            for (int r = 0; r < kTile; ++r)
                for (int c = 0; c < kTile; ++c)
                    g.setItem(c, r, heightAt(x0 + c * kCell, y0 + r * kCell));
            qv::TTer ter;
            const std::string file =
                tileFolder(side) + "SU" + std::to_string(e) + std::to_string(n) + ".ter";
            if (!ter.saveAs(g, file))
                return bench::wrote(false, file);
        }
    }
    return true;
}

// The contour job of the terrain page on a terrain file.
void BM_ContourJob(benchmark::State& state) {
    const auto side = static_cast<int>(state.range(0));
    for (auto _ : state) {
        qv::TTerRead file(gridFile(side));
        qv::TterSet set;
        set.imposedTer = &file;
        qv::Tcontours builder;
        (void)set.generateVectorContours(builder, 1, file.minx, file.miny, file.maxx, file.maxy, 10,
                                         false, false);
        qv::TgobArray lines;
        builder.save(lines);
        benchmark::DoNotOptimize(lines.getcount());
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}

GDALDatasetH memoryGrid(int side) {
    GDALDriverH mem = GDALGetDriverByName("MEM");
    GDALDatasetH ds = GDALCreate(mem, "", side, side, 1, GDT_Float32, nullptr);
    std::vector<float> values(static_cast<size_t>(side) * static_cast<size_t>(side));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            values[static_cast<size_t>(y) * static_cast<size_t>(side) + static_cast<size_t>(x)] =
                static_cast<float>(heightAt(kX0 + x * kCell, kY0 + (side - 1 - y) * kCell));
    double transform[6] = {kX0 - 0.5 * kCell, kCell, 0, kY0 + (side - 0.5) * kCell, 0, -kCell};
    GDALSetGeoTransform(ds, transform);
    if (GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Write, 0, 0, side, side, values.data(), side,
                     side, GDT_Float32, 0, 0) != CE_None) {
        GDALClose(ds);
        return nullptr;
    }
    return ds;
}

void BM_GdalContour(benchmark::State& state) {
    const auto side = static_cast<int>(state.range(0));
    GDALDatasetH src = memoryGrid(side);
    if (!src) {
        state.SkipWithError("GDAL cannot hold the grid");
        return;
    }
    OGRSFDriverH memDriver = OGRGetDriverByName("Memory");
    for (auto _ : state) {
        OGRDataSourceH lines = OGR_Dr_CreateDataSource(memDriver, "contours", nullptr);
        OGRLayerH layer = OGR_DS_CreateLayer(lines, "contour", nullptr, wkbLineString, nullptr);
        OGRFieldDefnH elev = OGR_Fld_Create("elev", OFTReal);
        OGR_L_CreateField(layer, elev, 0);
        OGR_Fld_Destroy(elev);
        const CPLErr err = GDALContourGenerate(GDALGetRasterBand(src, 1), 10, 0, 0, nullptr, FALSE,
                                               0, layer, -1, 0, nullptr, nullptr);
        OGR_DS_Destroy(lines);
        if (err != CE_None) {
            state.SkipWithError("GDAL could not make the contours");
            break;
        }
    }
    GDALClose(src);
    state.SetItemsProcessed(state.iterations() * side * side);
}

// A view of one pixel a sample over the whole grid.
struct ShadeView {
    qv::plat::gfx::Bitmap bm;
    qv::Tview view;
    explicit ShadeView(int side) : bm(side, side, qv::plat::gfx::PixelFormat::Bgr24) {
        view.box = qv::TRect{0, 0, side, side};
        view.setppmm(4);
        view.setmp(kCell);
        view.centrex = kX0 + (side - 1) * kCell / 2;
        view.centrey = kY0 + (side - 1) * kCell / 2;
        view.fbm = &bm;
    }
};

void BM_Shade(benchmark::State& state) {
    const auto side = static_cast<int>(state.range(0));
    qv::TterSet set(tileFolder(side), "ter");
    set.logging = false;
    ShadeView v(side);
    // The tiles are read by the first pass, as GDAL's grid is in memory before it shades.
    set.generateShade(v.view, 5, qv::TterSet::ter_slope, 100);
    for (auto _ : state) {
        v.bm.fillBytes(255);
        // Resolution 5 of the 50 m lattice: a sample every 10 m, one a node and a pixel.
        set.generateShade(v.view, 5, qv::TterSet::ter_slope, 100);
        benchmark::DoNotOptimize(v.bm.scanLine(0));
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}

void BM_GdalHillshade(benchmark::State& state) {
    const auto side = static_cast<int>(state.range(0));
    GDALDatasetH src = memoryGrid(side);
    if (!src) {
        state.SkipWithError("GDAL cannot hold the grid");
        return;
    }
    char* args[] = {const_cast<char*>("-of"), const_cast<char*>("MEM"), nullptr};
    GDALDEMProcessingOptions* options = GDALDEMProcessingOptionsNew(args, nullptr);
    for (auto _ : state) {
        GDALDatasetH out = GDALDEMProcessing("", src, "hillshade", nullptr, options, nullptr);
        if (!out) {
            state.SkipWithError("gdaldem could not shade");
            break;
        }
        GDALClose(out);
    }
    GDALDEMProcessingOptionsFree(options);
    GDALClose(src);
    state.SetItemsProcessed(state.iterations() * side * side);
}

BENCHMARK(BM_ContourJob)
    ->Name("ours/contours")
    ->Arg(1000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdalContour)
    ->Name("GDAL/contours")
    ->Arg(1000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shade)
    ->Name("ours/hillshade")
    ->Arg(1000)
    ->Arg(4000)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdalHillshade)
    ->Name("GDAL/hillshade")
    ->Arg(1000)
    ->Arg(4000)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void printTable(const bench::Times& ms) {
    // The shading runs are named with how they were timed.
    const auto at = [&](const std::string& name) {
        return ms.has(name) ? ms[name] : ms[name + "/process_time/real_time"];
    };
    std::vector<bench::Tpair> pairs;
    for (const char* work : {"contours", "hillshade"})
        for (const char* side : {"1000", "4000"})
            pairs.push_back({std::string(work) + " " + side + " x " + side,
                             at(std::string("ours/") + work + "/" + side),
                             at(std::string("GDAL/") + work + "/" + side)});
    bench::printPairs("contours every 10 m and hill shading of grids of 10 m cells", "ms", pairs);
}

} // namespace

int main(int argc, char** argv) {
    return bench::runProgram(argc, argv,
                             {.folder = "qv_bench_terset",
                              .setUp =
                                  [](const std::string& folder) {
                                      GDALAllRegister();
                                      // The contour lines are made into objects with the line
                                      // toolbox, which measures with the global helper.
                                      qv::trig = new qv::Ttrig();
                                      scratch = folder;
                                      return makeData(1000) && makeData(4000);
                                  },
                              .tearDown =
                                  [] {
                                      delete qv::trig;
                                      qv::trig = nullptr;
                                  },
                              .table = printTable});
}
