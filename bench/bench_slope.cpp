// The terrain picture: Tslope.Draw with altitude tints, slope shading and contours of a 1920 x
// 1080 view (one grid node a pixel) of a 2000 x 2000 grid of rolling hills, against GDAL making
// the same three layers of the same region in memory: gdaldem's color-relief with the renderer's
// six colour bands, its hillshade, and gdal_contour's lines at the same spacing into a memory
// layer. Each of our runs builds the model anew (the view moves by a pixel), as a new view does;
// a second run keeps the model, timing the passes alone. After the runs a table gives each time
// and the peer's time over ours.
//
// --slope_side=N sets the grid's side.

#include "foundation/Tview.h"
#include "platform/gfx/Bitmap.h"
#include "support/BenchSupport.h"
#include "terrain/Tgrid.h"
#include "terrain/Tslope.h"

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <gdal_alg.h>
#include <gdal_utils.h>
#include <ogr_api.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace bench = qv::bench;

int side = 2000;
constexpr int kViewWidth = 1920;
constexpr int kViewHeight = 1080;
constexpr double kCell = 5;
std::string colourFile;
std::unique_ptr<qv::Tgrid> grid;

double heightAt(int c, int r) {
    const double x = c * kCell;
    const double y = r * kCell;
    return 300 + 180 * std::sin(x / 700) * std::cos(y / 900) + 60 * std::sin((x + y) / 230);
}

// The grid's heights, row 0 the southern row.
void makeGrid() {
    grid = std::make_unique<qv::Tgrid>(static_cast<uint32_t>(side), static_cast<uint32_t>(side),
                                       100000, 200000, kCell);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            grid->setItem(c, r, heightAt(c, r));
    grid->updateMinMax();
}

class Source : public qv::plat::TObject {
public:
    explicit Source(qv::Tslope& s) : s_(s) {
        s_.onNeedZ = qv::plat::TNotifyEvent(this, &Source::needZ);
        s_.onNeedZplus = qv::plat::TNotifyEvent(this, &Source::needZplus);
    }

private:
    qv::Tslope& s_;
    void needZ(qv::plat::TObject*) {
        double z = 0;
        s_.pendingz = grid->GetZ(z, s_.pendingx, s_.pendingy) ? z : 0;
    }
    void needZplus(qv::plat::TObject*) {
        double z = 0;
        double sl = 0;
        double b = 0;
        if (!grid->GetZ(z, sl, b, s_.pendingx, s_.pendingy))
            z = sl = b = 0;
        s_.pendingz = z;
        s_.pendingSlope = sl;
        s_.pendingBearing = b;
    }
};

// A renderer drawing the region through the grid's curved surface.
struct Picture {
    qv::Tslope s;
    Source source{s};
    qv::plat::gfx::Bitmap bm{kViewWidth, kViewHeight, qv::plat::gfx::PixelFormat::Bgr24};
    qv::Tview view;
    Picture() {
        s.logging = false;
        s.withalt = s.withSlope = s.withContours = true;
        s.withDirection = s.withForce = false;
        s.contourSpacing = 10;
        view.box = qv::TRect{0, 0, kViewWidth, kViewHeight};
        view.setppmm(4);
        view.setmp(kCell);
        view.fbm = &bm;
        place(0);
    }
    // The view's centre on a node, moved by a pixel on odd runs.
    void place(int64_t run) {
        view.centrex = 100000 + (side / 2 + run % 2) * kCell;
        view.centrey = 200000 + (side / 2) * kCell;
    }
};

void BM_Tslope(benchmark::State& state) {
    Picture p;
    int64_t run = 0;
    for (auto _ : state) {
        // A new view each run: the model is built anew.
        p.place(++run);
        p.s.Draw(p.view);
        benchmark::DoNotOptimize(p.bm.scanLine(0));
    }
    state.SetItemsProcessed(state.iterations() * kViewWidth * kViewHeight);
}

// The passes alone, over a model built once: what the picture costs beyond the height source.
void BM_TslopePasses(benchmark::State& state) {
    Picture p;
    p.s.Draw(p.view);
    for (auto _ : state) {
        p.s.Draw(p.view);
        benchmark::DoNotOptimize(p.bm.scanLine(0));
    }
    state.SetItemsProcessed(state.iterations() * kViewWidth * kViewHeight);
}

// The region as a memory dataset of one band of doubles, north row first.
GDALDatasetH regionDataset() {
    GDALDriverH mem = GDALGetDriverByName("MEM");
    GDALDatasetH ds = GDALCreate(mem, "", kViewWidth, kViewHeight, 1, GDT_Float64, nullptr);
    const int c0 = (side - kViewWidth) / 2;
    const int r0 = (side - kViewHeight) / 2;
    std::vector<double> values(static_cast<size_t>(kViewWidth) * kViewHeight);
    for (int y = 0; y < kViewHeight; ++y)
        for (int x = 0; x < kViewWidth; ++x)
            values[static_cast<size_t>(y) * kViewWidth + static_cast<size_t>(x)] =
                grid->getItem(c0 + x, r0 + kViewHeight - 1 - y);
    double transform[6] = {100000 + (c0 - 0.5) * kCell,
                           kCell,
                           0,
                           200000 + (r0 + kViewHeight - 0.5) * kCell,
                           0,
                           -kCell};
    GDALSetGeoTransform(ds, transform);
    if (GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Write, 0, 0, kViewWidth, kViewHeight,
                     values.data(), kViewWidth, kViewHeight, GDT_Float64, 0, 0) != CE_None) {
        GDALClose(ds);
        return nullptr;
    }
    return ds;
}

GDALDatasetH dem(GDALDatasetH src, const char* what, const char* colours) {
    char* args[] = {const_cast<char*>("-of"), const_cast<char*>("MEM"), nullptr};
    GDALDEMProcessingOptions* options = GDALDEMProcessingOptionsNew(args, nullptr);
    GDALDatasetH out = GDALDEMProcessing("", src, what, colours, options, nullptr);
    GDALDEMProcessingOptionsFree(options);
    return out;
}

void BM_Gdal(benchmark::State& state) {
    GDALDatasetH src = regionDataset();
    if (!src) {
        state.SkipWithError("GDAL cannot hold the region");
        return;
    }
    OGRSFDriverH memDriver = OGRGetDriverByName("Memory");
    for (auto _ : state) {
        GDALDatasetH relief = dem(src, "color-relief", colourFile.c_str());
        GDALDatasetH shade = dem(src, "hillshade", nullptr);
        OGRDataSourceH lines = OGR_Dr_CreateDataSource(memDriver, "contours", nullptr);
        OGRLayerH layer = OGR_DS_CreateLayer(lines, "contour", nullptr, wkbLineString, nullptr);
        OGRFieldDefnH elev = OGR_Fld_Create("elev", OFTReal);
        OGR_L_CreateField(layer, elev, 0);
        OGR_Fld_Destroy(elev);
        const CPLErr err = GDALContourGenerate(GDALGetRasterBand(src, 1), 10, 0, 0, nullptr, FALSE,
                                               0, layer, -1, 0, nullptr, nullptr);
        const bool ok = relief && shade && err == CE_None;
        if (relief)
            GDALClose(relief);
        if (shade)
            GDALClose(shade);
        OGR_DS_Destroy(lines);
        if (!ok) {
            state.SkipWithError("GDAL could not make the layers");
            break;
        }
    }
    GDALClose(src);
    state.SetItemsProcessed(state.iterations() * kViewWidth * kViewHeight);
}

BENCHMARK(BM_Tslope)->Name("Tslope/Draw")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TslopePasses)->Name("Tslope/Draw, model kept")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gdal)->Name("GDAL/relief+hillshade+contour")->Unit(benchmark::kMillisecond);

void printTable(const bench::Times& ms) {
    bench::printPeerTable("1920 x 1080 terrain picture of a " + std::to_string(side) + " x " +
                              std::to_string(side) + " grid",
                          ms.scaled(1), "ms", "Tslope/Draw");
}

bool makeColours(const std::string& file) {
    qv::Tslope s;
    std::FILE* out = std::fopen(file.c_str(), "w");
    if (!out)
        return false;
    const auto line = [&](double h, uint32_t c) {
        std::fprintf(out, "%g %u %u %u\n", h, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    };
    line(-1000, s.mMinus0);
    line(0, s.mMinus0);
    line(0.0001, s.m0);
    line(150, s.m150);
    line(300, s.m300);
    line(450, s.m450);
    line(1000, s.m1000);
    line(1500, s.m1500);
    return std::fclose(out) == 0;
}

} // namespace

int main(int argc, char** argv) {
    side = bench::takeCount(argc, argv, "--slope_side=", side);
    if (side < kViewWidth + 2)
        side = kViewWidth + 2;
    return bench::runProgram(argc, argv,
                             {.folder = "qv_bench_slope",
                              .setUp =
                                  [](const std::string& folder) {
                                      GDALAllRegister();
                                      makeGrid();
                                      colourFile = folder + "/colours.txt";
                                      return bench::wrote(makeColours(colourFile), colourFile);
                                  },
                              .tearDown = [] { grid.reset(); },
                              .table = printTable});
}
