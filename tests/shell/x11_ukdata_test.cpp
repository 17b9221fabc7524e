// The built program under Xvfb, tried as a new user in the UK would: a fresh home, an en_GB
// locale and the program's web site on a loopback python3 http.server that serves the GB terrain
// archive. The help tab's system page offers both UK datasets; "Download GB terrain data" ends
// with "DONE" and leaves only the Zoomstack offer; the resources tab's "UK basemap library" shows
// the terrain database installed; a "Terrain 50" layer on the Map tab shades the fixture's slope
// darker than its level ground. Screenshots go to the build's test output.

#include "MainWindowFixture.h"
#include "QuorvaneProgram.h"
#include "X11ProgramSupport.h"
#include "support/AddressCountry.h"
#include "support/HttpServer.h"
#include "support/Programs.h"

#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "project/Tlayers.h"
#include "project/Tproject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>

// Last: the X11 headers define macros of common names.
#include "XvfbScreenSize.h"

namespace qv::test::x11_ukdata_test {
namespace {

namespace fs = std::filesystem;

// The grid of the served database: 41 x 41 samples 50 m apart from (400000, 100000), level at
// 100 m west of x = 401000 and rising 25 m a sample (a slope of about 27 degrees) east of it.
constexpr double kX0 = 400000;
constexpr double kY0 = 100000;
constexpr double kSide = 2000;

std::string slopeGrid() {
    std::string s = "ncols 41\nnrows 41\nxllcorner 400000\nyllcorner 100000\ncellsize 50\n"
                    "NODATA_value -9999\n";
    for (int32_t row = 0; row < 41; ++row) {
        for (int32_t col = 0; col < 41; ++col)
            s += std::to_string(col <= 20 ? 100 : 100 + (col - 20) * 25) + (col < 40 ? " " : "");
        s += "\n";
    }
    return s;
}

class UkDataX11 : public MainWindowFixture {
protected:
    std::optional<TRect> await(const std::string& key) {
        std::optional<TRect> found = awaitBox(runHome->layoutFile, key);
        if (!found) {
            (void)x11::screenshot(x11::sharedServer().display(), "quorvane_ukdata_missing.png");
            ADD_FAILURE() << "not shown: " << key << "\n" << programOutput(*runHome);
        }
        return found;
    }
    // Clicks the key's box once the program has settled: a menu ignores clicks while a deferred
    // call waits.
    bool clickKey(const std::string& key, int32_t dx = 0) {
        Tlayout settled;
        if (!await(key) || !awaitSettled(runHome->run, runHome->layoutFile, settled))
            return false;
        const auto it = settled.boxes.find(key);
        if (it == settled.boxes.end()) {
            ADD_FAILURE() << "gone once settled: " << key << "\n" << programOutput(*runHome);
            return false;
        }
        const TRect& r = it->second;
        return clickAt({dx > 0 ? r.left + dx : (r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    // Waits until the layout holds the value under the key.
    bool awaitValue(const std::string& key, double want) {
        const bool ok = waitFor(
            [&] {
                const Tlayout l = Tlayout::read(runHome->layoutFile);
                const auto it = l.values.find(key);
                return it != l.values.end() && it->second == want;
            },
            x11::kWaitLimit);
        if (!ok)
            ADD_FAILURE() << key << " is not " << want << "\n" << programOutput(*runHome);
        return ok;
    }
    bool shows(const std::string& key) const {
        return Tlayout::read(runHome->layoutFile).boxes.count(key) > 0;
    }
    plat::gfx::Bitmap shot(const std::string& name) {
        return settledScreenshot(x11::sharedServer().display(), runHome->run, name);
    }
    // The mean of the three channels over a square of the screen around a point.
    static double brightness(const plat::gfx::Bitmap& s, TPoint at, int32_t half) {
        double sum = 0;
        int32_t n = 0;
        for (int32_t y = at.y - half; y <= at.y + half; ++y)
            for (int32_t x = at.x - half; x <= at.x + half; ++x) {
                const int32_t c = s.pixel(x, y);
                sum += (c & 255) + ((c >> 8) & 255) + ((c >> 16) & 255);
                ++n;
            }
        return sum / (3.0 * n);
    }
    std::unique_ptr<TrunHome> runHome;
};

TEST_F(UkDataX11, ANewUserInstallsTheTerrainFromTheHelpTabAndSeesItShaded) {
    ASSERT_TRUE(x11::sharedServer().running());
    // The site: GBterrain.zip holding a database made by the terrain database tool.
    const std::string src = home->path() + "grids/";
    const std::string site = home->path() + "site/";
    fs::create_directories(src);
    fs::create_directories(site + "downloads");
    fs::create_directories(home->path() + "server");
    std::ofstream(src + "SU00.asc") << slopeGrid();
    const std::string db = home->path() + "served/GBterrain.db";
    fs::create_directories(home->path() + "served");
    ASSERT_EQ(runProgram({qv::test::buildFile(QV_TERLITE), db, src, "terrain50", "asc"},
                         home->path() + "terlite.log"),
              0)
        << slurp(home->path() + "terlite.log");
    ASSERT_EQ(runProgram({"python3", "-c",
                          "import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
                          "z.write(sys.argv[2],'GBterrain.db'); z.close()",
                          site + "downloads/GBterrain.zip", db},
                         home->path() + "zip.log"),
              0);
    HttpServer server(site, home->path() + "server/");
    ASSERT_TRUE(server.running());

    // A project of one drawing layer, a frame round the grid, in a view of the grid.
    runHome = std::make_unique<TrunHome>(home->path());
    const std::string maps = runHome->run + "Documents/Quorvane/My Maps/";
    const std::string tiles = runHome->run + "Documents/Quorvane/UK tiles/";
    fs::create_directories(maps);
    const double cx = kX0 + kSide / 2;
    const double cy = kY0 + kSide / 2;
    {
        TgobArray frame;
        frame
            .add(2, Txyvalues{{kX0, kY0},
                              {kX0 + kSide, kY0},
                              {kX0 + kSide, kY0 + kSide},
                              {kX0, kY0 + kSide},
                              {kX0, kY0}})
            ->updateBounds();
        ASSERT_TRUE(r_Dra::SaveDraFile(frame, maps + "frame.dra"));
        Tproject p(nullptr, nullptr);
        ASSERT_GE(p.layers->add(maps + "frame.dra"), 0);
        ASSERT_TRUE(saveInView(p, maps + "p.geo", cx, cy, 25000));
    }

    // Set last: the helper programs above would inherit them.
    setenv("QUORVANE_TEST_WEBROOT", (server.base() + "/").c_str(), 1);
    AddressCountry british(home->path(), true, true);
    ASSERT_TRUE(british.ok()) << "localedef could not make en_GB.UTF-8";
    Program program(runHome->run + "stderr.txt", true, {maps + "p.geo"});
    unsetenv("QUORVANE_TEST_WEBROOT");
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(awaitShown(runHome->layoutFile, {"side 4", "form tab 8"}, kX0, cy))
        << programOutput(*runHome);
    EXPECT_FALSE(fs::exists(tiles + "GBterrain.db"));

    // The help tab: the system page shows the UK offer once an entry is opened and closed again.
    ASSERT_TRUE(clickKey("form tab 8"));
    ASSERT_TRUE(clickKey("menu system.1"));
    ASSERT_TRUE(awaitValue("system option", 1));
    ASSERT_TRUE(clickKey("menu system.1"));
    ASSERT_TRUE(awaitValue("system option", 5));
    ASSERT_TRUE(await("uk help terrain"));
    ASSERT_TRUE(await("uk help zoom"));
    (void)shot("quorvane_ukdata_help.png");

    // The terrain download: "DONE", the database in place, and only Zoomstack offered.
    const double badges = Tlayout::read(runHome->layoutFile).values["done badges"];
    ASSERT_TRUE(clickKey("uk help terrain"));
    ASSERT_TRUE(awaitValue("done badges", badges + 1));
    ASSERT_TRUE(waitFor([&] { return !shows("uk help terrain") && shows("uk help zoom"); },
                        x11::kWaitLimit))
        << programOutput(*runHome);
    EXPECT_EQ(slurp(tiles + "GBterrain.db"), slurp(db));
    EXPECT_EQ(slurp(tiles + "GBterrain.zip"), slurp(site + "downloads/GBterrain.zip"));
    EXPECT_EQ(server.requests(), (std::vector<std::string>{"GET /downloads/GBterrain.zip"}));
    (void)shot("quorvane_ukdata_help_after.png");

    // Resources, "UK basemap library", the terrain entry: the database is installed, so the
    // folder buttons are off.
    ASSERT_TRUE(clickKey("form tab 5"));
    ASSERT_TRUE(clickKey("resource item 91", 60));
    ASSERT_TRUE(clickKey("menu resource.13"));
    ASSERT_TRUE(awaitValue("gb terrain dataset", 13));
    EXPECT_TRUE(awaitValue("gb terrain database", 1));
    EXPECT_TRUE(awaitValue("gb terrain folder enabled", 0));
    EXPECT_TRUE(awaitValue("gb terrain asc enabled", 0));
    EXPECT_TRUE(awaitValue("gb terrain zip enabled", 0));
    EXPECT_TRUE(awaitValue("gb terrain download enabled", 1));
    (void)shot("quorvane_ukdata_terrain_page.png");

    // The Map tab: a "Terrain 50" layer shades the slope, not the level ground.
    ASSERT_TRUE(clickKey("form tab 1"));
    ASSERT_TRUE(openSideSection(
        runHome->layoutFile, 4, [this](const std::string& key) { return clickKey(key); },
        runHome->run));
    const plat::gfx::Bitmap before = shot("quorvane_ukdata_map_before.png");
    ASSERT_TRUE(clickKey("menu 4.3"));
    ASSERT_TRUE(clickKey("quick 13"));
    ASSERT_TRUE(await("row 1")) << "the frame is row 0";
    const plat::gfx::Bitmap shaded = shot("quorvane_ukdata_terrain50.png");
    const Tlayout layout = Tlayout::read(runHome->layoutFile);
    const TPoint level = layout.screen(kX0 + kSide / 4, cy);
    const TPoint slope = layout.screen(kX0 + kSide * 3 / 4, cy);
    const int32_t half = std::max(2, static_cast<int32_t>(kSide / 10 / layout.mp));
    const double levelBefore = brightness(before, level, half);
    const double slopeBefore = brightness(before, slope, half);
    const double levelAfter = brightness(shaded, level, half);
    const double slopeAfter = brightness(shaded, slope, half);
    EXPECT_NEAR(levelBefore, slopeBefore, 1) << "the map is even before the terrain";
    EXPECT_LT(slopeAfter, levelAfter - 20)
        << "the slope is not shaded darker: level " << levelAfter << ", slope " << slopeAfter;
    EXPECT_LT(slopeAfter, slopeBefore - 20);

    ASSERT_TRUE(clickAt(layout.centreOf("close")));
    (void)program.awaitExit(10s);
}

// A terrain database installed; the download of a new one comes slowly and the user stops it
// with Esc while its progress window shows. The installed database stays byte for byte, nothing
// of the download is left in the UK data folder, and the program says the download stopped.
TEST_F(UkDataX11, ADownloadStoppedByEscLeavesTheInstalledDatabase) {
    ASSERT_TRUE(x11::sharedServer().running());
    const std::string src = home->path() + "grids/";
    const std::string site = home->path() + "site/";
    fs::create_directories(src);
    fs::create_directories(site + "downloads");
    fs::create_directories(home->path() + "server");
    fs::create_directories(home->path() + "served");
    std::ofstream(src + "SU00.asc") << slopeGrid();
    runHome = std::make_unique<TrunHome>(home->path());
    const std::string tiles = runHome->run + "Documents/Quorvane/UK tiles/";
    fs::create_directories(tiles);
    const std::string installed = tiles + "GBterrain.db";
    const std::string served = home->path() + "served/GBterrain.db";
    for (const std::string& db : {installed, served})
        ASSERT_EQ(runProgram({qv::test::buildFile(QV_TERLITE), db, src, "terrain50", "asc"},
                             home->path() + "terlite.log"),
                  0)
            << slurp(home->path() + "terlite.log");
    const std::string before = slurp(installed);
    // The archive with two megabytes that do not compress, sent 40 kB a second.
    ASSERT_EQ(runProgram({"python3", "-c",
                          "import zipfile,sys,os; z=zipfile.ZipFile(sys.argv[1],'w'); "
                          "z.write(sys.argv[2],'GBterrain.db'); "
                          "z.writestr('pad.bin', os.urandom(2000000)); z.close()",
                          site + "downloads/GBterrain.zip", served},
                         home->path() + "zip.log"),
              0);
    std::ofstream(site + "downloads/GBterrain.zip.slow").flush();
    HttpServer server(site, home->path() + "server/");
    ASSERT_TRUE(server.running());

    setenv("QUORVANE_TEST_WEBROOT", (server.base() + "/").c_str(), 1);
    AddressCountry british(home->path(), true, true);
    ASSERT_TRUE(british.ok()) << "localedef could not make en_GB.UTF-8";
    Program program(runHome->run + "stderr.txt", true, {"0"});
    unsetenv("QUORVANE_TEST_WEBROOT");
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(await("form tab 5"));

    // What the UK data folder holds.
    const auto entries = [&] {
        std::set<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(tiles))
            names.insert(e.path().string());
        return names;
    };

    // Resources, "UK basemap library", the terrain entry, "Download and install".
    ASSERT_TRUE(clickKey("form tab 5"));
    ASSERT_TRUE(clickKey("resource item 91", 60));
    ASSERT_TRUE(clickKey("menu resource.13"));
    ASSERT_TRUE(awaitValue("gb terrain database", 1));
    const std::set<std::string> started = entries();
    ASSERT_TRUE(clickKey("gb terrain download"));
    ASSERT_TRUE(waitFor([&] { return !server.requests().empty(); }, x11::kWaitLimit))
        << programOutput(*runHome);
    // Some of it has come: the progress window shows a share.
    ASSERT_TRUE(await("download window"));
    ASSERT_TRUE(
        waitFor([&] { return Tlayout::read(runHome->layoutFile).values["download percent"] > 0; },
                x11::kWaitLimit))
        << programOutput(*runHome);
    (void)x11::screenshot(x11::sharedServer().display(), "quorvane_ukdata_downloading.png");
    ASSERT_TRUE(x11::xdotool({"key", "Escape"}));

    ASSERT_TRUE(await("message ok"));
    const std::string layout = plat::readWholeFile(runHome->layoutFile).value_or("");
    const std::size_t at = layout.find("message text=");
    const std::string said =
        at == std::string::npos ? std::string() : layout.substr(at, layout.find('\n', at) - at);
    EXPECT_NE(said.find("stopped"), std::string::npos) << said;
    (void)x11::screenshot(x11::sharedServer().display(), "quorvane_ukdata_stopped.png");
    EXPECT_EQ(slurp(installed), before) << "the installed database is as it was";
    EXPECT_EQ(entries(), started) << "nothing of the download is left";
    EXPECT_EQ(server.requests(), (std::vector<std::string>{"GET /downloads/GBterrain.zip"}));
    ASSERT_TRUE(clickKey("message ok"));
    EXPECT_TRUE(awaitValue("gb terrain database", 1)) << "the page shows the database installed";
    ASSERT_TRUE(clickAt(Tlayout::read(runHome->layoutFile).centreOf("close")));
    (void)program.awaitExit(10s);
}

} // namespace
} // namespace qv::test::x11_ukdata_test
