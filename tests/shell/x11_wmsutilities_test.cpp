// The built program under Xvfb: Utilities, Web Map Services, end to end against a MapServer and a
// tile server on the loopback address. A new server file is typed with the server's address, a
// layer chosen and saved (python's configparser reads it back); that file's layer is exported by
// tiles to a TIFF that GDAL places by its world file; a service naming the local tile server is
// added to the tile service list ("WMTS.ini" read back); and an image is exported from it, shown
// in the preview and placed by GDAL, with its settings written.

#include "MainWindowFixture.h"
#include "QuorvaneProgram.h"
#include "UtilityPageX11.h"
#include "X11ProgramSupport.h"
#include "support/Programs.h"
#include "web/WebServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

// Last: the X11 headers define macros of common names.
#include "XvfbScreenSize.h"

namespace qv::test::x11_wmsutilities_test {
namespace {

class WmsUtilitiesX11 : public UtilityPageX11 {
protected:
    WmsUtilitiesX11() : UtilityPageX11("wmsutilities_missing.png") {}
    void TearDown() override {
        UtilityPageX11::TearDown();
        server.reset();
    }
    // Saves through the program's file picker: the type chosen, the name typed, Enter.
    bool saveAs(int32_t type, const std::string& name) {
        return (type == 0 || click("pick type " + std::to_string(type))) &&
               UtilityPageX11::saveAs(name);
    }
    // What python3 prints for a script.
    static std::string python(const std::string& script) {
        const x11::RunResult r = x11::run({"/usr/bin/python3", "-c", script});
        EXPECT_EQ(r.status, 0) << r.out;
        return r.out;
    }

    std::unique_ptr<WebServer> server;
};

TEST_F(WmsUtilitiesX11, AServerFileAnExportByTilesAndATileServiceImage) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    const std::string work = home->path() + "wms";
    std::filesystem::create_directories(work);
    const std::string made = makeWmsFixture(work);
    ASSERT_TRUE(made.empty()) << made;
    server = std::make_unique<WebServer>(work);
    ASSERT_TRUE(server->running());
    const std::string address = server->base() + "/wms?map=" + work + "/fixture.map";

    runHome = std::make_unique<TrunHome>(home->path());
    lf = runHome->layoutFile;
    running =
        std::make_unique<Program>(runHome->run + "stderr.txt", true, std::vector<std::string>{});
    ASSERT_TRUE(running->started() && awaitBox(lf, "form tab 6").has_value())
        << programOutput(*runHome);
    ASSERT_TRUE(click("form tab 6"));
    ASSERT_TRUE(click("utility side 10"));

    // A new server file: the address typed, Enter, a layer chosen, saved as.
    ASSERT_TRUE(click("menu wms.1"));
    ASSERT_TRUE(typeInto("wms address", address));
    ASSERT_TRUE(x11::xdotool({"key", "Return"}));
    ASSERT_TRUE(click("wms layer 1"));
    (void)settledScreenshot(xvfb.display(), runHome->run, "wms_editor.png");
    ASSERT_TRUE(click("wms save as"));
    ASSERT_TRUE(saveAs(0, "local"));
    const std::string wmsFile = maps() + "local.wms";
    ASSERT_TRUE(awaitFile(wmsFile)) << programOutput(*runHome);
    EXPECT_EQ(python("import configparser\nc = configparser.RawConfigParser()\nc.read('" + wmsFile +
                     "')\nprint(c['wms']['url'])\nprint(c['wms']['layer'])\n"),
              address + "&\nRelief & hills\n");

    // Its layer by tiles into one TIFF: 800 x 400 pixels of 2.5 m over the fixture's box.
    ASSERT_TRUE(hover("menu wms.3"));
    ASSERT_TRUE(click("quick 1"));
    ASSERT_TRUE(click("pick file local.wms"));
    ASSERT_TRUE(click("pick ok"));
    ASSERT_TRUE(typeInto("wms export resolution", "2.5"));
    ASSERT_TRUE(typeInto("wms export width", "2000"));
    ASSERT_TRUE(typeInto("wms export height", "1000"));
    (void)settledScreenshot(xvfb.display(), runHome->run, "wms_export.png");
    ASSERT_TRUE(click("wms export save"));
    ASSERT_TRUE(saveAs(4, "relief"));
    const std::string tiff = maps() + "relief.tif";
    ASSERT_TRUE(awaitFile(maps() + "relief.tfw")) << programOutput(*runHome);
    ASSERT_TRUE(awaitFile(tiff));
    // GDAL places the image over the box asked for.
    EXPECT_EQ(python("from osgeo import gdal\nd = gdal.Open('" + tiff +
                     "')\nprint(d.RasterXSize, d.RasterYSize, d.GetGeoTransform())\n"),
              "800 400 (500000.0, 2.5, 0.0, 201000.0, 0.0, -2.5)\n");

    // A service naming the local tile server, kept in "WMTS.ini" when the list closes.
    ASSERT_TRUE(click("menu wms.4"));
    ASSERT_TRUE(click("wmts new"));
    ASSERT_TRUE(typeInto("wmts name", "Local tiles"));
    ASSERT_TRUE(typeInto("wmts url", server->base() + "/xyz/png/{z}/{x}/{y}.png"));
    (void)settledScreenshot(xvfb.display(), runHome->run, "wmts_services.png");
    ASSERT_TRUE(click("wmts close"));
    const std::string services = runHome->run + ".config/quorvane/WMTS.ini";
    ASSERT_TRUE(waitFor(
        [&] {
            return slurp(services).find("[Local tiles]\r\nurl=" + server->base()) !=
                   std::string::npos;
        },
        x11::kWaitLimit))
        << slurp(services);

    // An image from it, shown in the preview.
    ASSERT_TRUE(hover("menu wms.5"));
    ASSERT_TRUE(click("quick 3"));
    ASSERT_TRUE(typeInto("wmts image width", "600"));
    ASSERT_TRUE(typeInto("wmts image height", "400"));
    ASSERT_TRUE(click("wmts image save"));
    ASSERT_TRUE(saveAs(5, "webtiles"));
    ASSERT_TRUE(await("preview close")) << programOutput(*runHome);
    (void)settledScreenshot(xvfb.display(), runHome->run, "wmts_preview.png");
    ASSERT_TRUE(click("preview close"));
    const std::string jpeg = maps() + "webtiles.jpg";
    ASSERT_TRUE(awaitFile(maps() + "webtiles.jgw"));
    // 600 x 400 pixels of 10 m about the default centre 100000, 100000.
    EXPECT_EQ(python("from osgeo import gdal\nd = gdal.Open('" + jpeg +
                     "')\nprint(d.RasterXSize, d.RasterYSize, d.GetGeoTransform())\n"),
              "600 400 (97000.0, 10.0, 0.0, 102000.0, 0.0, -10.0)\n");
    EXPECT_TRUE(waitFor(
        [&] {
            return slurp(runHome->run + ".config/quorvane/settings.ini").find("width=600") !=
                   std::string::npos;
        },
        x11::kWaitLimit));
}

// The tile service list's maximum-zoom list opens at the chosen level and the wheel scrolls it
// to its lowest and its highest levels, which a click then chooses.
TEST_F(WmsUtilitiesX11, TheZoomListScrollsToEveryLevel) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    runHome = std::make_unique<TrunHome>(home->path());
    lf = runHome->layoutFile;
    running =
        std::make_unique<Program>(runHome->run + "stderr.txt", true, std::vector<std::string>{});
    ASSERT_TRUE(running->started() && awaitBox(lf, "form tab 6").has_value())
        << programOutput(*runHome);
    ASSERT_TRUE(click("form tab 6"));
    ASSERT_TRUE(click("utility side 10"));
    ASSERT_TRUE(click("menu wms.4"));
    ASSERT_TRUE(click("wmts new"));
    ASSERT_TRUE(click("wmts level"));
    const std::optional<TRect> shown = await("wmts level list 19");
    ASSERT_TRUE(shown) << "the list opens at the chosen level";
    (void)settledScreenshot(xvfb.display(), runHome->run, "wmts_levels_open.png");
    const std::string x = std::to_string((shown->left + shown->right) / 2);
    const std::string y = std::to_string((shown->top + shown->bottom) / 2);
    ASSERT_TRUE(x11::xdotool({"mousemove", x, y}));
    // Wheel away from the person: towards the first rows.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(x11::xdotool({"click", "4"}));
    ASSERT_TRUE(await("wmts level list 8")) << "the lowest level is reached";
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(x11::xdotool({"click", "5"}));
    ASSERT_TRUE(await("wmts level list 20")) << "the highest level is reached";
    (void)settledScreenshot(xvfb.display(), runHome->run, "wmts_levels_scrolled.png");
    ASSERT_TRUE(click("wmts level list 20"));
    ASSERT_TRUE(waitFor([&] { return !Tlayout::read(lf).boxes.count("wmts level list 20"); },
                        x11::kWaitLimit));
}

} // namespace
} // namespace qv::test::x11_wmsutilities_test
