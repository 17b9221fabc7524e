// The built program under Xvfb with a project of three raster layers: a red GeoTIFF, a blue
// JPEG 2000 image at half opacity and a tile set of a one-pixel checkerboard. Each image lands
// where its ground lies; zoomed out, the tile set shows a coarse level (an even grey), zoomed in
// its finest level (the checkerboard's black and white).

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
    (void)program.waitExit(10s);
}

} // namespace
} // namespace qv::test::x11_rasterlayers_test
