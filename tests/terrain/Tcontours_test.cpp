#include "terrain/Tcontours.h"

#include "WithTrig.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "support/Programs.h"
#include "support/TestHome.h"
#include "terrain/TerrainDb.h"
#include "terrain/TerrainTiles.h"
#include "terrain/TlevelLines.h"
#include "terrain/TterSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qv {
namespace tcontours_test {

using test::WithTrig;

struct Seg {
    double x1, y1, x2, y2, level;
};

std::vector<Seg> stepOf(xyzrec a, xyzrec b, xyzrec c, double interval, bool atLeastOne = true,
                        bool single = false) {
    std::vector<Seg> out;
    TterSet::triangleStep(a, b, c, interval, atLeastOne, single,
                          [&](double x1, double y1, double x2, double y2, double level) {
                              out.push_back({x1, y1, x2, y2, level});
                          });
    return out;
}

TEST(Tcontours, TriangleStep) {
    EXPECT_TRUE(stepOf({0, 0, 12}, {1, 0, 12}, {0, 1, 12}, 1).empty());
    // 0.5, 0.7 and 2 cross the 1 m level once: from the edge 0.7-2 to the edge 0.5-2.
    const auto one = stepOf({0, 0, 0.5}, {10, 0, 0.7}, {0, 10, 2}, 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].level, 1);
    const double t = 0.3 / 1.3;
    EXPECT_NEAR(one[0].x1, 10 - 10 * t, 1e-12);
    EXPECT_NEAR(one[0].y1, 10 * t, 1e-12);
    EXPECT_NEAR(one[0].x2, 0, 1e-12);
    EXPECT_NEAR(one[0].y2, 10 * (0.5 / 1.5), 1e-12);
    // A level at the highest vertex is not traced; one at the lowest is.
    const auto top = stepOf({0, 0, 5}, {1, 0, 7}, {0, 1, 10}, 5);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].level, 5);
    // Levels below the interval rise to it unless the sea-level rule keeps them.
    EXPECT_EQ(stepOf({0, 0, -12}, {1, 0, 3}, {0, 1, 7}, 5).size(), 1u);
    EXPECT_EQ(stepOf({0, 0, -12}, {1, 0, 3}, {0, 1, 7}, 5, false).size(), 4u);
    // The single level: traced only where the triangle reaches it.
    EXPECT_EQ(stepOf({0, 0, 80}, {1, 0, 120}, {0, 1, 90}, 100, true, true).size(), 1u);
    EXPECT_TRUE(stepOf({0, 0, 20}, {1, 0, 50}, {0, 1, 90}, 100, true, true).empty());
    // An interval that is not finite and above 0 traces nothing.
    for (const double bad : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()})
        EXPECT_TRUE(stepOf({0, 0, 1}, {1, 0, 2}, {0, 1, 30}, bad).empty()) << bad;
}

// A level's segments join where their ends are the same point however far apart they come: a
// ring and an open zigzag added in a scrambled order (most partners dozens of segments apart,
// some added back to front), and four ends at one point joined two by two in the order they came.
TEST(Tcontours, LevelLinesJoinSegmentsAtTheirSharedEnds) {
    constexpr int kRing = 40;
    constexpr int kZig = 30;
    const auto ring = [](int i) {
        const double a = 2 * std::numbers::pi * (i % kRing) / kRing;
        return xyrec{100 + 50 * std::cos(a), 100 + 50 * std::sin(a)};
    };
    const auto zig = [](int i) { return xyrec{300.0 + 3 * i, (i % 2) * 5.0}; };
    std::vector<std::pair<xyrec, xyrec>> segs;
    for (int k = 0; k < kRing; ++k)
        segs.emplace_back(ring(k), ring(k + 1));
    for (int k = 0; k < kZig; ++k)
        segs.push_back(k % 3 == 0 ? std::make_pair(zig(k + 1), zig(k))
                                  : std::make_pair(zig(k), zig(k + 1)));
    const auto same = [](const xyrec& a, const xyrec& b) { return a.x == b.x && a.y == b.y; };
    // Added out of order, the pieces of each line come as several lines that are then joined;
    // whatever the order, a line runs the way of its earliest segment (a ring starts at that
    // segment's first point) and the lines come in the order of their earliest segments.
    const auto total = static_cast<int>(segs.size());
    for (const int stride : {37, 11, 1, total - 1}) {
        TlevelLines lines;
        // The earliest segment of each line, and when it came.
        int firstRing = -1;
        int firstZig = -1;
        int ringCame = 0;
        int zigCame = 0;
        for (int k = 0; k < total; ++k) {
            const int at = k * stride % total;
            int& first = at < kRing ? firstRing : firstZig;
            if (first < 0) {
                first = at;
                (at < kRing ? ringCame : zigCame) = k;
            }
            const auto& s = segs[static_cast<size_t>(at)];
            lines.add(s.first, s.second);
        }
        TpolyXyValues out;
        lines.takeLines(out, 0);
        EXPECT_TRUE(lines.empty());
        ASSERT_EQ(out.size(), 2u) << stride;
        const bool ringFirst = ringCame < zigCame;
        const Txyvalues& ringLine = out[ringFirst ? 0 : 1];
        const Txyvalues& zigLine = out[ringFirst ? 1 : 0];
        ASSERT_EQ(ringLine.size(), static_cast<size_t>(kRing + 1)) << stride;
        const auto& rs = segs[static_cast<size_t>(firstRing)];
        EXPECT_TRUE(same(ringLine[0], rs.first) && same(ringLine[1], rs.second)) << stride;
        EXPECT_TRUE(same(ringLine.front(), ringLine.back()));
        for (size_t i = 1; i < ringLine.size(); ++i)
            EXPECT_NEAR(
                std::hypot(ringLine[i].x - ringLine[i - 1].x, ringLine[i].y - ringLine[i - 1].y),
                2 * 50 * std::sin(std::numbers::pi / kRing), 1e-9);
        ASSERT_EQ(zigLine.size(), static_cast<size_t>(kZig + 1)) << stride;
        const auto& zs = segs[static_cast<size_t>(firstZig)];
        const bool forward = zs.first.x < zs.second.x;
        for (int i = 0; i <= kZig; ++i)
            EXPECT_TRUE(same(zigLine[static_cast<size_t>(i)], zig(forward ? i : kZig - i)))
                << stride << " " << i;
    }
    TlevelLines lines;
    TpolyXyValues out;

    // Four ends at P: the second joins the first, the fourth the third.
    const xyrec P{0, 0};
    const xyrec ends[4] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
    for (const xyrec& e : ends)
        lines.add(P, e);
    out.clear();
    lines.takeLines(out, 0);
    ASSERT_EQ(out.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        ASSERT_EQ(out[k].size(), 3u);
        EXPECT_TRUE(same(out[k][1], P));
        const bool firstTwo = same(out[k][0], ends[0]) || same(out[k][0], ends[1]);
        const xyrec& a = ends[firstTwo ? 0 : 2];
        const xyrec& b = ends[firstTwo ? 1 : 3];
        EXPECT_TRUE((same(out[k][0], a) && same(out[k][2], b)) ||
                    (same(out[k][0], b) && same(out[k][2], a)));
    }
}

TEST(Tcontours, SegmentsJoinIntoLinesAndSaveInHeightOrder) {
    WithTrig withTrig;
    Tcontours c;
    c.add(0, 0, 10, 0, 12.5);
    c.add(10.005, 0, 20, 0, 12.5);
    c.add(5, 5, 5, 5, 12.5); // a point: dropped
    ASSERT_EQ(c.find(12.5).lines.size(), 1u);
    EXPECT_EQ(c.find(12.5).lines[0].size(), 3u);
    // A second line, then a segment touching both: the first line in order takes it, and the
    // tidy joins the two.
    c.add(40, 0, 30, 0, 12.5);
    c.add(20, 0, 30.004, 0, 12.5);
    TcontourRec& r = c.find(12.5);
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0].size(), 4u);
    c.add(0, 5, 0, 9, 10);
    c.tidy();
    ASSERT_EQ(r.lines.size(), 1u);
    const Txyvalues& joined = r.lines[0];
    EXPECT_EQ(std::min(joined.front().x, joined.back().x), 0);
    EXPECT_EQ(std::max(joined.front().x, joined.back().x), 40);
    EXPECT_FALSE(r.changed);
    ASSERT_EQ(c.zList.size(), 2u);
    EXPECT_EQ(c.zList[0].y, 10);
    TgobArray objects;
    objects.addPoint(1, 1);
    c.save(objects);
    ASSERT_EQ(objects.count(), 2);
    EXPECT_EQ(objects.item(0)->caption(), "10");
    EXPECT_EQ(objects.item(0)->z, 10);
    EXPECT_EQ(objects.item(0)->obType(), 2);
    EXPECT_EQ(objects.item(1)->caption(), "12.5");
}

// The rules of a segment's join, each shown by where the new point goes.
TEST(Tcontours, JoinRulesTakeTheFirstLineInOrder) {
    struct Case {
        const char* name;
        Seg seg;
        size_t line;
        bool atFront;
        xyrec added;
    };
    const Case cases[] = {
        {.name = "first end at a first point",
         .seg = {0, 0, -5, 0, 1},
         .line = 0,
         .atFront = true,
         .added = {-5, 0}},
        {.name = "second end at a first point",
         .seg = {-5, 0, 0.009, 0, 1},
         .line = 0,
         .atFront = true,
         .added = {-5, 0}},
        {.name = "first end at a last point",
         .seg = {10, 0, 15, 0, 1},
         .line = 0,
         .atFront = false,
         .added = {15, 0}},
        {.name = "second end at a last point",
         .seg = {15, 0, 10, 0.009, 1},
         .line = 0,
         .atFront = false,
         .added = {15, 0}},
        {.name = "a later line's end",
         .seg = {100, 0, 105, 0, 1},
         .line = 1,
         .atFront = false,
         .added = {105, 0}},
        {.name = "ends 0.02 apart do not meet",
         .seg = {10.02, 0, 15, 0, 1},
         .line = 2,
         .atFront = true,
         .added = {10.02, 0}},
    };
    for (const Case& k : cases) {
        TcontourRec r;
        r.add(0, 0, 10, 0);
        r.add(90, 0, 100, 0);
        r.add(k.seg.x1, k.seg.y1, k.seg.x2, k.seg.y2);
        ASSERT_GT(r.lines.size(), k.line) << k.name;
        const Txyvalues& l = r.lines[k.line];
        const xyrec got = k.atFront ? l.front() : l.back();
        EXPECT_EQ(got.x, k.added.x) << k.name;
        EXPECT_EQ(got.y, k.added.y) << k.name;
    }
}

TEST(Tcontours, VectorContoursOfACoastAndASingleLevel) {
    WithTrig withTrig;
    test::TestHome home;
    const std::string dir = home.path() + "coast/";
    // Sea (0 m) west of x = 1500, a cliff of 20 m and land rising east of it.
    test::writeTile(dir, "coast", 1000, 1000, 41, 41, 25, [](double x, double y) {
        (void)y;
        return x < 1500 ? 0.0 : 20 + 0.4 * (x - 1500);
    });
    TterSet set(dir, "ter");
    set.cellsize = 25;
    struct Case {
        const char* name;
        double interval;
        bool single;
        bool sea;
        double minLevel;
        double maxLevel;
        bool zeroLine;
    };
    const Case cases[] = {
        {.name = "without the sea level",
         .interval = 10,
         .single = false,
         .sea = false,
         .minLevel = 10,
         .maxLevel = 400,
         .zeroLine = false},
        {.name = "with the sea level",
         .interval = 10,
         .single = false,
         .sea = true,
         .minLevel = 0,
         .maxLevel = 400,
         .zeroLine = true},
        {.name = "the single level 100",
         .interval = 100,
         .single = true,
         .sea = false,
         .minLevel = 100,
         .maxLevel = 100,
         .zeroLine = false},
    };
    for (const Case& k : cases) {
        Tcontours c;
        EXPECT_TRUE(
            set.generateVectorContours(c, 2, 1100, 1100, 1900, 1900, k.interval, k.single, k.sea));
        ASSERT_FALSE(c.zList.empty()) << k.name;
        EXPECT_GE(c.zList.front().y, k.minLevel) << k.name;
        EXPECT_LE(c.zList.back().y, k.maxLevel) << k.name;
        EXPECT_EQ(c.zList.front().y == 0, k.zeroLine) << k.name;
        if (k.zeroLine) {
            // The coast line runs along the cliff at x = 1500, within the two cells of sea the
            // curved surface rings over.
            for (const auto& line : c.find(0).lines)
                for (const xyrec& p : line)
                    EXPECT_NEAR(p.x, 1500, 50) << k.name;
        }
    }
    // A box below 100 m has no 100 m line; intervals that are not finite and above 0 trace
    // nothing and end at once.
    Tcontours low;
    EXPECT_TRUE(set.generateVectorContours(low, 2, 1100, 1100, 1490, 1900, 100, true, false));
    EXPECT_TRUE(low.zList.empty());
    for (const double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        Tcontours none;
        EXPECT_TRUE(set.generateVectorContours(none, 2, 1100, 1100, 1900, 1900, bad, false, false));
        EXPECT_TRUE(none.zList.empty()) << bad;
    }
}

// Heights that cross many levels: a spike of 10 km traced at 1 m gives a ring on each of the
// thousands of levels the surface through the nodes rises to (each level's lines cost what
// they hold), while a field of 100 km spikes would make millions of pieces from a small folder and
// is refused whole.
TEST(Tcontours, SpikesTraceEveryLevelOrAreRefusedWhole) {
    test::TestHome home;
    const auto tile = [&home](const char* name, const std::function<double(int, int)>& z) {
        const std::string dir = home.path() + name + "/";
        test::writeTile(dir, name, 1000, 1000, 13, 13, 50, [&z](double x, double y) {
            return z(static_cast<int>(std::lround((x - 1000) / 50)),
                     static_cast<int>(std::lround((y - 1000) / 50)));
        });
        return dir;
    };
    const std::string spike =
        tile("spike", [](int c, int r) { return c == 6 && r == 6 ? 1e4 : 0; });
    const std::string field = tile("field", [](int c, int r) { return (c + r) % 2 ? 1e5 : 0.0; });
    const struct {
        const char* name;
        const std::string& dir;
        double interval;
        bool made;
        // Levels with lines: the surface through the nodes is rounded, so a spike's top lies
        // below its node's height.
        std::size_t fewestLevels;
        std::size_t mostLevels;
    } cases[] = {
        {"one spike at 1 m", spike, 1, true, 5000, 9999},
        {"a field of spikes at 1000 m", field, 1000, true, 20, 99},
        {"a field of spikes at 1 m", field, 1, false, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TterSet set(k.dir, "ter");
        Tcontours c;
        EXPECT_EQ(
            set.generateVectorContours(c, 1, 1100, 1100, 1500, 1500, k.interval, false, false),
            k.made);
        EXPECT_GE(c.zList.size(), k.fewestLevels);
        EXPECT_LE(c.zList.size(), k.mostLevels);
    }
}

// Raster contours over a rising plane, blended into a white map at 35 % in dark red: index lines
// (every 50 m) in grey 255 and medium ones (every 25 m) in grey 140, both 0.12 mm wide, thin
// ones in grey 80 and 0.07 mm wide.
TEST(Tcontours, RasterContoursBlendIndexMediumAndThinLines) {
    test::TestHome home;
    const std::string dir = home.path() + "ramp/";
    test::writeTile(dir, "ramp", 0, 0, 81, 81, 50, [](double x, double) { return x * 0.1 - 120; });
    TterSet set(dir, "ter");
    // 1:5000 at 20 pixels per mm: 0.25 m a pixel; 0.12 mm is 2 pixels and 0.07 mm 1 pixel. The
    // view spans x 1425..1775, heights 22.5..57.5: levels 25 (medium), 50 (index) and five thin.
    test::WhiteView v(1400, 100, 5000, 1600, 2000, 20);
    set.generateContours(v.view, 128, 5, 35);
    std::map<std::vector<int>, int> seen;
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 1400; ++x) {
            const uint8_t* p = v.px(x, y);
            ++seen[{p[2], p[1], p[0]}];
        }
    const std::vector<int> white{255, 255, 255};
    const std::vector<int> index{211, 166, 166};
    const std::vector<int> medium{231, 206, 206};
    const std::vector<int> thin{241, 227, 227};
    for (const auto& [colour, count] : seen)
        EXPECT_TRUE(colour == white || colour == index || colour == medium || colour == thin)
            << colour[0] << "," << colour[1] << "," << colour[2];
    EXPECT_EQ(seen[index], 2 * 100);
    EXPECT_EQ(seen[medium], 2 * 100);
    EXPECT_EQ(seen[thin], 5 * 100);
    // No contour at 0 m or below: a view of heights from -6.5 to -1.5 m stays white.
    test::WhiteView low(200, 100, 5000, 1160, 2000, 20);
    set.generateContours(low.view, 128, 5, 35);
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 200; ++x)
            ASSERT_EQ(low.px(x, y)[0], 255) << x << "," << y;
}

// Our lines against gdal_contour on the same grid (an .asc of node-registered samples): on a
// tilted plane both trace the same straight lines; on a cone both lie within 2 m of the true
// circles, and the length of each level agrees within 1 %.
TEST(Tcontours, AgreeWithGdalContour) {
    WithTrig withTrig;
    ASSERT_TRUE(test::onPath("gdal_contour")) << "gdal_contour (gdal-bin) is required";
    test::TestHome home;
    struct Case {
        const char* name;
        double x0, y0, cell;
        uint32_t n;
        std::function<double(double, double)> z;
        double interval;
        int32_t steps;
        double box[4];
        const char* check;
    };
    const Case cases[] = {
        {.name = "plane",
         .x0 = 1000,
         .y0 = 2000,
         .cell = 10,
         .n = 41,
         .z = [](double x, double y) { return 3 + 0.3 * (x - 1000) + 0.2 * (y - 2000); },
         .interval = 5,
         .steps = 1,
         .box = {1050, 2050, 1350, 2350},
         .check = "plane"},
        {.name = "cone",
         .x0 = 0,
         .y0 = 0,
         .cell = 50,
         .n = 81,
         .z = [](double x, double y) { return 500 - 0.1 * std::hypot(x - 2000, y - 2000); },
         .interval = 50,
         .steps = 5,
         .box = {200, 200, 3800, 3800},
         .check = "cone"},
    };
    for (const Case& k : cases) {
        const std::string dir = home.path() + k.name + "/";
        test::writeTile(dir, k.name, k.x0, k.y0, k.n, k.n, k.cell, k.z);
        std::ostringstream asc;
        asc.precision(17);
        asc << "ncols " << k.n << "\nnrows " << k.n << "\nxllcenter " << k.x0 << "\nyllcenter "
            << k.y0 << "\ncellsize " << k.cell << "\n";
        for (uint32_t r = k.n; r-- > 0;)
            for (uint32_t c = 0; c < k.n; ++c)
                asc << static_cast<float>(k.z(k.x0 + c * k.cell, k.y0 + r * k.cell))
                    << (c + 1 < k.n ? " " : "\n");
        const std::string grid = home.writeFile(std::string(k.name) + ".asc", asc.str());
        const std::string gdal = home.path() + k.name + ".geojson";
        ASSERT_EQ(test::runProgram({"gdal_contour", "-q", "-i", std::to_string(k.interval), "-a",
                                    "elev", "-f", "GeoJSON", grid, gdal},
                                   home.path() + "gdal.log"),
                  0)
            << test::slurp(home.path() + "gdal.log");
        TterSet set(dir, "ter");
        set.cellsize = k.cell;
        Tcontours c;
        EXPECT_TRUE(set.generateVectorContours(c, k.steps, k.box[0], k.box[1], k.box[2], k.box[3],
                                               k.interval, false, false));
        ASSERT_FALSE(c.zList.empty()) << k.name;
        std::ostringstream ours;
        ours.precision(17);
        for (const xyrec& e : c.zList)
            for (const Txyvalues& line : c.a[static_cast<size_t>(e.x)]->lines) {
                ours << e.y;
                for (const xyrec& p : line)
                    ours << " " << p.x << " " << p.y;
                ours << "\n";
            }
        const std::string oursFile = home.writeFile(std::string(k.name) + ".txt", ours.str());
        const std::string verdict = test::python(
            home, R"PY(
import json, math, sys
kind, gdal_file, ours_file = sys.argv[1:4]
box = [float(v) for v in sys.argv[4:8]]
def inside(p):
    return box[0] <= p[0] <= box[2] and box[1] <= p[1] <= box[3]
gdal = {}
for f in json.load(open(gdal_file))["features"]:
    gdal.setdefault(round(f["properties"]["elev"], 6), []).append(f["geometry"]["coordinates"])
ours = {}
for line in open(ours_file):
    v = [float(t) for t in line.split()]
    ours.setdefault(round(v[0], 6), []).append(list(zip(v[1::2], v[2::2])))
def seg_dist(p, a, b):
    ax, ay = a[0], a[1]
    dx, dy = b[0] - ax, b[1] - ay
    L = dx * dx + dy * dy
    t = 0 if L == 0 else max(0, min(1, ((p[0] - ax) * dx + (p[1] - ay) * dy) / L))
    return math.hypot(p[0] - ax - t * dx, p[1] - ay - t * dy)
def length(lines):
    return sum(math.hypot(b[0] - a[0], b[1] - a[1]) for l in lines for a, b in zip(l, l[1:]))
problems = []
if kind == "plane":
    for level, lines in ours.items():
        segs = [(a, b) for l in gdal.get(level, []) for a, b in zip(l, l[1:])]
        if not segs:
            problems.append("gdal has no %g" % level)
            continue
        worst = max(min(seg_dist(p, a, b) for a, b in segs) for l in lines for p in l)
        if worst > 0.001:
            problems.append("level %g: %g m from gdal" % (level, worst))
else:
    for name, found in (("ours", ours), ("gdal", gdal)):
        for level, lines in found.items():
            radius = (500 - level) / 0.1
            for l in lines:
                for p in filter(inside, l):
                    off = abs(math.hypot(p[0] - 2000, p[1] - 2000) - radius)
                    if off > 2:
                        problems.append("%s level %g off the circle by %g" % (name, level, off))
                        break
    for level in (350.0, 400.0, 450.0):
        a, b = length(ours.get(level, [])), length(gdal.get(level, []))
        if b == 0 or abs(a - b) > 0.01 * b:
            problems.append("level %g: length %g against gdal %g" % (level, a, b))
print("\n".join(problems[:10]))
)PY",
            {k.check, gdal, oursFile, std::to_string(k.box[0]), std::to_string(k.box[1]),
             std::to_string(k.box[2]), std::to_string(k.box[3])});
        EXPECT_EQ(verdict, "\n") << k.name;
    }
}

} // namespace tcontours_test
} // namespace qv
