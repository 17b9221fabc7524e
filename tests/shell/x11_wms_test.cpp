// The built program under Xvfb with a project whose one layer is a ".wms" file naming a layer of
// a MapServer on the loopback address: the map image lands where its ground lies (pixels at
// known ground points of the fixture show its colours).

#include "MainWindowFixture.h"
#include "QuorvaneProgram.h"
#include "X11ProgramSupport.h"
#include "support/Programs.h"
#include "web/WebServer.h"

#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "project/Tproject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

// Last: the X11 headers define macros of common names.
#include "XvfbScreenSize.h"

namespace qv::test::x11_wms_test {
namespace {

class WmsX11 : public MainWindowFixture {};

TEST_F(WmsX11, AWmsLayerDrawsTheServersMapWhereItLies) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    const std::string work = home->path() + "wms";
    std::filesystem::create_directories(work);
    const char* data = std::getenv("QV_TEST_DATA");
    ASSERT_EQ(runProgram({"/usr/bin/python3",
                          std::string(data ? data : "tests/data") + "/wms/make_fixture.py", work},
                         work + "/fixture.log"),
              0)
        << slurp(work + "/fixture.log");
    WebServer server(work);
    ASSERT_TRUE(server.running());

    const std::string dir = home->path() + "maps/";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "relief.wms") << "[wms]\nurl=" << server.base() << "/wms?map=" << work
                                      << "/fixture.map&\nlayer=Relief & hills\n";
    {
        Tproject p(nullptr, nullptr);
        ASSERT_GE(p.layers->add(dir + "relief.wms"), 0);
        ASSERT_TRUE(saveInView(p, dir + "p.geo", 501000, 200500, 20000));
    }
    TrunHome runHome(home->path());
    Program program(runHome.run + "stderr.txt", true, {dir + "p.geo"});
    ASSERT_TRUE(program.started());
    const std::optional<Tlayout> shown = awaitShown(runHome.layoutFile, {}, 500300, 200800);
    const plat::gfx::Bitmap shot = x11::screenshot(xvfb.display(), "quorvane_wms_layer.png");
    if (!shown)
        FAIL() << "the WMS layer was not seen drawn\n"
               << plat::readWholeFile(runHome.layoutFile).value_or("") << "\n"
               << plat::readWholeFile(runHome.run + "stderr.txt").value_or("");
    struct Point {
        const char* name;
        double x, y;
        int32_t colour;
    } const points[] = {{"red", 500300, 200800, 220 | (40 << 8) | (30 << 16)},
                        {"blue", 501700, 200200, 30 | (40 << 8) | (220 << 16)},
                        {"green square", 500600, 200600, 20 | (200 << 8) | (20 << 16)},
                        {"white outside the fixture", 503000, 202000, 0xFFFFFF}};
    for (const Point& p : points) {
        const TPoint at = shown->screen(p.x, p.y);
        EXPECT_LE(channelDiff(shot.pixel(at.x, at.y), p.colour), 24)
            << p.name << " at " << at.x << "," << at.y;
    }
    EXPECT_FALSE(server.requests().empty());
    ASSERT_TRUE(clickAt(shown->centreOf("close")));
    (void)program.waitExit(10s);
}

} // namespace
} // namespace qv::test::x11_wms_test
