// The built program under Xvfb with a project whose one layer is a ".wms" file naming a layer of
// a MapServer on the loopback address: the map image lands where its ground lies (pixels at
// known ground points of the fixture show its colours).

#include "MainWindowFixture.h"
#include "QuorvaneProgram.h"
#include "X11ProgramSupport.h"
#include "platform/sys/System.h"
#include "support/Programs.h"
#include "support/SilentServer.h"
#include "web/WebServer.h"

#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "project/Tproject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

// Last: the X11 headers define macros of common names.
#include "XvfbScreenSize.h"

namespace qv::test::x11_wms_test {
namespace {

// Two end-to-end tests run the built program on a shared Xvfb display with a project whose single
// layer is a ".wms" file. Each writes that file and the project under the fixture's home, starts
// the program on it, then judges the outcome from outside through screenshots, the layout file,
// the log and the requests the local server recorded. The first uses a real map server and
// compares pixels at known ground points. The second holds the map request open and measures how
// soon Escape ends it. In both, the server must be running before the layer file is written,
// because its address goes into that file.
class WmsX11 : public MainWindowFixture {};

TEST_F(WmsX11, AWmsLayerDrawsTheServersMapWhereItLies) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    const std::string work = home->path() + "wms";
    std::filesystem::create_directories(work);
    // Without QV_TEST_DATA the path is relative, so the script is found only when the test runs
    // from the directory that holds "tests/data".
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
    // The unnamed stream is flushed and closed at the end of this statement, so the file is
    // complete when add is given its path below. The layer name holds an ampersand, which would
    // split a query string if it were sent unencoded.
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
    // Taken before the result of the wait is looked at, so a run in which the layer never appeared
    // is captured as well.
    const plat::gfx::Bitmap shot = x11::screenshot(xvfb.display(), "quorvane_wms_layer.png");
    // FAIL returns from the test, so the code below dereferences the layout only when there is
    // one.
    if (!shown)
        FAIL() << "the WMS layer was not seen drawn\n"
               << plat::readWholeFile(runHome.layoutFile).value_or("") << "\n"
               << plat::readWholeFile(runHome.run + "stderr.txt").value_or("");
    // Colours hold red in the lowest byte, then green, then blue: 220, 40, 30 gives 0x1E28DC.
    struct Point {
        const char* name;
        double x, y;
        int32_t colour;
    } const points[] = {{"red", 500300, 200800, 220 | (40 << 8) | (30 << 16)},
                        {"blue", 501700, 200200, 30 | (40 << 8) | (220 << 16)},
                        {"green square", 500600, 200600, 20 | (200 << 8) | (20 << 16)},
                        {"white outside the fixture", 503000, 202000, 0xFFFFFF}};
    for (const Point& p : points) {
        // The layout turns ground coordinates into the screen pixel to sample, so the check
        // follows wherever the window and view ended up.
        const TPoint at = shown->screen(p.x, p.y);
        EXPECT_LE(channelDiff(shot.pixel(at.x, at.y), p.colour), 24)
            << p.name << " at " << at.x << "," << at.y;
    }
    EXPECT_FALSE(server.requests().empty());
    ASSERT_TRUE(clickAt(shown->centreOf("close")));
    (void)program.awaitExit(10s);
}

// A WMS server that answers its capabilities but leaves the map waiting, never sending a byte:
// Escape during the draw ends the request at once (the program answers again long before the
// low-speed limit's 30 seconds), and the rest of that redraw stops with it.
TEST_F(WmsX11, EscapeStopsAMapThatTheServerLeavesWaiting) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    SilentServer silent;
    ASSERT_TRUE(silent.running());
    // Only the capabilities request is given a reply here, which leaves GetMap waiting. The ".wms"
    // file below says "Relief", which is this layer's title, not its name "relief". The box,
    // 490000 to 520000 by 190000 to 210000, contains the point 501000, 200500 passed to
    // saveInView.
    silent.answer(
        "GetCapabilities", "text/xml",
        "<?xml version=\"1.0\"?>\n<WMS_Capabilities version=\"1.3.0\"><Service><Title>silent"
        "</Title></Service><Capability><Layer><Title>all</Title><CRS>EPSG:27700</CRS>"
        "<Layer queryable=\"0\"><Name>relief</Name><Title>Relief</Title>"
        "<EX_GeographicBoundingBox><westBoundLongitude>-2</westBoundLongitude>"
        "<eastBoundLongitude>1</eastBoundLongitude><southBoundLatitude>51</southBoundLatitude>"
        "<northBoundLatitude>53</northBoundLatitude></EX_GeographicBoundingBox>"
        "<BoundingBox CRS=\"EPSG:27700\" minx=\"490000\" miny=\"190000\" maxx=\"520000\""
        " maxy=\"210000\"/></Layer></Layer>"
        "</Capability></WMS_Capabilities>\n");
    const std::string dir = home->path() + "maps/";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "silent.wms") << "[wms]\nurl=" << silent.base() << "/wms?\nlayer=Relief\n";
    {
        Tproject p(nullptr, nullptr);
        ASSERT_GE(p.layers->add(dir + "silent.wms"), 0);
        ASSERT_TRUE(saveInView(p, dir + "p.geo", 501000, 200500, 20000));
    }
    TrunHome runHome(home->path());
    Program program(runHome.run + "stderr.txt", true, {dir + "p.geo"});
    ASSERT_TRUE(program.started());
    const auto mapRequested = [&] {
        for (const std::string& r : silent.requests())
            if (r.find("REQUEST=GetMap") != std::string::npos)
                return true;
        return false;
    };
    // Escape has to arrive while the map request is pending; pressed earlier, it would find no
    // request to stop.
    ASSERT_TRUE(waitFor(mapRequested, x11::kWaitLimit)) << programOutput(runHome);
    // Keys go to the window under the pointer: the main window, shown over the screen's middle.
    TPoint middle{};
    // A non-black pixel is taken as the sign that a window covers the middle of the screen. The
    // lambda also sets the point the pointer is moved to afterwards.
    ASSERT_TRUE(waitFor(
        [&] {
            const plat::gfx::Bitmap shot = x11::screenshot(xvfb.display());
            middle = {shot.width() / 2, shot.height() / 2};
            return shot.pixel(middle.x, middle.y) != 0;
        },
        x11::kWaitLimit));
    ASSERT_TRUE(x11::xdotool({"mousemove", std::to_string(middle.x), std::to_string(middle.y)}));
    // Connections may have closed already, for example the one for the capabilities, so the wait
    // below looks for a rise above this count and not for a fixed number.
    const int before = silent.closed();
    const auto pressed = std::chrono::steady_clock::now();
    ASSERT_TRUE(x11::xdotool({"key", "Escape"}));
    ASSERT_TRUE(waitFor([&] { return silent.closed() > before; }, x11::kWaitLimit));
    // Read before the wait for the program to catch up, so the measured time covers only the key
    // press to the closed connection.
    const auto dropped = std::chrono::steady_clock::now();
    ASSERT_TRUE(programCaughtUp(runHome.run)) << programOutput(runHome);
    (void)x11::screenshot(xvfb.display(), "quorvane_wms_silent_stopped.png");
    const double seconds = std::chrono::duration<double>(dropped - pressed).count();
    std::cout << "[ measured ] Escape to the end of the WMS request: " << seconds << " s\n";
    RecordProperty("escape_to_stop_seconds", std::to_string(seconds));
    EXPECT_LT(seconds, 10);

    const Tlayout layout = Tlayout::read(runHome.layoutFile);
    ASSERT_TRUE(clickAt(layout.centreOf("close")));
    // The result is kept so that a picture can be taken of a program that did not close, before
    // the assertion ends the test.
    const bool exited = program.awaitExit(10s).has_value();
    if (!exited)
        (void)x11::screenshot(xvfb.display(), "quorvane_wms_silent_not_closed.png");
    ASSERT_TRUE(exited) << programOutput(runHome);
    const std::string log =
        slurp(runHome.run + ".local/state/quorvane/log/" + plat::userName() + "/log.txt");
    // A closed connection alone does not tell why it closed; the log line ties it to the key.
    EXPECT_NE(log.find("the request was stopped by Escape"), std::string::npos) << log;
}

} // namespace
} // namespace qv::test::x11_wms_test
