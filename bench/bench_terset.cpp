// The UK terrain tile set: vector contours every 10 m over a 2000 x 2000 grid of 10 m cells held
// as four .ter tiles (generateVectorContours, sampling every node through the tiles' curved
// surfaces and joining the segments into lines), against GDAL's contour generator on the same
// grid as one memory dataset; and the hill shading of a 1920 x 1080 view at one sample a node
// (generateShade), against gdaldem hillshade of the same region in memory. After the runs a table
// gives each time and the peer's time over ours.

#include "foundation/Tview.h"
#include "geometry/Ttrig.h"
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

constexpr int kSide = 2000;
constexpr double kCell = 10;
// Square SU: four 10 km tiles of 1000 x 1000 samples.
constexpr double kX0 = 400000;
constexpr double kY0 = 100000;
constexpr int kViewWidth = 1920;
constexpr int kViewHeight = 1080;
std::string tileFolder;

double heightAt(double x, double y) {
    return 300 + 180 * std::sin(x / 700) * std::cos(y / 900) + 60 * std::sin((x + y) / 230);
}

bool makeTiles(const std::string& folder) {
    tileFolder = folder + "/tiles/";
    std::filesystem::create_directories(tileFolder);
    for (int e = 0; e < 2; ++e) {
        for (int n = 0; n < 2; ++n) {
            const double x0 = kX0 + e * 10000;
            const double y0 = kY0 + n * 10000;
            qv::Tgrid g(1000, 1000, x0, y0, kCell);
            for (uint32_t r = 0; r < 1000; ++r)
                for (uint32_t c = 0; c < 1000; ++c)
                    g.setItem(c, r, heightAt(x0 + c * kCell, y0 + r * kCell));
            qv::TTer ter;
            const std::string file =
                tileFolder + "SU" + std::to_string(e) + std::to_string(n) + ".ter";
            if (!ter.saveAs(g, file))
                return bench::wrote(false, file);
        }
    }
    return true;
}

void BM_VectorContours(benchmark::State& state) {
    qv::TterSet set(tileFolder, "ter");
    set.logging = false;
    for (auto _ : state) {
        qv::Tcontours c;
        // The set samples its 50 m lattice in five steps: one sample a node of the 10 m tiles.
        set.generateVectorContours(c, 5, kX0, kY0, kX0 + (kSide - 1) * kCell,
                                   kY0 + (kSide - 1) * kCell, 10, false, false);
        benchmark::DoNotOptimize(c.zList.size());
    }
}

GDALDatasetH gridDataset(int width, int height, double x0, double y0) {
    GDALDriverH mem = GDALGetDriverByName("MEM");
    GDALDatasetH ds = GDALCreate(mem, "", width, height, 1, GDT_Float64, nullptr);
    std::vector<double> values(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            values[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                heightAt(x0 + x * kCell, y0 + (height - 1 - y) * kCell);
    double transform[6] = {x0 - 0.5 * kCell, kCell, 0, y0 + (height - 0.5) * kCell, 0, -kCell};
    GDALSetGeoTransform(ds, transform);
    if (GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Write, 0, 0, width, height, values.data(), width,
                     height, GDT_Float64, 0, 0) != CE_None) {
        GDALClose(ds);
        return nullptr;
    }
    return ds;
}

void BM_GdalContour(benchmark::State& state) {
    GDALDatasetH src = gridDataset(kSide, kSide, kX0, kY0);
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
}

// A view of one pixel a node over the middle of the tiles.
struct ShadeView {
    qv::plat::gfx::Bitmap bm{kViewWidth, kViewHeight, qv::plat::gfx::PixelFormat::Bgr24};
    qv::Tview view;
    ShadeView() {
        view.box = qv::TRect{0, 0, kViewWidth, kViewHeight};
        view.setppmm(4);
        view.setmp(kCell);
        view.centrex = kX0 + kSide / 2 * kCell;
        view.centrey = kY0 + kSide / 2 * kCell;
        view.fbm = &bm;
    }
};

void BM_Shade(benchmark::State& state) {
    qv::TterSet set(tileFolder, "ter");
    set.logging = false;
    ShadeView v;
    for (auto _ : state) {
        v.bm.fillBytes(255);
        // Resolution 5 of the 50 m lattice: a sample every 10 m, one a node and a pixel.
        set.generateShade(v.view, 5, qv::TterSet::ter_slope, 100);
        benchmark::DoNotOptimize(v.bm.scanLine(0));
    }
    state.SetItemsProcessed(state.iterations() * kViewWidth * kViewHeight);
}

void BM_GdalHillshade(benchmark::State& state) {
    const double x0 = kX0 + (kSide - kViewWidth) / 2 * kCell;
    const double y0 = kY0 + (kSide - kViewHeight) / 2 * kCell;
    GDALDatasetH src = gridDataset(kViewWidth, kViewHeight, x0, y0);
    if (!src) {
        state.SkipWithError("GDAL cannot hold the region");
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
    state.SetItemsProcessed(state.iterations() * kViewWidth * kViewHeight);
}

BENCHMARK(BM_VectorContours)->Name("TterSet/generateVectorContours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdalContour)->Name("GDAL/contour")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shade)->Name("TterSet/generateShade")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdalHillshade)->Name("GDAL/hillshade")->Unit(benchmark::kMillisecond);

void printTable(const bench::Times& ms) {
    bench::printPeerTable("contours of a 2000 x 2000 grid in four tiles, and hill shading of a "
                          "1920 x 1080 view",
                          ms.scaled(1), "ms", [](const std::string& name) {
                              return name.rfind("GDAL/contour", 0) == 0 ||
                                             name.find("Contours") != std::string::npos
                                         ? std::string("TterSet/generateVectorContours")
                                         : std::string("TterSet/generateShade");
                          });
}

} // namespace

int main(int argc, char** argv) {
    return bench::runProgram(argc, argv,
                             {.folder = "qv_bench_terset",
                              .setUp =
                                  [](const std::string& folder) {
                                      GDALAllRegister();
                                      // The contour lines are stitched by the line toolbox,
                                      // which measures with the global helper.
                                      qv::trig = new qv::Ttrig();
                                      return makeTiles(folder);
                                  },
                              .tearDown =
                                  [] {
                                      delete qv::trig;
                                      qv::trig = nullptr;
                                  },
                              .table = printTable});
}
