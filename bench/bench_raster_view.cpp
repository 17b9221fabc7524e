// Raster views: 1920 x 1080 views of a large tiled GeoTIFF (20 000 x 20 000 pixels of 1 m by
// default) drawn by the image manager at 1:1, 1/8 and 1/64, and of the tile set made from it,
// against GDAL reading the same windows into the same number of pixels with RasterIO (average
// resampling, through overviews made by gdaladdo for the coarse views, which our GeoTIFF path
// reads too). Each run draws the next of four views spread over the image, so neither side draws
// one window from a warm cache; GDAL opens the file for each run (its block cache goes with the
// dataset), while ours keeps the image open in its list as the program does. GDAL also reads the
// same windows without its overviews, from the full-resolution pixels. After the runs a table
// gives each time and the peer's time over ours.
//
// --raster_side=N sets the image's side in pixels.

#include "bitmap/Tbm24.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "foundation/r_log.h"
#include "raster/draw/TimageMan.h"
#include "raster/draw/r_ReVurav.h"
#include "support/BenchSupport.h"

#include <benchmark/benchmark.h>
#include <gdal.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace bench = qv::bench;

int32_t side = 20000;
std::string folder;
constexpr int kViewWidth = 1920;
constexpr int kViewHeight = 1080;

std::string tiffFile() {
    return folder + "/image.tif";
}
std::string tileSetFile() {
    return folder + "/image.REvurav";
}

// The view's centres, as fractions of the image's side: four places, none at an edge.
constexpr std::array<std::array<double, 2>, 4> kCentres = {
    {{0.3, 0.3}, {0.7, 0.35}, {0.35, 0.7}, {0.65, 0.65}}};

// A view of the image (1 m pixels, top-left corner at (0, side)) at `mp` metres a pixel,
// centred on the place of run `run`.
void placeView(qv::Tview& view, double mp, int64_t run) {
    const auto& c = kCentres[static_cast<std::size_t>(run) % kCentres.size()];
    view.box = qv::TRect{0, 0, kViewWidth, kViewHeight};
    view.setmp(mp);
    view.centrex = c[0] * side;
    view.centrey = side - c[1] * side;
}

// Ours: the manager draws the image (entry `file`, opened once) into the view's bitmap.
void drawOurs(benchmark::State& state, const std::string& file, double mp) {
    qv::TimageMan& man = qv::theImageMan();
    int32_t index = man.find(file);
    if (index < 0)
        index = man.add(file);
    if (index < 0) {
        state.SkipWithError(man.lasterror.c_str());
        return;
    }
    qv::TimageOb& ob = *man.getItem(index);
    qv::Tbm24 bm;
    bm.setsize(kViewWidth, kViewHeight);
    qv::Tview view;
    view.fbm24 = &bm;
    int64_t run = 0;
    for (auto _ : state) {
        bm.fillAll(qv::Tbgr{255, 255, 255});
        placeView(view, mp, run++);
        man.Draw(view, ob);
        benchmark::ClobberMemory();
    }
}

// The peer: GDAL opens the file and reads the window the same view shows into the pixels it
// covers, the three bands interleaved as a bitmap holds them.
// `overviews` false reads the full-resolution pixels, as ours does.
void drawGdal(benchmark::State& state, double mp, bool overviews) {
    std::vector<uint8_t> pixels(static_cast<std::size_t>(kViewWidth) * kViewHeight * 3);
    qv::Tview view;
    int64_t run = 0;
    for (auto _ : state) {
        placeView(view, mp, run++);
        qv::TRect source{}, target{};
        if (!qv::visiblePart(view, 0, 0, side, side, 1, side, side, source, target)) {
            state.SkipWithError("the view does not meet the image");
            return;
        }
        const char* const noOverviews[] = {"OVERVIEW_LEVEL=NONE", nullptr};
        GDALDatasetH ds = GDALOpenEx(tiffFile().c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr,
                                     overviews ? nullptr : noOverviews, nullptr);
        if (!ds) {
            state.SkipWithError("GDAL cannot open the image");
            return;
        }
        GDALRasterIOExtraArg extra;
        INIT_RASTERIO_EXTRA_ARG(extra);
        extra.eResampleAlg = GRIORA_Average;
        int bands[3] = {1, 2, 3};
        const int w = target.right - target.left;
        const int h = target.bottom - target.top;
        const CPLErr err =
            GDALDatasetRasterIOEx(ds, GF_Read, source.left, source.top, source.right - source.left,
                                  source.bottom - source.top, pixels.data(), w, h, GDT_Byte, 3,
                                  bands, 3, 3 * kViewWidth, 1, &extra);
        GDALClose(ds);
        if (err != CE_None) {
            state.SkipWithError("GDAL cannot read the window");
            return;
        }
        benchmark::ClobberMemory();
    }
}

struct Scale {
    const char* name;
    double mp;
};
constexpr Scale kScales[] = {{"1:1", 1}, {"1:8", 8}, {"1:64", 64}};

void registerAll() {
    for (const Scale& s : kScales) {
        const double mp = s.mp;
        const std::string name = std::string("view_") + s.name;
        benchmark::RegisterBenchmark((name + "/geotiff").c_str(), [mp](benchmark::State& st) {
            drawOurs(st, tiffFile(), mp);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/tileset").c_str(), [mp](benchmark::State& st) {
            drawOurs(st, tileSetFile(), mp);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/gdal").c_str(), [mp](benchmark::State& st) {
            drawGdal(st, mp, true);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/gdal_full").c_str(), [mp](benchmark::State& st) {
            drawGdal(st, mp, false);
        })->Unit(benchmark::kMillisecond);
    }
}

void printTable(const bench::Times& ms) {
    std::vector<bench::Tpair> pairs;
    for (const Scale& s : kScales) {
        const std::string name = std::string("view_") + s.name;
        pairs.push_back({name + " GeoTIFF", ms[name + "/geotiff"], ms[name + "/gdal"]});
        pairs.push_back({name + " tile set", ms[name + "/tileset"], ms[name + "/gdal"]});
        pairs.push_back({name + " GeoTIFF, GDAL without overviews", ms[name + "/geotiff"],
                         ms[name + "/gdal_full"]});
    }
    bench::printPairs(std::to_string(kViewWidth) + " x " + std::to_string(kViewHeight) +
                          " views of a " + std::to_string(side) + " x " + std::to_string(side) +
                          " tiled GeoTIFF against GDAL RasterIO with overviews",
                      "ms", pairs);
}

// The image: a smooth picture enlarged to the side in 256-pixel deflated tiles, placed at 1 m a
// pixel with its top-left corner at (0, side); GDAL's overviews beside it (image.tif.ovr, which
// both sides read), and our tile set made from it.
bool makeData(const std::string& f) {
    const std::string s = std::to_string(side);
    const std::string command =
        "cd '" + f +
        "' && convert -size 1000x1000 -seed 7 plasma: -blur 0x3 -type TrueColor -depth 8 small.tif"
        " && gdal_translate -q -outsize " +
        s + " " + s + " -r cubic -co TILED=YES -co COMPRESS=DEFLATE -a_srs EPSG:27700 -a_ullr 0 " +
        s + " " + s +
        " 0 small.tif image.tif"
        " && gdaladdo -q -ro -r average image.tif 2 4 8 16 32 64";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "cannot make the image (ImageMagick and GDAL's programs)\n");
        return false;
    }
    qv::TtileMaker maker;
    if (!maker.makeFile(tiffFile(), tileSetFile())) {
        std::fprintf(stderr, "cannot make the tile set: %s\n", maker.ferror.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    side = bench::takeCount(argc, argv, "--raster_side=", side);
    registerAll();
    return bench::runProgram(argc, argv,
                             {.folder = "qv_bench_raster_view",
                              .setUp =
                                  [](const std::string& f) {
                                      qv::os = new qv::Tos();
                                      // The log appends line by line, as in the program.
                                      qv::r_log::init();
                                      GDALAllRegister();
                                      folder = f;
                                      return makeData(f);
                                  },
                              .tearDown = [] { qv::r_base::finalization(); },
                              .table = printTable});
}
