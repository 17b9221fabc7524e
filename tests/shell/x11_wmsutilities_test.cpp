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
    // Our world files hold the outer corner, which GDAL takes for the first pixel's centre.
    EXPECT_EQ(python("from osgeo import gdal\nd = gdal.Open('" + tiff +
                     "')\nprint(d.RasterXSize, d.RasterYSize, d.GetGeoTransform())\n"),
              "800 400 (499998.75, 2.5, 0.0, 201001.25, 0.0, -2.5)\n");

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
              "600 400 (96995.0, 10.0, 0.0, 102005.0, 0.0, -10.0)\n");
    EXPECT_TRUE(waitFor(
        [&] {
            return slurp(runHome->run + ".config/quorvane/settings.ini").find("width=600") !=
                   std::string::npos;
        },
        x11::kWaitLimit));
}

} // namespace
} // namespace qv::test::x11_wmsutilities_test
