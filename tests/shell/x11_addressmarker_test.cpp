// The built program under Xvfb, its three-word address service a loopback server of the test's
// own: W pressed with the mouse over the map places a marker at the point under the mouse, named
// by the address the service gives for that point's latitude and longitude (asked as the Perl
// OSGB module converts the point through OSTN15), and drawn at once; the marker saved by an
// automation script reads back with its name and place.

#include "MainWindowFixture.h"
#include "QuorvaneProgram.h"
#include "X11ProgramSupport.h"
#include "support/Programs.h"
#include "web/WebServer.h"

#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "project/Tlayers.h"
#include "project/Tproject.h"
#include "shell/Tautomation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

// Last: the X11 headers define macros of common names.
#include "XvfbScreenSize.h"

namespace qv::test::x11_addressmarker_test {
namespace {

class AddressMarkerX11 : public MainWindowFixture {};

// The project: a frame of lines round a 1 km square of the British grid, viewed at 1:5000.
constexpr double kCx = 530500;
constexpr double kCy = 180500;

std::string projectWithFrame(const std::string& dir) {
    TgobArray g;
    g.add(2, Txyvalues{{kCx - 500, kCy - 500},
                       {kCx + 500, kCy - 500},
                       {kCx + 500, kCy + 500},
                       {kCx - 500, kCy + 500},
                       {kCx - 500, kCy - 500}})
        ->updateBounds();
    EXPECT_TRUE(r_Dra::SaveDraFile(g, dir + "frame.dra"));
    Tproject p(nullptr, nullptr);
    EXPECT_GE(p.layers->add(dir + "frame.dra"), 0);
    EXPECT_TRUE(saveInView(p, dir + "p.geo", kCx, kCy, 5000));
    return dir + "p.geo";
}

// The address requests the server saw.
std::vector<std::string> addressRequests(const WebServer& server) {
    std::vector<std::string> out;
    for (const std::string& r : server.requests())
        if (r.find("convert-to-3wa") != std::string::npos)
            out.push_back(r);
    return out;
}

TEST_F(AddressMarkerX11, WPlacesAMarkerNamedByThePointsThreeWordAddress) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    const std::string work = home->path() + "w3w/";
    std::filesystem::create_directories(work);
    WebServer server(work);
    ASSERT_TRUE(server.running());
    std::ofstream(work + "canned")
        << R"({"country":"GB","nearestPlace":"Islington, London",)"
           R"("coordinates":{"lng":-0.1,"lat":51.5},"words":"filled.count.soap","language":"en"})";

    const std::string dir = home->path() + "maps/";
    std::filesystem::create_directories(dir);
    const std::string geo = projectWithFrame(dir);
    TrunHome runHome(home->path());
    const std::string config = runHome.run + ".config/quorvane/";
    std::filesystem::create_directories(config);
    std::ofstream(config + "settings.ini")
        << "[settings]\r\nw3w key=test key\r\nw3w address=" << server.base() << "/canned\r\n";
    Program program(runHome.run + "stderr.txt", true, {geo});
    ASSERT_TRUE(program.started());
    const std::optional<Tlayout> shown = awaitShown(runHome.layoutFile, {}, kCx - 500, kCy);
    ASSERT_TRUE(shown) << programOutput(runHome);

    // The pointer over a point of the map, a little north-east of the centre; then W.
    const double px = kCx + 120;
    const double py = kCy + 80;
    const TPoint at = shown->screen(px, py);
    ASSERT_TRUE(x11::xdotool({"mousemove", std::to_string(at.x), std::to_string(at.y)}));
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(x11::xdotool({"mousemove", std::to_string(at.x + 1), std::to_string(at.y)}));
    ASSERT_TRUE(x11::xdotool({"mousemove", std::to_string(at.x), std::to_string(at.y)}));
    ASSERT_TRUE(programCaughtUp(runHome.run));
    ASSERT_TRUE(x11::xdotool({"key", "w"}));
    ASSERT_TRUE(waitFor([&] { return !addressRequests(server).empty(); }, x11::kWaitLimit))
        << "no address was asked for\n"
        << programOutput(runHome);
    ASSERT_TRUE(programCaughtUp(runHome.run));
    (void)settledScreenshot(xvfb.display(), runHome.run, "quorvane_w3w_marker.png");

    // The request: the latitude and longitude of the point under the mouse, as cs2cs gives them.
    const std::vector<std::string> asked = addressRequests(server);
    ASSERT_EQ(asked.size(), 1u);
    double lat = 0;
    double lon = 0;
    const auto c = asked[0].find("coordinates=");
    ASSERT_NE(c, std::string::npos) << asked[0];
    ASSERT_EQ(std::sscanf(asked[0].c_str() + c, "coordinates=%lf%%2C%lf", &lat, &lon), 2)
        << asked[0];
    EXPECT_NE(asked[0].find("key=test%20key"), std::string::npos) << asked[0];
    // The national grid's own transformation (OSTN15) by the Perl OSGB module.
    const std::string out = home->path() + "ll.txt";
    ASSERT_EQ(runProgram({"perl", "-MGeo::Coordinates::OSGB=grid_to_ll", "-e",
                          "printf \"%.8f %.8f\\n\", grid_to_ll(" + std::to_string(px) + ", " +
                              std::to_string(py) + ")"},
                         out),
              0)
        << slurp(out);
    double peerLat = 0;
    double peerLon = 0;
    ASSERT_EQ(std::sscanf(slurp(out).c_str(), "%lf %lf", &peerLat, &peerLon), 2) << slurp(out);
    // Within a pixel of the pointer (about 1.3 m at 1:5000): 2e-5 degrees.
    EXPECT_NEAR(lat, peerLat, 2e-5);
    EXPECT_NEAR(lon, peerLon, 2e-5);

    // The marker saved by a script reads back named by the address, at the point.
    const std::string csv = home->path() + "markers.csv";
    std::string error;
    ASSERT_TRUE(shell::sendMessage(runHome.run + "tmp/", "window-1.sock",
                                   shell::TmessageKind::CopyData,
                                   "command=save markers,filename=" + csv, 5000, &error))
        << error;
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(csv); }, x11::kWaitLimit))
        << programOutput(runHome);
    const std::string saved = slurp(csv);
    double mx = 0;
    double my = 0;
    const auto line = saved.find("\"filled.count.soap\",");
    ASSERT_NE(line, std::string::npos) << saved;
    ASSERT_EQ(std::sscanf(saved.c_str() + line + 20, "%lf,%lf", &mx, &my), 2) << saved;
    EXPECT_NEAR(mx, px, shown->mp * 1.5);
    EXPECT_NEAR(my, py, shown->mp * 1.5);

    // The flag is drawn at the point: not the white of the map there any more, just above it.
    const plat::gfx::Bitmap shot = x11::screenshot(xvfb.display());
    int inked = 0;
    for (int32_t y = at.y - 30; y < at.y; ++y)
        for (int32_t x = at.x - 20; x < at.x + 60; ++x)
            inked += isWhite(shot.pixel(x, y)) ? 0 : 1;
    EXPECT_GT(inked, 100) << "no marker drawn above the point";

    ASSERT_TRUE(clickAt(Tlayout::read(runHome.layoutFile).centreOf("close")));
    (void)program.awaitExit(10s);
}

} // namespace
} // namespace qv::test::x11_addressmarker_test
