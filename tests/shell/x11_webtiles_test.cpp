// The built program under Xvfb with a British grid project whose one layer is a tile service of
// the user's services file, served by a throttled loopback tile server: the download window
// shows while the tiles come in and Escape stops the series; a later run fetches the rest, and
// a run after that draws everything from the cache without a request.

#include "MainWindowFixture.h"
#include "QuorvaneProgram.h"
#include "X11ProgramSupport.h"
#include "support/Programs.h"
#include "support/SilentServer.h"
#include "web/WebServer.h"

#include "coords/TlatLong2.h"
#include "platform/sys/System.h"
#include "project/TlayerPanel.h"
#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "project/Tproject.h"
#include "ukdata/TpredefinedOptions.h"
#include "web/TtileGrid.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

// Last: the X11 headers define macros of common names.
#include "XvfbScreenSize.h"

namespace qv::test::x11_webtiles_test {
namespace {

class WebTilesX11 : public MainWindowFixture {};

// The download window's background.
constexpr int32_t kDownloadBack = 128 | (128 << 8) | (140 << 16);

int tileRequests(const WebServer& server) {
    int n = 0;
    for (const std::string& r : server.requests())
        n += r.find("/xyz/slow/") != std::string::npos;
    return n;
}

TEST_F(WebTilesX11, TheDownloadWindowShowsEscapeStopsItAndARestartDrawsFromTheCache) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    const std::string work = home->path() + "tiles";
    std::filesystem::create_directories(work);
    WebServer server(work);
    ASSERT_TRUE(server.running());

    TrunHome runHome(home->path());
    const std::string config = runHome.run + ".config/quorvane/";
    std::filesystem::create_directories(config);
    std::ofstream(config + "WMTS.ini")
        << "[local tiles]\nurl=" << server.base() << "/xyz/slow/{z}/{x}/{y}.png\nlevel=19\n";
    const std::string dir = home->path() + "maps/";
    std::filesystem::create_directories(dir);
    constexpr double kCx = 530000;
    constexpr double kCy = 180000;
    {
        // The layer as the layers panel makes it from the services file.
        const std::string ownConfig = os->fconfig;
        os->fconfig = config;
        Tproject p(nullptr, nullptr);
        Tlayer* layer = TlayerPanel::addTileService(*p.layers, "local tiles");
        os->fconfig = ownConfig;
        ASSERT_NE(layer, nullptr);
        ASSERT_EQ(layer->preDefinedOptions->url, server.base() + "/xyz/slow/{z}/{x}/{y}.png");
        ASSERT_TRUE(saveInView(p, dir + "p.geo", kCx, kCy, 100000));
    }

    // First run: the download window comes up with the first tile; Escape stops the series. The
    // server holds each tile after its first piece until the run is over, so the series cannot
    // end by itself before the key arrives, however slow the machine.
    std::ofstream(work + "/hold").put('1');
    {
        Program program(runHome.run + "stderr1.txt", true, {dir + "p.geo"});
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(waitFor([&] { return tileRequests(server) > 0; }, x11::kWaitLimit))
            << programOutput(runHome);
        const std::optional<TPoint> window =
            awaitColour(xvfb.display(), kDownloadBack, 200, x11::kWaitLimit);
        (void)x11::screenshot(xvfb.display(), "quorvane_webtiles_downloading.png");
        ASSERT_TRUE(window) << "no download window while the tiles come in";
        // Keys go to the window under the pointer: the download window.
        ASSERT_TRUE(
            x11::xdotool({"mousemove", std::to_string(window->x), std::to_string(window->y)}));
        ASSERT_TRUE(x11::xdotool({"key", "Escape"}));
        // The key comes by the X server and may reach the program after a message on its socket.
        EXPECT_TRUE(
            waitFor([&] { return !findRun(x11::screenshot(xvfb.display()), kDownloadBack, 200); },
                    x11::kWaitLimit))
            << "the download window stayed up";
        // The first map's draws that follow (the window's first view after its start-up draw)
        // draw the same view: they take what the cache holds and ask for nothing more.
        Tlayout settled;
        EXPECT_TRUE(awaitSettled(runHome.run, runHome.layoutFile, settled))
            << "the program did not settle after the stop";
        EXPECT_FALSE(findRun(x11::screenshot(xvfb.display(), "quorvane_webtiles_stopped.png"),
                             kDownloadBack, 200))
            << "a later draw of the same view started the series again";
        ASSERT_TRUE(awaitBox(runHome.layoutFile, "close")) << programOutput(runHome);
        ASSERT_TRUE(clickAt(Tlayout::read(runHome.layoutFile).centreOf("close")));
        EXPECT_TRUE(program.awaitExit(10s).has_value()) << "the program did not end when closed";
    }
    const int stopped = tileRequests(server);
    std::filesystem::remove(work + "/hold");
    // The tile in hand when the key came, and perhaps the next one asked before the stop was seen.
    EXPECT_LE(stopped, 2) << "Escape did not stop the series";

    // Second run: the tiles the first left are fetched. The first run's layout must not be taken
    // for the new window's.
    std::optional<Tlayout> layout;
    std::filesystem::remove(runHome.layoutFile);
    {
        Program program(runHome.run + "stderr2.txt", true, {dir + "p.geo"});
        ASSERT_TRUE(program.started());
        layout = awaitShown(runHome.layoutFile, {}, kCx, kCy);
        ASSERT_TRUE(layout) << programOutput(runHome);
        ASSERT_TRUE(programCaughtUp(runHome.run));
        ASSERT_TRUE(clickAt(layout->centreOf("close")));
        (void)program.awaitExit(10s);
    }
    const int all = tileRequests(server);
    EXPECT_GT(all, stopped) << "the first run was not stopped before its last tile";

    // Third run: everything from the cache, no request; the tiles lie where their ground is.
    std::filesystem::remove(runHome.layoutFile);
    {
        Program program(runHome.run + "stderr3.txt", true, {dir + "p.geo"});
        ASSERT_TRUE(program.started());
        layout = awaitShown(runHome.layoutFile, {}, kCx, kCy);
        ASSERT_TRUE(layout) << programOutput(runHome);
        ASSERT_TRUE(programCaughtUp(runHome.run));
        const plat::gfx::Bitmap shot =
            x11::screenshot(xvfb.display(), "quorvane_webtiles_from_cache.png");
        EXPECT_EQ(tileRequests(server), all);
        TlatLong2 bng;
        TtileGrid grid;
        grid.setZoom(grid.getZoom(layout->mp));
        int matched = 0;
        const double offsets[][2] = {
            {0, 0}, {3000, 2000}, {-4000, 1500}, {2500, -3500}, {-1500, -2500}};
        for (const auto& o : offsets) {
            double lon = 0;
            double lat = 0;
            int32_t col = 0;
            int32_t row = 0;
            ASSERT_TRUE(bng.getLL(lon, lat, kCx + o[0], kCy + o[1]));
            ASSERT_TRUE(grid.getTile(lon, lat, col, row));
            const TPoint at = layout->screen(kCx + o[0], kCy + o[1]);
            matched += channelDiff(shot.pixel(at.x, at.y), tileColour(grid.zoom(), col, row)) <= 6;
        }
        // A point may fall on a tile's one-pixel border.
        EXPECT_GE(matched, 4);
        // Every tile asked for in the three runs was one of this view's level: nothing was
        // fetched for the default view the window has before the project's view is set.
        for (const std::string& r : server.requests())
            if (const std::size_t at = r.find("/xyz/slow/"); at != std::string::npos) {
                EXPECT_EQ(std::atoi(r.c_str() + at + 10), grid.zoom()) << r;
            }
        ASSERT_TRUE(clickAt(layout->centreOf("close")));
        (void)program.awaitExit(10s);
    }
}

// A tile server that accepts the connection and never answers: the download window stays at
// 0 %, and Escape over it ends the fetch at once (the connection is dropped long before the 30
// seconds the low-speed limit would take) and the rest of the series; a drawing that follows is
// stopped the same way, and then the program answers again.
TEST_F(WebTilesX11, EscapeStopsAFetchThatTheServerLeavesWaiting) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    SilentServer silent;
    ASSERT_TRUE(silent.running());

    TrunHome runHome(home->path());
    const std::string config = runHome.run + ".config/quorvane/";
    std::filesystem::create_directories(config);
    std::ofstream(config + "WMTS.ini")
        << "[silent tiles]\nurl=" << silent.base() << "/xyz/{z}/{x}/{y}.png\nlevel=19\n";
    const std::string dir = home->path() + "maps/";
    std::filesystem::create_directories(dir);
    {
        const std::string ownConfig = os->fconfig;
        os->fconfig = config;
        Tproject p(nullptr, nullptr);
        Tlayer* layer = TlayerPanel::addTileService(*p.layers, "silent tiles");
        os->fconfig = ownConfig;
        ASSERT_NE(layer, nullptr);
        ASSERT_TRUE(saveInView(p, dir + "p.geo", 530000, 180000, 100000));
    }
    Program program(runHome.run + "stderr.txt", true, {dir + "p.geo"});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(waitFor([&] { return silent.accepted() > 0; }, x11::kWaitLimit))
        << programOutput(runHome);
    const std::optional<TPoint> window =
        awaitColour(xvfb.display(), kDownloadBack, 200, x11::kWaitLimit);
    (void)x11::screenshot(xvfb.display(), "quorvane_webtiles_silent.png");
    ASSERT_TRUE(window) << "no download window while the server keeps the tile waiting";
    ASSERT_TRUE(x11::xdotool({"mousemove", std::to_string(window->x), std::to_string(window->y)}));
    const auto pressed = std::chrono::steady_clock::now();
    ASSERT_TRUE(x11::xdotool({"key", "Escape"}));
    // The program's state: the connection dropped, the window gone.
    ASSERT_TRUE(waitFor([&] { return silent.closed() > 0; }, x11::kWaitLimit));
    const auto dropped = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(dropped - pressed).count();
    std::cout << "[ measured ] Escape to the end of the tile fetch: " << seconds << " s\n";
    RecordProperty("escape_to_stop_seconds", std::to_string(seconds));
    // Far below the low-speed limit's 30 seconds, which would otherwise have ended it.
    EXPECT_LT(seconds, 10);
    // The drawing that follows at start-up (the window's first layout draws the map again)
    // asks again and is stopped the same way; then the program settles.
    auto caught = std::async(std::launch::async, [&] {
        Tlayout settled;
        return awaitSettled(runHome.run, runHome.layoutFile, settled);
    });
    int escaped = silent.accepted();
    while (caught.wait_for(100ms) != std::future_status::ready)
        if (silent.accepted() > escaped && silent.accepted() > silent.closed()) {
            escaped = silent.accepted();
            ASSERT_TRUE(x11::xdotool({"key", "Escape"}));
        }
    ASSERT_TRUE(caught.get()) << programOutput(runHome);
    EXPECT_FALSE(findRun(x11::screenshot(xvfb.display()), kDownloadBack, 200))
        << "the download window stayed up";
    EXPECT_EQ(silent.accepted(), silent.closed());
    const int asked = silent.accepted();

    const Tlayout layout = Tlayout::read(runHome.layoutFile);
    ASSERT_TRUE(layout.boxes.count("close"));
    ASSERT_TRUE(clickAt(layout.centreOf("close")));
    ASSERT_TRUE(program.awaitExit(10s).has_value());
    const std::string log =
        slurp(runHome.run + ".local/state/quorvane/log/" + plat::userName() + "/log.txt");
    // Each series stopped at its first tile: one request each, however many times the window
    // drew the map while it settled.
    int series = 0;
    const std::string stopped = "basemap tiles: stopped by Escape after 1 of";
    for (std::size_t at = log.find(stopped); at != std::string::npos;
         at = log.find(stopped, at + 1))
        ++series;
    EXPECT_EQ(series, asked) << log;
    EXPECT_EQ(log.find("basemap tiles: stopped by Escape after 2 of"), std::string::npos) << log;
}

} // namespace
} // namespace qv::test::x11_webtiles_test
