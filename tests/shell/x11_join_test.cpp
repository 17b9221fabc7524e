// The built program under Xvfb with the join tool, driven as a person would: a drag from a comb
// to a bar that its two teeth touch, then from the bar to a square beside it, then F1. The saved
// live layer still holds the union of the three: the comb and the bar meet only at points, so no
// one polygon holds them and the first join leaves both as they were; the bar and the square
// share a side and become one polygon.

#include "MainWindowFixture.h"
#include "QuorvaneProgram.h"
#include "X11ProgramSupport.h"
#include "support/Programs.h"
#include "support/Wkt.h"

#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "project/Tlivelayer.h"
#include "project/Tproject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Last: the X11 headers define macros of common names.
#include "XvfbScreenSize.h"

namespace qv::test::x11_join_test {
namespace {

// Clockwise rings in metres about the view's centre (10000, 12500): a comb whose teeth end at
// (9500, 12800) and (10500, 12800), a bar whose lower side runs through both tips, and a square
// sharing the bar's right side.
const Txyvalues comb{{9000, 12000},  {9000, 12400},  {9500, 12800},  {10000, 12400},
                     {10500, 12800}, {11000, 12400}, {11000, 12000}, {9000, 12000}};
const Txyvalues bar{{8800, 12800}, {8800, 13200}, {11200, 13200}, {11200, 12800}, {8800, 12800}};
const Txyvalues square{
    {11200, 12800}, {11200, 13200}, {11700, 13200}, {11700, 12800}, {11200, 12800}};

class JoinX11 : public MainWindowFixture {};

// A drag with the button held from one map point to another.
bool drag(const Tlayout& layout, double x1, double y1, double x2, double y2) {
    const TPoint from = layout.screen(x1, y1);
    const TPoint to = layout.screen(x2, y2);
    const TPoint mid{(from.x + to.x) / 2, (from.y + to.y) / 2};
    return x11::xdotool({"mousemove", std::to_string(from.x), std::to_string(from.y)}) &&
           x11::xdotool({"mousedown", "1"}) &&
           x11::xdotool({"mousemove", std::to_string(mid.x), std::to_string(mid.y)}) &&
           x11::xdotool({"mousemove", std::to_string(to.x), std::to_string(to.y)}) &&
           x11::xdotool({"mouseup", "1"});
}

TEST_F(JoinX11, AJoinNeverLosesAPolygonAndTheSavedLayerHoldsTheUnion) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    const std::string dir = home->path() + "maps/";
    std::filesystem::create_directories(dir);
    {
        Tproject p(nullptr, nullptr);
        for (const Txyvalues* ring : {&comb, &bar, &square})
            p.live->fg->add(obPolygon, *ring)->updateBounds();
        ASSERT_TRUE(saveInView(p, dir + "p.geo"));
    }
    TrunHome runHome(home->path());
    Program program(runHome.run + "stderr.txt", true, {dir + "p.geo"});
    ASSERT_TRUE(program.started());
    // The live layer is drawn: the comb's foot shows.
    const std::optional<Tlayout> shown = awaitShown(runHome.layoutFile, {"tool 56"}, 10000, 12200);
    if (!shown) {
        (void)x11::screenshot(xvfb.display(), "quorvane_join_not_ready.png");
        FAIL() << "the live layer was not seen drawn\n"
               << plat::readWholeFile(runHome.layoutFile).value_or("") << "\n"
               << plat::readWholeFile(runHome.run + "stderr.txt").value_or("");
    }
    Tlayout layout = *shown;
    ASSERT_TRUE(clickAt(layout.centreOf("tool 56")));
    ASSERT_TRUE(
        waitFor([&] { return Tlayout::read(runHome.layoutFile).values["current tool"] == 56; },
                x11::kWaitLimit));
    layout = Tlayout::read(runHome.layoutFile);

    // From the comb's foot into the bar, then from the bar into the square.
    ASSERT_TRUE(drag(layout, 10000, 12200, 10000, 13000));
    ASSERT_TRUE(drag(layout, 10600, 13000, 11450, 13000));

    // F1 saves the project with its live layer, then the program closes.
    const auto geoTime = std::filesystem::last_write_time(dir + "p.geo");
    ASSERT_TRUE(x11::xdotool({"key", "F1"}));
    EXPECT_TRUE(waitFor([&] { return std::filesystem::last_write_time(dir + "p.geo") != geoTime; },
                        x11::kWaitLimit))
        << "F1 did not save the project";
    (void)x11::screenshot(xvfb.display(), "quorvane_join_saved.png");
    layout = Tlayout::read(runHome.layoutFile);
    ASSERT_TRUE(clickAt(layout.centreOf("close")));
    (void)program.awaitExit(10s);

    // The comb as it was, and the bar and the square as one polygon.
    TgobArray live;
    std::filesystem::copy_file(dir + "p.livelayer", home->path() + "live.dra");
    ASSERT_TRUE(r_Dra::ReadDra(live, home->path() + "live.dra"));
    ASSERT_EQ(live.getcount(), 2);
    TpolyPolyXYvalues saved;
    for (int32_t i = 0; i < live.getcount(); ++i)
        saved.push_back(live.getItem(i)->xy);
    EXPECT_EQ(saved[0], TpolyXyValues{comb});

    // Shapely: the saved polygons are valid, do not overlap, and cover exactly the union.
    const std::string out = home->path() + "union.txt";
    ASSERT_EQ(runProgram({"/usr/bin/python3", "-c",
                          "import sys\n"
                          "from shapely import wkt\n"
                          "from shapely.ops import unary_union\n"
                          "saved = [wkt.loads(w) for w in sys.argv[1].split(';')]\n"
                          "first = [wkt.loads(w) for w in sys.argv[2].split(';')]\n"
                          "union = unary_union(first)\n"
                          "got = unary_union(saved)\n"
                          "print(all(p.is_valid for p in saved),\n"
                          "      round(sum(p.area for p in saved) - got.area, 6),\n"
                          "      round(got.symmetric_difference(union).area, 6))\n",
                          wkt::polygonWkt(saved[0]) + ";" + wkt::polygonWkt(saved[1]),
                          wkt::polygonWkt({comb}) + ";" + wkt::polygonWkt({bar}) + ";" +
                              wkt::polygonWkt({square})},
                         out),
              0)
        << slurp(out);
    EXPECT_EQ(slurp(out), "True 0.0 0.0\n");
}

} // namespace
} // namespace qv::test::x11_join_test
