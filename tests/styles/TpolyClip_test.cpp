#include "styles/TpolyClip.h"

#include "bitmap/TrawBitmap24.h"
#include "foundation/Tview.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Bitmap.h"
#include "styles/TFancyStyleData.h"
#include "styles/TmicroStyle.h"

#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qv::test::TpolyClip_test {
namespace {

using Pixels = std::set<std::pair<int32_t, int32_t>>;

// A view at one metre a pixel whose world point (x, -y) falls on bitmap pixel (x, y) whatever
// its box: polygons are written in bitmap pixels.
void setupView(Tview& v, TRect box) {
    v.setppmm(1);
    v.setscale(1000);
    v.box = box;
    v.centrex = box.left + box.width() / 2.0;
    v.centrey = -box.top - box.height() / 2.0;
}

Txyvalues ring(std::vector<std::pair<double, double>> pts) {
    Txyvalues r;
    for (auto [x, y] : pts)
        r.push_back({x, -y});
    r.push_back(r.front());
    return r;
}

// Polygon over the rings' own world extent.
bool polygon(TpolyClip& pc, Tview& v, const TpolyXyValues& rings) {
    double minx = 1e300, miny = 1e300, maxx = -1e300, maxy = -1e300;
    for (const auto& r : rings)
        for (const auto& p : r) {
            minx = std::min(minx, p.x);
            miny = std::min(miny, p.y);
            maxx = std::max(maxx, p.x);
            maxy = std::max(maxy, p.y);
        }
    return pc.Polygon(v, rings, minx, miny, maxx, maxy);
}

// Every pixel of the rectangle, both corners included.
Pixels rect(int32_t l, int32_t t, int32_t r, int32_t b) {
    Pixels p;
    for (int32_t y = t; y <= b; ++y)
        for (int32_t x = l; x <= r; ++x)
            p.insert({x, y});
    return p;
}

Pixels minus(Pixels a, const Pixels& b) {
    for (const auto& q : b)
        a.erase(q);
    return a;
}

// The expected pixels that a box and a bitmap of w x h let through.
Pixels seen(const Pixels& p, TRect box, int32_t w, int32_t h) {
    Pixels out;
    for (auto [x, y] : p)
        if (x >= box.left && x < box.right && y >= box.top && y < box.bottom && x >= 0 && y >= 0 &&
            x < w && y < h)
            out.insert({x, y});
    return out;
}

Pixels pixelsOf(TrawBitmap24& bm, TColor background) {
    Pixels p;
    for (int32_t y = 0; y < bm.height(); ++y)
        for (int32_t x = 0; x < bm.width(); ++x) {
            TColor c = 0;
            bm.getPixel(x, y, c);
            if (c != background)
                p.insert({x, y});
        }
    return p;
}

// A random coordinate between lo and hi: a whole pixel, a half pixel (where rounding ties) or any
// value, a third of the time each.
double randomCoordinate(std::mt19937& rnd, double lo, double hi) {
    std::uniform_real_distribution<double> real(lo, hi);
    const double x = real(rnd);
    switch (rnd() % 3) {
    case 0:
        return std::floor(x);
    case 1:
        return std::floor(x) + 0.5;
    default:
        return x;
    }
}

// Boxes at the bitmap's origin, inside it away from the origin, and partly left of and above it.
const std::vector<TRect> kBoxes = {{0, 0, 14, 12}, {2, 3, 16, 15}, {-4, -3, 10, 9}};
constexpr int32_t kW = 14;
constexpr int32_t kH = 12;

struct MaskCase {
    const char* name;
    TpolyXyValues rings;
    Pixels expected;
};

std::vector<MaskCase> maskCases() {
    return {
        {"square", {ring({{2, 2}, {6, 2}, {6, 6}, {2, 6}})}, rect(3, 2, 6, 5)},
        {"square with a hole",
         {ring({{1, 1}, {9, 1}, {9, 9}, {1, 9}}), ring({{4, 4}, {6, 4}, {6, 6}, {4, 6}})},
         minus(rect(2, 1, 9, 8), rect(5, 4, 6, 5))},
        {"the same rings turned the other way",
         {ring({{1, 1}, {1, 9}, {9, 9}, {9, 1}}), ring({{4, 4}, {4, 6}, {6, 6}, {6, 4}})},
         minus(rect(2, 1, 9, 8), rect(5, 4, 6, 5))},
        // Rows 1 to 6 from column 2 to 8 - y: the sloped edge rounds to whole pixels.
        {"triangle",
         {ring({{1, 1}, {7, 1}, {1, 7}})},
         [] {
             Pixels p;
             for (int32_t y = 1; y <= 6; ++y)
                 for (int32_t x = 2; x <= 8 - y; ++x)
                     p.insert({x, y});
             return p;
         }()},
        {"open ring is closed", {{{2, -2}, {6, -2}, {6, -6}, {2, -6}}}, rect(3, 2, 6, 5)},
        {"one pixel wide", {ring({{2, 2}, {3, 2}, {3, 6}, {2, 6}})}, rect(3, 2, 3, 5)},
        {"one pixel high", {ring({{2, 2}, {6, 2}, {6, 3}, {2, 3}})}, rect(3, 2, 6, 2)},
        // Vertices on half pixels go to the even neighbour: 2.5 to 2, 7.5 to 8, 1.5 to 2, 6.5
        // to 6, and on the left -2.5 to -2 and -1.5 to -2.
        {"half pixels round to even",
         {ring({{2.5, 1.5}, {7.5, 1.5}, {7.5, 6.5}, {2.5, 6.5}})},
         rect(3, 2, 8, 5)},
        {"half pixels left of the bitmap round to even",
         {ring({{-2.5, 2.5}, {5.5, 2.5}, {5.5, 5.5}, {-1.5, 5.5}})},
         rect(-1, 2, 6, 5)},
        {"crossing the right and bottom edges",
         {ring({{8, 7}, {40, 7}, {40, 30}, {8, 30}})},
         rect(9, 7, 40, 29)},
        {"enclosing everything",
         {ring({{-50, -50}, {60, -50}, {60, 60}, {-50, 60}})},
         rect(-49, -50, 60, 59)},
    };
}

TEST(TpolyClip, MaskAndOpaqueFillInEveryBoxPosition) {
    for (const MaskCase& c : maskCases())
        for (const TRect& box : kBoxes) {
            SCOPED_TRACE(std::string(c.name) + " box " + std::to_string(box.left) + "," +
                         std::to_string(box.top));
            Tview v;
            setupView(v, box);
            TpolyClip pc;
            // Over the view's extent, then over the polygon's own.
            ASSERT_TRUE(pc.Polygon(v, c.rings));
            ASSERT_TRUE(polygon(pc, v, c.rings));
            Pixels mask;
            for (int32_t y = box.top; y < box.bottom; ++y)
                for (int32_t x = box.left; x < box.right; ++x)
                    if (pc.inPoly(x - box.left, y - box.top))
                        mask.insert({x, y});
            Pixels inBox;
            for (auto [x, y] : c.expected)
                if (x >= box.left && x < box.right && y >= box.top && y < box.bottom)
                    inBox.insert({x, y});
            EXPECT_EQ(mask, inBox);
            TrawBitmap24 bm;
            bm.setsize(kW, kH);
            bm.fillWhite();
            pc.Fill(bm, 0x0000FF);
            EXPECT_EQ(pixelsOf(bm, 0xFFFFFF), seen(c.expected, box, kW, kH));
            // Tinted, and tinted with an edge, the same pixels change.
            bm.fillWhite();
            pc.Fill(bm, 0x0000FF, 50);
            EXPECT_EQ(pixelsOf(bm, 0xFFFFFF), seen(c.expected, box, kW, kH)) << "tinted";
            bm.fillWhite();
            pc.Fill(bm, 0x0000FF, 50, 1, 0x0000FF, 100, false, false);
            EXPECT_EQ(pixelsOf(bm, 0xFFFFFF), seen(c.expected, box, kW, kH)) << "edged";
        }
}

TEST(TpolyClip, PolygonOutsideTheBoxKeepsThePreviousMask) {
    Tview v;
    setupView(v, {0, 0, 14, 12});
    TpolyClip pc;
    ASSERT_TRUE(polygon(pc, v, {ring({{2, 2}, {6, 2}, {6, 6}, {2, 6}})}));
    const std::vector<TpolyXyValues> outside = {
        {ring({{-20, 2}, {-10, 2}, {-10, 6}, {-20, 6}})},
        {ring({{30, 2}, {40, 2}, {40, 6}, {30, 6}})},
        {ring({{2, -20}, {6, -20}, {6, -10}, {2, -10}})},
        {ring({{2, 30}, {6, 30}, {6, 40}, {2, 40}})},
    };
    for (const auto& rings : outside) {
        EXPECT_FALSE(polygon(pc, v, rings));
        EXPECT_TRUE(pc.inPoly(4, 4));
        EXPECT_FALSE(pc.inPoly(8, 8));
    }
}

TEST(TpolyClip, EachPolygonStartsFromAClearMask) {
    // The second polygon must not keep any of the first one's pixels, also where the first one
    // reached further than the second.
    Tview v;
    setupView(v, {0, 0, 14, 12});
    TpolyClip pc;
    ASSERT_TRUE(pc.Polygon(v, {ring({{0, 0}, {13, 0}, {13, 11}, {0, 11}})}));
    ASSERT_TRUE(pc.Polygon(v, {ring({{5, 5}, {8, 5}, {8, 8}, {5, 8}})}));
    Pixels mask;
    for (int32_t y = 0; y < pc.height; ++y)
        for (int32_t x = 0; x < pc.width; ++x)
            if (pc.inPoly(x, y))
                mask.insert({x, y});
    EXPECT_EQ(mask, rect(6, 5, 8, 7));
}

TEST(TpolyClip, BoundaryLinesStopFarOutsideTheBox) {
    Tview v;
    setupView(v, {0, 0, 14, 12});
    TpolyClip pc;
    // The top and bottom edges run into the box and are kept whole; the right edge, wholly
    // beyond the box and further than any band or outline reaches (64 pixels here), is not: no
    // segment joins two points that far right of the box.
    ASSERT_TRUE(polygon(pc, v, {ring({{4, 2}, {300, 2}, {300, 8}, {4, 8}})}));
    ASSERT_EQ(pc.lines.size(), 2u);
    for (const Tpoints& line : pc.lines)
        for (std::size_t i = 1; i < line.size(); ++i)
            EXPECT_FALSE(line[i - 1].x >= 14 + 64 && line[i].x >= 14 + 64);
    // A right edge just beyond the box is kept, as one just below it is: what is drawn along
    // it may reach into the box.
    ASSERT_TRUE(polygon(pc, v, {ring({{4, 2}, {16, 2}, {16, 8}, {4, 8}})}));
    ASSERT_EQ(pc.lines.size(), 1u);
    EXPECT_NE(std::find(pc.lines[0].begin(), pc.lines[0].end(), TPoint{16, 8}), pc.lines[0].end());
}

// An edge band drawn along a polygon edge that lies just outside the view's box reaches into
// it on every side alike: the bitmap comes out as a larger box over the same mapping draws it,
// which is what a map moved by a pan shows beside the strip drawn afresh.
TEST(TpolyClip, EdgeBandsReachInFromJustOutsideEverySide) {
    struct Case {
        const char* name;
        Txyvalues ring;
    };
    const Case cases[] = {
        {"left", ring({{-3, 10}, {40, 10}, {40, 50}, {-3, 50}})},
        {"right", ring({{10, 10}, {63, 10}, {63, 50}, {10, 50}})},
        {"top", ring({{10, -3}, {50, -3}, {50, 40}, {10, 40}})},
        {"bottom", ring({{10, 10}, {50, 10}, {50, 63}, {10, 63}})},
        {"all four", ring({{-3, -2}, {62, -4}, {64, 63}, {-2, 62}})},
        {"slanting across a corner", ring({{-4, 20}, {20, -4}, {40, 40}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool graded : {false, true}) {
            const auto draw = [&](TRect box, TrawBitmap24& bm) {
                Tview v;
                setupView(v, box);
                TpolyClip pc;
                bm.setsize(60, 60);
                bm.fillWhite();
                EXPECT_TRUE(polygon(pc, v, {c.ring}));
                pc.Fill(bm, 0x00FF00, 30, 6, 0x800000, 100, graded, false);
            };
            TrawBitmap24 fitted;
            TrawBitmap24 larger;
            draw({0, 0, 60, 60}, fitted);
            draw({-30, -30, 90, 90}, larger);
            int32_t banded = 0;
            int32_t differ = 0;
            for (int32_t y = 0; y < 60; ++y)
                for (int32_t x = 0; x < 60; ++x) {
                    TColor a = 0;
                    TColor b = 0;
                    fitted.getPixel(x, y, a);
                    larger.getPixel(x, y, b);
                    differ += a != b;
                    // The edge colour is all blue: a banded pixel has more blue than green.
                    banded += ((b >> 16) & 0xFF) > ((b >> 8) & 0xFF);
                }
            EXPECT_GT(banded, 0);
            EXPECT_EQ(differ, 0) << (graded ? "graded" : "solid");
        }
    }
}

TEST(TpolyClip, EachPolygonsBoundaryLinesAreItsOwn) {
    // One clipper drawing polygon after polygon keeps the room of earlier boundaries: its lines
    // must still be those a fresh clipper makes, also after a polygon with more or longer pieces
    // (rings leaving and entering the box split into several lines).
    Tview v;
    setupView(v, {0, 0, 40, 30});
    std::mt19937 random(20261213);
    std::uniform_real_distribution<double> at(-15, 55);
    std::uniform_int_distribution<int> corners(3, 9);
    std::uniform_int_distribution<int> ringCount(1, 3);
    TpolyClip reused;
    for (int k = 0; k < 300; ++k) {
        TpolyXyValues rings;
        for (int r = ringCount(random); r > 0; --r) {
            std::vector<std::pair<double, double>> pts;
            for (int c = corners(random); c > 0; --c)
                pts.emplace_back(at(random), at(random));
            rings.push_back(ring(pts));
        }
        TpolyClip fresh;
        const bool drawn = polygon(fresh, v, rings);
        ASSERT_EQ(polygon(reused, v, rings), drawn) << "polygon " << k;
        if (!drawn)
            continue;
        ASSERT_EQ(reused.lines.size(), fresh.lines.size()) << "polygon " << k;
        for (std::size_t i = 0; i < fresh.lines.size(); ++i) {
            ASSERT_EQ(reused.lines[i].size(), fresh.lines[i].size()) << "polygon " << k;
            for (std::size_t j = 0; j < fresh.lines[i].size(); ++j)
                ASSERT_TRUE(reused.lines[i][j].x == fresh.lines[i][j].x &&
                            reused.lines[i][j].y == fresh.lines[i][j].y)
                    << "polygon " << k << " line " << i << " point " << j;
        }
    }
}

TEST(TpolyClip, ZoomedInEdgeCostsNoMoreThanASmallOne) {
    // An edge spanning 10^12 rows is scanned over the box's rows only.
    Tview v;
    setupView(v, {0, 0, 200, 200});
    TpolyClip pc;
    auto timeWith = [&](double far) {
        return [&pc, &v, far] {
            const TpolyXyValues rings = {ring({{10, 10}, {150, 10}, {150, far}, {10, far}})};
            for (int i = 0; i < 200; ++i)
                EXPECT_TRUE(pc.Polygon(v, rings));
        };
    };
    qv::test::expectTimeRatioBelow(timeWith(400), timeWith(1e12), 4.0, 5, "zoomed-in edge");
    EXPECT_TRUE(pc.inPoly(100, 199));
}

TEST(TpolyClip, ExtremeCoordinatesStayInRange) {
    // Coordinates far beyond any integer, and ones that are not numbers: no overflow, and an
    // enclosing polygon still fills the whole box.
    const double big = 1e300;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        TpolyXyValues rings;
        bool fillsAll;
    };
    const std::vector<Case> cases = {
        {"huge square", {ring({{-big, -big}, {big, -big}, {big, big}, {-big, big}})}, true},
        {"huge triangle", {ring({{-big, -5}, {big, 3}, {4, big}})}, false},
        {"not a number", {ring({{2, 2}, {nan, 2}, {6, 6}, {2, 6}})}, false},
        {"infinity", {ring({{2, 2}, {std::numeric_limits<double>::infinity(), 2}, {6, 6}})}, false},
    };
    for (const Case& c : cases)
        for (const TRect& box : kBoxes) {
            SCOPED_TRACE(std::string(c.name) + " box " + std::to_string(box.left));
            Tview v;
            setupView(v, box);
            TpolyClip pc;
            pc.Polygon(v, c.rings, nan, nan, nan, nan);
            pc.Polygon(v, c.rings, -big, -big, big, big);
            pc.Polygon(v, c.rings);
            TrawBitmap24 bm;
            bm.setsize(kW, kH);
            bm.fillWhite();
            pc.Fill(bm, 0);
            pc.Fill(bm, 0, 50, 2, 0xFF, 50, true, true);
            pc.FillWithHatch(bm, 4, 0, 1, 3);
            if (!c.fillsAll)
                continue;
            for (int32_t y = 0; y < box.height(); ++y)
                for (int32_t x = 0; x < box.width(); ++x) {
                    ASSERT_TRUE(pc.inPoly(x, y)) << x << "," << y;
                }
        }
}

TEST(TpolyClip, TintedAndEdgedFills) {
    Tview v;
    TrawBitmap24 bm;
    for (const TRect& box : kBoxes) {
        SCOPED_TRACE("box " + std::to_string(box.left) + "," + std::to_string(box.top));
        setupView(v, box);
        TpolyClip pc;
        bm.setsize(kW, kH);
        ASSERT_TRUE(pc.Polygon(v, {ring({{2, 2}, {6, 2}, {6, 6}, {2, 6}})}));
        bm.fillWhite();
        pc.Fill(bm, 0x0000FF, 50);
        // 255 + (0 - 255) / 2 = 127.5 rounds to the even 128.
        const Pixels inside = seen(rect(3, 2, 6, 5), box, kW, kH);
        EXPECT_EQ(pixelsOf(bm, 0xFFFFFF), inside);
        for (auto [x, y] : inside) {
            uint8_t r = 0, g = 0, b = 0;
            bm.getPixel(x, y, r, g, b);
            EXPECT_EQ(r, 255);
            EXPECT_EQ(g, 128);
            EXPECT_EQ(b, 128);
        }
    }
}

// Each tinted pixel is the rounded blend of what was there with the fill colour, for every byte
// value the background can hold, and a fill that changes colour or opacity from the one before
// blends with its own.
TEST(TpolyClip, TintedFillsBlendEveryByteWithTheirOwnColourAndOpacity) {
    struct Case {
        const char* name;
        TColor colour;
        double percent;
    };
    const Case cases[] = {
        {.name = "red at half", .colour = 0x0000FF, .percent = 50},
        {.name = "the same again, over what it made", .colour = 0x0000FF, .percent = 50},
        {.name = "another colour at the same opacity", .colour = 0x20C040, .percent = 50},
        {.name = "the same colour at another opacity", .colour = 0x20C040, .percent = 30},
        {.name = "nearly opaque", .colour = 0x808080, .percent = 99},
        {.name = "the first colour again, after the others", .colour = 0x0000FF, .percent = 50},
        {.name = "no opacity leaves every pixel", .colour = 0x00FF00, .percent = 0},
    };
    constexpr int32_t w = 256;
    constexpr int32_t h = 2;
    Tview v;
    setupView(v, {0, 0, w, h});
    TpolyClip pc;
    ASSERT_TRUE(pc.Polygon(v, {ring({{-1, -1}, {w + 1, -1}, {w + 1, h + 1}, {-1, h + 1}})}));
    TrawBitmap24 bm;
    bm.setsize(w, h);
    // Row 0 climbs through every byte value, row 1 falls; the channels differ from each other.
    for (int32_t x = 0; x < w; ++x) {
        const auto up = static_cast<uint8_t>(x);
        const auto down = static_cast<uint8_t>(255 - x);
        bm.setPixel(x, 0, up, down, static_cast<uint8_t>(x / 2));
        bm.setPixel(x, 1, down, up, static_cast<uint8_t>(255 - x / 3));
    }
    const auto blend = [](uint8_t p, uint32_t c, double alpha) {
        return static_cast<uint8_t>(std::nearbyint(p + (static_cast<int32_t>(c) - p) * alpha));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::array<uint8_t, 3>> expected;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint8_t r = 0, g = 0, b = 0;
                bm.getPixel(x, y, r, g, b);
                const auto cv = static_cast<uint32_t>(c.colour);
                const double alpha = c.percent / 100.0;
                expected.push_back({blend(r, cv & 0xFF, alpha), blend(g, (cv >> 8) & 0xFF, alpha),
                                    blend(b, (cv >> 16) & 0xFF, alpha)});
            }
        pc.Fill(bm, c.colour, c.percent);
        std::size_t k = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x, ++k) {
                uint8_t r = 0, g = 0, b = 0;
                bm.getPixel(x, y, r, g, b);
                ASSERT_EQ((std::array<uint8_t, 3>{r, g, b}), expected[k])
                    << "pixel " << x << "," << y;
            }
    }
}

TEST(TpolyClip, ManySmallTintedPolygonsBlendAsOneLargeOne) {
    // Squares of 3 x 3 pixels tiling the bitmap, each tinted alone: a table of blends is worth
    // making only once many of them have been blended, and each pixel must come out the same
    // before and after.
    constexpr int32_t w = 48;
    constexpr int32_t h = 48;
    constexpr TColor colour = 0x3080F0;
    constexpr double percent = 35;
    Tview v;
    setupView(v, {0, 0, w, h});
    TrawBitmap24 bm;
    bm.setsize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            bm.setPixel(x, y, static_cast<uint8_t>(x * 5 + y), static_cast<uint8_t>(255 - x * 3),
                        static_cast<uint8_t>(y * 5));
    const auto blend = [](uint8_t p, uint32_t c) {
        return static_cast<uint8_t>(std::nearbyint(p + (static_cast<int32_t>(c) - p) * 0.35));
    };
    std::vector<std::array<uint8_t, 3>> expected;
    const auto cv = static_cast<uint32_t>(colour);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t r = 0, g = 0, b = 0;
            bm.getPixel(x, y, r, g, b);
            expected.push_back(
                {blend(r, cv & 0xFF), blend(g, (cv >> 8) & 0xFF), blend(b, (cv >> 16) & 0xFF)});
        }
    TpolyClip pc;
    for (int32_t y = 0; y < h; y += 3)
        for (int32_t x = 0; x < w; x += 3) {
            // Columns x to x + 2 and rows y to y + 2, by the mask's rules.
            const double l = x - 1;
            const double t = y;
            ASSERT_TRUE(polygon(pc, v, {ring({{l, t}, {l + 3, t}, {l + 3, t + 3}, {l, t + 3}})}));
            pc.Fill(bm, colour, percent);
        }
    std::size_t k = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x, ++k) {
            uint8_t r = 0, g = 0, b = 0;
            bm.getPixel(x, y, r, g, b);
            ASSERT_EQ((std::array<uint8_t, 3>{r, g, b}), expected[k]) << "pixel " << x << "," << y;
        }
}

TEST(TpolyClip, EdgeBandsAndTheirGreys) {
    Tview v;
    setupView(v, {0, 0, 40, 40});
    TpolyClip pc;
    TrawBitmap24 bm;
    bm.setsize(40, 40);
    const TpolyXyValues square = {ring({{10, 10}, {30, 10}, {30, 30}, {10, 30}})};
    ASSERT_TRUE(pc.Polygon(v, square));

    // Outer graded edge of 3: strokes 6, 4 and 2 wide in greys 64, 128 and 191.
    bm.fillWhite();
    pc.Fill(bm, 0xFFFFFF, 0, 3, 0x000000, 100, true, true);
    ASSERT_TRUE(pc.bm8);
    const std::vector<std::pair<int32_t, int32_t>> greys = {{7, 64}, {8, 128}, {9, 191}};
    for (auto [y, g] : greys) {
        EXPECT_EQ(pc.bm8->rawPixel(20, y), static_cast<uint32_t>(g)) << "row " << y;
        // Outside the polygon: faded towards black by the grey.
        uint8_t r = 0, gg = 0, b = 0;
        bm.getPixel(20, y, r, gg, b);
        EXPECT_EQ(r, static_cast<uint8_t>(255 - g)) << "row " << y;
    }
    // Inside the polygon the outer band leaves the (fully transparent) fill alone.
    uint8_t r = 0, g = 0, b = 0;
    bm.getPixel(20, 11, r, g, b);
    EXPECT_EQ(r, 255);

    // An inner band of 2 shows only inside; the mask of the last fill is cleared first.
    bm.fillWhite();
    pc.Fill(bm, 0xFFFFFF, 0, 2, 0x000000, 100, false, false);
    EXPECT_EQ(pc.bm8->rawPixel(20, 7), 0u);
    bm.getPixel(20, 8, r, g, b);
    EXPECT_EQ(r, 255);
    bm.getPixel(20, 11, r, g, b);
    EXPECT_EQ(r, 0);
    bm.getPixel(20, 20, r, g, b);
    EXPECT_EQ(r, 255);
}

TEST(TpolyClip, PixelHatches) {
    struct Case {
        const char* name;
        int32_t kind, style, width, spacing, dash, dot, gap;
        std::function<bool(int32_t, int32_t)> on; // bitmap pixel lit, before the mask
    };
    const std::vector<Case> cases = {
        {"vertical every 10", 5, 20, 1, 10, 0, 0, 0,
         [](int32_t x, int32_t) { return x % 10 == 0; }},
        {"vertical 2 wide", 5, 20, 2, 5, 0, 0, 0,
         [](int32_t x, int32_t) { return x % 5 == 0 || x % 5 == 4; }},
        {"horizontal dashed 2 on 2 off", 6, 21, 1, 4, 2, 0, 2,
         [](int32_t x, int32_t y) { return y % 4 == 0 && x % 4 < 2; }},
        {"dashes of all zeros are solid", 6, 21, 1, 4, 0, 0, 0,
         [](int32_t, int32_t y) { return y % 4 == 0; }},
        {"a negative gap is solid", 5, 22, 1, 3, 0, 2, -1,
         [](int32_t x, int32_t) { return x % 3 == 0; }},
        {"right hatch at spacing round(5 x 1.414)", 3, 20, 1, 5, 0, 0, 0,
         [](int32_t x, int32_t y) { return (x + y) % 7 == 0; }},
        {"spacing 0 draws nothing", 5, 20, 1, 0, 0, 0, 0, [](int32_t, int32_t) { return false; }},
        {"negative spacing draws nothing", 7, 20, 1, -3, 0, 0, 0,
         [](int32_t, int32_t) { return false; }},
        {"diagonal spacing rounding to 0 draws nothing", 4, 20, 1, 0, 0, 0, 0,
         [](int32_t, int32_t) { return false; }},
    };
    const Pixels square = rect(3, 2, 12, 10);
    for (const Case& c : cases)
        for (const TRect& box : kBoxes) {
            SCOPED_TRACE(std::string(c.name) + " box " + std::to_string(box.left) + "," +
                         std::to_string(box.top));
            Tview v;
            setupView(v, box);
            TpolyClip pc;
            ASSERT_TRUE(pc.Polygon(v, {ring({{2, 2}, {12, 2}, {12, 11}, {2, 11}})}));
            TrawBitmap24 bm;
            bm.setsize(kW, kH);
            bm.fillWhite();
            pc.FillWithHatch(bm, c.kind, c.style, 0x000000, c.width, c.spacing, c.dash, c.dot,
                             c.gap);
            Pixels expected;
            for (auto [x, y] : seen(square, box, kW, kH))
                if (c.on(x, y))
                    expected.insert({x, y});
            EXPECT_EQ(pixelsOf(bm, 0xFFFFFF), expected);
        }
}

// The colours of the runs of non-white pixels along a row (dy 0) or a column, and where each
// run starts.
std::vector<std::pair<int32_t, TColor>> runs(TrawBitmap24& bm, int32_t fixed, bool alongRow,
                                             int32_t from, int32_t to) {
    std::vector<std::pair<int32_t, TColor>> out;
    TColor last = 0xFFFFFF;
    for (int32_t i = from; i < to; ++i) {
        TColor c = 0;
        bm.getPixel(alongRow ? i : fixed, alongRow ? fixed : i, c);
        if (c != 0xFFFFFF && c != last)
            out.push_back({i, c});
        last = c;
    }
    return out;
}

TEST(TpolyClip, PenHatchesAlternateTheirPens) {
    for (const TRect box : {TRect{0, 0, 60, 60}, TRect{5, 7, 65, 67}, TRect{-8, -6, 52, 54}}) {
        SCOPED_TRACE("box " + std::to_string(box.left) + "," + std::to_string(box.top));
        Tview v;
        setupView(v, box);
        TpolyClip pc;
        ASSERT_TRUE(polygon(pc, v, {ring({{4, 4}, {50, 4}, {50, 50}, {4, 50}})}));
        TrawBitmap24 bm;
        bm.setsize(60, 60);

        // Cross hatch with two line sets: red and blue alternate across the columns; the rows
        // start again from red.
        bm.fillWhite();
        pc.FillWithHatch(bm, 7, 20, 0x0000FF, 2, 6, 0, 0, 0, 100, 20, 0xFF0000, 2, 6, 0, 0, 0, 100);
        // Lines 2 wide at multiples of 6 in bitmap coordinates, covering the pixel before
        // them too: the vertical family alternates red and blue from red at the multiples of 12,
        // and the horizontal family starts again from red. Checked along a row and a column
        // that lie between the lines of the other family.
        for (bool alongRow : {true, false}) {
            const int32_t fixed = 21;
            const auto r = runs(bm, fixed, alongRow, 0, 60);
            ASSERT_GE(r.size(), 3u);
            for (std::size_t i = 1; i < r.size(); ++i) {
                const int32_t line = r[i].first + 1;
                EXPECT_EQ(line % 6, 0) << "run at " << r[i].first;
                EXPECT_EQ(r[i].second, line % 12 == 0 ? TColor{0x0000FF} : TColor{0xFF0000})
                    << "run at " << r[i].first;
            }
        }

        // One line set 3 wide at spacing 3 is drawn at spacing 4: lines at multiples of 4
        // covering a pixel on either side.
        bm.fillWhite();
        pc.FillWithHatch(bm, 5, 20, 0x000000, 3, 3, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0);
        Pixels lit = pixelsOf(bm, 0xFFFFFF);

        std::set<int32_t> litCols;
        for (auto [x, y] : lit)
            if (y == 20)
                litCols.insert(x);
        for (int32_t x = std::max(5, box.left); x < std::min(50, box.right); ++x)
            EXPECT_EQ(litCols.count(x) == 1, x % 4 != 2) << "column " << x;
        for (auto [x, y] : lit)
            EXPECT_TRUE(pc.inPoly(x - box.left, y - box.top));

        // A negative spacing draws nothing (a width at or above it would otherwise raise it to 0).
        bm.fillWhite();
        pc.FillWithHatch(bm, 6, 20, 0x000000, -2, -5, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0);
        EXPECT_TRUE(pixelsOf(bm, 0xFFFFFF).empty());
    }
}

// A pen hatch's lines run on past the polygon's box while they are drawn into the grey mask;
// nothing of them may be left there for the next polygon, whose outer edge band takes any grey
// outside itself for its band.
TEST(TpolyClip, PenHatchLeavesNothingInTheMaskForTheNextPolygon) {
    Tview v;
    setupView(v, {0, 0, 120, 50});
    TpolyClip pc;
    TrawBitmap24 bm;
    bm.setsize(120, 50);
    bm.fillWhite();
    ASSERT_TRUE(polygon(pc, v, {ring({{10, 10}, {40, 10}, {40, 40}, {10, 40}})}));
    pc.Fill(bm, 0xFF0000, 0, 3, 0x00FF00, 100, false, true);
    pc.FillWithHatch(bm, 2, 20, 0x000000, 1, 4, 0, 0, 0, 100, 20, 0x000000, 1, 4, 0, 0, 0, 100);
    const Pixels hatched = pixelsOf(bm, 0xFFFFFF);
    ASSERT_FALSE(hatched.empty());
    // Over the whole view: the band's fill reads the mask from the box's left edge.
    ASSERT_TRUE(pc.Polygon(v, {ring({{80, 10}, {110, 10}, {110, 40}, {80, 40}})}));
    pc.Fill(bm, 0xFF0000, 0, 3, 0x00FF00, 100, false, true);
    for (auto [x, y] : minus(pixelsOf(bm, 0xFFFFFF), hatched))
        EXPECT_TRUE(x >= 76 && x <= 113 && y >= 6 && y <= 43) << x << "," << y;
}

TEST(TpolyClip, VertexMarksPointIntoThePolygon) {
    constexpr TColor kGrey = 0x808080, kRed = 0x0000FF, kWhite = 0xFFFFFF;
    for (const TRect& box : kBoxes) {
        SCOPED_TRACE("box " + std::to_string(box.left) + "," + std::to_string(box.top));
        Tview v;
        setupView(v, box);
        TpolyClip pc;
        ASSERT_TRUE(polygon(pc, v, {ring({{1, 1}, {12, 1}, {12, 10}, {1, 10}})}));
        TrawBitmap24 bm;
        bm.setsize(kW, kH);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                bm.setPixel(x, y, kGrey);
        pc.vertices(bm);
        for (auto [x, y] : pixelsOf(bm, kGrey))
            EXPECT_TRUE(pc.inPoly(x - box.left, y - box.top)) << x << "," << y;
        // Only where the whole boundary is visible: a box that cuts it leaves open polylines
        // whose ends take their neighbours from the other end.
        if (box.left > 1 || box.top > 1 || box.right < 13 || box.bottom < 11)
            continue;
        // The mask holds columns 2 to 12 of rows 1 to 9. At the corner (1, 1) the tick runs
        // towards (5, 5), excluded: red on the run and in the 3 x 3 square at the corner, white
        // in the 5 x 5 square and around the run, untouched beyond it and outside the polygon.
        struct Px {
            int32_t x, y;
            TColor c;
        };
        for (const Px& q :
             {Px{2, 2, kRed}, Px{3, 3, kRed}, Px{4, 4, kRed}, Px{2, 1, kRed}, Px{3, 2, kWhite},
              Px{4, 3, kWhite}, Px{5, 4, kWhite}, Px{5, 5, kWhite}, Px{3, 1, kWhite},
              Px{6, 6, kGrey}, Px{1, 1, kGrey}, Px{0, 0, kGrey}, Px{7, 5, kGrey}}) {
            TColor c = 0;
            bm.getPixel(q.x, q.y, c);
            EXPECT_EQ(c, q.c) << q.x << "," << q.y;
        }
    }
}

TEST(TpolyClip, SquareDotsOnTheirGrid) {
    // 2-pixel dots every 5 pixels from the corner of the polygon's extent (grown by a pixel and
    // cut to the box), clipped to the polygon.
    TFillData fd;
    fd.dotsize = 2;
    fd.dotspacing = 5;
    fd.squarespacing = true;
    fd.dotcolour = 0;
    const Pixels square = rect(3, 2, 12, 10);
    for (const TRect& box : kBoxes) {
        SCOPED_TRACE("box " + std::to_string(box.left) + "," + std::to_string(box.top));
        Tview v;
        setupView(v, box);
        TpolyClip pc;
        ASSERT_TRUE(polygon(pc, v, {ring({{2, 2}, {12, 2}, {12, 11}, {2, 11}})}));
        TrawBitmap24 bm;
        bm.setsize(kW, kH);
        bm.fillWhite();
        pc.FillWithDots(bm, fd);
        Pixels dots;
        const int32_t right = std::min(14, box.right);
        const int32_t bottom = std::min(13, box.bottom);
        for (int32_t y = std::max(1, box.top); y < bottom; y += 5)
            for (int32_t x = std::max(1, box.left); x < right; x += 5)
                for (auto q : rect(x, y, x + 1, y + 1))
                    if (square.count(q))
                        dots.insert(q);
        EXPECT_EQ(pixelsOf(bm, 0xFFFFFF), seen(dots, box, kW, kH));

        for (double spacing : {0.0, -5.0}) {
            fd.dotspacing = spacing;
            bm.fillWhite();
            pc.FillWithDots(bm, fd);
            EXPECT_TRUE(pixelsOf(bm, 0xFFFFFF).empty()) << "spacing " << spacing;
        }
        fd.dotspacing = 5;
    }
}

TEST(TpolyClip, RandomDotsRepeatOnEveryRedraw) {
    Tview v;
    setupView(v, {0, 0, 120, 100});
    TFillData fd;
    fd.dotsize = 5;
    fd.dotspacing = 11;
    fd.dotsizerandomness = 40;
    fd.dotspacerandomness = 60;
    fd.dotcolour = 0x112233;
    const TpolyXyValues rings = {ring({{5, 5}, {110, 12}, {100, 95}, {8, 90}}),
                                 ring({{40, 40}, {60, 40}, {60, 60}, {40, 60}})};
    std::vector<Pixels> byKind;
    for (int32_t kind : {0, 1, 2}) {
        SCOPED_TRACE("polygon dots " + std::to_string(kind));
        fd.polygonDots = kind;
        std::vector<Pixels> draws;
        for (int i = 0; i < 2; ++i) {
            TpolyClip pc; // a new object, as every redraw may use another
            ASSERT_TRUE(pc.Polygon(v, rings));
            TrawBitmap24 bm;
            bm.setsize(120, 100);
            for (int again = 0; again < 2; ++again) {
                bm.fillWhite();
                pc.FillWithDots(bm, fd);
                draws.push_back(pixelsOf(bm, 0xFFFFFF));
                for (auto [x, y] : draws.back())
                    ASSERT_TRUE(pc.inPoly(x, y)) << x << "," << y;
            }
        }
        EXPECT_GT(draws[0].size(), 300u);
        for (const Pixels& d : draws)
            EXPECT_EQ(d, draws[0]);
        byKind.push_back(draws[0]);
    }
    // Outlined and filled polygon dots are not the square ones.
    EXPECT_NE(byKind[1], byKind[0]);
    EXPECT_NE(byKind[2], byKind[0]);
    EXPECT_NE(byKind[2], byKind[1]);
}

TEST(TpolyClip, MaskOfACollection) {
    // Two polygons (one with a hole) and a line; a polygon outside the view adds nothing.
    for (const TRect& box : kBoxes) {
        SCOPED_TRACE("box " + std::to_string(box.left) + "," + std::to_string(box.top));
        Tview v;
        setupView(v, box);
        TgobArray objects;
        objects.add(6, TpolyXyValues{ring({{1, 1}, {7, 1}, {7, 7}, {1, 7}}),
                                     ring({{3, 3}, {5, 3}, {5, 5}, {3, 5}})});
        objects.add(6, TpolyXyValues{ring({{9, 2}, {12, 2}, {12, 9}, {9, 9}})});
        objects.add(2, TpolyXyValues{ring({{0, 9}, {13, 9}, {13, 11}, {0, 11}})});
        objects.add(6, TpolyXyValues{ring({{100, 100}, {120, 100}, {120, 120}})});
        TpolyClip pc;
        pc.makeMask(v, objects);
        const Pixels expected = [] {
            Pixels p = minus(rect(2, 1, 7, 6), rect(4, 3, 5, 4));
            for (auto q : rect(10, 2, 12, 8))
                p.insert(q);
            return p;
        }();
        Pixels mask;
        for (int32_t y = 0; y < pc.height; ++y)
            for (int32_t x = 0; x < pc.width; ++x)
                if (pc.inPoly(x, y))
                    mask.insert({x + box.left, y + box.top});
        Pixels inBox;
        for (auto [x, y] : expected)
            if (x >= box.left && x < box.right + 1 && y >= box.top && y < box.bottom + 1)
                inBox.insert({x, y});
        EXPECT_EQ(mask, inBox);
        EXPECT_FALSE(pc.found);
    }
}

TEST(TpolyClip, HugeWidthsAndDotsCostNoMoreThanTheBitmap) {
    // A line width or dot size far beyond the bitmap is drawn clipped: the time of a fill does
    // not follow the size (timed against a size that just covers the bitmap).
    Tview v;
    setupView(v, {0, 0, 60, 40});
    TpolyClip pc;
    ASSERT_TRUE(pc.Polygon(v, {ring({{2, 2}, {55, 2}, {55, 35}, {2, 35}})}));
    TrawBitmap24 bm;
    bm.setsize(60, 40);
    auto repeat = [](auto&& draw) {
        return [draw] {
            for (int i = 0; i < 20; ++i)
                draw();
        };
    };
    for (int32_t kind : {3, 5, 6, 10}) {
        SCOPED_TRACE("hatch kind " + std::to_string(kind));
        auto hatch = [&](int32_t width) {
            return repeat([&pc, &bm, kind, width] { pc.FillWithHatch(bm, kind, 0, width, 30); });
        };
        qv::test::expectTimeRatioBelow(hatch(200), hatch(2000000000), 4.0, 5, "hatch");
        bm.fillWhite();
        pc.FillWithHatch(bm, kind, 0, 2000000000, 30);
        EXPECT_FALSE(pixelsOf(bm, 0xFFFFFF).empty());
    }
    TFillData fd;
    fd.dotspacing = 30;
    fd.dotcolour = 0;
    for (int32_t kind : {0, 2}) {
        SCOPED_TRACE("dots " + std::to_string(kind));
        fd.polygonDots = kind;
        auto dots = [&](double size) {
            return repeat([&pc, &bm, &fd, size] {
                fd.dotsize = size;
                pc.FillWithDots(bm, fd);
            });
        };
        qv::test::expectTimeRatioBelow(dots(100), dots(1e12), 4.0, 5, "dots");
        bm.fillWhite();
        fd.dotsize = 1e12;
        pc.FillWithDots(bm, fd);
        EXPECT_EQ(pixelsOf(bm, 0xFFFFFF), rect(3, 2, 55, 34));
    }
}

TEST(TpolyClip, SizesToPixels) {
    Tview v;
    setupView(v, {0, 0, 10, 10});
    v.setppmm(3.78);
    TpolyClip pc;
    pc.fview = &v;
    EXPECT_EQ(pc.px(0.1), 1);
    EXPECT_DOUBLE_EQ(pc.pxd(0.1), 1.0);
    EXPECT_EQ(pc.px(0), 0);
    EXPECT_EQ(pc.px(10), 38); // 37.8

    // Ground sizes under a legend scale: 1:25,000 at 4 pixels a millimetre is 6.25 m a pixel,
    // and the view's own scale is not touched.
    v.setppmm(4);
    v.setscale(10000);
    struct Counter : plat::TObject {
        int events = 0;
        void onScale(plat::TObject*) { ++events; }
    } counter;
    v.onScale = plat::TNotifyEvent(&counter, &Counter::onScale);
    pc.asmetres = true;
    r_microStyle::scaleForLegend = 25000;
    EXPECT_DOUBLE_EQ(pc.pxd(62.5), 10.0);
    r_microStyle::scaleForLegend = 0;
    EXPECT_DOUBLE_EQ(pc.pxd(62.5), 25.0);
    EXPECT_DOUBLE_EQ(v.scale(), 10000);
    EXPECT_EQ(counter.events, 0);
}

// A ring lying wholly inside the box is scanned in whole pixels without clipping; asking for the
// world coordinates of the boundary takes the clipping path for every ring. Both must give the
// same mask, extent and boundary lines for rings inside, across and outside the box, with
// half-pixel ties, repeated vertices, flat runs, open rings and holes.
TEST(TpolyClip, RingsInsideTheBoxScanAsTheClippingPathDoes) {
    std::mt19937 rnd(20261214u);
    const TRect box{0, 0, 40, 30};
    Tview v;
    setupView(v, box);
    TpolyClip direct;
    TpolyClip clipped;
    clipped.wantWorldXY = true;
    auto coordinate = [&](double lo, double hi) { return randomCoordinate(rnd, lo, hi); };
    for (int k = 0; k < 3000; ++k) {
        // Most inside the box, some across its edges.
        const bool inside = k % 4 != 0;
        const double lo = inside ? 0 : -4;
        TpolyXyValues rings;
        const int nRings = k % 7 == 0 ? 2 : 1;
        for (int r = 0; r < nRings; ++r) {
            const int n = 2 + static_cast<int>(rnd() % 10);
            const double cx = coordinate(lo + 3, inside ? 36 : 43);
            const double cy = coordinate(lo + 3, inside ? 26 : 33);
            Txyvalues ring;
            for (int i = 0; i < n; ++i) {
                double x = std::clamp(cx + coordinate(-3, 3), lo, inside ? 39.4 : 44.0);
                double y = std::clamp(cy + coordinate(-3, 3), lo, inside ? 29.4 : 34.0);
                if (!ring.empty() && rnd() % 5 == 0)
                    y = -ring.back().y; // a flat run
                if (!ring.empty() && rnd() % 9 == 0) {
                    x = ring.back().x; // a repeated vertex
                    y = -ring.back().y;
                }
                ring.push_back({x, -y});
            }
            if (rnd() % 3 != 0)
                ring.push_back(ring.front());
            rings.push_back(std::move(ring));
        }
        SCOPED_TRACE(k);
        ASSERT_EQ(polygon(direct, v, rings), polygon(clipped, v, rings));
        ASSERT_EQ(direct.found, clipped.found);
        ASSERT_EQ(direct.a, clipped.a);
        ASSERT_EQ(direct.lines, clipped.lines);
        if (!direct.found)
            continue;
        ASSERT_EQ(direct.scope, clipped.scope);
        ASSERT_EQ(direct.bounds, clipped.bounds);
    }
}

// A small ring's mask kept in a block of its own answers and fills as the whole box's mask does,
// one polygon after another in the same rasteriser: tiny, flat, self-crossing, at the box's edges
// and across them, with two rings, with a world box too small for the ring, and after the box
// changes size.
TEST(TpolyClip, SmallMasksAnswerAsTheWholeMask) {
    struct Case {
        const char* name;
        TpolyXyValues rings;
        double shrink = 0; // the world box given is this much smaller on every side
    };
    const std::vector<Case> cases{
        {"square", {ring({{2, 2}, {6, 2}, {6, 6}, {2, 6}})}},
        {"one pixel", {ring({{5, 5}, {6, 5}, {6, 6}})}},
        {"a point", {ring({{7, 7}, {7, 7}, {7, 7}})}},
        {"flat", {ring({{3, 4}, {12, 4}, {8, 4}})}},
        {"bow tie", {ring({{2, 2}, {12, 9}, {12, 2}, {2, 9}})}},
        {"star", {ring({{8, 1}, {10, 14}, {2, 5}, {15, 5}, {5, 14}})}},
        {"top left corner", {ring({{0, 0}, {5, 0}, {0, 5}})}},
        {"bottom right corner", {ring({{39, 29}, {33, 29}, {39, 22}})}},
        {"across the left edge", {ring({{-3, 4}, {6, 2}, {5, 9}})}},
        {"across the bottom edge", {ring({{10, 25}, {16, 34}, {6, 33}})}},
        {"hole", {ring({{2, 2}, {12, 2}, {12, 12}, {2, 12}}), ring({{5, 5}, {9, 5}, {9, 9}})}},
        {"half pixels", {ring({{2.5, 3.5}, {9.5, 2.5}, {7.5, 8.5}, {3.5, 7.5}})}},
        {"world box too small", {ring({{4, 4}, {14, 5}, {9, 13}})}, 3},
        {"wide", {ring({{0, 1}, {39, 3}, {20, 6}})}},
    };
    const auto draw = [](TpolyClip& pc, Tview& v, const Case& c) {
        double minx = 1e300, miny = 1e300, maxx = -1e300, maxy = -1e300;
        for (const auto& r : c.rings)
            for (const auto& p : r) {
                minx = std::min(minx, p.x);
                miny = std::min(miny, p.y);
                maxx = std::max(maxx, p.x);
                maxy = std::max(maxy, p.y);
            }
        return pc.Polygon(v, c.rings, minx + c.shrink, miny + c.shrink, maxx - c.shrink,
                          maxy - c.shrink);
    };
    // Every pixel's inside answer, with a margin beyond the box.
    const auto mask = [](const TpolyClip& pc, const TRect& box) {
        std::vector<bool> m;
        for (int32_t y = -2; y < box.height() + 3; ++y)
            for (int32_t x = -2; x < box.width() + 3; ++x)
                m.push_back(pc.inPoly(x, y));
        return m;
    };
    const auto fills = [](TpolyClip& pc, int32_t w, int32_t h) {
        std::vector<uint8_t> out;
        TrawBitmap24 bm;
        bm.setsize(w, h);
        for (int pass = 0; pass < 3; ++pass) {
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < 3 * w; ++x)
                    bm.rowPt(y)[x] = static_cast<uint8_t>(x * 7 + y * 13);
            if (pass == 0)
                pc.Fill(bm, 0x3366CC, 60);
            else if (pass == 1)
                pc.Fill(bm, 0x3366CC);
            else
                pc.Fill(bm, 0x3366CC, 40, 2, 0x202020, 80, true, false);
            for (int32_t y = 0; y < h; ++y)
                out.insert(out.end(), bm.rowPt(y), bm.rowPt(y) + 3 * w);
        }
        return out;
    };
    Tview v;
    TpolyClip whole;
    TpolyClip small;
    small.smallMasks = true;
    // Each case after every other, so that each follows masks of both kinds; then again in a
    // larger box, which the rasterisers meet with a small mask still set.
    for (const TRect& box : {TRect{0, 0, 40, 30}, TRect{0, 0, 48, 36}}) {
        setupView(v, box);
        for (const Case& before : cases)
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(before.name) + " then " + c.name);
                ASSERT_EQ(draw(whole, v, before), draw(small, v, before));
                const bool drawn = draw(whole, v, c);
                ASSERT_EQ(drawn, draw(small, v, c));
                ASSERT_EQ(whole.found, small.found);
                ASSERT_EQ(whole.lines, small.lines);
                ASSERT_EQ(mask(whole, box), mask(small, box));
                if (!drawn || !whole.found)
                    continue;
                ASSERT_EQ(whole.scope, small.scope);
                ASSERT_EQ(whole.bounds, small.bounds);
                ASSERT_EQ(fills(whole, box.width(), box.height()),
                          fills(small, box.width(), box.height()));
            }
    }
}

// Small rings kept in a block of their own are scanned from their crossings; the clipping path
// (asked for by wanting the world coordinates of the boundary) toggles the whole box's mask. One
// random small ring after another, inside the box, at its edges and across them, with half-pixel
// ties, repeated vertices, flat runs, self-crossings and open rings, and with boxes off the
// bitmap's origin and larger than the bitmap: the two must agree on every answer and every
// filled byte.
TEST(TpolyClip, SmallRingsScanAsTheClippingPathDoes) {
    std::mt19937 rnd(20261215u);
    auto coordinate = [&](double lo, double hi) { return randomCoordinate(rnd, lo, hi); };
    constexpr int32_t kBmW = 32;
    constexpr int32_t kBmH = 24;
    const auto pattern = [](TrawBitmap24& bm) {
        bm.setsize(kBmW, kBmH);
        for (int32_t y = 0; y < kBmH; ++y)
            for (int32_t x = 0; x < 3 * kBmW; ++x)
                bm.rowPt(y)[x] = static_cast<uint8_t>(x * 11 + y * 29);
    };
    const auto bytes = [](TrawBitmap24& bm) {
        std::vector<uint8_t> out;
        for (int32_t y = 0; y < kBmH; ++y)
            out.insert(out.end(), bm.rowPt(y), bm.rowPt(y) + 3 * kBmW);
        return out;
    };
    for (const TRect& box : {TRect{0, 0, 40, 30}, TRect{-5, -4, 35, 26}}) {
        SCOPED_TRACE("box " + std::to_string(box.left) + "," + std::to_string(box.top));
        Tview v;
        setupView(v, box);
        TpolyClip small;
        small.smallMasks = true;
        TpolyClip clipped;
        clipped.wantWorldXY = true;
        TrawBitmap24 bmSmall;
        TrawBitmap24 bmClipped;
        pattern(bmSmall);
        pattern(bmClipped);
        for (int k = 0; k < 4000; ++k) {
            SCOPED_TRACE(k);
            // Mostly well inside; every fifth ring is centred near an edge of the box.
            const bool nearEdge = k % 5 == 0;
            const double cx = nearEdge ? (rnd() % 2 != 0 ? box.left + coordinate(-2, 3)
                                                         : box.right + coordinate(-3, 2))
                                       : coordinate(box.left + 4, box.right - 4);
            const double cy = nearEdge ? coordinate(box.top - 2, box.bottom + 2)
                                       : coordinate(box.top + 4, box.bottom - 4);
            const double radius = 0.4 + static_cast<double>(rnd() % 60) / 10;
            const int n = 2 + static_cast<int>(rnd() % 13);
            Txyvalues r;
            for (int i = 0; i < n; ++i) {
                double x = cx + coordinate(-radius, radius);
                double y = cy + coordinate(-radius, radius);
                if (!r.empty() && rnd() % 5 == 0)
                    y = -r.back().y; // a flat run
                if (!r.empty() && rnd() % 9 == 0) {
                    x = r.back().x; // a repeated vertex
                    y = -r.back().y;
                }
                r.push_back({x, -y});
            }
            if (rnd() % 3 != 0)
                r.push_back(r.front());
            const TpolyXyValues rings{r};
            // Now and then the world box given is smaller than the ring.
            double minx = 1e300, miny = 1e300, maxx = -1e300, maxy = -1e300;
            for (const auto& p : r) {
                minx = std::min(minx, p.x);
                miny = std::min(miny, p.y);
                maxx = std::max(maxx, p.x);
                maxy = std::max(maxy, p.y);
            }
            const double shrink = k % 11 == 0 ? 1.5 : 0;
            const bool drawn =
                small.Polygon(v, rings, minx + shrink, miny + shrink, maxx - shrink, maxy - shrink);
            ASSERT_EQ(drawn, clipped.Polygon(v, rings, minx + shrink, miny + shrink, maxx - shrink,
                                             maxy - shrink));
            if (!drawn)
                continue;
            ASSERT_EQ(small.found, clipped.found);
            ASSERT_EQ(small.lines, clipped.lines);
            ASSERT_EQ(small.scope, clipped.scope);
            for (int32_t y = -2; y < box.height() + 3; ++y)
                for (int32_t x = -2; x < box.width() + 3; ++x)
                    ASSERT_EQ(small.inPoly(x, y), clipped.inPoly(x, y)) << x << "," << y;
            if (!small.found)
                continue;
            ASSERT_EQ(small.bounds, clipped.bounds);
            for (TpolyClip* pc : {&small, &clipped}) {
                TrawBitmap24& bm = pc == &small ? bmSmall : bmClipped;
                switch (k % 4) {
                case 0:
                    pc->Fill(bm, 0x3366CC);
                    break;
                case 3:
                    pc->Fill(bm, 0x102030, 70, 1, 0x202020, 80, false, false);
                    break;
                default:
                    pc->Fill(bm, k % 8 < 4 ? 0x3366CC : 0x80F020, 20 + k % 3 * 25.0);
                    break;
                }
            }
            ASSERT_EQ(bytes(bmSmall), bytes(bmClipped));
        }
    }
}

} // namespace
} // namespace qv::test::TpolyClip_test
