// Tile caches. Look-ups: 10 000 tiles among the 100 000 of one zoom level (a block of 320 x 313
// tiles over south-east England at zoom 16), each asked whether it is there, read and decoded as
// a drawing does, from our SQLite tile cache and from our disk cache folder, against GDAL's
// MBTiles driver reading each tile's 256 x 256 window (read and decoded) from an MBTiles file of
// the same tiles. Drawing: the tiles of a 1920 x 1080 view of the British grid (about 100 at the
// zoom the view takes) warped from the disk cache into the view, against GDAL warping the same
// tiles (a mosaic of the cache's files) into the same grid and size, in process.
// Both sides warp bilinearly. After the runs a table gives each time and the peer's time over
// ours.
//
// --tile_lookups=N sets the number of look-ups.

#include "coords/TlatLong2.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "foundation/r_log.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "storage/TliteDB.h"
#include "support/BenchSupport.h"
#include "web/TWebTiles.h"
#include "web/TileTables_p.h"
#include "web/TwebTilesDb.h"

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace bench = qv::bench;
namespace fs = std::filesystem;

// The block, the look-ups and the drawing's starting level share this zoom. The MBTiles SQL below
// writes 16 out as a literal in its metadata and its INSERT, so a change here must be made there
// too.
constexpr int32_t kZoom = 16;
// The block of stored tiles: 320 x 313 = 100 160 tiles from (32600, 21600).
constexpr int32_t kCol0 = 32600;
constexpr int32_t kRow0 = 21600;
constexpr int32_t kCols = 320;
constexpr int32_t kRows = 313;
// Half the width of the Web Mercator world in metres. Column 0 starts at -kHalfWorld and row 0 at
// +kHalfWorld, with rows counted southwards, which is why x adds and y subtracts in the tile sums
// below.
constexpr double kHalfWorld = 20037508.342789244;

// Set from the command line before registerAll runs, because the count is part of the benchmark
// names and printTable builds the same names to find the times.
int32_t lookupCount = 10000;
std::string folder;
// Drawn once in setUp and walked by all three look-up benchmarks, so they ask for the same tiles
// in the same order. A tile may occur more than once.
std::vector<std::pair<int32_t, int32_t>> lookups;
std::unique_ptr<qv::TwebTilesDb> dbCache;
std::unique_ptr<qv::TWebTiles> diskCache;
std::unique_ptr<qv::TWebTiles> drawCache;

std::string mbtilesFile() {
    return folder + "/tiles.mbtiles";
}

// Sixteen tile pictures: a colour ramp with a grid of lines, so that each compresses as a map
// tile does, neither flat nor noise.
std::vector<std::string> makeTilePictures() {
    std::vector<std::string> pngs;
    for (int k = 0; k < 16; ++k) {
        qv::plat::gfx::Bitmap bm(256, 256, qv::plat::gfx::PixelFormat::Bgr24);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                // The lines lie 32 pixels apart and shift with k: picture 3 has them at 3, 35, 67
                // and so on.
                const bool line = x % 32 == k || y % 32 == k;
                // Each channel stays within one byte: the mask wraps the shifted x, y is at most
                // 255, and so is the mean of x and y. For k = 2, x = 250, y = 10 the three parts
                // are 282 & 255 = 26, then 10, then 130.
                bm.setPixel(x, y,
                            line ? 0x303030
                                 : static_cast<int32_t>(((x + 16 * k) & 255) << 16 | y << 8 |
                                                        ((x + y) / 2)));
            }
        std::string png;
        // An empty list tells setUp that encoding failed. pictureOf relies on the full sixteen.
        if (!qv::plat::gfx::encodeImage(bm, qv::plat::gfx::ImageFormat::Png, png))
            return {};
        pngs.push_back(std::move(png));
    }
    return pngs;
}

// The picture depends on column and row alone, so the stores hold identical bytes for a tile
// without a record of which picture went where. Tile (32600, 21600) gives 293000 % 16 = 8; the
// next column gives 15 and the next row 11. The result refers into pngs, which must outlive it.
const std::string& pictureOf(const std::vector<std::string>& pngs, int32_t col, int32_t row) {
    return pngs[static_cast<std::size_t>((col * 7 + row * 3) % 16)];
}

// Stores every tile of the block in the SQLite cache, the MBTiles file and the disk folder.
bool fillCaches(const std::vector<std::string>& pngs) {
    // The whole block is stored within one inSavepoint call; the callback gives up at the first
    // tile that fails.
    bool stored = dbCache->db->inSavepoint("fill", [&] {
        for (int32_t c = kCol0; c < kCol0 + kCols; ++c)
            for (int32_t r = kRow0; r < kRow0 + kRows; ++r) {
                const std::string& p = pictureOf(pngs, c, r);
                const std::vector<uint8_t> bytes(p.begin(), p.end());
                if (!qv::r_tiles::tables::store(*dbCache->db, kZoom, c, r, dbCache->day, bytes))
                    return false;
            }
        return true;
    });
    if (!stored)
        return false;
    for (int32_t c = kCol0; c < kCol0 + kCols; ++c)
        for (int32_t r = kRow0; r < kRow0 + kRows; ++r) {
            // cacheFile gets a column and a row but no zoom, so setUp must call setZoom before it
            // calls this function.
            std::ofstream out(diskCache->cacheFile(c, r), std::ios::binary);
            const std::string& p = pictureOf(pngs, c, r);
            out.write(p.data(), static_cast<std::streamsize>(p.size()));
            if (!out)
                return false;
        }
    // The MBTiles file: rows counted from the south (TMS), its bounds in its metadata.
    sqlite3* m = nullptr;
    if (sqlite3_open(mbtilesFile().c_str(), &m) != SQLITE_OK)
        return false;
    // The side of a tile in metres: 40075016.69 / 65536 is about 611.5, or 2.39 metres a pixel.
    const double tile = 2 * kHalfWorld / (1 << kZoom);
    // The longitude of a column's west edge, linear in Web Mercator: column 32600 lies 168 tiles
    // west of the middle column 32768, so -168 / 32768 * 180 = -0.923 degrees.
    auto lon = [&](int32_t col) { return (col * tile - kHalfWorld) / kHalfWorld * 180; };
    // The latitude of a row's north edge, by the inverse Mercator formula. Row 32768 would give
    // the equator; row 21600 gives about 52.16 degrees.
    auto lat = [&](int32_t row) {
        const double y = kHalfWorld - row * tile;
        return std::atan(std::sinh(y / kHalfWorld * M_PI)) * 180 / M_PI;
    };
    // MBTiles wants west, south, east, north. Rows grow southwards, so the south edge is the north
    // edge of the row just past the block, kRow0 + kRows, and likewise the east edge is the west
    // edge of column kCol0 + kCols.
    const std::string bounds =
        std::to_string(lon(kCol0)) + "," + std::to_string(lat(kRow0 + kRows)) + "," +
        std::to_string(lon(kCol0 + kCols)) + "," + std::to_string(lat(kRow0));
    // The script ends with BEGIN, so the inserts below share one transaction until the COMMIT;
    // otherwise SQLite would commit each of the 100 160 rows separately.
    const std::string setup =
        "CREATE TABLE metadata (name TEXT, value TEXT);"
        "CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER,"
        " tile_data BLOB);"
        "CREATE UNIQUE INDEX tile_index ON tiles (zoom_level, tile_column, tile_row);"
        "INSERT INTO metadata VALUES ('name', 'bench'), ('format', 'png'),"
        " ('minzoom', '16'), ('maxzoom', '16'), ('bounds', '" +
        bounds + "'); BEGIN;";
    bool ok = sqlite3_exec(m, setup.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* st = nullptr;
    ok = ok && sqlite3_prepare_v2(m, "INSERT INTO tiles VALUES (16, ?, ?, ?)", -1, &st, nullptr) ==
                   SQLITE_OK;
    for (int32_t c = kCol0; ok && c < kCol0 + kCols; ++c)
        for (int32_t r = kRow0; ok && r < kRow0 + kRows; ++r) {
            const std::string& p = pictureOf(pngs, c, r);
            sqlite3_bind_int(st, 1, c);
            // Turns a row counted from the north into one counted from the south: 21600 becomes
            // 65535 - 21600 = 43935.
            sqlite3_bind_int(st, 2, (1 << kZoom) - 1 - r);
            // SQLITE_STATIC makes SQLite use the bytes in place instead of copying them. That
            // holds because p refers into pngs, which stays unchanged until the statement is
            // finished.
            sqlite3_bind_blob(st, 3, p.data(), static_cast<int>(p.size()), SQLITE_STATIC);
            // A statement has to be reset before new values can be bound for the next tile. Any
            // failure clears ok, which ends both loops.
            ok = sqlite3_step(st) == SQLITE_DONE && sqlite3_reset(st) == SQLITE_OK;
        }
    // Must come before sqlite3_close, which refuses to close a connection with unfinished
    // statements. It does nothing for a null st, so a failed prepare may pass through here.
    sqlite3_finalize(st);
    ok = ok && sqlite3_exec(m, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
    // After a failed insert the COMMIT is skipped, and closing rolls the open transaction back.
    sqlite3_close(m);
    return ok;
}

// --- Look-ups.

// Each look-up's bytes (false when the tile is not there) decoded as a drawing does, each run.
void lookupAll(benchmark::State& state,
               const std::function<bool(int32_t, int32_t, std::vector<uint8_t>&)>& fetch) {
    std::vector<uint8_t> mem;
    qv::plat::gfx::Bitmap bm;
    for (auto _ : state) {
        int64_t found = 0;
        for (const auto& [c, r] : lookups) {
            // A missing tile is passed over here and shows up in the count after the loop.
            if (!fetch(c, r, mem))
                continue;
            const std::string_view bytes(reinterpret_cast<const char*>(mem.data()), mem.size());
            found += qv::plat::gfx::decodeImage(bytes, bm) ? 1 : 0;
        }
        // A run that missed tiles would look faster than it is, so it is reported as an error
        // instead of a time.
        if (found != static_cast<int64_t>(lookups.size())) {
            state.SkipWithError("a stored tile was not found or did not decode");
            return;
        }
    }
}

// Two calls a tile are timed, the existence check and then the read, the second made only if the
// first succeeds.
void lookupSqlite(benchmark::State& state) {
    lookupAll(state, [](int32_t c, int32_t r, std::vector<uint8_t>& mem) {
        return dbCache->TileExists(kZoom, c, r) && dbCache->getTileMem(kZoom, c, r, mem);
    });
}

// One call answers both questions here: the result of readBytes stands for whether the tile is
// there.
void lookupDisk(benchmark::State& state) {
    lookupAll(state, [](int32_t c, int32_t r, std::vector<uint8_t>& mem) {
        return qv::r_tiles::tables::readBytes(diskCache->cacheFile(c, r), mem);
    });
}

void lookupMbtiles(benchmark::State& state) {
    GDALDatasetH ds = GDALOpen(mbtilesFile().c_str(), GA_ReadOnly);
    if (!ds) {
        state.SkipWithError("GDAL cannot open the MBTiles file");
        return;
    }
    double gt[6] = {};
    GDALGetGeoTransform(ds, gt);
    const double tile = 2 * kHalfWorld / (1 << kZoom);
    std::vector<uint8_t> pixels(256 * 256 * 3);
    int bands[3] = {1, 2, 3};
    for (auto _ : state) {
        for (const auto& [c, r] : lookups) {
            // GDAL keeps decoded blocks: every run starts from a cold block cache.
            const int px = static_cast<int>(std::lround((c * tile - kHalfWorld - gt[0]) / gt[1]));
            // The offset from the dataset's top left corner in pixels. gt[5] is negative in a
            // north-up raster, so a tile south of the origin gets a positive row. Rounding removes
            // the floating-point remainder, so that the window falls on the tile's own edges.
            const int py = static_cast<int>(std::lround((kHalfWorld - r * tile - gt[3]) / gt[5]));
            // Window and buffer are both 256 x 256, so nothing is resampled. The spacings of 3
            // bytes a pixel, 768 a line and 1 a band interleave the three bands.
            if (GDALDatasetRasterIO(ds, GF_Read, px, py, 256, 256, pixels.data(), 256, 256,
                                    GDT_Byte, 3, bands, 3, 256 * 3, 1) != CE_None) {
                state.SkipWithError("GDAL cannot read a tile");
                GDALClose(ds);
                return;
            }
        }
        // Closing and reopening the dataset empties its caches between runs; the pause keeps that
        // work out of the time.
        state.PauseTiming();
        GDALFlushCache(ds);
        GDALClose(ds);
        ds = GDALOpen(mbtilesFile().c_str(), GA_ReadOnly);
        state.ResumeTiming();
    }
    GDALClose(ds);
}

// --- Drawing 1920 x 1080 pixels of the British grid over the block.

constexpr int kViewWidth = 1920;
constexpr int kViewHeight = 1080;
constexpr double kViewCentreX = 545000;
constexpr double kViewCentreY = 175000;
// Ground metres a pixel: the view covers 4800 x 2700 metres.
constexpr double kViewMp = 2.5;

// Shared by setUp and drawOurs: the tiles written in advance are those of this view, so both must
// place it alike.
void placeView(qv::Tview& view) {
    view.box = qv::TRect{0, 0, kViewWidth, kViewHeight};
    view.centrex = kViewCentreX;
    view.centrey = kViewCentreY;
    view.setmp(kViewMp);
}

// Left by drawOurs for the table's title; it stays 0 if that benchmark is filtered out.
int64_t tilesDrawn = 0;

void drawOurs(benchmark::State& state) {
    qv::TlatLong2 bng;
    bng.setEpsg(27700);
    qv::plat::gfx::Bitmap bm(kViewWidth, kViewHeight, qv::plat::gfx::PixelFormat::Bgr24);
    qv::Tview view;
    view.fbm = &bm;
    placeView(view);
    for (auto _ : state)
        drawCache->Draw(view, bng);
    tilesDrawn = static_cast<int64_t>(drawCache->fileList.size());
    // Checked after the timed loop: a tile that did not come from the cache would make the time
    // something other than a drawing from disk.
    for (const auto& file : drawCache->fileList)
        if (!file.cached)
            state.SkipWithError("a tile of the view was not in the cache");
}

// The towgs84 values give the datum shift between WGS84 and the grid's Airy ellipsoid. Without
// them GDAL's picture would be displaced by around a hundred metres.
const char* const kBng = "+proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 "
                         "+y_0=-100000 +ellps=airy +towgs84=446.448,-125.157,542.06,0.15,"
                         "0.247,0.842,-20.489 +units=m +no_defs";

// GDAL reads the same tile files through a mosaic of them, each placed by a world file.
std::string mosaicFile() {
    return folder + "/mosaic.vrt";
}

void drawGdal(benchmark::State& state) {
    // The -te order is west, south, east, north: 542600, 173650, 547400, 176350, the ground
    // placeView centres on.
    const std::string te[4] = {std::to_string(kViewCentreX - kViewWidth * kViewMp / 2),
                               std::to_string(kViewCentreY - kViewHeight * kViewMp / 2),
                               std::to_string(kViewCentreX + kViewWidth * kViewMp / 2),
                               std::to_string(kViewCentreY + kViewHeight * kViewMp / 2)};
    const std::string ts[2] = {std::to_string(kViewWidth), std::to_string(kViewHeight)};
    // The entries point into te and ts, so those strings must live until the options are parsed.
    // The closing nullptr marks the end of the list.
    const char* args[] = {"-of",         "MEM",         "-t_srs",      kBng,          "-te",
                          te[0].c_str(), te[1].c_str(), te[2].c_str(), te[3].c_str(), "-ts",
                          ts[0].c_str(), ts[1].c_str(), "-r",          "bilinear",    nullptr};
    GDALWarpAppOptions* options = GDALWarpAppOptionsNew(const_cast<char**>(args), nullptr);
    // Opening the mosaic and closing both datasets are part of each timed run, so no run starts
    // with blocks cached in a dataset left open by the one before.
    for (auto _ : state) {
        GDALDatasetH src = GDALOpen(mosaicFile().c_str(), GA_ReadOnly);
        if (!src) {
            state.SkipWithError("GDAL cannot open the mosaic");
            break;
        }
        int failed = 0;
        GDALDatasetH out = GDALWarp("", nullptr, 1, &src, options, &failed);
        if (!out || failed) {
            state.SkipWithError("GDAL cannot warp the tiles");
            GDALClose(src);
            break;
        }
        GDALClose(out);
        GDALClose(src);
    }
    GDALWarpAppOptionsFree(options);
}

// printTable looks the times up by these names, so a name changed here must be changed there as
// well.
void registerAll() {
    const std::string n = std::to_string(lookupCount);
    benchmark::RegisterBenchmark(("lookup_" + n + "/sqlite").c_str(), lookupSqlite)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("lookup_" + n + "/disk").c_str(), lookupDisk)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("lookup_" + n + "/mbtiles").c_str(), lookupMbtiles)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("draw_1920x1080/ours", drawOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("draw_1920x1080/gdalwarp", drawGdal)
        ->Unit(benchmark::kMillisecond);
}

// The one MBTiles time is the peer of both look-up rows.
void printTable(const bench::Times& ms) {
    const std::string n = "lookup_" + std::to_string(lookupCount);
    bench::printPairs(
        std::to_string(lookupCount) + " tile look-ups among " + std::to_string(kCols * kRows) +
            " (read and decoded) against GDAL's MBTiles driver; " + std::to_string(tilesDrawn) +
            " tiles warped into 1920 x 1080 against gdalwarp",
        "ms",
        {{"look-ups, SQLite cache", ms[n + "/sqlite"], ms[n + "/mbtiles"]},
         {"look-ups, disk cache", ms[n + "/disk"], ms[n + "/mbtiles"]},
         {"drawing from the disk cache", ms["draw_1920x1080/ours"],
          ms["draw_1920x1080/gdalwarp"]}});
}

bool setUp(const std::string& f) {
    qv::os = new qv::Tos();
    qv::r_log::init();
    folder = f;
    // /proc/self/exe is Linux's link to the running program, so the base folder is the one that
    // holds the executable.
    qv::os->fbasedir = fs::canonical("/proc/self/exe").parent_path().string() + "/";
    qv::os->commonDataDir = f + "/common data/";
    GDALAllRegister();
    const std::vector<std::string> pngs = makeTilePictures();
    if (pngs.empty())
        return false;
    dbCache =
        std::make_unique<qv::TwebTilesDb>("bench db", 19, "http://127.0.0.1:9/{z}/{x}/{y}.png");
    diskCache =
        std::make_unique<qv::TWebTiles>("bench disk", 19, "http://127.0.0.1:9/{z}/{x}/{y}.png");
    if (!dbCache->valid() || diskCache->cachedir.empty())
        return false;
    // Both levels are set before fillCaches, which asks diskCache for file names.
    dbCache->setZoom(kZoom);
    diskCache->setZoom(kZoom);
    if (!bench::wrote(fillCaches(pngs), "the tile caches"))
        return false;
    bench::XorShift next;
    for (int32_t i = 0; i < lookupCount; ++i)
        lookups.emplace_back(kCol0 + static_cast<int32_t>(next() % kCols),
                             kRow0 + static_cast<int32_t>(next() % kRows));
    // The drawing's service holds the tiles its view takes, at the zoom it chooses.
    drawCache =
        std::make_unique<qv::TWebTiles>("bench draw", 19, "http://127.0.0.1:9/{z}/{x}/{y}.png");
    // The level finer than the view's own, as a print at the screen's level draws it: about a
    // hundred tiles.
    drawCache->setZoom(kZoom);
    drawCache->lockZoomLevel = true;
    qv::TlatLong2 bng;
    bng.setEpsg(27700);
    qv::Tview view;
    placeView(view);
    double lon[4], lat[4];
    // The view's corners in longitude and latitude give the range of tiles to write; without them
    // there is nothing to draw.
    if (!drawCache->viewCorners(view, bng, lon, lat))
        return false;
    const qv::TtileGrid::Trange range = drawCache->tileRange(view, lon, lat);
    // Taken from the cache's own zoom and not from kZoom, so that the world files match the level
    // of the range.
    const double tile = 2 * kHalfWorld / (1 << drawCache->zoom());
    std::vector<std::string> names;
    // Both ends of the range are included, unlike the half-open block in fillCaches.
    for (int32_t c = range.col1; c <= range.col2; ++c)
        for (int32_t r = range.row1; r <= range.row2; ++r) {
            const std::string name = drawCache->cacheFile(c, r);
            std::ofstream out(name, std::ios::binary);
            const std::string& p = pictureOf(pngs, c, r);
            out.write(p.data(), static_cast<std::streamsize>(p.size()));
            // GDAL finds a PNG's placement in a file of the same name ending in pgw. Cutting three
            // characters relies on the cache file having a three-letter extension.
            std::ofstream world(name.substr(0, name.size() - 3) + "pgw");
            // Seventeen digits keep a double exact; the default six would round coordinates of
            // millions of metres.
            world.precision(17);
            // World file order: pixel width, two rotations, negative pixel height, then the centre
            // of the top left pixel. That centre is why tile / 512, half a pixel or about 1.19
            // metres, is added to x and taken from y.
            world << tile / 256 << "\n0\n0\n"
                  << -tile / 256 << "\n"
                  << c * tile - kHalfWorld + tile / 512 << "\n"
                  << kHalfWorld - r * tile - tile / 512 << "\n";
            names.push_back(name);
        }
    // Collected only once names is complete, since a growing vector may move its strings and leave
    // these pointers dangling.
    std::vector<const char*> files;
    for (const std::string& n : names)
        files.push_back(n.c_str());
    // World files carry no coordinate system, so the mosaic is told that it is Web Mercator.
    const char* vrtArgs[] = {"-a_srs", "EPSG:3857", nullptr};
    GDALBuildVRTOptions* vo = GDALBuildVRTOptionsNew(const_cast<char**>(vrtArgs), nullptr);
    int failed = 0;
    GDALDatasetH vrt = GDALBuildVRT(mosaicFile().c_str(), static_cast<int>(files.size()), nullptr,
                                    files.data(), vo, &failed);
    GDALBuildVRTOptionsFree(vo);
    if (!vrt || failed)
        return false;
    // Closing writes the mosaic to disk, where drawGdal opens it by name.
    GDALClose(vrt);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Comes first, since registerAll puts the count into the names and setUp draws that many
    // look-ups.
    lookupCount = bench::takeCount(argc, argv, "--tile_lookups=", lookupCount);
    registerAll();
    return bench::runProgram(argc, argv,
                             {.folder = "qv_bench_tile_cache",
                              .setUp = setUp,
                              .tearDown =
                                  [] {
                                      // The caches are globals that would otherwise last until
                                      // after main; they are released here so that they are gone
                                      // before finalization runs.
                                      drawCache.reset();
                                      diskCache.reset();
                                      dbCache.reset();
                                      qv::r_base::finalization();
                                  },
                              .table = printTable});
}
