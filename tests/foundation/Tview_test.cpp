/*
 * Checks the view that maps world metres to screen pixels and back through its scale, centre,
 * rotation and pixel box. Scale, pixels per millimetre and metres per pixel are tied by mp = scale
 * / (ppmm * 1000), and many tests choose one metre per pixel so that the expected pixels can be
 * worked out by hand. Single points come first, then the line and ring forms that must land on the
 * same pixels, then visibility, zooming, history, and saving or copying a view. The fixture gives
 * each test a fresh view; where the rows of a table share it, each row sets again what it depends
 * on.
 */
#include "foundation/TlongTime.h"
#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "foundation/Tview.h"
#include "platform/gfx/Canvas.h"

#include "FoundationFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace qv::Tview_test {
namespace {

using test::FoundationFixture;

// Ordered comparisons with this value are false, so a limit written as a plain "less than" would
// let it through. Several tables use it to check that such input takes the cautious branch.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t i32max = std::numeric_limits<int32_t>::max();
constexpr int32_t i32min = std::numeric_limits<int32_t>::min();

// Owns one view per test. The view is built after the base fixture is set up and freed before it
// is torn down, so it lives wholly inside the fixture's lifetime.
class TviewTest : public FoundationFixture {
protected:
    void SetUp() override {
        FoundationFixture::SetUp();
        v = std::make_unique<Tview>();
    }
    void TearDown() override {
        v.reset();
        FoundationFixture::TearDown();
    }
    // 4 pixels per millimetre at 1 : 4000 gives exactly 1 metre per pixel.
    void oneMetrePerPixel(TRect box, double cx = 0, double cy = 0) {
        // The order matters: setppmm keeps the scale and works out new metres per pixel, so
        // calling it after setmp would spoil the 1. The rotation is not touched here; a test that
        // turns the view must set it itself.
        v->setppmm(4);
        v->setmp(1);
        v->box = box;
        v->centrex = cx;
        v->centrey = cy;
    }
    std::unique_ptr<Tview> v;
};

// Counts scale events. A test binds onScale to the view's event and must keep the listener alive
// as long as the view may fire it.
struct ScaleListener {
    int fired = 0;
    void onScale(TObject*) { ++fired; }
};

// The metres per pixel follow from the scale: 10000 / (ppmm * 1000). The snap distance is in
// metres, three pixels' worth, so it changes along with the scale.
TEST_F(TviewTest, NewViewHasScreenPixelsScaleTenThousandAndSnapOfThreePixels) {
    const double ppmm = os->getppmm();
    ASSERT_GT(ppmm, 0);
    EXPECT_EQ(v->ppmm(), ppmm);
    EXPECT_TRUE(v->isScreen());
    EXPECT_EQ(v->scale(), 10000);
    EXPECT_DOUBLE_EQ(v->mp(), 10000 / (ppmm * 1000));
    EXPECT_DOUBLE_EQ(v->snap(), 3 * v->mp());
    EXPECT_EQ(v->magnify, 1);
    EXPECT_EQ(v->units, units);
    EXPECT_TRUE(v->box.isEmpty());

    // Doubling the pixels per millimetre keeps the scale at 10000 and halves the metres per pixel.
    // Whether the view counts as a screen follows from the value alone, so putting the old number
    // back makes it one again.
    v->setppmm(ppmm * 2);
    EXPECT_FALSE(v->isScreen());
    EXPECT_EQ(v->scale(), 10000);
    EXPECT_DOUBLE_EQ(v->mp(), 10000 / (ppmm * 2000));
    v->setppmm(ppmm);
    EXPECT_TRUE(v->isScreen());
}

TEST_F(TviewTest, ScaleIsNeverBelowOneThousandthAndSnapsToNeatScalesWhenAsked) {
    struct Row {
        const char* name;
        double value;
        bool neat;
        double want;
    } rows[] = {
        {.name = "zero", .value = 0, .neat = false, .want = 0.001},
        {.name = "negative", .value = -5, .neat = false, .want = 0.001},
        {.name = "not a number", .value = nan, .neat = false, .want = 0.001},
        {.name = "kept as given", .value = 41200, .neat = false, .want = 41200},
        {.name = "first neat scale at or above", .value = 41200, .neat = true, .want = 50000},
        {.name = "a neat scale stays", .value = 7500, .neat = true, .want = 7500},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        v->setppmm(4);
        v->snapPixels = 5;
        v->neatScale = r.neat;
        // Given a value other than 0 so that the reset done by setscale can be seen.
        v->mpy = 3;
        v->setscale(r.value);
        EXPECT_EQ(v->scale(), r.want);
        EXPECT_DOUBLE_EQ(v->mp(), r.want / 4000);
        EXPECT_DOUBLE_EQ(v->snap(), 5 * v->mp());
        EXPECT_EQ(v->mpy, 0);
    }
}

// Screen y grows downwards while world y grows northwards, and the rotation is added clockwise to
// a point's bearing from the centre. A point 10 m north has bearing 0; at rotation 90 it is drawn
// at bearing 90, 10 pixels right of (60, 70), which is (70, 70).
TEST_F(TviewTest, WorldToScreenAndBackFollowBearingsPlusTheRotation) {
    // Box centre pixel (60, 70); world centre (1000, 2000); 1 m per pixel.
    struct Row {
        const char* name;
        double rotation;
        double x, y;
        double wantX, wantY;
    } rows[] = {
        {.name = "east", .rotation = 0, .x = 1010, .y = 2000, .wantX = 70, .wantY = 70},
        {.name = "north", .rotation = 0, .x = 1000, .y = 2010, .wantX = 60, .wantY = 60},
        {.name = "north at 90 lands right",
         .rotation = 90,
         .x = 1000,
         .y = 2010,
         .wantX = 70,
         .wantY = 70},
        {.name = "east at 90 lands below",
         .rotation = 90,
         .x = 1010,
         .y = 2000,
         .wantX = 60,
         .wantY = 80},
        {.name = "north at -90 lands left",
         .rotation = -90,
         .x = 1000,
         .y = 2010,
         .wantX = 50,
         .wantY = 70},
        {.name = "north-east at 45 lands right",
         .rotation = 45,
         .x = 1010,
         .y = 2010,
         .wantX = 60 + 10 * std::sqrt(2.0),
         .wantY = 70},
        {.name = "south-west at 180 lands up-right",
         .rotation = 180,
         .x = 990,
         .y = 1990,
         .wantX = 70,
         .wantY = 60},
        {.name = "centre stays at any rotation",
         .rotation = 33,
         .x = 1000,
         .y = 2000,
         .wantX = 60,
         .wantY = 70},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        oneMetrePerPixel({10, 20, 110, 120}, 1000, 2000);
        v->rotation = r.rotation;
        double xd = 0;
        double yd = 0;
        v->screenXYd(r.x, r.y, xd, yd);
        EXPECT_NEAR(xd, r.wantX, 1e-9);
        EXPECT_NEAR(yd, r.wantY, 1e-9);
        // The way back starts from the unrounded pixel, so it must return the world point itself
        // and not just one within the same pixel.
        double wx = 0;
        double wy = 0;
        v->worldXY(wx, wy, xd, yd);
        EXPECT_NEAR(wx, r.x, 1e-9);
        EXPECT_NEAR(wy, r.y, 1e-9);
    }
}

// A box 101 wide and 51 high has its centre at (50.5, 25.5). Half to even sends 50.5 down to 50,
// 25.5 up to 26 and 51.5 up to 52, so neighbouring halves may land two pixels apart.
TEST_F(TviewTest, OddSizesPutTheCentreOnAHalfPixelThatRoundsHalfToEven) {
    oneMetrePerPixel({0, 0, 101, 51});
    EXPECT_DOUBLE_EQ(v->leftx(), -50.5);
    EXPECT_DOUBLE_EQ(v->rightx(), 50.5);
    EXPECT_DOUBLE_EQ(v->topy(), 25.5);
    EXPECT_DOUBLE_EQ(v->bottomy(), -25.5);
    int32_t xi = 0;
    int32_t yi = 0;
    v->screenXY(0, 0, xi, yi); // (50.5, 25.5)
    EXPECT_EQ(xi, 50);
    EXPECT_EQ(yi, 26);
    v->screenXY(1, 0, xi, yi); // 51.5
    EXPECT_EQ(xi, 52);

    // Rotated by 90 degrees, 10 m north is 10 pixels right of the half-pixel centre.
    v->rotation = 90;
    double xd = 0;
    double yd = 0;
    v->screenXYd(0, 10, xd, yd);
    EXPECT_NEAR(xd, 60.5, 1e-9);
    EXPECT_NEAR(yd, 25.5, 1e-9);
    v->screenXY(0, 10, xi, yi);
    EXPECT_EQ(xi, 60);
    EXPECT_EQ(yi, 26);
    double wx = 0;
    double wy = 0;
    v->worldXY(wx, wy, xd, yd);
    EXPECT_NEAR(wx, 0, 1e-9);
    EXPECT_NEAR(wy, 10, 1e-9);
}

// With mpy at 2 the y axis shows twice the metres: the top edge is 50 * 2 = 100, while the left
// edge stays at -50. A point 10 m north is then 5 pixels above the centre, at 45 instead of 40.
TEST_F(TviewTest, SeparateMetresPerPixelForYLastUntilTheNextScaleChange) {
    oneMetrePerPixel({0, 0, 100, 100});
    v->mpy = 2;
    EXPECT_DOUBLE_EQ(v->topy(), 100);
    EXPECT_DOUBLE_EQ(v->leftx(), -50);
    double xd = 0;
    double yd = 0;
    v->screenXYd(10, 10, xd, yd);
    EXPECT_DOUBLE_EQ(xd, 60);
    EXPECT_DOUBLE_EQ(yd, 45);
    double wx = 0;
    double wy = 0;
    v->worldXY(wx, wy, 60, 45);
    EXPECT_DOUBLE_EQ(wy, 10);
    // Even setting the scale to the value it already has clears mpy, after which y uses the same
    // metres per pixel as x.
    v->setscale(v->scale());
    EXPECT_EQ(v->mpy, 0);
    v->screenXYd(10, 10, xd, yd);
    EXPECT_DOUBLE_EQ(yd, 40);
}

// Converting a double beyond the integer range is undefined in C++, so the value has to be limited
// before the cast. For y the signs swap: -1e12 is far south, hence far down the screen and at the
// maximum.
TEST_F(TviewTest, ScreenPixelsAreClampedToThe32BitRange) {
    oneMetrePerPixel({0, 0, 100, 100});
    int32_t xi = 0;
    int32_t yi = 0;
    v->screenXY(1e12, -1e12, xi, yi);
    EXPECT_EQ(xi, i32max);
    EXPECT_EQ(yi, i32max);
    v->screenXY(-1e12, 1e12, xi, yi);
    EXPECT_EQ(xi, i32min);
    EXPECT_EQ(yi, i32min);
    // A far point stays on its own side in a converted line.
    Tpoints a;
    // 3e9 is above the 32-bit maximum of 2147483647. Wrapped round, it would turn negative and the
    // line would run off to the left instead of to the right.
    ASSERT_TRUE(v->screenXY(Txyvalues{{0, 0}, {3e9, 0}}, a));
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[1].x, i32max);
    EXPECT_GT(a[1].x, a[0].x);
}

// Each pixel is compared only with the last one kept, so repeats in a row collapse while a later
// return to the same pixel stays. For example (0.2, 0.1) maps to (50.2, 49.9), which rounds to the
// (50, 50) already there. The result is true only when at least two points remain, enough to draw
// a line.
TEST_F(TviewTest, LineDropsPointsOnThePixelOfThePointBefore) {
    // Pixel of (x, y) is (x + 50, 50 - y).
    struct Row {
        const char* name;
        Txyvalues line;
        Tpoints want;
        bool result;
    } rows[] = {
        {.name = "empty", .line = {}, .want = {}, .result = false},
        {.name = "all on one pixel",
         .line = {{0, 0}, {0.2, 0.1}, {-0.3, 0.2}},
         .want = {{50, 50}},
         .result = false},
        {.name = "repeats dropped",
         .line = {{0, 0}, {0.1, 0}, {10, 0}, {10, 0.4}, {20, 5}},
         .want = {{50, 50}, {60, 50}, {70, 45}},
         .result = true},
        {.name = "a return to an earlier pixel is kept",
         .line = {{0, 0}, {10, 0}, {0, 0}},
         .want = {{50, 50}, {60, 50}, {50, 50}},
         .result = true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        oneMetrePerPixel({0, 0, 100, 100});
        // Filled with more points than any row converts, so that old content left behind would
        // show up in the comparison.
        Tpoints a{{9, 9}, {9, 9}, {9, 9}, {9, 9}, {9, 9}, {9, 9}, {9, 9}};
        EXPECT_EQ(v->screenXY(r.line, a), r.result);
        EXPECT_EQ(a, r.want);
    }
}

// The points land on (-10, 50), (50, -20) and (60, 40), which span the raw box from (-10, -20) to
// (60, 50). Cutting that to the view's box moves only left and top, to 0.
TEST_F(TviewTest, ConvertedShapeBoxIsKeptRawAndClippedToTheBox) {
    oneMetrePerPixel({0, 0, 100, 100});
    Tpoints a;
    ASSERT_TRUE(v->screenXY(Txyvalues{{-60, 0}, {0, 70}, {10, 10}}, a));
    EXPECT_EQ(v->rawXYbox, (TRect{-10, -20, 60, 50}));
    EXPECT_EQ(v->xyBox, (TRect{0, 0, 60, 50}));
}

// One ring case, shared by two tests. wantPolys holds the number of points of each kept ring, and
// wantPoints holds the points of those rings one after another.
struct RingRow {
    const char* name;
    TpolyXyValues rings;
    TiList wantPolys;
    Tpoints wantPoints = {}; // empty: not checked
};

// Outer ring (0, 0) - (10, 0) ends on pixel (60, 50).
const TpolyXyValues::value_type kOuter{{0, 0}, {10, 0}};

// The first ring is the outer one and is kept however few pixels it has; later rings are holes.
// The repeat check runs on across ring borders: a hole starting at (10, 0) begins on pixel (60,
// 50), where the outer ring ended, and loses that point. Of its five vertices four remain, so it
// is kept; one with four vertices is left with three and goes. After a dropped hole the check
// looks at the last point kept, not at the last point of the dropped hole.
std::vector<RingRow> ringRows() {
    return {
        {.name = "outer ring of two points survives", .rings = {kOuter}, .wantPolys = {2}},
        {.name = "outer ring on one pixel survives",
         .rings = {{{0, 0}, {0.1, 0.1}}},
         .wantPolys = {1},
         .wantPoints = {{50, 50}}},
        {.name = "hole of four pixels kept",
         .rings = {kOuter, {{1, 1}, {3, 1}, {3, 3}, {1, 3}}},
         .wantPolys = {2, 4},
         .wantPoints = {{50, 50}, {60, 50}, {51, 49}, {53, 49}, {53, 47}, {51, 47}}},
        {.name = "hole rounding to three pixels dropped",
         .rings = {kOuter, {{1, 1}, {3, 1}, {3.2, 1}, {3, 3}}},
         .wantPolys = {2},
         .wantPoints = {{50, 50}, {60, 50}}},
        {.name = "hole of three vertices skipped",
         .rings = {kOuter, {{1, 1}, {3, 1}, {3, 3}}},
         .wantPolys = {2}},
        {.name = "hole starting on the outer ring's last pixel loses that point",
         .rings = {kOuter, {{10, 0}, {10, -5}, {15, -5}, {15, 0}, {10, 0}}},
         .wantPolys = {2, 4},
         .wantPoints = {{50, 50}, {60, 50}, {60, 55}, {65, 55}, {65, 50}, {60, 50}}},
        {.name = "and is dropped when that leaves three",
         .rings = {kOuter, {{10, 0}, {10, -5}, {15, -5}, {10, 0}}},
         .wantPolys = {2}},
        {.name = "after a dropped hole the next starts against the last kept point",
         .rings = {kOuter,
                   {{1, 1}, {3, 1}, {3.2, 1}, {3, 3}},
                   {{10, 0}, {10, -5}, {15, -5}, {15, 0}, {10, 0}}},
         .wantPolys = {2, 4},
         .wantPoints = {{50, 50}, {60, 50}, {60, 55}, {65, 55}, {65, 50}, {60, 50}}},
        {.name = "a dropped hole does not stop the next",
         .rings = {kOuter,
                   {{1, 1}, {1.1, 1}, {1.2, 1}, {1.3, 1}},
                   {{1, 1}, {3, 1}, {3, 3}, {1, 3}}},
         .wantPolys = {2, 4}},
    };
}

// The view's box is 100 by 100 around world (0, 0), so a vertex (x, y) has the pixel (x + 50, 50 -
// y).
TEST_F(TviewTest, RingsKeepTheOuterRingAndHolesOfAtLeastFourPixels) {
    for (const RingRow& r : ringRows()) {
        SCOPED_TRACE(r.name);
        oneMetrePerPixel({0, 0, 100, 100});
        Tpoints a;
        TiList polys;
        EXPECT_TRUE(v->screenXY(r.rings, a, polys));
        EXPECT_EQ(polys, r.wantPolys);
        // The counts must add up to the number of points, because a reader walks the flat point
        // list by them. Points of a dropped hole left in the list would shift each ring that
        // follows.
        int32_t total = 0;
        for (int32_t n : polys)
            total += n;
        EXPECT_EQ(static_cast<int32_t>(a.size()), total);
        if (!r.wantPoints.empty()) {
            EXPECT_EQ(a, r.wantPoints);
        }
    }
}

// The plain form is the yardstick here; its own results are checked against the table in the test
// before this one.
TEST_F(TviewTest, RingFormsByReferenceAndIntoBuffersAgreeWithThePlainForm) {
    for (const RingRow& r : ringRows()) {
        SCOPED_TRACE(r.name);
        oneMetrePerPixel({0, 0, 100, 100});
        Tpoints a;
        TiList polys;
        const bool plain = v->screenXY(r.rings, a, polys);

        // Holds pointers to the rings, not copies, so the rows must outlive it. They do: the list
        // that ringRows returns lives until the loop ends.
        TPpolyXYvalues refs;
        for (const Txyvalues& ring : r.rings)
            refs.push_back(&ring);
        Tpoints ra;
        TiList rp;
        EXPECT_EQ(v->screenXY(refs, ra, rp), plain);
        EXPECT_EQ(ra, a);
        EXPECT_EQ(rp, polys);

        // Long buffers keep their length; short ones grow to what the conversion may need.
        for (std::size_t start : {std::size_t{0}, std::size_t{40}}) {
            // The buffers start with -7 and the counts with -1, values the conversion does not
            // produce here, so a slot or count that was not written stands out. Only the first
            // aCnt points and pCnt counts have a meaning afterwards.
            Tpoints ba(start, TPoint{-7, -7});
            TiList bp(start, -7);
            int32_t aCnt = -1;
            int32_t pCnt = -1;
            EXPECT_EQ(v->screenXY(r.rings, ba, bp, aCnt, pCnt), plain);
            ASSERT_EQ(aCnt, static_cast<int32_t>(a.size()));
            ASSERT_EQ(pCnt, static_cast<int32_t>(polys.size()));
            std::size_t vertices = 0;
            for (const Txyvalues& ring : r.rings)
                vertices += ring.size();
            // Room is made for every vertex and ring given, including those dropped later. The row
            // with a dropped hole before a kept one has 2 + 4 + 5 = 11 vertices, so an empty
            // buffer grows to 11 although only 6 points are used.
            EXPECT_EQ(ba.size(), std::max(start, vertices));
            EXPECT_EQ(bp.size(), std::max(start, r.rings.size()));
            EXPECT_EQ(Tpoints(ba.begin(), ba.begin() + aCnt), a);
            EXPECT_EQ(TiList(bp.begin(), bp.begin() + pCnt), polys);
        }
    }
}

// The list forms map many points through one mapping taken for the shape; every point must land
// on the pixel that the single-point form gives it, and the repeats, holes and boxes follow from
// those pixels. Random shapes on views straight and turned, with and without a separate vertical
// scale, a few points far off the 32-bit range or not numbers at all.
TEST_F(TviewTest, ShapesLandOnThePixelsOfTheirPointsOneByOne) {
    // The expected outcome of one conversion: the kept points, the point count of each kept ring,
    // and the box before it is cut to the view.
    struct Want {
        Tpoints a;
        TiList polys;
        TRect raw;
    };
    // The rule on the pixels of the single-point form: a point on the pixel of the point kept
    // before it is dropped, a hole of fewer than four vertices or left with fewer than four
    // pixels goes whole; the box is that of the kept points and of a dropped hole's, started
    // again by a point kept when nothing is kept before it, and left as it was without one.
    const auto want = [this](const TpolyXyValues& rings, TRect raw) {
        // Starts with the box passed in, which is also the answer if no point is kept.
        Want w{{}, {}, raw};
        for (std::size_t i = 0; i < rings.size(); ++i) {
            // Judged by vertices before any is mapped, so such a hole does not widen the box. A
            // hole dropped further down, for having too few pixels, has already widened it.
            if (i > 0 && rings[i].size() < 4)
                continue;
            const std::size_t start = w.a.size();
            for (const xyrec& q : rings[i]) {
                TPoint p;
                v->screenXY(q.x, q.y, p.x, p.y);
                // Looks at the end of the whole list and not of the current ring, which carries
                // the repeat check across ring borders.
                if (!w.a.empty() && p == w.a.back())
                    continue;
                // The list can be empty more than once: after an empty first ring, a hole that is
                // dropped leaves it empty again, and the next hole then starts the box afresh.
                if (w.a.empty())
                    w.raw = {p.x, p.y, p.x, p.y};
                w.raw = {std::min(w.raw.left, p.x), std::min(w.raw.top, p.y),
                         std::max(w.raw.right, p.x), std::max(w.raw.bottom, p.y)};
                w.a.push_back(p);
            }
            // Only an empty first ring gets this far, as short holes were skipped above. It gets
            // no count at all, not a count of 0.
            if (rings[i].empty())
                continue;
            const std::size_t kept = w.a.size() - start;
            // Cutting the list back to where the hole began takes its points out but leaves the
            // box as they made it.
            if (i > 0 && kept < 4)
                w.a.resize(start);
            else
                w.polys.push_back(static_cast<int32_t>(kept));
        }
        return w;
    };
    const TRect box{-30, -20, 130, 90};
    // The common part of a rectangle and the view's box, with no special case for two that do not
    // meet. A box from 200 to 210 in x gives left 200 and right 130, and the view is expected to
    // report the same.
    const auto cut = [&box](const TRect& r) {
        return TRect{std::max(r.left, box.left), std::max(r.top, box.top),
                     std::min(r.right, box.right), std::min(r.bottom, box.bottom)};
    };
    // The seed is fixed, so a failing round comes back when the test is run again, and the trace
    // names its number.
    std::mt19937 rng(20261215u);
    // Dividing a 32-bit draw by 2 to the power 32 gives a fraction from 0 up to but not including
    // 1, which is then stretched over lo to hi.
    const auto uniform = [&](double lo, double hi) {
        return lo + (hi - lo) * static_cast<double>(rng()) / 4294967296.0;
    };
    int64_t dropped = 0;
    int64_t holesDropped = 0;
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE(round);
        // One view serves 50 rounds, so the 3000 rounds cover 60 views. The boxes left by one
        // round carry over into the next, which the shapes without a kept point depend on.
        if (round % 50 == 0) {
            // Whole-metre centres at a metre a pixel put points on whole and half pixels.
            const bool whole = rng() % 2 == 0;
            oneMetrePerPixel(box, whole ? 3 : uniform(-5, 5), whole ? -2 : uniform(-5, 5));
            v->setmp(whole ? 1.0 : std::array{0.37, 1.0, 2.6}[rng() % 3]);
            if (!whole && rng() % 2 == 0)
                v->mpy = v->mp() * uniform(0.5, 2);
            // About one view in three is turned, and the others stay at exactly 0.
            v->rotation = rng() % 3 == 0 ? uniform(-180, 180) : 0;
        }
        // One to four rings with zero to eight vertices each, so empty outer rings and holes below
        // the limit of four both turn up.
        TpolyXyValues rings(1 + rng() % 4);
        for (Txyvalues& ring : rings) {
            const auto n = static_cast<uint32_t>(rng() % 9);
            for (uint32_t k = 0; k < n; ++k) {
                // Out of 40 draws about one is not a number, one lies up to 1e13 away, six fall on
                // whole or half metres where rounding ties occur, and four stay within 0.3 of the
                // vertex before to provoke repeats. The rest lie anywhere within 40 m of the
                // origin on each axis.
                const auto kind = static_cast<uint32_t>(rng() % 40);
                if (kind == 0)
                    ring.push_back({nan, 3});
                else if (kind == 1)
                    ring.push_back({uniform(-1, 1) * 1e13, 5});
                else if (kind < 8)
                    ring.push_back({std::round(uniform(-40, 40)) + (rng() % 2 == 0 ? 0.5 : 0.0),
                                    std::round(uniform(-40, 40)) + (rng() % 2 == 0 ? 0.5 : 0.0)});
                else if (kind < 12 && !ring.empty())
                    ring.push_back({ring.back().x + uniform(-0.3, 0.3), ring.back().y});
                else
                    ring.push_back({uniform(-40, 40), uniform(-40, 40)});
            }
        }
        // Taken from the clipped box, not the raw one: when a shape keeps no point, the raw box is
        // expected to equal the clipped box of the conversion before. It has to be read before the
        // call that replaces it.
        const TRect before = v->xyBox;
        const Want w = want(rings, before);
        // Both lists start with a stray entry, to show that the conversion replaces their content
        // and does not append to it.
        Tpoints a{{9, 9}};
        TiList polys{9};
        // True as soon as one ring survives, even one of a single pixel. The line form below asks
        // for at least two points.
        EXPECT_EQ(v->screenXY(rings, a, polys), !w.polys.empty());
        ASSERT_EQ(a, w.a);
        ASSERT_EQ(polys, w.polys);
        EXPECT_EQ(v->rawXYbox, w.raw);
        EXPECT_EQ(v->xyBox, cut(w.raw));
        std::size_t vertices = 0;
        for (const Txyvalues& ring : rings)
            vertices += ring.size();
        dropped += static_cast<int64_t>(vertices - a.size());
        holesDropped += static_cast<int64_t>(rings.size() - polys.size());
        // The line form is the rule for one ring, kept whatever its size.
        const Want line = want(TpolyXyValues{rings[0]}, v->xyBox);
        Tpoints la{{9, 9}};
        // A single ring is the outer ring in the rule above, so the same helper serves for a line.
        // Its box starts from the clipped box that the ring call has just left.
        EXPECT_EQ(v->screenXY(rings[0], la), line.a.size() > 1);
        ASSERT_EQ(la, line.a);
        EXPECT_EQ(v->rawXYbox, line.raw);
        EXPECT_EQ(v->xyBox, cut(line.raw));
    }
    // Guards the test itself: if the random shapes hardly ever had repeats or short holes, the
    // comparisons would pass without trying those rules. The second count also includes empty
    // first rings, since they get no entry either.
    EXPECT_GT(dropped, 1000);
    EXPECT_GT(holesDropped, 300);
}

// Only the first ring counts. When it is empty the call fails even though the second ring has a
// vertex, and the outputs keep their old values. Otherwise (10, 20) gives 50 + 10 = 60 and 50 - 20
// = 30.
TEST_F(TviewTest, FirstVertexFormNeedsAFirstVertex) {
    oneMetrePerPixel({0, 0, 100, 100});
    int32_t xi = -3;
    int32_t yi = -4;
    EXPECT_FALSE(v->screenXY(TpolyXyValues{}, xi, yi));
    EXPECT_FALSE(v->screenXY(TpolyXyValues{{}, {{1, 1}}}, xi, yi));
    EXPECT_EQ(xi, -3);
    EXPECT_EQ(yi, -4);
    EXPECT_TRUE(v->screenXY(TpolyXyValues{{{10, 20}, {0, 0}}}, xi, yi));
    EXPECT_EQ(xi, 60);
    EXPECT_EQ(yi, 30);
}

// The box is half open, as rectangles of pixels usually are: x = -50 is pixel 0 and inside, x = 50
// is pixel 100 and outside. A margin widens all four sides, so with 1 the pixels from -1 to 100
// count; a negative margin of -1 takes pixel 0 out.
TEST_F(TviewTest, InViewTakesLeftAndTopEdgesInAndRightAndBottomOut) {
    // Pixel of (x, y) is (x + 50, 50 - y) in the box 0..100 x 0..100.
    struct Row {
        const char* name;
        double x, y;
        int32_t margin;
        bool want;
    } rows[] = {
        {.name = "left edge", .x = -50, .y = 0, .margin = 0, .want = true},
        {.name = "right edge", .x = 50, .y = 0, .margin = 0, .want = false},
        {.name = "last column", .x = 49, .y = 0, .margin = 0, .want = true},
        {.name = "top edge", .x = 0, .y = 50, .margin = 0, .want = true},
        {.name = "bottom edge", .x = 0, .y = -50, .margin = 0, .want = false},
        {.name = "margin takes the right edge in", .x = 50, .y = 0, .margin = 1, .want = true},
        {.name = "but not the pixel after", .x = 51, .y = 0, .margin = 1, .want = false},
        {.name = "margin left of the box", .x = -51, .y = 0, .margin = 1, .want = true},
        {.name = "beyond the margin", .x = -52, .y = 0, .margin = 1, .want = false},
        {.name = "negative margin shrinks", .x = -50, .y = 0, .margin = -1, .want = false},
        {.name = "far away", .x = 1e15, .y = 0, .margin = 1000, .want = false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        oneMetrePerPixel({0, 0, 100, 100});
        EXPECT_EQ(v->InView(r.x, r.y, r.margin), r.want);
    }
}

// A box that exactly fills the view needs no clipping, although InView puts its right and bottom
// edges outside. The margin is in pixels, here also metres, so 51 passes with a margin of 1.
// Not-a-number answers true, which is the cautious side. At 45 degrees the corner (40, 40) turns
// to about 56.6 from the centre, beyond 50, while (30, 30) reaches only 42.4.
TEST_F(TviewTest, NeedsClipWhenTheBoxReachesBeyondTheView) {
    // The view shows -50..50 in x and y.
    struct Row {
        const char* name;
        double rotation;
        double x1, y1, x2, y2;
        int32_t margin;
        bool want;
    } rows[] = {
        {.name = "inside",
         .rotation = 0,
         .x1 = -10,
         .y1 = -10,
         .x2 = 10,
         .y2 = 10,
         .margin = 0,
         .want = false},
        {.name = "exactly the view",
         .rotation = 0,
         .x1 = -50,
         .y1 = -50,
         .x2 = 50,
         .y2 = 50,
         .margin = 0,
         .want = false},
        {.name = "beyond the right",
         .rotation = 0,
         .x1 = -10,
         .y1 = -10,
         .x2 = 51,
         .y2 = 10,
         .margin = 0,
         .want = true},
        {.name = "within the margin",
         .rotation = 0,
         .x1 = -10,
         .y1 = -10,
         .x2 = 51,
         .y2 = 10,
         .margin = 1,
         .want = false},
        {.name = "below",
         .rotation = 0,
         .x1 = -10,
         .y1 = -60,
         .x2 = 10,
         .y2 = 10,
         .margin = 0,
         .want = true},
        {.name = "not a number",
         .rotation = 0,
         .x1 = nan,
         .y1 = -10,
         .x2 = 10,
         .y2 = 10,
         .margin = 0,
         .want = true},
        {.name = "corner turned out",
         .rotation = 45,
         .x1 = -40,
         .y1 = -40,
         .x2 = 40,
         .y2 = 40,
         .margin = 0,
         .want = true},
        {.name = "turned box still inside",
         .rotation = 45,
         .x1 = -30,
         .y1 = -30,
         .x2 = 30,
         .y2 = 30,
         .margin = 0,
         .want = false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        oneMetrePerPixel({0, 0, 100, 100});
        v->rotation = r.rotation;
        EXPECT_EQ(v->needsClip(r.x1, r.y1, r.x2, r.y2, r.margin), r.want);
    }
}

TEST_F(TviewTest, BoundsAndRotatedExtentCoverTheTurnedView) {
    struct Row {
        const char* name;
        double rotation;
        double x1, y1, x2, y2;
    } rows[] = {
        {.name = "north up", .rotation = 0, .x1 = -100, .y1 = -50, .x2 = 100, .y2 = 50},
        {.name = "quarter turn swaps the sides",
         .rotation = 90,
         .x1 = -50,
         .y1 = -100,
         .x2 = 50,
         .y2 = 100},
        {.name = "thirty degrees",
         .rotation = 30,
         .x1 = -(100 * std::cos(std::numbers::pi / 6) + 50 * std::sin(std::numbers::pi / 6)),
         .y1 = -(100 * std::sin(std::numbers::pi / 6) + 50 * std::cos(std::numbers::pi / 6)),
         .x2 = 100 * std::cos(std::numbers::pi / 6) + 50 * std::sin(std::numbers::pi / 6),
         .y2 = 100 * std::sin(std::numbers::pi / 6) + 50 * std::cos(std::numbers::pi / 6)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        oneMetrePerPixel({0, 0, 200, 100});
        v->rotation = r.rotation;
        double b[4];
        v->bounds(b[0], b[1], b[2], b[3]);
        double e[4];
        v->RotatedExtent(e[0], e[1], e[2], e[3]);
        const double want[4] = {r.x1, r.y1, r.x2, r.y2};
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(b[i], want[i], 1e-9) << i;
            EXPECT_NEAR(e[i], want[i], 1e-9) << i;
        }
    }
}

// The side that needs more metres per pixel decides: 1030 / 100 = 10.3 in width against 500 / 50 =
// 10 in height. At 4 pixels per millimetre 10.3 becomes a scale of 41200, or 50000 as the next
// neat one.
TEST_F(TviewTest, ZoomToExtentCentresUnrotatesAndFits) {
    struct Row {
        const char* name;
        bool neat;
        double wantScale;
    } rows[] = {
        // Extent 1030 x 500 in a box of 100 x 50: 10.3 m per pixel at 4 pixels per mm.
        {.name = "scale as fitted", .neat = false, .wantScale = 41200},
        {.name = "neat scale when asked", .neat = true, .wantScale = 50000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        v->setppmm(4);
        v->box = {0, 0, 100, 50};
        v->rotation = 30;
        v->neatScale = r.neat;
        // World y grows northwards, so top is the larger of the two y values, unlike in a pixel
        // box.
        v->extent = {.left = 0, .top = 500, .right = 1030, .bottom = 0};
        v->ZoomToExtent();
        EXPECT_EQ(v->rotation, 0);
        EXPECT_EQ(v->centrex, 515);
        EXPECT_EQ(v->centrey, 250);
        EXPECT_NEAR(v->scale(), r.wantScale, 1e-6);
    }
}

// Unlike ZoomToExtent, this form keeps the rotation and picks a neat scale without neatScale being
// set. The margin multiplies the fitted scale before that: 20000 * 1.1 = 22000 goes up to 25000.
// With a quarter turn the 1000 m run along the height of 100 pixels, so 40000 * 1.25 = 50000,
// which is neat already.
TEST_F(TviewTest, ZoomToExtentPlusFitsTheTurnedExtentAtANeatScale) {
    struct Row {
        const char* name;
        double rotation;
        double margin;
        double wantScale;
    } rows[] = {
        // Extent 1000 x 100 in a box of 200 x 100: 5 m per pixel north up, 10 turned a quarter.
        {.name = "north up", .rotation = 0, .margin = 1, .wantScale = 20000},
        {.name = "with a margin", .rotation = 0, .margin = 1.1, .wantScale = 25000},
        {.name = "quarter turn", .rotation = 90, .margin = 1.25, .wantScale = 50000},
        // Turned 30 degrees the extent's box is 916 x 587 m: 5.866 m per pixel, 25810 with the
        // margin.
        {.name = "odd angle", .rotation = 30, .margin = 1.1, .wantScale = 30000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        v->setppmm(4);
        v->box = {0, 0, 200, 100};
        v->rotation = r.rotation;
        v->extent = {.left = 0, .top = 100, .right = 1000, .bottom = 0};
        v->ZoomToExtentPlus(r.margin);
        EXPECT_EQ(v->rotation, r.rotation);
        EXPECT_EQ(v->centrex, 500);
        EXPECT_EQ(v->centrey, 50);
        EXPECT_EQ(v->scale(), r.wantScale);
        for (const xyrec& c : {xyrec{0, 0}, xyrec{0, 100}, xyrec{1000, 100}, xyrec{1000, 0}})
            // A fitted extent may touch the right and bottom edges, which lie outside the box.
            EXPECT_TRUE(v->InView(c.x, c.y, 1)) << c.x << " " << c.y;
    }
}

// Neither form may change anything when there is no area to fit, since the division would give a
// zero or meaningless scale. In the extents the order is left, top, right, bottom, so {0, 0, 100,
// 100} has its top below its bottom and counts as inverted.
TEST_F(TviewTest, ZoomIsRefusedForAnEmptyExtentOrAnEmptyBox) {
    struct Row {
        const char* name;
        boxrec extent;
        TRect box;
    } rows[] = {
        {.name = "no width", .extent = {0, 100, 0, 0}, .box = {0, 0, 100, 100}},
        {.name = "inverted", .extent = {0, 0, 100, 100}, .box = {0, 0, 100, 100}},
        {.name = "not a number", .extent = {0, nan, 100, 0}, .box = {0, 0, 100, 100}},
        {.name = "box without width", .extent = {0, 100, 100, 0}, .box = {5, 0, 5, 100}},
        {.name = "box without height", .extent = {0, 100, 100, 0}, .box = {0, 0, 100, 0}},
        {.name = "inverted box", .extent = {0, 100, 100, 0}, .box = {100, 100, 0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        for (int plus = 0; plus < 2; ++plus) {
            v->setppmm(4);
            v->setscale(12345);
            v->centrex = 7;
            v->centrey = 8;
            // Not 0, because ZoomToExtent turns the view back to 0 when it works. A refusal that
            // came too late would show here.
            v->rotation = 10;
            v->box = r.box;
            v->extent = r.extent;
            if (plus)
                v->ZoomToExtentPlus();
            else
                v->ZoomToExtent();
            EXPECT_EQ(v->scale(), 12345);
            EXPECT_EQ(v->centrex, 7);
            EXPECT_EQ(v->centrey, 8);
            EXPECT_EQ(v->rotation, 10);
        }
    }
}

// Each entry holds the centre and the metres per pixel, so scale 1000 at 4 pixels per millimetre
// is stored as 0.25. The last entry is the view now shown. The event fires on all four calls of
// setscale, including the one that changes nothing, but an entry equal to the last is not added
// again.
TEST_F(TviewTest, HistoryRecordsScaleChangesAndGoesBackOneViewAtATime) {
    ScaleListener listener;
    v->setppmm(4);
    v->recordViews = true;
    v->onScale = TNotifyEvent(&listener, &ScaleListener::onScale);
    v->setscale(1000);
    v->setscale(1000); // the same view again
    v->centrex = 5;    // a move alone records nothing
    v->centrey = 6;
    EXPECT_EQ(v->views.size(), 1u);
    v->setscale(2000);
    v->centrex = 50;
    v->setscale(4000);
    EXPECT_EQ(listener.fired, 4);
    ASSERT_EQ(v->views, (Txyzvalues{{0, 0, 0.25}, {5, 6, 0.5}, {50, 6, 1}}));

    // Removes the newest entry and shows the one before it, which stays in the list as the current
    // view. Stored 0.5 metres per pixel gives back scale 2000, along with the centre at the time
    // of that scale change.
    v->GoToPriorView();
    EXPECT_EQ(v->centrex, 5);
    EXPECT_EQ(v->centrey, 6);
    EXPECT_EQ(v->scale(), 2000);
    EXPECT_EQ(v->views, (Txyzvalues{{0, 0, 0.25}, {5, 6, 0.5}}));
    v->GoToPriorView();
    EXPECT_EQ(v->centrex, 0);
    EXPECT_EQ(v->scale(), 1000);
    EXPECT_EQ(v->views, (Txyzvalues{{0, 0, 0.25}}));
    v->GoToPriorView(); // nothing older
    EXPECT_EQ(v->scale(), 1000);
    EXPECT_EQ(v->views.size(), 1u);

    // Without the switch nothing is recorded and nothing goes back.
    v->recordViews = false;
    v->setscale(8000);
    v->views = {{1, 1, 1}, {2, 2, 2}};
    v->GoToPriorView();
    EXPECT_EQ(v->scale(), 8000);
    EXPECT_EQ(v->views.size(), 2u);
}

// With no handler on the scale event, setscale records nothing even though recordViews is on.
// Calling recordView directly does not depend on the event, and it too leaves out a view equal to
// the last one.
TEST_F(TviewTest, HistoryNeedsTheScaleEvent) {
    v->recordViews = true;
    v->setscale(1000);
    v->setscale(2000);
    EXPECT_TRUE(v->views.empty());
    v->recordView();
    v->recordView();
    EXPECT_EQ(v->views.size(), 1u);
}

// Pixels per millimetre and canvas belong to the output device and do not count. As setppmm keeps
// the scale but changes the metres per pixel, this also shows that the comparison uses the scale.
TEST_F(TviewTest, EqualViewComparesCentreRotationScaleAndBoxExactly) {
    struct Row {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        // Each one changes a fresh view that has just been saved.
        void (*change)(Tview&);
        bool want;
    } rows[] = {
        {.name = "unchanged", .change = [](Tview&) {}, .want = true},
        {.name = "centre x", .change = [](Tview& w) { w.centrex += 1e-9; }, .want = false},
        {.name = "centre y", .change = [](Tview& w) { w.centrey -= 1e-9; }, .want = false},
        {.name = "rotation", .change = [](Tview& w) { w.rotation = 0.001; }, .want = false},
        {.name = "scale", .change = [](Tview& w) { w.setscale(25001); }, .want = false},
        {.name = "box", .change = [](Tview& w) { w.box.right += 1; }, .want = false},
        {.name = "pixels per millimetre alone",
         .change = [](Tview& w) { w.setppmm(7); },
         .want = true},
        {.name = "canvas alone",
         .change =
             [](Tview& w) {
                 // Static because the view keeps the address after the lambda has returned; a
                 // local canvas would be gone by the time the views are compared.
                 static plat::gfx::Canvas other;
                 w.canvas = &other;
             },
         .want = true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Tview w;
        w.setscale(25000);
        w.centrex = 400000.25;
        w.centrey = 300000.5;
        w.box = {0, 0, 640, 480};
        ViewRec saved;
        w.saveView(saved);
        r.change(w);
        EXPECT_EQ(w.equalView(saved), r.want);
    }
}

// Everything is changed in between, so that each restored value must come from the record. The
// pixels per millimetre are checked separately because equalView ignores them; with 4 of them,
// scale 25000 gives back 6.25 metres per pixel.
TEST_F(TviewTest, RestoreViewPutsBackTheSavedView) {
    v->setppmm(4);
    v->setscale(25000);
    v->centrex = 12;
    v->centrey = 34;
    v->rotation = 15;
    v->box = {1, 2, 301, 202};
    ViewRec saved;
    v->saveView(saved);
    v->setppmm(9);
    v->setscale(777);
    v->centrex = v->centrey = v->rotation = 0;
    v->box = {};
    v->restoreView(saved);
    EXPECT_TRUE(v->equalView(saved));
    EXPECT_EQ(v->ppmm(), 4);
    EXPECT_DOUBLE_EQ(v->mp(), 25000 / 4000.0);
}

// The snap distance shows how copied and own values mix: 20000 / (5 * 1000) = 4 metres per pixel
// comes from the source, while the 2 snap pixels are the target's own, which makes 8.
TEST_F(TviewTest, AssignCopiesTheTransformAndTheOwnersStateButNotTheHistory) {
    Tview source;
    source.setppmm(5);
    source.setscale(20000);
    source.mpy = 7;
    source.centrex = 1;
    source.centrey = 2;
    source.worldx = 3;
    source.worldy = 4;
    source.cursorx = 5;
    source.cursory = 6;
    source.box = {1, 2, 3, 4};
    source.rotation = 12;
    TRect crop{9, 9, 9, 9};
    // Copied as a bare pointer, so both views then refer to this one rectangle, and it has to
    // outlive them.
    source.crop = &crop;
    source.tag = 42;
    source.extent = {1, 4, 3, 2};
    source.xyValues = {{1, 1}, {2, 2}};
    source.getLongTime().setstamp("2001-02-03 04:05:06");
    source.views = {{1, 2, 3}};
    source.recordViews = true;
    source.neatScale = true;
    source.snapPixels = 9;
    source.magnify = 3;

    v->snapPixels = 2;
    v->assign(source);
    EXPECT_EQ(v->ppmm(), 5);
    EXPECT_EQ(v->scale(), 20000);
    EXPECT_DOUBLE_EQ(v->mp(), 4);
    EXPECT_EQ(v->mpy, 7);
    EXPECT_DOUBLE_EQ(v->snap(), 2 * 4.0);
    EXPECT_FALSE(v->isScreen());
    // The source values differ from one another and the sums stand for several fields at once: 1 +
    // 2 + 3 + 4 = 10 here and 5 + 6 = 11 below.
    EXPECT_EQ(v->centrex + v->centrey + v->worldx + v->worldy, 10);
    EXPECT_EQ(v->cursorx + v->cursory, 11);
    EXPECT_EQ(v->box, source.box);
    EXPECT_EQ(v->rotation, 12);
    EXPECT_EQ(v->crop, &crop);
    EXPECT_EQ(v->tag, 42);
    EXPECT_EQ(v->extent, source.extent);
    EXPECT_EQ(v->xyValues, source.xyValues);
    ASSERT_NE(v->fLongTime, nullptr);
    // The date is copied into an object of the target's own. Sharing one would let a change in
    // either view show up in the other.
    EXPECT_NE(v->fLongTime.get(), source.fLongTime.get());
    EXPECT_EQ(v->fLongTime->timestamp(), "2001-02-03 04:05:06");
    // Not copied.
    EXPECT_TRUE(v->views.empty());
    EXPECT_FALSE(v->recordViews);
    EXPECT_FALSE(v->neatScale);
    EXPECT_EQ(v->snapPixels, 2);
    EXPECT_EQ(v->magnify, 1);

    // A source without a date frees this view's.
    Tview plain;
    v->assign(plain);
    EXPECT_EQ(v->fLongTime, nullptr);
}

// The zeros are written straight into the fields, past the setters. The target then takes the
// screen's value and not the 3 it had before, and works out the metres per pixel from the copied
// scale instead of copying the 0.
TEST_F(TviewTest, AssignFromAViewWithoutPixelsPerMillimetreTakesTheScreens) {
    Tview source;
    source.setscale(25000);
    source.fppmm = 0;
    source.fmp = 0;
    v->setppmm(3);
    v->assign(source);
    const double screen = os->getppmm();
    EXPECT_EQ(v->ppmm(), screen);
    EXPECT_TRUE(v->isScreen());
    EXPECT_DOUBLE_EQ(v->mp(), 25000 / (screen * 1000));
    EXPECT_EQ(v->scale(), 25000);
}

// Only what was gathered while working goes: history, points, extent, date and magnification.
// Centre, scale and box stay, so the view still shows the same place; the 4000 comes from one
// metre per pixel at 4 pixels per millimetre.
TEST_F(TviewTest, ClearEmptiesTheWorkingStateButKeepsTheTransform) {
    oneMetrePerPixel({0, 0, 50, 50}, 10, 20);
    v->views = {{1, 2, 3}};
    v->xyValues = {{1, 1}};
    v->extent = {1, 2, 3, 4};
    v->magnify = 2;
    (void)v->getLongTime();
    v->clear();
    EXPECT_TRUE(v->views.empty());
    EXPECT_TRUE(v->xyValues.empty());
    EXPECT_EQ(v->extent, boxrec{});
    EXPECT_EQ(v->magnify, 1);
    EXPECT_EQ(v->fLongTime, nullptr);
    EXPECT_EQ(v->centrex, 10);
    EXPECT_EQ(v->scale(), 4000);
    EXPECT_EQ(v->box, (TRect{0, 0, 50, 50}));
}

// The axes are judged separately: three pixels both up and left make a distance of 4.2 but still
// do not count as a move. The sign does not matter, so four up counts just like four right.
TEST_F(TviewTest, ReallyMovedNeedsMoreThanThreePixels) {
    struct Row {
        const char* name;
        int32_t dx, dy;
        bool want;
    } rows[] = {
        {.name = "still", .dx = 0, .dy = 0, .want = false},
        {.name = "three right", .dx = 3, .dy = 0, .want = false},
        {.name = "three up and left", .dx = -3, .dy = -3, .want = false},
        {.name = "four right", .dx = 4, .dy = 0, .want = true},
        {.name = "four up", .dx = 0, .dy = -4, .want = true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        v->downx = 100;
        v->downy = 200;
        v->cursorx = 100 + r.dx;
        v->cursory = 200 + r.dy;
        EXPECT_EQ(v->reallyMoved(), r.want);
    }
    // The distance in x is now 4294967295, which does not fit in a signed 32-bit integer;
    // subtracting in that type would overflow, which is undefined in C++.
    v->downx = i32min;
    v->cursorx = i32max;
    EXPECT_TRUE(v->reallyMoved());
}

} // namespace
} // namespace qv::Tview_test
