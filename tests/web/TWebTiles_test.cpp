#include "web/TWebTiles.h"

#include "TileView.h"
#include "WebServer.h"
#include "coords/TlatLong2.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/UiFixture.h"
#include "foundation/r_base.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test {
namespace {

namespace fs = std::filesystem;

using View = TileView;

class TWebTilesTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        work = home->path() + "work";
        fs::create_directories(work);
        // The program's folders: the EPSG table beside the program, tile caches in the common
        // data folder.
        os->fbasedir = fs::canonical("/proc/self/exe").parent_path().string() + "/";
        os->commonDataDir = home->path() + "common data/";
        server = std::make_unique<WebServer>(work);
        ASSERT_TRUE(server->running());
        bng.setEpsg(27700);
    }
    void TearDown() override {
        server.reset();
        UiFixture::TearDown();
    }
    [[nodiscard]] std::string xyz(const std::string& kind, const std::string& tail = ".png") const {
        return server->base() + "/xyz/" + kind + "/{z}/{x}/{y}" + tail;
    }
    [[nodiscard]] int tileRequests() const {
        int n = 0;
        for (const std::string& r : server->requests())
            n += r.find("/xyz/") != std::string::npos;
        return n;
    }
    [[nodiscard]] static std::vector<std::string> cacheFiles(const TWebTiles& t) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(t.cachedir))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Every pixel of the view whose ground point lies more than two tile pixels inside a tile
    // shows that tile's colour (JPEG-free PNG tiles: within 3 of each channel); answers the
    // number of pixels checked.
    int32_t expectTileColours(TWebTiles& t, View& view, TlatLong2& target) {
        TlatLong2 merc;
        merc.setProj(69);
        int32_t checked = 0;
        for (int32_t py = 2; py < view.bm.height(); py += 7)
            for (int32_t px = 2; px < view.bm.width(); px += 7) {
                double x = 0;
                double y = 0;
                view.v.worldXY(x, y, px + 0.5, py + 0.5);
                double lon = 0;
                double lat = 0;
                double mx = 0;
                double my = 0;
                if (!target.getLL(lon, lat, x, y) || !merc.getXY(lon, lat, mx, my))
                    continue;
                const double fx = (mx + t.w) / t.wid;
                const double fy = (t.w - my) / t.wid;
                const double inX = (fx - std::floor(fx)) * 256;
                const double inY = (fy - std::floor(fy)) * 256;
                if (inX < 3 || inX > 253 || inY < 3 || inY > 253)
                    continue;
                const int32_t want =
                    tileColour(t.zoom(), static_cast<int32_t>(fx), static_cast<int32_t>(fy));
                EXPECT_LE(tileChannelDiff(view.bm.pixel(px, py), want), 3)
                    << "pixel " << px << "," << py;
                ++checked;
            }
        return checked;
    }
    std::string work;
    std::unique_ptr<WebServer> server;
    TlatLong2 bng;
};

TEST_F(TWebTilesTest, ZoomTilesCornersAndAddresses) {
    TWebTiles t("arith", 0, "http://h/{z}/{x}/{y}.png");
    EXPECT_EQ(t.zoomLimit, 19);
    EXPECT_EQ(t.format, r_tiles::kPng);
    const struct {
        double mp;
        int32_t zoom;
    } zooms[] = {{10, 13}, {200000, 0}, {0.1, 19}, {156543.04, 0}, {19.2, 12}};
    for (const auto& c : zooms)
        EXPECT_EQ(t.getZoom(c.mp), c.zoom) << c.mp;

    // The agency's road template gets the installation's key and stops at 16.
    r_base::settings().writestring("settings", "os api address", "127.0.0.1:9");
    r_base::settings().writestring("settings", "os web map key",
                                   "K0123456789abcdefghijKLMNOPQRSTU");
    TWebTiles road("road", 19,
                   "https://127.0.0.1:9/maps/raster/v1/zxy/Road_3857/{z}/{x}/{y}.png?key=");
    EXPECT_EQ(road.zoomLimit, 16);
    EXPECT_EQ(road.getZoom(0.1), 16);
    EXPECT_TRUE(road.paramstring.ends_with("key=K0123456789abcdefghijKLMNOPQRSTU"));

    // Tile of a point and the corners of a tile.
    t.setZoom(10);
    int32_t col = 0;
    int32_t row = 0;
    ASSERT_TRUE(t.getTile(-0.1276, 51.5072, col, row));
    EXPECT_EQ(col, 511);
    EXPECT_EQ(row, 340);
    t.setZoom(1);
    double lon[4];
    double lat[4];
    ASSERT_TRUE(t.getTileCorners(0, 0, lon, lat));
    EXPECT_NEAR(lon[0], -180, 1e-9);
    EXPECT_NEAR(lat[0], 85.0511287798, 1e-6);
    EXPECT_NEAR(lon[2], 0, 1e-9);
    EXPECT_NEAR(lat[2], 0, 1e-9);
    ASSERT_TRUE(t.getTileCorners(0, 0, 1, 1, lon, lat));
    EXPECT_NEAR(lon[1], 180, 1e-9);
    EXPECT_NEAR(lat[3], -85.0511287798, 1e-6);

    // Both placeholder spellings, case-sensitive; a service by address and suffix.
    t.setZoom(7);
    const struct {
        std::string tmpl;
        std::string url;
    } urls[] = {
        {"http://h/{z}/{x}/{y}.png", "http://h/7/63/42.png"},
        {"http://h/{Z}/{X}/{Y}.png", "http://h/7/63/42.png"},
        {"http://h/<z>/<x>/<y>.png", "http://h/7/63/42.png"},
        {"http://h/tile/{Z}/{Y}/{X}.jpg", "http://h/tile/7/42/63.jpg"},
        {"http://h/<Z>/{zz}/{x}", "http://h/<Z>/{zz}/63"},
    };
    for (const auto& c : urls) {
        t.paramstring = c.tmpl;
        EXPECT_EQ(t.getUrl(63, 42), c.url);
        EXPECT_EQ(t.format,
                  c.url.find(".png") != std::string::npos ? r_tiles::kPng : r_tiles::kJpeg);
    }
    TWebTiles osm("osm", "http://h/tiles/", ".png", r_tiles::kPng);
    osm.setZoom(7);
    EXPECT_EQ(osm.getUrl(63, 42), "http://h/tiles/7/63/42.png");
}

TEST_F(TWebTilesTest, ServiceNamesStayOneFileNameComponent) {
    const struct {
        std::string name;
        std::string component;
    } cases[] = {{"../x", ".._x"},
                 {"a/b\\c", "a_b_c"},
                 {std::string("t\x01\n"), "t__"},
                 {"..", ""},
                 {".", ""},
                 {"", ""},
                 {"OpenTopo", "OpenTopo"}};
    for (const auto& c : cases) {
        EXPECT_EQ(r_tiles::safeName(c.name), c.component) << c.name;
        TWebTiles t(c.name, 19, xyz("png"));
        if (c.component.empty()) {
            EXPECT_TRUE(t.cachedir.empty());
        } else {
            EXPECT_EQ(fs::path(t.cachedir).parent_path().filename().string(), c.component);
            EXPECT_EQ(fs::path(t.cachedir).parent_path().parent_path().string() + "/",
                      os->commonDataDir);
        }
    }
}

TEST_F(TWebTilesTest, ADrawingFetchesEachTileOnceAndWarpsItIntoTheGrid) {
    TWebTiles t("png service", 19, xyz("png"));
    View view(300, 200, 530000, 180000, 40);
    t.Draw(view.v, bng);
    EXPECT_EQ(t.zoom(), 11);
    ASSERT_FALSE(t.fileList.empty());
    const int requests = tileRequests();
    EXPECT_EQ(requests, static_cast<int>(t.fileList.size()));
    for (const auto& f : t.fileList) {
        EXPECT_EQ(f.cached, 0);
        EXPECT_TRUE(fs::exists(f.name)) << f.name;
        EXPECT_TRUE(fs::path(f.name).filename().string().starts_with("11-")) << f.name;
    }
    EXPECT_GT(expectTileColours(t, view, bng), 500);
    EXPECT_EQ(view.changed(), 300 * 200);

    // Drawn again: everything from the cache, no request, same picture.
    View again(300, 200, 530000, 180000, 40);
    t.Draw(again.v, bng);
    EXPECT_EQ(tileRequests(), requests);
    for (const auto& f : t.fileList)
        EXPECT_EQ(f.cached, 1);
    EXPECT_GT(expectTileColours(t, again, bng), 500);
}

TEST_F(TWebTilesTest, ADrawingMatchesGdalsTileClientWarpedIntoTheSameView) {
    // GDAL's WMS driver with the TMS minidriver reads the same server at the zoom we draw,
    // and gdalwarp puts it into the British grid through the grid's seven-parameter datum.
    TWebTiles t("peer", 19, xyz("png"));
    View view(300, 200, 530000, 180000, 40);
    t.Draw(view.v, bng);
    ASSERT_EQ(t.zoom(), 11);
    const std::string xml = work + "/tms.xml";
    std::ofstream(xml) << "<GDAL_WMS><Service name=\"TMS\"><ServerUrl>" << server->base()
                       << "/xyz/png/${z}/${x}/${y}.png</ServerUrl></Service><DataWindow>"
                          "<UpperLeftX>-20037508.342789</UpperLeftX>"
                          "<UpperLeftY>20037508.342789</UpperLeftY>"
                          "<LowerRightX>20037508.342789</LowerRightX>"
                          "<LowerRightY>-20037508.342789</LowerRightY><TileLevel>11</TileLevel>"
                          "<TileCountX>1</TileCountX><TileCountY>1</TileCountY>"
                          "<YOrigin>top</YOrigin></DataWindow><Projection>EPSG:3857</Projection>"
                          "<BlockSizeX>256</BlockSizeX><BlockSizeY>256</BlockSizeY>"
                          "<BandsCount>3</BandsCount></GDAL_WMS>";
    const std::string tif = work + "/gdal.tif";
    ASSERT_EQ(runProgramSplit({"gdalwarp", "-q", "-t_srs",
                               "+proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 "
                               "+y_0=-100000 +ellps=airy +towgs84=446.448,-125.157,542.06,0.15,"
                               "0.247,0.842,-20.489 +units=m +no_defs",
                               "-te", "524000", "176000", "536000", "184000", "-ts", "300", "200",
                               "-r", "near", xml, tif},
                              work + "/warp.out", work + "/warp.err"),
              0)
        << slurp(work + "/warp.err");
    plat::gfx::Bitmap theirs;
    std::string bytes = slurp(tif);
    ASSERT_TRUE(plat::gfx::decodeImage(bytes, theirs));
    ASSERT_EQ(theirs.width(), 300);
    ASSERT_EQ(theirs.height(), 200);
    // Tile insides agree within 2 of each channel; a tile's one-pixel border (47 m of ground
    // here, at 40 m pixels), which our bilinear sampling blends over two pixels, lies where GDAL
    // has it, within two pixels.
    const TpeerComparison c = compareWithPeer(view.bm, theirs, 2, 2);
    EXPECT_EQ(c.wrong, 0) << "first at " << c.first;
    // Borders are one pixel wide: most of the picture is tile inside.
    EXPECT_GT(c.interior, 296 * 196 * 3 / 4);
}

TEST_F(TWebTilesTest, RepliesThatAreNoTilesAreNeverDrawnFromTheCache) {
    // An error page is kept as ".txt", the view stays as it was, and the next drawing asks
    // again.
    std::ofstream(work + "/fail") << "1";
    TWebTiles t("flaky", 19, xyz("png"));
    View view(64, 64, 530000, 180000, 40);
    t.Draw(view.v, bng);
    EXPECT_EQ(view.changed(), 0);
    for (const std::string& f : cacheFiles(t))
        EXPECT_TRUE(f.ends_with(".txt")) << f;
    EXPECT_FALSE(cacheFiles(t).empty());
    fs::remove(work + "/fail");
    const int before = tileRequests();
    t.Draw(view.v, bng);
    EXPECT_GT(tileRequests(), before);
    EXPECT_EQ(view.changed(), 64 * 64);

    // A reply cut short leaves no file at all, so it is fetched again.
    TWebTiles cut("cut", 19, xyz("cut"));
    View v2(64, 64, 530000, 180000, 40);
    cut.Draw(v2.v, bng);
    EXPECT_TRUE(cacheFiles(cut).empty());
    EXPECT_EQ(v2.changed(), 0);
    const int afterCut = tileRequests();
    cut.Draw(v2.v, bng);
    EXPECT_GT(tileRequests(), afterCut);
    EXPECT_TRUE(cacheFiles(cut).empty());
}

TEST_F(TWebTilesTest, TheContentDecidesTheTileType) {
    // A template without ".png" whose server answers PNG becomes a PNG service at its first
    // tile; a restart of the service finds the tiles under ".png" with no request.
    TWebTiles t("typed", 19, xyz("png", ""));
    EXPECT_EQ(t.format, r_tiles::kJpeg);
    View view(64, 64, 530000, 180000, 40);
    t.Draw(view.v, bng);
    EXPECT_EQ(t.format, r_tiles::kPng);
    EXPECT_EQ(view.changed(), 64 * 64);
    for (const std::string& f : cacheFiles(t))
        EXPECT_TRUE(f.ends_with(".png")) << f;
    const int before = tileRequests();
    TWebTiles restarted("typed", 19, xyz("png", ""));
    View v2(64, 64, 530000, 180000, 40);
    restarted.Draw(v2.v, bng);
    EXPECT_EQ(tileRequests(), before);
    EXPECT_EQ(v2.changed(), 64 * 64);

    // A JPEG server.
    plat::gfx::Bitmap flat(256, 256, plat::gfx::PixelFormat::Bgr24);
    for (int32_t y = 0; y < 256; ++y)
        for (int32_t x = 0; x < 256; ++x)
            flat.setPixel(x, y, 0x3050C0);
    ASSERT_TRUE(plat::gfx::saveImage(work + "/tile.jpg", flat, plat::gfx::ImageFormat::Jpeg));
    TWebTiles jpg("jpeg service", 19, xyz("jpg", ".jpg"));
    View v3(64, 64, 530000, 180000, 40);
    jpg.Draw(v3.v, bng);
    ASSERT_FALSE(cacheFiles(jpg).empty());
    for (const std::string& f : cacheFiles(jpg))
        EXPECT_TRUE(f.ends_with(".jpg")) << f;
    EXPECT_LE(tileChannelDiff(v3.bm.pixel(32, 32), 0x3050C0), 6);
}

TEST_F(TWebTilesTest, ACachedTileThatDoesNotDecodeIsDroppedAndFetchedAgain) {
    TWebTiles t("damaged", 19, xyz("png"));
    View view(64, 64, 530000, 180000, 40);
    t.Draw(view.v, bng);
    ASSERT_EQ(t.fileList.size(), 2u);
    const std::string file = t.fileList[0].name;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << "\x89PNG\r\n\x1a\n" << std::string(100, 'x');
    }
    View v2(64, 64, 530000, 180000, 40);
    const int before = tileRequests();
    t.Draw(v2.v, bng);
    EXPECT_EQ(tileRequests(), before);
    // The damaged tile's part of the view stays as it was; the other tile is drawn.
    EXPECT_GT(v2.changed(), 0);
    EXPECT_LT(v2.changed(), 64 * 64);
    EXPECT_FALSE(fs::exists(file));
    t.Draw(v2.v, bng);
    EXPECT_EQ(tileRequests(), before + 1);
    EXPECT_EQ(v2.changed(), 64 * 64);
}

TEST_F(TWebTilesTest, LockedZoomKeepsTheScreensLevel) {
    TWebTiles t("locked", 19, xyz("png"));
    View screen(32, 32, 530000, 180000, 10);
    t.Draw(screen.v, bng);
    EXPECT_EQ(t.zoom(), 13);
    t.lockZoomLevel = true;
    View print(32, 32, 530000, 180000, 2);
    t.Draw(print.v, bng);
    EXPECT_EQ(t.zoom(), 13);
    t.setZoom(0);
    t.Draw(print.v, bng);
    EXPECT_EQ(t.zoom(), 16);
}

TEST_F(TWebTilesTest, TileRangesStayInsideTheTilingAndBounded) {
    TWebTiles t("range", 19, xyz("png"));
    const struct {
        const char* name;
        double lon[4];
        double lat[4];
        double mp;
    } cases[] = {
        {"the whole world at 1 m", {-180, 180, 180, -180}, {89.9, 89.9, -89.9, -89.9}, 1},
        {"past the north edge", {-1, 1, 1, -1}, {89, 89, 84, 84}, 5000},
        {"a small area at 0.5 m", {-0.01, 0.01, 0.01, -0.01}, {51.51, 51.51, 51.5, 51.5}, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tview v;
        v.box = TRect{0, 0, 1000, 1000};
        v.setmp(c.mp);
        t.setZoom(0);
        const TtileGrid::Trange r = t.tileRange(v, c.lon, c.lat);
        const int32_t last = (1 << t.zoom()) - 1;
        EXPECT_FALSE(r.empty());
        EXPECT_LE(r.count(), r_tiles::kMaxTiles);
        EXPECT_GE(r.col1, 0);
        EXPECT_GE(r.row1, 0);
        EXPECT_LE(r.col2, last);
        EXPECT_LE(r.row2, last);
    }
    // Only as coarse as needed: a 4096-tile cap at 1 m over the world ends at zoom 6 (64 x 64).
    Tview v;
    v.setmp(1);
    t.setZoom(0);
    const double lon[4] = {-180, 180, 180, -180};
    const double lat[4] = {85, 85, -85, -85};
    EXPECT_EQ(t.tileRange(v, lon, lat).count(), 4096);
    EXPECT_EQ(t.zoom(), 6);
}

TEST_F(TWebTilesTest, AViewStartingOnGreenwichDraws) {
    TlatLong2 merc;
    merc.setEpsg(3857);
    TWebTiles t("greenwich", 19, xyz("png"));
    // The view's left edge is x = 0 in web Mercator: longitude 0 exactly.
    View view(200, 100, 200 * 20.0 / 2, 6700000, 20);
    double lon = 1;
    double lat = 0;
    ASSERT_TRUE(merc.getLL(lon, lat, 0, 6700000));
    ASSERT_EQ(lon, 0);
    t.Draw(view.v, merc);
    EXPECT_EQ(view.changed(), 200 * 100);
    EXPECT_GT(expectTileColours(t, view, merc), 100);
}

// A tile layer over Great Britain and over the Hebrides at three scales: every tile lies where
// the Perl OSGB module's OSTN15 puts its corners, also where the view reaches past the British
// grid's west or south edge (the corners there take the grid's table definition).
TEST_F(TWebTilesTest, TilesLieWhereOstn15PutsTheirCorners) {
    const struct Row {
        const char* name;
        double cx, cy, scale;
    } rows[] = {
        {"England 1:500 000", 450000, 300000, 500000},
        {"England 1:2 000 000", 450000, 300000, 2000000},
        {"the Channel 1:2 000 000, past the south edge", 450000, 60000, 2000000},
        {"Great Britain 1:7 000 000, past the west and south edges", 350000, 600000, 7000000},
        {"the Hebrides 1:500 000", 100000, 850000, 500000},
        {"the Hebrides 1:2 000 000, past the west edge", 100000, 850000, 2000000},
        {"the Hebrides 1:7 000 000, past the west edge", 100000, 850000, 7000000},
    };
    constexpr int32_t kW = 480;
    constexpr int32_t kH = 360;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The scale on a screen of 96 pixels to the inch.
        const double mp = r.scale * 0.0254 / 96;
        View view(kW, kH, r.cx, r.cy, mp);
        TWebTiles t("ostn tiles", 19, xyz("png"));
        t.Draw(view.v, bng);
        EXPECT_TRUE(t.notDrawn.empty()) << t.notDrawn;
        ASSERT_FALSE(t.fileList.empty());
        EXPECT_EQ(view.changed(), kW * kH) << "part of the view has no tile";

        // Every tile's four corners through the Perl module.
        struct Tile {
            int32_t col, row;
            double lon[4], lat[4];
        };
        std::vector<Tile> tiles;
        std::ofstream points(work + "/corners.txt");
        for (const auto& f : t.fileList) {
            Tile tile{};
            int32_t z = 0;
            ASSERT_EQ(std::sscanf(fs::path(f.name).filename().c_str(), "%d-%d-%d", &z, &tile.col,
                                  &tile.row),
                      3);
            ASSERT_TRUE(t.getTileCorners(tile.col, tile.row, tile.lon, tile.lat));
            for (int i = 0; i < 4; ++i)
                points << std::setprecision(12) << tile.lat[i] << " " << tile.lon[i] << "\n";
            tiles.push_back(tile);
        }
        points.close();
        ASSERT_EQ(runProgramSplit({"perl", "-MGeo::Coordinates::OSGB=ll_to_grid", "-ne",
                                   "@p = split; printf qq{%.3f %.3f\\n}, ll_to_grid(@p);",
                                   work + "/corners.txt"},
                                  work + "/grid.txt", work + "/perl.err"),
                  0)
            << slurp(work + "/perl.err");
        std::istringstream grid(slurp(work + "/grid.txt"));
        int32_t checked = 0;
        for (const Tile& tile : tiles) {
            // The corners in view pixels: top-left, top-right, bottom-right, bottom-left.
            double px[4], py[4];
            for (int i = 0; i < 4; ++i) {
                double e = 0, n = 0;
                ASSERT_TRUE(grid >> e >> n);
                px[i] = (e - view.v.leftx()) / mp;
                py[i] = (view.v.topy() - n) / mp;
            }
            const double side = std::min(std::hypot(px[1] - px[0], py[1] - py[0]),
                                         std::hypot(px[3] - px[0], py[3] - py[0]));
            // Points a few pixels in from each corner, clear of the tile's one-pixel border and
            // of the bilinear blend across it; each in the triangle the warp puts it in.
            const double f = std::max(5.0 / 256, 3.0 / side);
            const double in[4][2] = {{px[0] + f * (px[1] - px[0]) + f * (px[3] - px[0]),
                                      py[0] + f * (py[1] - py[0]) + f * (py[3] - py[0])},
                                     {px[0] + (1 - 2 * f) * (px[1] - px[0]) + f * (px[3] - px[0]),
                                      py[0] + (1 - 2 * f) * (py[1] - py[0]) + f * (py[3] - py[0])},
                                     {px[2] + f * (px[3] - px[2]) + f * (px[1] - px[2]),
                                      py[2] + f * (py[3] - py[2]) + f * (py[1] - py[2])},
                                     {px[0] + f * (px[1] - px[0]) + (1 - 2 * f) * (px[3] - px[0]),
                                      py[0] + f * (py[1] - py[0]) + (1 - 2 * f) * (py[3] - py[0])}};
            for (const auto& p : in) {
                const auto x = static_cast<int32_t>(std::floor(p[0]));
                const auto y = static_cast<int32_t>(std::floor(p[1]));
                if (x < 1 || y < 1 || x >= kW - 1 || y >= kH - 1)
                    continue;
                EXPECT_LE(
                    tileChannelDiff(view.bm.pixel(x, y), tileColour(t.zoom(), tile.col, tile.row)),
                    6)
                    << "tile " << tile.col << "," << tile.row << " at pixel " << x << "," << y;
                ++checked;
            }
        }
        EXPECT_GT(checked, 8);
    }
}

// A view the map's system cannot place says so, and draws nothing.
TEST_F(TWebTilesTest, AViewWithoutLatitudeAndLongitudeSaysSo) {
    TlatLong2 ortho;
    ortho.setProj(65);
    // An orthographic view far wider than the globe: its corners are off the Earth.
    View view(200, 100, 0, 0, 200000);
    TWebTiles t("ortho", 19, xyz("png"));
    t.Draw(view.v, ortho);
    EXPECT_FALSE(t.notDrawn.empty());
    EXPECT_EQ(view.changed(), 0);
    EXPECT_EQ(tileRequests(), 0);
}

TEST_F(TWebTilesTest, ExportsFollowTheFileType) {
    TWebTiles t("export", 19, xyz("png"));
    t.setZoom(12);
    int32_t col = 0;
    int32_t row = 0;
    ASSERT_TRUE(t.getTile(-0.1276, 51.5072, col, row));
    const struct {
        std::string name;
        plat::gfx::ImageFormat type;
    } singles[] = {{"one.png", plat::gfx::ImageFormat::Png},
                   {"one.jpg", plat::gfx::ImageFormat::Jpeg},
                   {"one.bmp", plat::gfx::ImageFormat::Bmp}};
    for (const auto& c : singles) {
        const std::string file = work + "/" + c.name;
        ASSERT_TRUE(t.SaveAs(col, row, bng, file)) << c.name;
        plat::gfx::ImageInfo info;
        ASSERT_TRUE(plat::gfx::probeImageFile(file, info));
        EXPECT_EQ(info.format, c.type) << c.name;
        // The tile is some 6 km across in the grid at 256 pixels or a little more.
        EXPECT_GE(std::min(info.width, info.height), 250);
        EXPECT_LE(std::max(info.width, info.height), 420);
    }

    // A block of 3 x 2 tiles with its world file, which gdalinfo reads.
    const std::string block = work + "/block.jpg";
    ASSERT_TRUE(t.SaveAs(col, row, bng, block, row + 1, col + 2));
    plat::gfx::ImageInfo info;
    ASSERT_TRUE(plat::gfx::probeImageFile(block, info));
    EXPECT_EQ(info.format, plat::gfx::ImageFormat::Jpeg);
    ASSERT_TRUE(fs::exists(work + "/block.jgw"));
    double lon[4];
    double lat[4];
    ASSERT_TRUE(t.getTileCorners(col, row, col + 2, row + 1, lon, lat));
    double minX = 1e300;
    double maxX = -1e300;
    double minY = 1e300;
    double maxY = -1e300;
    for (int i = 0; i < 4; ++i) {
        double x = 0;
        double y = 0;
        ASSERT_TRUE(bng.getXY(lon[i], lat[i], x, y));
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    ASSERT_EQ(runProgramSplit({"gdalinfo", block}, work + "/info.txt", work + "/info.err"), 0)
        << slurp(work + "/info.err");
    const std::string out = slurp(work + "/info.txt");
    const std::size_t at = out.find("Origin = (");
    ASSERT_NE(at, std::string::npos) << out;
    double ox = 0;
    double oy = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "Origin = (%lf,%lf)", &ox, &oy), 2) << out;
    const std::size_t size = out.find("Pixel Size = (");
    ASSERT_NE(size, std::string::npos) << out;
    double px = 0;
    double py = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + size, "Pixel Size = (%lf,%lf)", &px, &py), 2) << out;
    EXPECT_NEAR(py, -px, 1e-9);
    EXPECT_NEAR(px, std::min((maxX - minX) / (3 * 256), (maxY - minY) / (2 * 256)), 1e-6);
    // GDAL places the image at its corners' box.
    EXPECT_NEAR(ox, minX, 1e-3);
    EXPECT_NEAR(oy, minY + info.height * px, 1e-3);
}

} // namespace
} // namespace qv::test
