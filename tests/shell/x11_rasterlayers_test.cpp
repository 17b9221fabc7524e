// The built program under Xvfb with a project of three raster layers: a red GeoTIFF, a blue
// JPEG 2000 image at half opacity and a tile set of a one-pixel checkerboard. Each image lands
// where its ground lies; zoomed out, the tile set shows a coarse level (an even grey), zoomed in
// its finest level (the checkerboard's black and white). A PNG layer placed by its world file is
// drawn where it lies, and its extract for the view, made from the layer's menu and named in the
// file picker, is read by GDAL at the view's place and the image's pixel size.

#include "MainWindowFixture.h"
#include "QuorvaneProgram.h"
#include "X11ProgramSupport.h"
#include "support/Programs.h"

#include "project/Tlayer.h"
#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "project/Tmask.h"
#include "project/Tproject.h"
#include "raster/draw/r_ReVurav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <fstream>
#include <regex>

// Last: the X11 headers define macros of common names.
#include "XvfbScreenSize.h"

namespace qv::test::x11_rasterlayers_test {
namespace {

class RasterLayersX11 : public MainWindowFixture {};

// The darkest and lightest red level in the 5 x 5 pixels about a point.
std::pair<int, int> spread(const plat::gfx::Bitmap& shot, TPoint at) {
    int lo = 255, hi = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int r = shot.pixel(at.x + dx, at.y + dy) & 255;
            lo = std::min(lo, r);
            hi = std::max(hi, r);
        }
    return {lo, hi};
}

TEST_F(RasterLayersX11, ImagesJpeg2000AndTileSetsDrawWhereTheyLie) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    const std::string dir = home->path() + "maps/";
    std::filesystem::create_directories(dir);
    // Red and blue squares of 1 km at 10 m a pixel side by side; a checkerboard of 600 x 400
    // pixels at 2.5 m below them.
    const std::string fixture =
        "cd " + dir +
        " && convert -size 100x100 -type TrueColor -depth 8 xc:red r.tif"
        " && convert -size 100x100 -type TrueColor -depth 8 xc:blue b.tif"
        " && convert -size 600x400 pattern:gray50 -type TrueColor -depth 8 c.tif"
        " && gdal_translate -q -a_srs EPSG:27700 -a_ullr 500000 201000 501000 200000 r.tif red.tif"
        " && gdal_translate -q -of JP2OpenJPEG -co REVERSIBLE=YES -co QUALITY=100"
        " -a_ullr 501000 201000 502000 200000 b.tif blue.jp2"
        " && gdal_translate -q -a_ullr 500000 200000 501500 199000 c.tif checks.tif";
    ASSERT_EQ(runProgram({"sh", "-c", fixture}, dir + "fixture.log"), 0)
        << slurp(dir + "fixture.log");
    {
        TtileMaker maker;
        ASSERT_TRUE(maker.makeFile(dir + "checks.tif", dir + "checks.REvurav")) << maker.ferror;
    }
    {
        Tproject p(nullptr, nullptr);
        ASSERT_GE(p.layers->add(dir + "checks.REvurav"), 0);
        ASSERT_GE(p.layers->add(dir + "red.tif"), 0);
        const int32_t blue = p.layers->add(dir + "blue.jp2");
        ASSERT_GE(blue, 0);
        p.layers->getLayer(blue)->mask->m.opacity = 50;
        ASSERT_TRUE(saveInView(p, dir + "p.geo", 501000, 200000, 25000));
    }
    TrunHome runHome(home->path());
    Program program(runHome.run + "stderr.txt", true, {dir + "p.geo"});
    ASSERT_TRUE(program.started());
    const std::optional<Tlayout> shown = awaitShown(runHome.layoutFile, {}, 500500, 200500);
    const plat::gfx::Bitmap shot = x11::screenshot(xvfb.display(), "quorvane_raster_layers.png");
    if (!shown)
        FAIL() << "the raster layers were not seen drawn\n" << programOutput(runHome);
    ASSERT_GT(shown->mp, 5) << "the start view shows the tile set coarser than its pixels";
    struct Point {
        const char* name;
        double x, y;
        int32_t colour;
    } const points[] = {{"red image", 500500, 200500, 0x0000FF},
                        {"blue image at half opacity", 501500, 200500, 0xFF8080},
                        {"white beside the images", 502500, 200500, 0xFFFFFF}};
    for (const Point& p : points) {
        const TPoint at = shown->screen(p.x, p.y);
        EXPECT_LE(channelDiff(shot.pixel(at.x, at.y), p.colour), 2)
            << p.name << " at " << at.x << "," << at.y;
    }
    // Zoomed out, a coarse level: the checkerboard averaged to an even grey.
    const TPoint checks = shown->screen(500750, 199500);
    const auto [lo, hi] = spread(shot, checks);
    EXPECT_LE(hi - lo, 8) << "levels " << lo << " to " << hi;
    EXPECT_NEAR(lo, 128, 8);

    // Zoomed in on the tile set with the wheel until a pixel is under 2.5 m: its finest level.
    Tlayout layout = *shown;
    for (int notch = 0; notch < 12 && layout.mp > 1.3; ++notch) {
        const double before = layout.mp;
        const TPoint over = layout.screen(500750, 199500);
        ASSERT_TRUE(x11::xdotool({"mousemove", std::to_string(over.x), std::to_string(over.y)}));
        std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(x11::xdotool({"click", "4"}));
        ASSERT_TRUE(waitFor(
            [&] {
                layout = Tlayout::read(runHome.layoutFile);
                return layout.mp > 0 && layout.mp < before;
            },
            x11::kWaitLimit))
            << "the wheel did not zoom in\n"
            << programOutput(runHome);
        ASSERT_TRUE(awaitSettled(runHome.run, runHome.layoutFile, layout));
    }
    ASSERT_LE(layout.mp, 1.3);
    Tlayout settled;
    ASSERT_TRUE(awaitSettled(runHome.run, runHome.layoutFile, settled));
    std::optional<std::pair<int, int>> fine;
    ASSERT_TRUE(waitFor(
        [&] {
            const plat::gfx::Bitmap near =
                x11::screenshot(xvfb.display(), "quorvane_raster_layers_zoomed.png");
            fine = spread(near, settled.screen(500750, 199500));
            return fine->second - fine->first > 150;
        },
        x11::kWaitLimit))
        << "the finest level's black and white did not show: levels " << fine->first << " to "
        << fine->second;
    const TPoint close = settled.centreOf("close");
    ASSERT_TRUE(clickAt(close));
    (void)program.awaitExit(10s);
}

TEST_F(RasterLayersX11, APngLayerIsDrawnAndItsExtractIsReadByGdal) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    const std::string dir = home->path() + "maps/";
    std::filesystem::create_directories(dir);
    // 1 km square at 5 m a pixel: orange west half, teal east half. Its world file, as GDAL
    // writes one, gives the centre of the top-left pixel.
    ASSERT_EQ(runProgram({"convert", "-size", "100x200", "xc:#FF8000", "-size", "100x200",
                          "xc:#008080", "+append", "-type", "TrueColor", dir + "halves.png"},
                         dir + "fixture.log"),
              0)
        << slurp(dir + "fixture.log");
    std::ofstream(dir + "halves.pgw") << "5\n0\n0\n-5\n500002.5\n200997.5\n";
    {
        Tproject p(nullptr, nullptr);
        ASSERT_GE(p.layers->add(dir + "halves.png"), 0);
        ASSERT_TRUE(saveInView(p, dir + "p.geo", 500500, 200500, 25000));
    }
    TrunHome runHome(home->path());
    const std::string& lf = runHome.layoutFile;
    Program program(runHome.run + "stderr.txt", true, {dir + "p.geo"});
    ASSERT_TRUE(program.started());
    const std::optional<Tlayout> shown = awaitShown(lf, {}, 500250, 200500);
    const plat::gfx::Bitmap shot = x11::screenshot(xvfb.display(), "quorvane_png_layer.png");
    ASSERT_TRUE(shown) << "the PNG layer was not seen drawn\n" << programOutput(runHome);
    struct Point {
        const char* name;
        double x, y;
        int32_t colour;
    } const points[] = {{"orange west half", 500250, 200500, 0x0080FF},
                        {"teal east half", 500750, 200500, 0x808000},
                        {"white north of the image", 500500, 201200, 0xFFFFFF}};
    for (const Point& p : points) {
        const TPoint at = shown->screen(p.x, p.y);
        EXPECT_LE(channelDiff(shot.pixel(at.x, at.y), p.colour), 2)
            << p.name << " at " << at.x << "," << at.y;
    }

    // "make extract for current view" from the layer row's menu, named in the file picker.
    auto clickKey = [&](const std::string& key) {
        const std::optional<TRect> r = awaitBox(lf, key);
        if (!r) {
            (void)x11::screenshot(xvfb.display(), "quorvane_png_missing.png");
            ADD_FAILURE() << "not shown: " << key << "\n" << programOutput(runHome);
            return false;
        }
        return clickAt({(r->left + r->right) / 2, (r->top + r->bottom) / 2});
    };
    ASSERT_TRUE(openSideSection(lf, 4, clickKey));
    const std::optional<TRect> row = awaitBox(lf, "row 0");
    ASSERT_TRUE(row) << programOutput(runHome);
    ASSERT_TRUE(
        x11::xdotool({"mousemove", std::to_string(row->right - 10), std::to_string(row->top + 4)}));
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(
        x11::xdotool({"mousemove", std::to_string(row->right - 8), std::to_string(row->top + 6)}));
    ASSERT_TRUE(clickKey("quick 8"));
    // TIFF among the picker's types (BMP comes first), and a name.
    ASSERT_TRUE(clickKey("pick type 4"));
    ASSERT_TRUE(clickKey("pick name"));
    ASSERT_TRUE(x11::xdotool({"key", "ctrl+a"}));
    ASSERT_TRUE(x11::xdotool({"type", "--delay", "30", "part"}));
    ASSERT_TRUE(x11::xdotool({"key", "Return"}));
    std::string extract;
    ASSERT_TRUE(waitFor(
        [&] {
            for (const auto& e : std::filesystem::recursive_directory_iterator(runHome.run))
                if (e.path().filename() == "part.tfw")
                    extract = (e.path().parent_path() / "part.tif").string();
            return !extract.empty();
        },
        x11::kWaitLimit))
        << "no extract written\n"
        <<
        [&] {
            std::string names;
            for (const auto& e : std::filesystem::recursive_directory_iterator(runHome.run))
                names += e.path().string() + "\n";
            return names;
        }()
        << programOutput(runHome);
    ASSERT_TRUE(programCaughtUp(runHome.run));
    (void)settledScreenshot(xvfb.display(), runHome.run, "quorvane_png_extract_done.png");

    // GDAL reads it at the view's place: its outer top-left corner at the view's, at the image's
    // 5 m (the view shows more than 5 m a pixel), as many pixels as the view's ground holds.
    const Tlayout now = Tlayout::read(lf);
    const TRect view = now.boxes.at("view");
    const std::string info = home->path() + "info.json";
    ASSERT_EQ(runProgram({"gdalinfo", "-json", extract}, info), 0) << slurp(info);
    const std::string json = slurp(info);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(json, m, std::regex("\"size\":\\s*\\[\\s*(\\d+),\\s*(\\d+)")))
        << json;
    ASSERT_GT(now.mp, 5);
    EXPECT_NEAR(std::stod(m[1]), view.width() * now.mp / 5, 1);
    EXPECT_NEAR(std::stod(m[2]), view.height() * now.mp / 5, 1);
    ASSERT_TRUE(std::regex_search(
        json, m,
        std::regex("\"geoTransform\":\\s*\\[\\s*([-0-9.e]+),\\s*([-0-9.e]+),\\s*([-0-9.e]+),"
                   "\\s*([-0-9.e]+),\\s*([-0-9.e]+),\\s*([-0-9.e]+)")))
        << json;
    EXPECT_DOUBLE_EQ(std::stod(m[2]), 5);
    EXPECT_DOUBLE_EQ(std::stod(m[6]), -5);
    // The layout's centre and scale are rounded: within a view pixel.
    EXPECT_NEAR(std::stod(m[1]), now.cx - view.width() / 2.0 * now.mp, now.mp);
    EXPECT_NEAR(std::stod(m[4]), now.cy + view.height() / 2.0 * now.mp, now.mp);
    // The halves' colours at their ground, by GDAL's own placing.
    const double x0 = std::stod(m[1]);
    const double y0 = std::stod(m[4]);
    for (const Point& p : points) {
        const std::string px = home->path() + "px.txt";
        std::filesystem::remove(px);
        const int32_t col = static_cast<int32_t>((p.x - x0) / 5);
        const int32_t line = static_cast<int32_t>((y0 - p.y) / 5);
        ASSERT_EQ(runProgram({"gdallocationinfo", "-valonly", extract, std::to_string(col),
                              std::to_string(line)},
                             px),
                  0)
            << slurp(px);
        const int32_t c = p.colour;
        EXPECT_EQ(slurp(px), std::to_string(c & 255) + "\n" + std::to_string((c >> 8) & 255) +
                                 "\n" + std::to_string((c >> 16) & 255) + "\n")
            << p.name;
    }
    ASSERT_TRUE(clickAt(now.centreOf("close")));
    (void)program.awaitExit(10s);
}

} // namespace
} // namespace qv::test::x11_rasterlayers_test
