// Reprojection of a 4000 x 4000 picture of 10 m pixels from the British grid to UTM zone 30:
// the raster manager's warp through its 51 x 51 grid of control points and triangle blits,
// against GDAL's warper (gdalwarp's library call, bilinear) making a target of the same size and
// extent from the same pixels in memory. The same picture also goes to latitude and longitude
// through TLLbits (its 20 x 20 mesh of clipped parallelogram blits, nearest pixel), against
// GDAL's warper (nearest) onto TLLbits's target box and size. After the runs a table gives each
// time and the peer's time over ours.
//
// --reproject_side=N sets the picture's side in pixels.

#include "coords/TProjParams.h"
#include "coords/TlatLong.h"
#include "coords/TlatLong2.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/gfx/Bitmap.h"
#include "raster/draw/TLLbits.h"
#include "raster/draw/TbitMan.h"
#include "support/BenchSupport.h"

#include <benchmark/benchmark.h>
#include <cpl_string.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <ogr_srs_api.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace {

namespace bench = qv::bench;

// The picture is square with this many pixels each way. It is read when the picture is made, when
// the peer's source is filled and when the table is printed, so it must not change once setUp has
// run.
int side = 4000;
// kX1 and kY1 are the picture's left and bottom edges in British grid metres, not its top-left
// corner: with 4000 pixels of 10 m it spans 300000 to 340000 east and 200000 to 240000 north.
constexpr double kX1 = 300000;
constexpr double kY1 = 200000;
constexpr double kMp = 10;
// The peer gets its systems as PROJ strings, while our side takes them from TlatLong codes. The
// two must describe the same systems, datum shift included, or the two sides would do different
// work.
const char* const kBng =
    "+proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000 +ellps=airy "
    "+towgs84=446.448,-125.157,542.06,0.15,0.247,0.842,-20.489 +units=m +no_defs";
const char* const kUtm30 = "+proj=utm +zone=30 +datum=WGS84 +units=m +no_defs";
const char* const kWgs84 = "+proj=longlat +datum=WGS84 +no_defs";

// Filled once in setUp and then only read, so both sides warp the same pixels.
std::unique_ptr<qv::plat::gfx::Bitmap> picture;
qv::TProjParams from;
qv::TProjParams to;
// The target both sides make: ours from a first run.
int targetW = 0;
int targetH = 0;
// targetY1 is the bottom edge, as kY1 is for the source; peer() adds the height to reach the top.
double targetX1 = 0, targetY1 = 0, targetMp = 0;
// The latitude/longitude target of TLLbits: top-left corner, pixel size and size.
int llW = 0;
int llH = 0;
// Unlike targetY1, llY2 is the top edge already and goes into the geotransform unchanged.
double llX1 = 0, llY2 = 0, llMp = 0;
// These two must outlive every TLLbits, which is handed bare pointers to them.
std::unique_ptr<qv::TlatLong2> grid;
std::unique_ptr<qv::TlatLong2> latLong;

void makePicture() {
    picture =
        std::make_unique<qv::plat::gfx::Bitmap>(side, side, qv::plat::gfx::PixelFormat::Bgr24);
    for (int y = 0; y < side; ++y) {
        uint8_t* row = picture->scanLine(y);
        for (int x = 0; x < side; ++x) {
            // The cast keeps the low eight bits, so the value wraps into a repeating ramp: x =
            // 100, y = 10 gives 710, stored as 198.
            row[3 * x] = static_cast<uint8_t>(x * 7 + y);
            row[3 * x + 1] = static_cast<uint8_t>(y * 3);
            // A chequerboard of 50-pixel squares gives sharp edges: x = 60, y = 10 gives 1 + 0,
            // odd, so 220; x = 60, y = 60 gives 2, even, so 30.
            row[3 * x + 2] = static_cast<uint8_t>((x / 50 + y / 50) % 2 ? 220 : 30);
        }
    }
}

void ours(benchmark::State& state) {
    qv::TbitMan& man = qv::theBitMan();
    for (auto _ : state) {
        // The output starts empty in each run, so making and freeing the target bitmap is part of
        // our time. The corner and pixel size returned are dropped here, as setUp has stored them.
        std::unique_ptr<qv::plat::gfx::Bitmap> out;
        double tx1 = 0, ty1 = 0, tmp = 0;
        if (!man.Reproject(*picture, &from, kX1, kY1, kMp, out, &to, tx1, ty1, tmp)) {
            state.SkipWithError("Reproject failed");
            return;
        }
        benchmark::DoNotOptimize(out->bits());
    }
}

// Makes a three-band byte raster in memory with the given geotransform and system. The caller owns
// the handle and must close it.
GDALDatasetH memDataset(int w, int h, const double (&gt)[6], const char* srs) {
    GDALDriverH mem = GDALGetDriverByName("MEM");
    GDALDatasetH ds = GDALCreate(mem, "", w, h, 3, GDT_Byte, nullptr);
    // GDALSetGeoTransform takes a pointer to non-const doubles, hence the copy.
    double t[6] = {gt[0], gt[1], gt[2], gt[3], gt[4], gt[5]};
    GDALSetGeoTransform(ds, t);
    OGRSpatialReferenceH s = OSRNewSpatialReference(nullptr);
    OSRImportFromProj4(s, srs);
    // The dataset keeps its own copy of the system, so ours can be destroyed straight after.
    GDALSetSpatialRef(ds, s);
    OSRDestroySpatialReference(s);
    return ds;
}

void llbitsOurs(benchmark::State& state) {
    for (auto _ : state) {
        qv::TLLbits bits;
        bits.sLL = grid.get();
        bits.tLL = latLong.get();
        // Both systems have to be set before this call, which works out the target's box and size;
        // setUp reads them after setsource alone, without convert.
        if (!bits.setsource(*picture, kX1, kY1, kMp)) {
            state.SkipWithError("setsource failed");
            return;
        }
        bits.convert();
        benchmark::DoNotOptimize(bits.target()->bits());
    }
}

// GDAL's warper from the picture in the British grid onto a target of the given system, box
// (geotransform) and size.
void peerWarp(benchmark::State& state, const char* targetSrs, const double (&tgt)[6], int w, int h,
              const char* resampling) {
    // GDAL's order is left edge, pixel width, 0, top edge, 0, negative pixel height, since rows
    // run downwards. The top is 200000 + 4000 * 10 = 240000 by default.
    const double sgt[6] = {kX1, kMp, 0, kY1 + side * kMp, 0, -kMp};
    GDALDatasetH src = memDataset(side, side, sgt, kUtm30);
    {
        // Replaces the system given at creation, so the warp takes the source as British grid. The
        // geotransform is already in that grid's metres and stays.
        OGRSpatialReferenceH s = OSRNewSpatialReference(nullptr);
        OSRImportFromProj4(s, kBng);
        GDALSetSpatialRef(src, s);
        OSRDestroySpatialReference(s);
    }
    // The same pixels, band by band from the bitmap's rows (blue, green, red in memory).
    std::vector<uint8_t> band(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
    // GDAL's bands are filled in the order red, green, blue, so band b + 1 takes byte 2 - b of
    // each pixel: band 1 reads byte 2. This copying is done before the timed loop.
    for (int b = 0; b < 3; ++b) {
        for (int y = 0; y < side; ++y) {
            const uint8_t* row = picture->scanLine(y);
            for (int x = 0; x < side; ++x)
                band[static_cast<std::size_t>(y) * static_cast<std::size_t>(side) +
                     static_cast<std::size_t>(x)] = row[3 * x + (2 - b)];
        }
        // The two zero spacings mean tightly packed pixels and rows, which is how the loop above
        // fills the buffer.
        if (GDALRasterIO(GDALGetRasterBand(src, b + 1), GF_Write, 0, 0, side, side, band.data(),
                         side, side, GDT_Byte, 0, 0) != CE_None) {
            state.SkipWithError("cannot fill the source");
            GDALClose(src);
            return;
        }
    }
    char** argv = nullptr;
    // CSLAddString may move the list, so its result has to be assigned back each time.
    argv = CSLAddString(argv, "-r");
    argv = CSLAddString(argv, resampling);
    // The options are parsed once, outside the timing, and hold what they need from the list,
    // which can then be freed.
    GDALWarpAppOptions* options = GDALWarpAppOptionsNew(argv, nullptr);
    CSLDestroy(argv);
    for (auto _ : state) {
        // A fresh target for each run keeps its allocation in the peer's time, as it is in ours.
        GDALDatasetH dst = memDataset(w, h, tgt, targetSrs);
        int usageError = 0;
        // Given an existing target, GDALWarp writes into it and returns that same handle, so only
        // dst is closed; closing result as well would free it twice.
        GDALDatasetH result = GDALWarp(nullptr, dst, 1, &src, options, &usageError);
        if (!result || usageError) {
            state.SkipWithError("GDALWarp failed");
            GDALClose(dst);
            // Leaves the loop rather than the function, so that the options and the source are
            // still released below.
            break;
        }
        GDALClose(dst);
    }
    GDALWarpAppOptionsFree(options);
    GDALClose(src);
}

void peer(benchmark::State& state) {
    // Turns the stored bottom edge into the top edge GDAL wants by adding the target's height in
    // metres.
    const double tgt[6] = {targetX1, targetMp, 0, targetY1 + targetH * targetMp, 0, -targetMp};
    peerWarp(state, kUtm30, tgt, targetW, targetH, "bilinear");
}

void llbitsPeer(benchmark::State& state) {
    const double tgt[6] = {llX1, llMp, 0, llY2, 0, -llMp};
    peerWarp(state, kWgs84, tgt, llW, llH, "near");
}

void printTable(const bench::Times& ms) {
    // The keys looked up in ms must match the names registered in main.
    bench::printPairs("Reprojection of " + std::to_string(side) + " x " + std::to_string(side) +
                          " pixels, British grid to UTM zone 30, into " + std::to_string(targetW) +
                          " x " + std::to_string(targetH),
                      "ms", {{"bilinear warp", ms["reproject/ours"], ms["reproject/gdalwarp"]}});
    bench::printPairs("TLLbits of the same picture, British grid to latitude/longitude, into " +
                          std::to_string(llW) + " x " + std::to_string(llH),
                      "ms", {{"mesh warp", ms["llbits/ours"], ms["llbits/gdalwarp"]}});
}

} // namespace

int main(int argc, char** argv) {
    // Has to come before runProgram, whose setUp builds the picture from this value.
    side = bench::takeCount(argc, argv, "--reproject_side=", side);
    benchmark::RegisterBenchmark("reproject/ours", ours)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("reproject/gdalwarp", peer)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("llbits/ours", llbitsOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("llbits/gdalwarp", llbitsPeer)->Unit(benchmark::kMillisecond);
    return bench::runProgram(argc, argv,
                             {.folder = "qv_bench_reproject",
                              .setUp =
                                  [](const std::string&) {
                                      qv::os = new qv::Tos();
                                      GDALAllRegister();
                                      makePicture();
                                      qv::TlatLong bng;
                                      // Codes 0 and 30 are our side's counterparts of kBng and
                                      // kUtm30; change a code and its string together.
                                      bng.setcode(0);
                                      from = bng.getP();
                                      qv::TlatLong utm;
                                      utm.setcode(30);
                                      to = utm.getP();
                                      std::unique_ptr<qv::plat::gfx::Bitmap> out;
                                      // An untimed run of our warp fixes the target's corner,
                                      // pixel size and dimensions, which peer() then reproduces so
                                      // that both sides fill the same number of pixels.
                                      if (!qv::theBitMan().Reproject(*picture, &from, kX1, kY1, kMp,
                                                                     out, &to, targetX1, targetY1,
                                                                     targetMp))
                                          return false;
                                      targetW = out->width();
                                      targetH = out->height();
                                      grid = std::make_unique<qv::TlatLong2>();
                                      latLong = std::make_unique<qv::TlatLong2>();
                                      // Only the target system is chosen here; grid keeps its
                                      // state from construction and serves as the source system.
                                      // The peer's counterpart of latLong is kWgs84.
                                      latLong->setProj(101);
                                      qv::TLLbits bits;
                                      bits.sLL = grid.get();
                                      bits.tLL = latLong.get();
                                      // No convert is needed, since only the target's geometry is
                                      // wanted, not its pixels.
                                      if (!bits.setsource(*picture, kX1, kY1, kMp))
                                          return false;
                                      llW = bits.target()->width();
                                      llH = bits.target()->height();
                                      llX1 = bits.tx1;
                                      llY2 = bits.ty2;
                                      llMp = bits.tmp;
                                      return true;
                                  },
                              .tearDown =
                                  [] {
                                      // Released here rather than at program exit, so that their
                                      // destructors run before the finalization calls below.
                                      grid.reset();
                                      latLong.reset();
                                      qv::r_raster::finalization();
                                      qv::r_base::finalization();
                                  },
                              .table = printTable});
}
