/*
 * Checks the latitude and longitude frame round a map and the true north angle of a north item,
 * with outside programs as the reference for positions. Frame sets up a TmapBox with matching
 * pixel rectangles and ground extents; LLcrossings turns these into tick positions and values,
 * which are compared with cs2cs results or with the texts DrawLLgrid puts on a RecordingDC. The
 * interval choice and the label texts are also tested alone. The run needs cs2cs and a python3
 * with pyproj.
 */
#include "page/TmapBox.h"

#include "coords/TlatLong.h"
#include "foundation/TfontMan.h"
#include "foundation/Tview.h"
#include "foundation/r_Font.h"
#include "page/Tfurniture.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "support/Programs.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test {
namespace {

using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;

// The interval comes back in two parts, a count and its unit, where 0 is degrees, 1 minutes and 2
// seconds. So 1:10000 gives 30 seconds, 1:50000 gives 5 minutes and 1:1000000 gives 1 degree.
TEST(TmapBoxLLframe, IntervalForTheScale) {
    struct Case {
        double scale;
        double count;
        int32_t unit;
    };
    const Case cases[] = {
        {10000, 30, 2},  {50000, 5, 1},  {1000000, 1, 0},  {300, 1, 2},
        {120000, 10, 1}, {100000, 5, 1}, {20000000, 5, 0},
    };
    for (const Case& c : cases) {
        int32_t unit = -1;
        EXPECT_DOUBLE_EQ(TlatLong::appropriateGrid(c.scale, unit), c.count) << c.scale;
        EXPECT_EQ(unit, c.unit) << c.scale;
    }
}

TEST(TmapBoxLLframe, ValueTexts) {
    struct Case {
        int32_t unit;
        bool full, isLat;
        double v;
        const char* text;
    };
    // A full label has the degrees and a compass word in place of the sign; a short one has just
    // its smallest part, so -(2 + 10 / 60) is 10'. When that part is zero the next one is shown
    // too: 51 + 31 / 60 in seconds is 31' 00". Rounding must carry, so 1 degree 59.999 minutes
    // becomes 2 degrees 00' and not 1 degree 60'.
    const Case cases[] = {
        {1, true, false, -2.25, "2\u00B0 15' West"},
        {1, false, false, -(2 + 10.0 / 60), "10'"},
        {1, false, false, -3, "3\u00B0 00'"},
        {1, true, true, 52.5, "52\u00B0 30' North"},
        {1, true, true, -0.05, "0\u00B0 03' South"},
        {1, false, false, 1 + 59.999 / 60, "2\u00B0 00'"},
        {0, true, false, 4, "4 East"},
        {0, false, false, -7.0001, "7"},
        {2, true, true, 51 + 30.5 / 60, "51\u00B0 30' 30\" North"},
        {2, false, true, 51 + 30.5 / 60, "30\""},
        {2, false, true, 51 + 31.0 / 60, "31' 00\""},
        {2, false, true, 51, "51\u00B0 00' 00\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TmapBox::LLtext(c.unit, c.full, c.isLat, c.v), c.text) << c.v;
}

// A map drawer for a 100 x 80 mm map at 10 px/mm with a collar of type 5 (outer 10 mm, inner
// 3 mm) on the British National Grid.
struct Frame {
    TlatLong ll;
    TmapBox box;
    // R is 1000 by 800 pixels, the map at 10 pixels per mm, and O lies 130 pixels outside it on
    // each side, the collar's 10 mm and 3 mm together.
    TRect R{150, 150, 1150, 950};
    TRect O{20, 20, 1280, 1080};
    Frame(double scale, double cx, double cy) {
        box.LL = &ll;
        box.collarType = 5;
        box.scale = scale;
        box.centrex = cx;
        box.centrey = cy;
        box.ppmm = 10;
        // Metres on the ground per pixel: a millimetre of paper is scale / 1000 metres and holds
        // 10 pixels. At 1:50000 this is 5 m, so x1 and x2 lie 2500 m either side of cx.
        const double mpp = scale / 10000;
        box.x1 = cx - R.width() / 2.0 * mpp;
        box.x2 = cx + R.width() / 2.0 * mpp;
        box.y1 = cy - R.height() / 2.0 * mpp;
        box.y2 = cy + R.height() / 2.0 * mpp;
    }
};

// Each line the frame reports is rebuilt from its value and the frame's limits, converted to grid
// metres, turned into pixels and cut with the edge its tick stands on. The cut must agree with the
// tick.
TEST(TmapBoxLLframe, TicksCrossTheOuterEdgeWherePROJPutsTheLines) {
    TestHome home;
    Frame f(50000, 412998.5, 253000);
    TmapBox::TLLframe crossings;
    ASSERT_TRUE(f.box.LLcrossings(f.O, f.R, crossings));
    EXPECT_EQ(crossings.unit, 1);
    EXPECT_DOUBLE_EQ(crossings.step, 5.0 / 60);
    ASSERT_FALSE(crossings.top.empty());
    ASSERT_FALSE(crossings.left.empty());

    // Every line's two end points, converted by PROJ, in the order written.
    struct Tline {
        double lat1, lon1, lat2, lon2;
        int32_t at;
        int edge; // 0 top, 1 bottom, 2 left, 3 right
    };
    std::vector<Tline> lines;
    auto meridians = [&](const std::vector<TmapBox::TLLcross>& l, int edge) {
        for (const auto& c : l)
            lines.push_back({crossings.latMin, c.value, crossings.latMax, c.value, c.at, edge});
    };
    auto parallels = [&](const std::vector<TmapBox::TLLcross>& l, int edge) {
        for (const auto& c : l)
            lines.push_back({c.value, crossings.lonMin, c.value, crossings.lonMax, c.at, edge});
    };
    meridians(crossings.top, 0);
    meridians(crossings.bottom, 1);
    parallels(crossings.left, 2);
    parallels(crossings.right, 3);
    const std::string in = home.path() + "points.txt";
    {
        std::ofstream o(in);
        // The stream's usual six digits would round 52.08333 to 52.0833. Such an error can reach
        // 0.00005 degrees, over 5 m of latitude, which is the whole one pixel tolerance below.
        o.precision(12);
        for (const Tline& l : lines)
            o << l.lat1 << " " << l.lon1 << "\n" << l.lat2 << " " << l.lon2 << "\n";
    }
    const std::string out = home.path() + "out.txt";
    // EPSG:4326 takes latitude before longitude, which is why the points are written in that
    // order; the results come back as easting, northing and height.
    ASSERT_EQ(runProgramSplit({"cs2cs", "-f", "%.4f", "EPSG:4326", "EPSG:27700", in}, out,
                              home.path() + "err.txt"),
              0)
        << slurp(home.path() + "err.txt");
    std::istringstream res(slurp(out));
    const double mpp = 5;
    // The page view of the outer box: the centre at its middle, y down.
    auto sx = [&](double x) {
        return f.O.left + (x - (f.box.centrex - f.O.width() / 2.0 * mpp)) / mpp;
    };
    auto sy = [&](double y) {
        return f.O.top + ((f.box.centrey + f.O.height() / 2.0 * mpp) - y) / mpp;
    };
    for (const Tline& l : lines) {
        double ax = 0, ay = 0, az = 0, bx = 0, by = 0, bz = 0;
        ASSERT_TRUE(res >> ax >> ay >> az >> bx >> by >> bz);
        const double pax = sx(ax), pay = sy(ay), pbx = sx(bx), pby = sy(by);
        double cut = 0;
        // Straight line interpolation: a meridian is cut at a fixed y and gives an x, a parallel
        // at a fixed x and gives a y. Swapping the two would divide by a difference near zero.
        if (l.edge < 2) {
            const double e = l.edge == 0 ? f.O.top : f.O.bottom;
            cut = pax + (e - pay) * (pbx - pax) / (pby - pay);
        } else {
            const double e = l.edge == 2 ? f.O.left : f.O.right;
            cut = pay + (e - pax) * (pby - pay) / (pbx - pax);
        }
        EXPECT_NEAR(l.at, cut, 1.0) << "edge " << l.edge << " line " << l.lat1 << " " << l.lon1;
    }
    // Ticks lie between the map rectangle's edges though they stand on the outer edge.
    for (const auto& c : crossings.top) {
        EXPECT_GE(c.at, f.R.left);
        EXPECT_LE(c.at, f.R.right);
    }
}

// Each case changes one thing in settings that otherwise give a frame, so the refusal can be put
// down to that thing: the coordinate code, the collar type, the scale or the centre.
TEST(TmapBoxLLframe, NoFrameInLatitudeAndLongitudeOrWithoutAScale) {
    for (int32_t code : {100, 101}) {
        Frame f(50000, 412998.5, 253000);
        f.ll.setcode(code);
        TmapBox::TLLframe crossings;
        EXPECT_FALSE(f.box.LLcrossings(f.O, f.R, crossings)) << code;
    }
    Frame type4(50000, 412998.5, 253000);
    type4.box.collarType = 4;
    TmapBox::TLLframe crossings;
    EXPECT_FALSE(type4.box.LLcrossings(type4.O, type4.R, crossings));
    Frame zero(0, 412998.5, 253000);
    EXPECT_FALSE(zero.box.LLcrossings(zero.O, zero.R, crossings));
    // A corner the converter cannot turn ends the frame.
    Frame far(50000, 1e12, 253000);
    EXPECT_FALSE(far.box.LLcrossings(far.O, far.R, crossings));
}

// A DC that keeps every text drawn on it.
class RecordingDC : public plat::gfx::DC {
public:
    using plat::gfx::DC::DC;
    std::vector<std::string> texts;
    void textDrawn(int32_t, int32_t, uint32_t, const plat::TRect*, std::string_view text,
                   std::span<const int32_t>) override {
        texts.emplace_back(text);
    }
};

TEST(TmapBoxLLframe, FirstAndLastLabelsInFullALoneOneToo) {
    auto fonts = std::make_unique<TfontMan>(std::vector<std::string>{"Arial"});
    TfontMan* kept = fontman;
    fontman = fonts.get();
    // A 300 m wide map at 1:25000 is crossed by one meridian, a 4.5 km one at 1:45000 by
    // several, both at 1 minute intervals.
    for (auto [scale, width] : {std::pair{45000.0, 1000.0}, std::pair{25000.0, 120.0}}) {
        Frame f(scale, 412998.5, 253000);
        f.R.right = f.R.left + static_cast<int32_t>(width);
        f.O.right = f.R.right + 130;
        const double mpp = scale / 10000;
        // The narrow map is centred near 1 degree 48 minutes West.
        f.box.centrex = width < 200 ? 413770 : 412998.5;
        // The constructor worked out x1 and x2 for a 1000 pixel map round the first centre, so
        // both are set again here. The height is unchanged, so y1 and y2 still hold.
        f.box.x1 = f.box.centrex - width / 2 * mpp;
        f.box.x2 = f.box.centrex + width / 2 * mpp;
        TmapBox::TLLframe crossings;
        ASSERT_TRUE(f.box.LLcrossings(f.O, f.R, crossings));
        ASSERT_EQ(crossings.unit, 1);
        Bitmap bm(1400, 1200, PixelFormat::Bgr24);
        RecordingDC dc(&bm);
        plat::gfx::Canvas canvas(&dc);
        Tview view;
        view.box = {0, 0, 1400, 1200};
        view.canvas = &canvas;
        view.fbm = &bm;
        f.box.gridfontname = "Arial";
        f.box.DrawLLgrid(view, f.O, f.R);
        std::vector<std::string> expected;
        auto list = [&](const std::vector<TmapBox::TLLcross>& l, bool isLat) {
            // The first and last label of each edge are in full. With one label, i == 0 and i + 1
            // == l.size() are both true for it, so it is full too; with three, only the middle one
            // is short.
            for (std::size_t i = 0; i < l.size(); ++i)
                expected.push_back(
                    TmapBox::LLtext(1, i == 0 || i + 1 == l.size(), isLat, l[i].value));
        };
        list(crossings.top, false);
        list(crossings.bottom, false);
        list(crossings.left, true);
        list(crossings.right, true);
        EXPECT_EQ(dc.texts, expected) << width;
        if (width < 200) {
            ASSERT_EQ(crossings.top.size(), 1U) << "one meridian crosses a 300 m map";
            EXPECT_NE(dc.texts.front().find(" West"), std::string::npos) << dc.texts.front();
        } else {
            ASSERT_GE(crossings.top.size(), 3U);
            EXPECT_EQ(dc.texts[1].find("West"), std::string::npos) << dc.texts[1];
        }
    }
    fontman = kept;
}

TEST(TmapBoxLLframe, TrueNorthOfTheMainMapAsPyprojGivesIt) {
    TestHome home;
    Tfurniture f;
    f.root->fwidth = 297;
    f.root->fheight = 210;
    Tpageitem& map = *f.root->getItem(f.root->add(piMap));
    map.fwidth = 100;
    map.fheight = 80;
    map.mapData->specifyCentre = true;
    map.mapData->centrex = 250000;
    map.mapData->centrey = 500000;
    Tpageitem& north = *f.root->getItem(f.root->add(piNorth));
    f.LL = std::make_unique<TlatLong>();
    f.UpdateMapViews();
    const std::string out = home.path() + "out.txt";
    ASSERT_EQ(runProgramSplit({"/usr/bin/python3", "-c",
                               "from pyproj import Proj\n"
                               "p = Proj('EPSG:27700')\n"
                               "lon, lat = p(250000, 500000, inverse=True)\n"
                               "print(p.get_factors(lon, lat).meridian_convergence)\n"},
                              out, home.path() + "err.txt"),
              0)
        << slurp(home.path() + "err.txt");
    const double convergence = std::stod(slurp(out));
    // West of the central meridian grid north lies west of true north: true north is a
    // clockwise turn from grid north, as large as the convergence.
    EXPECT_GT(north.northData->trueNorth, 0);
    // The absolute value drops the sign, which is why the direction is tested separately above;
    // the sizes must agree to 0.01 degrees.
    EXPECT_NEAR(north.northData->trueNorth, std::abs(convergence), 0.01)
        << "pyproj convergence " << convergence;
}

} // namespace
} // namespace qv::test
