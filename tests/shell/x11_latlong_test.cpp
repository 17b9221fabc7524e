// The built program under Xvfb: Utilities, Latitude and Longitude. An orthographic world map is
// opened, drawn again about another centre and saved through the file picker (our reader finds
// the countries of that side of the globe and not those of the other); a coordinate typed into
// the converter comes out as the British grid metres of the Perl module (OSTN15), and its copy
// button puts them on the clipboard as xclip reads it. A British grid drawing opened for a change
// of projection is written as KML in latitude and longitude that ogrinfo reads within 1e-7 degrees
// of the Perl module.

#include "MainWindowFixture.h"
#include "QuorvaneProgram.h"
#include "UtilityPageX11.h"
#include "X11ProgramSupport.h"
#include "support/Programs.h"

#include "coords/r_coords.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "storage/Tcolumns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

// Last: the X11 headers define macros of common names.
#include "XvfbScreenSize.h"

namespace qv::test::x11_latlong_test {
namespace {

class LatLongX11 : public UtilityPageX11 {
protected:
    LatLongX11() : UtilityPageX11("latlong_missing.png") {}
    bool start() {
        if (!runHome)
            runHome = std::make_unique<TrunHome>(home->path());
        lf = runHome->layoutFile;
        running = std::make_unique<Program>(runHome->run + "stderr.txt", true,
                                            std::vector<std::string>{});
        return running->started() && awaitBox(lf, "form tab 6").has_value();
    }
    // The layout's "key=value" lines, all from one reading of the file.
    [[nodiscard]] std::map<std::string, std::string> values() const {
        std::map<std::string, std::string> all;
        std::istringstream in(plat::readWholeFile(lf).value_or(""));
        for (std::string line; std::getline(in, line);)
            if (const auto eq = line.find('='); eq != std::string::npos)
                all.emplace(line.substr(0, eq), line.substr(eq + 1));
        return all;
    }
    [[nodiscard]] std::string text(const std::string& key) const {
        const std::map<std::string, std::string> all = values();
        const auto it = all.find(key);
        return it == all.end() ? std::string() : it->second;
    }
    // A drawing the program wrote, once it is there whole (it is renamed into place).
    bool awaitDrawing(const std::string& file, TgobArray& into) {
        return waitFor([&] { return std::filesystem::exists(file) && r_Dra::ReadDra(into, file); },
                       x11::kWaitLimit);
    }
};

[[nodiscard]] Tgob* country(TgobArray& g, const std::string& name) {
    for (int32_t i = 0; i < g.count(); ++i)
        if (Tgob* gob = g.getItem(i); gob && gob->fcaption == name)
            return gob;
    return nullptr;
}

TEST_F(LatLongX11, WorldMapRefreshedAndSavedAndACoordinateConverted) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    ASSERT_TRUE(start()) << programOutput(*runHome);
    ASSERT_TRUE(click("form tab 6"));
    ASSERT_TRUE(click("utility side 4"));
    // The world map's projections open as the pointer rests on the entry.
    const std::optional<TRect> world = await("menu ll.1");
    ASSERT_TRUE(world);
    ASSERT_TRUE(x11::xdotool({"mousemove", std::to_string(world->left + world->width() / 2),
                              std::to_string(world->top + world->height() / 2)}));
    ASSERT_TRUE(click("quick 65"));
    ASSERT_TRUE(await("ll refresh"));
    EXPECT_EQ(text("ll popout caption"), "World map");
    (void)settledScreenshot(xvfb.display(), runHome->run, "latlong_ortho_uk.png");

    // The far side of the globe: Australia in the middle, Britain out of sight.
    ASSERT_TRUE(typeInto("ll long", "135"));
    ASSERT_TRUE(typeInto("ll lat", "-25"));
    ASSERT_TRUE(click("ll refresh"));
    (void)settledScreenshot(xvfb.display(), runHome->run, "latlong_ortho_australia.png");
    ASSERT_TRUE(click("ll save"));
    ASSERT_TRUE(typeInto("pick name", "globe"));
    ASSERT_TRUE(x11::xdotool({"key", "Return"}));
    TgobArray saved;
    ASSERT_TRUE(awaitDrawing(maps() + "globe.dra", saved)) << programOutput(*runHome);
    ASSERT_GE(saved.getColumns().indexOf("ISO3166"), 0);
    Tgob* australia = country(saved, "Australia");
    ASSERT_NE(australia, nullptr);
    EXPECT_EQ(australia->getdata("ISO3166"), "AU");
    EXPECT_LT(std::hypot((australia->x1 + australia->x2) / 2, (australia->y1 + australia->y2) / 2),
              1e6)
        << "Australia lies about the centre";
    EXPECT_EQ(country(saved, "United Kingdom"), nullptr);
    EXPECT_EQ(country(saved, "Ireland"), nullptr);

    // 52.5 N, 1.5 W into the British grid, then onto the clipboard.
    ASSERT_TRUE(click("menu ll.6"));
    ASSERT_TRUE(typeInto("ll latitude", "52.5"));
    ASSERT_TRUE(typeInto("ll longitude", "1.5"));
    ASSERT_TRUE(click("ll west"));
    // Each edit converts on its own once typing pauses: the easting and northing are read from
    // the layout that says they come from 52.5 N, 1.5 W, not from a degree typed before.
    double x = 0, y = 0;
    const bool converted = waitFor(
        [&] {
            const std::map<std::string, std::string> l = values();
            x = std::atof(l.count("ll x text") ? l.at("ll x text").c_str() : "0");
            y = std::atof(l.count("ll y text") ? l.at("ll y text").c_str() : "0");
            return l.count("ll converted from") && l.at("ll converted from") == "52.5 -1.5";
        },
        x11::kWaitLimit);
    (void)settledScreenshot(xvfb.display(), runHome->run, "latlong_converter.png");
    ASSERT_TRUE(converted) << programOutput(*runHome);
    const x11::RunResult peer = x11::run({"perl", "-MGeo::Coordinates::OSGB=ll_to_grid", "-e",
                                          "printf \"%.3f %.3f\", ll_to_grid(52.5, -1.5)"});
    ASSERT_EQ(peer.status, 0) << peer.out;
    double px = 0, py = 0;
    std::istringstream(peer.out) >> px >> py;
    EXPECT_NEAR(x, px, 0.0015);
    EXPECT_NEAR(y, py, 0.0015);
    ASSERT_TRUE(click("ll copy xy"));
    std::string clip;
    const std::string expected = text("ll x text") + " " + text("ll y text");
    EXPECT_TRUE(waitFor(
        [&] {
            clip = x11::run({"xclip", "-o", "-selection", "clipboard"}).out;
            return clip == expected;
        },
        x11::kWaitLimit))
        << "[" << clip << "] [" << expected << "]";
}

TEST_F(LatLongX11, BritishGridDrawingChangedToLatitudeAndLongitudeAsKml) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    runHome = std::make_unique<TrunHome>(home->path());
    std::filesystem::create_directories(maps());
    std::filesystem::create_directories(runHome->run + ".config/quorvane/");
    // The source in the British grid, the target raw latitude and longitude, as a person chose
    // them last time.
    std::ofstream(runHome->run + ".config/quorvane/settings.ini")
        << "[preferences]\r\nstart project=none\r\nprojection=" << projString(0, -1)
        << "\r\nprojection2=" << projString(101, -1) << "\r\n";
    {
        TgobArray roads;
        roads.add(obLine, TpolyXyValues{Txyvalues{{530000, 180000}, {531234.5, 181000.25}}});
        ASSERT_TRUE(r_Dra::SaveDraFile(roads, maps() + "roads.dra"));
    }
    ASSERT_TRUE(start()) << programOutput(*runHome);
    ASSERT_TRUE(click("form tab 6"));
    ASSERT_TRUE(click("utility side 4"));
    ASSERT_TRUE(click("menu ll.5"));
    ASSERT_TRUE(click("pick file roads.dra"));
    ASSERT_TRUE(click("pick ok"));
    ASSERT_TRUE(await("ll convert save"));
    EXPECT_EQ(text("ll popout caption"), "Change projection");
    (void)settledScreenshot(xvfb.display(), runHome->run, "latlong_change_projection.png");
    ASSERT_TRUE(click("ll convert save"));
    ASSERT_TRUE(click("pick type 125"));
    ASSERT_TRUE(typeInto("pick name", "roads"));
    ASSERT_TRUE(x11::xdotool({"key", "Return"}));
    const std::string kml = maps() + "roads.kml";
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(kml); }, x11::kWaitLimit))
        << programOutput(*runHome);
    const x11::RunResult info = x11::run({"ogrinfo", "-ro", "-al", "-q", kml});
    ASSERT_EQ(info.status, 0) << info.out;
    const std::regex line(
        R"(LINESTRING Z? ?\(([-0-9.]+) ([-0-9.]+)[ 0-9.]*,([-0-9.]+) ([-0-9.]+))");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(info.out, m, line)) << info.out;
    // The Perl module for the British grid (OSTN15) gives the same degrees to the eighth decimal
    // the file keeps.
    const x11::RunResult peer =
        x11::run({"perl", "-MGeo::Coordinates::OSGB=grid_to_ll", "-e",
                  "for ([530000, 180000], [531234.5, 181000.25]) {"
                  " my ($la, $lo) = grid_to_ll(@$_); printf \"%.9f %.9f\\n\", $lo, $la }"});
    ASSERT_EQ(peer.status, 0) << peer.out;
    double lon1 = 0, lat1 = 0, lon2 = 0, lat2 = 0;
    std::istringstream(peer.out) >> lon1 >> lat1 >> lon2 >> lat2;
    EXPECT_NEAR(std::stod(m[1]), lon1, 1e-7);
    EXPECT_NEAR(std::stod(m[2]), lat1, 1e-7);
    EXPECT_NEAR(std::stod(m[3]), lon2, 1e-7);
    EXPECT_NEAR(std::stod(m[4]), lat2, 1e-7);
}

} // namespace
} // namespace qv::test::x11_latlong_test
