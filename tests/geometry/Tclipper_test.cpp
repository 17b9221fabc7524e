#include "geometry/Tclipper.h"

#include "foundation/Tview.h"
#include "geometry/TlinesIntersect.h"

#include "GeosPeer.h"
#include "GrowthTiming.h"
#include "LineManTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace qv::Tclipper_test {
namespace {

using testing_geos::TgeosPeer;
using testing_lm::LineManTest;

constexpr int32_t point = 1;
constexpr int32_t line = 2;
constexpr int32_t polygon = 6;
constexpr int32_t text = 20;

const Txyvalues boxRing{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};

Txyvalues square(double x1, double y1, double x2, double y2) {
    return {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}};
}

Txyvalues reversed(Txyvalues r) {
    std::reverse(r.begin(), r.end());
    return r;
}

class ClipperTest : public LineManTest {
protected:
    Tclipper c{lm};
    TgeosPeer geos;

    // results holds exactly these lines, each point within 1e-9.
    void expectLines(const TpolyXyValues& want) {
        ASSERT_EQ(c.results.size(), want.size());
        for (size_t k = 0; k < want.size(); ++k) {
            ASSERT_EQ(c.results[k].size(), 1u);
            const Txyvalues& got = c.results[k][0];
            ASSERT_EQ(got.size(), want[k].size()) << k;
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_NEAR(got[i].x, want[k][i].x, 1e-9) << k << " " << i;
                EXPECT_NEAR(got[i].y, want[k][i].y, 1e-9) << k << " " << i;
            }
        }
    }

    double areaOf(const TpolyPolyXYvalues& polys) {
        double a = 0;
        for (const TpolyXyValues& p : polys)
            a += lm.area(p);
        return a;
    }
    // Every piece is valid for GEOS and together they are GEOS's intersection of a and b. The
    // segment calculator takes a crossing within 1e-4 of a vertex (in distance or along the
    // segment) at the vertex, so the areas may differ by slivers that thin.
    void expectIntersection(const TpolyPolyXYvalues& pieces, const TpolyXyValues& a,
                            const TpolyXyValues& b) {
        for (const TpolyXyValues& p : pieces)
            EXPECT_EQ(geos.invalidReason(geos.read(testing_geos::polygonWkt(p)).get()), "")
                << testing_geos::polygonWkt(p);
        const auto ga = geos.read(testing_geos::polygonWkt(a));
        const auto gb = geos.read(testing_geos::polygonWkt(b));
        const auto want = geos.own(GEOSIntersection_r(geos.h(), ga.get(), gb.get()));
        ASSERT_NE(want, nullptr);
        const double area = geos.area(want.get());
        if (pieces.empty()) {
            EXPECT_NEAR(area, 0, 1e-9);
            return;
        }
        const auto got = geos.read(testing_geos::multiPolygonWkt(pieces));
        EXPECT_NEAR(geos.symDifferenceArea(got.get(), want.get()), 0, 1e-3 * (1 + area));
    }
};

TEST_F(ClipperTest, ALineAcrossTheBoxIsCutAtAQuarterAndThreeQuarters) {
    const Txyvalues across{{-5, 5}, {15, 5}};
    Tdlist u{99};
    ASSERT_TRUE(c.findCuts(across, boxRing, u));
    EXPECT_EQ(u, (Tdlist{0.25, 0.75}));
    EXPECT_EQ(c.clipToBox(0, 0, 10, 10, {across}, line), Tclipper::clipCut);
    expectLines({{{0, 5}, {10, 5}}});
}

TEST_F(ClipperTest, FindCutsListsEachLineAndLeavesASingleLinesListAloneWhenNothingCrosses) {
    TpolyDlist lists;
    ASSERT_TRUE(c.findCuts({{{-5, 5}, {5, 5}}, {{20, 20}, {30, 30}}, {{5, -5}, {5, 5}, {5, 15}}},
                           boxRing, lists));
    EXPECT_EQ(lists, (TpolyDlist{{0.5}, {}, {0.5, 1.5}}));
    EXPECT_FALSE(c.outside);
    Tdlist u{7};
    EXPECT_FALSE(c.findCuts(Txyvalues{{2, 2}, {3, 3}}, boxRing, u));
    EXPECT_EQ(u, Tdlist{7});
    EXPECT_FALSE(c.findCuts(Txyvalues{{20, 2}, {30, 3}}, boxRing, u));
    EXPECT_TRUE(c.outside);
}

TEST_F(ClipperTest, ACollinearOverlapIsNoCrossing) {
    Tdlist u;
    EXPECT_FALSE(c.findCuts(Txyvalues{{2, 0}, {8, 0}}, boxRing, u));
    EXPECT_FALSE(c.findCuts(Txyvalues{{2, 10}, {8, 10}}, boxRing, u));
    // Along the bottom side, then up and out through the top: the vertex (8, 0) touches the
    // bottom side from the upward segment and the top is crossed; the stretch along the side adds
    // nothing.
    ASSERT_TRUE(c.findCuts(Txyvalues{{2, 0}, {8, 0}, {8, 20}}, boxRing, u));
    EXPECT_EQ(u, (Tdlist{1, 1.5}));
}

TEST_F(ClipperTest, WholeObjectsAreJudgedWithoutCutting) {
    const TpolyXyValues twoRings{square(0, 0, 10, 10), reversed(square(4, 4, 6, 6))};
    struct Row {
        const char* name;
        TpolyXyValues area;
        TpolyXyValues object;
        int32_t type;
        int32_t want;
    } const rows[] = {
        {"line inside", {boxRing}, {{{2, 2}, {8, 3}}}, line, Tclipper::clipUnchanged},
        {"line beside", {boxRing}, {{{12, 2}, {18, 3}}}, line, Tclipper::clipOutside},
        {"line round the box",
         {boxRing},
         {{{-1, -1}, {-1, 11}, {11, 11}}},
         line,
         Tclipper::clipOutside},
        {"point inside", {boxRing}, {{{3, 3}}}, point, Tclipper::clipUnchanged},
        {"text outside", {boxRing}, {{{3, 30}, {3, 3}}}, text, Tclipper::clipOutside},
        {"point in a hole", twoRings, {{{5, 5}}}, point, Tclipper::clipOutside},
        {"text in the polygon", twoRings, {{{1, 5}}}, text, Tclipper::clipUnchanged},
        {"polygon inside", {boxRing}, {square(1, 1, 2, 2)}, polygon, Tclipper::clipUnchanged},
        {"multipoint", twoRings, {{{1, 1}, {2, 2}}}, 10, Tclipper::clipNoAnswer},
        {"line in a hole", twoRings, {{{4.5, 5}, {5.5, 5}}}, line, Tclipper::clipOutside},
        {"line round a polygon",
         twoRings,
         {{{-1, -1}, {-1, 11}, {11, 11}, {11, -1}}},
         line,
         Tclipper::clipOutside},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        c.results = {{{{1, 1}}}};
        EXPECT_EQ(c.clipToPolygon(r.area, r.object, r.type), r.want);
        EXPECT_TRUE(c.results.empty());
    }
}

TEST_F(ClipperTest, APolygonAroundTheBoxGivesTheBoxWithTheHolesInsideIt) {
    const TpolyXyValues big{square(-10, -10, 20, 20), reversed(square(2, 2, 3, 3)),
                            reversed(square(15, 15, 16, 16))};
    ASSERT_EQ(c.clipToBox(0, 0, 10, 10, big, polygon), Tclipper::clipAreaInside);
    EXPECT_EQ(c.results, (TpolyPolyXYvalues{{boxRing, big[1]}}));
    // The same polygon as the clipping area of a polygon object around it: results stay empty.
    EXPECT_EQ(c.clipToPolygon(big, {square(-20, -20, 30, 30)}, polygon), Tclipper::clipAreaInside);
    EXPECT_TRUE(c.results.empty());
}

TEST_F(ClipperTest, ARingInAHoleOfThePolygonIsOutsideIt) {
    const TpolyXyValues donut{square(-10, -10, 20, 20), reversed(square(-5, -5, 15, 15))};
    EXPECT_EQ(c.clipToBox(0, 0, 10, 10, donut, polygon), Tclipper::clipOutside);
    EXPECT_TRUE(c.results.empty());
}

TEST_F(ClipperTest, APolygonOverOneSideKeepsThePartInside) {
    const TpolyXyValues object{square(5, 2, 15, 8)};
    ASSERT_EQ(c.clipToBox(0, 0, 10, 10, object, polygon), Tclipper::clipCut);
    ASSERT_EQ(c.results.size(), 1u);
    EXPECT_EQ(areaOf(c.results), 30);
    expectIntersection(c.results, object, {boxRing});
}

TEST_F(ClipperTest, ACrossingTakenAtAVertexJustOutsideStillCutsAtTheBoxEdge) {
    // The right side runs 5e-5 outside the box: the crossings of the top and bottom sides are
    // taken at their ends, which lie off the box by more than the equality tolerance.
    const TpolyXyValues object{square(5, 2, 10.00005, 8)};
    ASSERT_EQ(c.clipToBox(0, 0, 10, 10, object, polygon), Tclipper::clipCut);
    ASSERT_EQ(c.results.size(), 1u);
    EXPECT_NEAR(areaOf(c.results), 30, 1e-9);
    ASSERT_EQ(c.clipToBox(0, 0, 10, 10, {{{5, 8}, {10.00005, 8}, {10.00005, 9}}}, line),
              Tclipper::clipCut);
    expectLines({{{5, 8}, {10, 8}}});
}

TEST_F(ClipperTest, AnIslandOfTheObjectBecomesAHoleOfThePartHoldingIt) {
    const TpolyXyValues object{square(5, 2, 15, 8), reversed(square(6, 3, 7, 4))};
    ASSERT_EQ(c.clipToBox(0, 0, 10, 10, object, polygon), Tclipper::clipCut);
    ASSERT_EQ(c.results.size(), 1u);
    EXPECT_EQ(c.results[0].size(), 2u);
    EXPECT_EQ(areaOf(c.results), 29);
    expectIntersection(c.results, object, {boxRing});
}

TEST_F(ClipperTest, APolygonAroundAHoleOfTheAreaLosesTheHole) {
    const TpolyXyValues area{square(0, 0, 10, 10), reversed(square(4, 4, 6, 6))};
    const TpolyXyValues object{square(3, 3, 7, 7)};
    ASSERT_EQ(c.clipToPolygon(area, object, polygon), Tclipper::clipCut);
    EXPECT_EQ(areaOf(c.results), 12);
    expectIntersection(c.results, object, area);
    // With a hole of its own as well, still wholly inside.
    const TpolyXyValues holed{square(1, 1, 3, 3), reversed(square(1.5, 1.5, 2, 2))};
    ASSERT_EQ(c.clipToPolygon(area, holed, polygon), Tclipper::clipCut);
    EXPECT_EQ(areaOf(c.results), 3.75);
    expectIntersection(c.results, holed, area);
}

TEST_F(ClipperTest, ALineCrossingTheAreaTwiceLeavesTheMiddleOrTheEnds) {
    const TpolyXyValues area{square(0, 0, 10, 10), reversed(square(4, 4, 6, 6))};
    ASSERT_EQ(c.clipToPolygon(area, {{{-5, 5}, {15, 5}}}, line), Tclipper::clipCut);
    expectLines({{{0, 5}, {4, 5}}, {{6, 5}, {10, 5}}});
}

TEST_F(ClipperTest, CutLineGivesEveryPieceInOrder) {
    const Txyvalues track{{0, 5}, {20, 5}};
    const Txyvalues cutter{{5, 0}, {5, 10}, {15, 10}, {15, 0}};
    ASSERT_EQ(c.cutLine(track, cutter), Tclipper::clipCut);
    expectLines({{{0, 5}, {5, 5}}, {{5, 5}, {15, 5}}, {{15, 5}, {20, 5}}});
    EXPECT_EQ(c.cutLine(track, {{0, 6}, {20, 6}}), Tclipper::clipOutside);
    EXPECT_TRUE(c.results.empty());
}

TEST_F(ClipperTest, CutPolygonWithAStraightCutterGivesTwoPieces) {
    const TpolyXyValues sq{boxRing};
    ASSERT_EQ(c.cutPolygon(sq, {{5, -3}, {5, 13}}), Tclipper::clipCut);
    ASSERT_EQ(c.results.size(), 2u);
    EXPECT_EQ(lm.area(c.results[0]), 50);
    EXPECT_EQ(lm.area(c.results[1]), 50);
    // Across a polygon with a hole: the piece in the hole is left out.
    const TpolyXyValues holed{square(0, 0, 10, 10), reversed(square(4, 4, 6, 6))};
    ASSERT_EQ(c.cutPolygon(holed, {{5, -3}, {5, 13}}), Tclipper::clipCut);
    EXPECT_EQ(areaOf(c.results), 96);
    for (const TpolyXyValues& p : c.results)
        EXPECT_EQ(geos.invalidReason(geos.read(testing_geos::polygonWkt(p)).get()), "");
}

TEST_F(ClipperTest, CutPolygonWithARingInsideGivesTheHoleAndTheIslandRunningOpposite) {
    for (const Txyvalues& ring : {square(2, 2, 4, 4), reversed(square(2, 2, 4, 4))}) {
        ASSERT_EQ(c.cutPolygon({boxRing}, ring), Tclipper::clipCut);
        ASSERT_EQ(c.results.size(), 2u);
        ASSERT_EQ(c.results[0].size(), 2u);
        EXPECT_EQ(c.results[0][0], boxRing);
        EXPECT_EQ(lm.area(c.results[0][1]), -4);
        ASSERT_EQ(c.results[1].size(), 1u);
        EXPECT_EQ(c.results[1][0], reversed(c.results[0][1]));
        EXPECT_EQ(lm.area(c.results[1][0]), 4);
    }
}

TEST_F(ClipperTest, CutPolygonWithAnOpenCutterInsideCutsNothing) {
    EXPECT_EQ(c.cutPolygon({boxRing}, {{2, 2}, {4, 4}, {2, 6}}), Tclipper::clipCutterInside);
    EXPECT_TRUE(c.results.empty());
    EXPECT_EQ(c.cutPolygon({boxRing}, {{20, 2}, {24, 4}}), Tclipper::clipOutside);
}

// A view of 200 x 100 pixels at one metre per pixel, centred on (1000, 500), turned 30 degrees.
class ClipperViewTest : public ClipperTest {
protected:
    void SetUp() override {
        ClipperTest::SetUp();
        view.setppmm(4);
        view.setmp(1);
        view.box = TRect{0, 0, 200, 100};
        view.centrex = 1000;
        view.centrey = 500;
        view.rotation = 30;
    }
    xyrec corner(double px, double py) const {
        xyrec p;
        view.worldXY(p.x, p.y, px, py);
        return p;
    }
    Tview view;
};

TEST_F(ClipperViewTest, ARotatedViewClipsToItsExactRectangle) {
    const TpolyXyValues big{square(0, 0, 2000, 1000)};
    ASSERT_EQ(c.clip(view, big, polygon), Tclipper::clipAreaInside);
    ASSERT_EQ(c.results.size(), 1u);
    ASSERT_EQ(c.results[0].size(), 1u);
    const Txyvalues ring = c.results[0][0];
    ASSERT_EQ(ring.size(), 5u);
    const xyrec want[] = {corner(0, 0), corner(0, 100), corner(200, 100), corner(200, 0)};
    for (const xyrec& w : want) {
        const bool found = std::any_of(ring.begin(), ring.end(), [&](const xyrec& p) {
            return std::fabs(p.x - w.x) < 1e-9 && std::fabs(p.y - w.y) < 1e-9;
        });
        EXPECT_TRUE(found) << w.x << " " << w.y;
    }
    // Brought back to world coordinates the ring runs clockwise again.
    EXPECT_NEAR(lm.area(ring), 200 * 100, 1e-6);

    // A polygon over one edge keeps only what lies on the screen.
    const TpolyXyValues over{square(900, 400, 1100, 600)};
    ASSERT_EQ(c.clip(view, over, polygon), Tclipper::clipCut);
    expectIntersection(c.results, over, {ring});
    for (const TpolyXyValues& p : c.results)
        EXPECT_GT(lm.area(p[0]), 0);
}

TEST_F(ClipperViewTest, ACornerOfTheBoundingBoxIsOutsideTheRotatedView) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    view.bounds(x1, y1, x2, y2);
    // Just inside the bounding box's lower-left corner, far from the turned rectangle.
    const TpolyXyValues nearCorner{{{x1 + 1, y1 + 1}, {x1 + 2, y1 + 1}}};
    EXPECT_EQ(c.clip(view, nearCorner, line), Tclipper::clipOutside);
    EXPECT_EQ(c.clip(view, {{{x1 + 1, y1 + 1}}}, point), Tclipper::clipOutside);
    EXPECT_EQ(c.clip(view, {{{1000, 500}}}, point), Tclipper::clipUnchanged);
    // A line through the centre comes back cut at the rectangle's edges, in world units.
    ASSERT_EQ(c.clip(view, {{{x1, 500}, {x2, 500}}}, line), Tclipper::clipCut);
    ASSERT_EQ(c.results.size(), 1u);
    const Txyvalues& piece = c.results[0][0];
    for (const xyrec& p : {piece.front(), piece.back()}) {
        double sx = 0, sy = 0;
        view.screenXYd(p.x, p.y, sx, sy);
        EXPECT_TRUE(std::fabs(sx) < 1e-9 || std::fabs(sx - 200) < 1e-9 || std::fabs(sy) < 1e-9 ||
                    std::fabs(sy - 100) < 1e-9)
            << sx << " " << sy;
    }
}

TEST_F(ClipperViewTest, AnUnturnedViewClipsToItsBoxGrownByTheMargin) {
    view.rotation = 0;
    const TpolyXyValues across{{{0, 500}, {2000, 500}}};
    ASSERT_EQ(c.clip(view, across, line, 10), Tclipper::clipCut);
    expectLines({{{890, 500}, {1110, 500}}});
    ASSERT_EQ(c.clip(view, across, line), Tclipper::clipCut);
    expectLines({{{900, 500}, {1100, 500}}});
}

TEST_F(ClipperTest, ClippedStarPolygonsAreGeosIntersections) {
    testing_lm::TrandomSource rnd(20261212);
    const TpolyXyValues holedArea{testing_lm::starRing(rnd, 50, 50, 30, 45, 30, true),
                                  testing_lm::starRing(rnd, 50, 50, 6, 12, 9, false)};
    const Txyvalues starArea = testing_lm::starRing(rnd, 50, 50, 20, 35, 17, true);
    for (int k = 0; k < 60; ++k) {
        SCOPED_TRACE(k);
        const double cx = rnd.next(20, 80);
        const double cy = rnd.next(20, 80);
        const TpolyXyValues object{testing_lm::starRing(rnd, cx, cy, 8, 25, 24, true),
                                   testing_lm::starRing(rnd, cx, cy, 2, 5, 7, false)};
        const int32_t toBox = c.clipToBox(30, 35, 70, 60, object, polygon);
        TpolyPolyXYvalues pieces = c.results;
        if (toBox == Tclipper::clipUnchanged)
            pieces = {object};
        expectIntersection(pieces, object, {square(30, 35, 70, 60)});

        const int32_t toLoop = c.clipToLoop(starArea, object, polygon);
        pieces = c.results;
        if (toLoop == Tclipper::clipUnchanged)
            pieces = {object};
        expectIntersection(pieces, object, {starArea});

        const int32_t toArea = c.clipToPolygon(holedArea, object, polygon);
        ASSERT_NE(toArea, Tclipper::clipNoAnswer);
        pieces = c.results;
        if (toArea == Tclipper::clipUnchanged)
            pieces = {object};
        if (toArea == Tclipper::clipAreaInside)
            pieces = {holedArea};
        expectIntersection(pieces, object, holedArea);
    }
}

TEST_F(ClipperTest, CutsRightAcrossAPolygonWithAHoleGiveValidPiecesCoveringIt) {
    testing_lm::TrandomSource rnd(7);
    const TpolyXyValues area{testing_lm::starRing(rnd, 50, 50, 30, 45, 30, true),
                             testing_lm::starRing(rnd, 50, 50, 6, 12, 9, false)};
    const auto whole = geos.read(testing_geos::polygonWkt(area));
    const double total = geos.area(whole.get());
    for (int k = 0; k < 30; ++k) {
        SCOPED_TRACE(k);
        // From beyond the left of the polygon to beyond its right, some through the hole.
        Txyvalues cutter{{-5, rnd.next(20, 80)}};
        for (double x = 20; x <= 105; x += 17)
            cutter.push_back({x, rnd.next(35, 65)});
        ASSERT_EQ(c.cutPolygon(area, cutter), Tclipper::clipCut);
        EXPECT_GE(c.results.size(), 2u);
        double sum = 0;
        for (const TpolyXyValues& p : c.results) {
            const auto g = geos.read(testing_geos::polygonWkt(p));
            EXPECT_EQ(geos.invalidReason(g.get()), "") << testing_geos::polygonWkt(p);
            sum += geos.area(g.get());
        }
        const auto united = geos.own(
            GEOSUnaryUnion_r(geos.h(), geos.read(testing_geos::multiPolygonWkt(c.results)).get()));
        EXPECT_NEAR(sum, total, 1e-9 * total);
        EXPECT_NEAR(geos.symDifferenceArea(united.get(), whole.get()), 0, 1e-9 * total);
    }
}

// Objects on whole coordinates meet the clipping area at vertices and along edges.
TEST_F(ClipperTest, ObjectsTouchingTheAreaAtVerticesAndEdgesGiveValidIntersections) {
    const TpolyXyValues box{square(30, 30, 70, 70)};
    const TpolyXyValues holed{square(20, 20, 80, 80), reversed(square(40, 40, 60, 60))};
    struct Row {
        const char* name;
        const TpolyXyValues* area;
        Txyvalues object;
    } const rows[] = {
        {"a vertex on the box edge, touching from inside",
         &box,
         {{30, 55},
          {32, 44},
          {22, 42},
          {15, 48},
          {-1, 41},
          {0, 56},
          {2, 61},
          {2, 73},
          {9, 81},
          {18, 66},
          {25, 65},
          {35, 62},
          {30, 55}}},
        {"a vertex on the top edge, touching from inside",
         &box,
         {{62, 78},
          {57, 72},
          {50, 62},
          {46, 70},
          {35, 68},
          {28, 77},
          {27, 83},
          {42, 91},
          {44, 100},
          {54, 100},
          {56, 86},
          {59, 85},
          {62, 78}}},
        {"an edge along the hole's edge",
         &holed,
         {{49, 43},
          {41, 36},
          {33, 36},
          {26, 34},
          {19, 43},
          {9, 45},
          {9, 57},
          {18, 62},
          {17, 74},
          {28, 73},
          {33, 60},
          {49, 60},
          {49, 43}}},
        {"a vertex on the hole, touching from outside",
         &holed,
         {{66, 59},
          {60, 57},
          {61, 44},
          {48, 53},
          {35, 47},
          {32, 59},
          {43, 64},
          {44, 68},
          {47, 82},
          {56, 82},
          {59, 70},
          {70, 70},
          {66, 59}}},
        {"a piece whose middle height runs along an edge",
         &holed,
         {{106, 74},
          {102, 64},
          {88, 71},
          {78, 60},
          {77, 70},
          {65, 70},
          {72, 82},
          {67, 93},
          {84, 96},
          {92, 97},
          {95, 87},
          {105, 83},
          {106, 74}}},
        {"pieces on both sides of the hole",
         &holed,
         {{66, 50},
          {56, 49},
          {48, 43},
          {40, 45},
          {34, 45},
          {23, 54},
          {31, 59},
          {31, 68},
          {42, 74},
          {48, 75},
          {55, 64},
          {55, 58},
          {66, 50}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const TpolyXyValues object{r.object};
        ASSERT_EQ(c.clipToPolygon(*r.area, object, polygon), Tclipper::clipCut);
        expectIntersection(c.results, object, *r.area);
    }
}

TEST_F(ClipperTest, CuttersThroughAHoleCornerOrEndingInsideGiveValidPolygons) {
    const TpolyXyValues holed{square(20, 20, 80, 80), reversed(square(40, 40, 60, 60))};
    struct Row {
        const char* name;
        Txyvalues cutter;
        size_t pieces;
    } const rows[] = {
        {"through a corner of the hole",
         {{10, 31}, {25, 35}, {40, 40}, {55, 10}, {70, 78}, {85, 85}, {95, 34}},
         3},
        // Only the stretch from the outer ring to the hole reaches both: it cuts nothing apart.
        {"from outside to the hole, ending inside", {{10, 50}, {45, 50}, {70, 50}}, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(c.cutPolygon(holed, r.cutter), Tclipper::clipCut);
        EXPECT_EQ(c.results.size(), r.pieces);
        EXPECT_EQ(areaOf(c.results), 3200);
        for (const TpolyXyValues& p : c.results)
            EXPECT_EQ(geos.invalidReason(geos.read(testing_geos::polygonWkt(p)).get()), "")
                << testing_geos::polygonWkt(p);
    }
}

// Square holes (anticlockwise) of the given size at random places, their lower left corners in
// the box (x1, y1)-(x2, y2); rounded to whole numbers when asked, so that their edges fall on the
// edges of other rings. They may overlap or nest.
TpolyXyValues randomHoles(testing_lm::TrandomSource& rnd, size_t n, double x1, double y1, double x2,
                          double y2, double size, bool whole) {
    TpolyXyValues holes;
    for (size_t k = 0; k < n; ++k) {
        double x = rnd.next(x1, x2);
        double y = rnd.next(y1, y2);
        if (whole) {
            x = std::round(x);
            y = std::round(y);
        }
        holes.push_back(reversed(square(x, y, x + size, y + size)));
    }
    return holes;
}

// The indexes only spare the walking of rings that cannot answer: the codes, the pieces, their
// rings and their order are those of asking every ring. Spiky objects cut into many pieces with
// holes that become islands (some nested or overlapping), and objects on whole numbers whose
// edges run along the area's holes, so that the boundary test decides.
TEST_F(ClipperTest, IndexedQuestionsGiveThePlainAnswers) {
    testing_lm::TrandomSource rnd(23);
    size_t manyPieces = 0;
    size_t withIslands = 0;
    for (int trial = 0; trial < 24; ++trial) {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        const bool grid = trial % 3 == 2;
        TpolyXyValues area;
        TpolyXyValues object;
        if (grid) {
            // A vertex at every whole number, and the object's corners off them by less than the
            // segment calculator's tolerance in some trials.
            Txyvalues ring;
            for (const Txyvalues& side :
                 {Txyvalues{{0, 0}, {0, 1}}, Txyvalues{{0, 20}, {1, 0}},
                  Txyvalues{{20, 20}, {0, -1}}, Txyvalues{{20, 0}, {-1, 0}}})
                for (double k = 0; k < 20; ++k)
                    ring.push_back({side[0].x + side[1].x * k, side[0].y + side[1].y * k});
            ring.push_back(ring.front());
            area = {std::move(ring)};
            for (Txyvalues& h : randomHoles(rnd, 6, 1, 1, 16, 16, 3, true))
                area.push_back(std::move(h));
            const double x = std::round(rnd.next(-4, 8));
            const double y = std::round(rnd.next(-4, 8));
            const double off = trial % 2 == 0 ? 5e-5 : 0;
            object = {square(x + off, y - off, x + std::round(rnd.next(6, 18)) - off,
                             y + std::round(rnd.next(6, 18)) + off)};
            for (Txyvalues& h : randomHoles(rnd, 5, 0, 0, 18, 18, 2, true))
                object.push_back(std::move(h));
        } else {
            area = {testing_lm::starRing(rnd, 50, 50, 30, 45, 20 + trial * 4, true)};
            for (Txyvalues& h :
                 randomHoles(rnd, 3 + static_cast<size_t>(trial), 32, 32, 62, 62, 6, false))
                area.push_back(std::move(h));
            object = {testing_lm::starRing(rnd, rnd.next(40, 60), rnd.next(40, 60), 10, 70,
                                           12 + trial * 3, true)};
            for (Txyvalues& h :
                 randomHoles(rnd, 4 + 2 * static_cast<size_t>(trial), 10, 10, 85, 85, 5, false))
                object.push_back(std::move(h));
        }
        const Txyvalues cutter{
            {-10, rnd.next(0, 100)}, {rnd.next(20, 80), rnd.next(0, 100)}, {110, rnd.next(0, 100)}};
        struct Row {
            const char* name;
            std::function<int32_t()> run;
        } const rows[] = {
            {"polygon to polygon", [&] { return c.clipToPolygon(area, object, polygon); }},
            {"rings as lines to polygon", [&] { return c.clipToPolygon(area, object, line); }},
            {"polygon to ring", [&] { return c.clipToLoop(area[0], object, polygon); }},
            {"object cut by a line", [&] { return c.cutPolygon(object, cutter); }},
            {"area cut by the object's ring", [&] { return c.cutPolygon(area, object[0]); }},
        };
        for (const bool corners : {false, true}) {
            lm.snaptocorners = corners;
            for (const Row& r : rows) {
                SCOPED_TRACE(testing::Message() << r.name << (corners ? ", snapping" : ""));
                c.useIndex = false;
                const int32_t plainCode = r.run();
                const TpolyPolyXYvalues plain = c.results;
                c.useIndex = true;
                EXPECT_EQ(r.run(), plainCode);
                EXPECT_EQ(c.results, plain);
                manyPieces += plain.size() > 3 ? 1u : 0u;
                for (const TpolyXyValues& p : plain)
                    withIslands += p.size() > 1 ? 1u : 0u;
            }
        }
    }
    lm.snaptocorners = false;
    // The inputs reach the paths the indexes serve.
    EXPECT_GT(manyPieces, 40u);
    EXPECT_GT(withIslands, 40u);
}

// A comb of n teeth, each one wide, standing on a base below the strip y 0 .. 10 and reaching
// above it with a zigzag top of 64 points, with a small hole in each tooth within the strip:
// clipped to the strip it leaves n pieces, each holding one hole, and the object has some 70n
// vertices.
TpolyXyValues holedComb(size_t n) {
    const double right = 2 * static_cast<double>(n) - 1;
    Txyvalues ring{{0, -5}};
    for (size_t i = 0; i < n; ++i) {
        const double x = 2 * static_cast<double>(i);
        if (i > 0) {
            ring.push_back({x - 1, -2});
            ring.push_back({x, -2});
        }
        for (int k = 0; k <= 63; ++k)
            ring.push_back({x + k / 63.0, k % 2 == 0 ? 20.0 : 18.0});
    }
    ring.push_back({right, -5});
    ring.push_back({0, -5});
    TpolyXyValues comb{std::move(ring)};
    for (size_t i = 0; i < n; ++i) {
        const double x = 2 * static_cast<double>(i);
        comb.push_back(reversed(square(x + 0.25, 4, x + 0.75, 6)));
    }
    return comb;
}

// Clipping a polygon into n pieces grows as n log n: the crossings are found, each piece is
// judged against the clipping ring and the object, and each island finds its piece, without
// walking every ring or segment. The strip keeps four vertices: partitioning a ring along n
// chains copies the ring at each cut, which a densely drawn strip would time instead. The pieces
// are counted on a small comb only: on a long strip, cuts close together along one segment are
// judged within the segment calculator's tolerance, a fraction of the segment's length.
TEST_F(ClipperTest, ClippingIntoManyPiecesGrowsNearLinearly) {
    const TpolyXyValues small = holedComb(5);
    ASSERT_EQ(c.clipToLoop(square(-1, 0, 10, 10), small, polygon), Tclipper::clipCut);
    ASSERT_EQ(c.results.size(), 5u);
    for (const TpolyXyValues& p : c.results)
        EXPECT_EQ(p.size(), 2u);
    testing_growth::expectNLogNGrowth(
        [this](size_t n) {
            return std::function<void()>(
                [this, comb = holedComb(n), strip = square(-1, 0, 2 * static_cast<double>(n), 10)] {
                    ASSERT_EQ(c.clipToLoop(strip, comb, polygon), Tclipper::clipCut);
                });
        },
        150);
}

// The same comb clipped to the strip with a hole beside the last tooth grows as n log n too: the
// cuts fall on the piece that holds the hole, and the comb's holes come to the polygon cutter as
// closed chains, each finding its piece without trying the others.
TEST_F(ClipperTest, ClippingIntoManyPiecesAroundAHoleGrowsNearLinearly) {
    const auto holedStrip = [](size_t n) {
        const double right = 2 * static_cast<double>(n);
        return TpolyXyValues{square(-1, 0, right, 10),
                             reversed(square(right - 0.8, 4, right - 0.2, 6))};
    };
    const TpolyXyValues small = holedComb(5);
    ASSERT_EQ(c.clipToPolygon(holedStrip(5), small, polygon), Tclipper::clipCut);
    ASSERT_EQ(c.results.size(), 5u);
    for (const TpolyXyValues& p : c.results)
        EXPECT_EQ(p.size(), 2u);
    testing_growth::expectNLogNGrowth(
        [this, holedStrip](size_t n) {
            return std::function<void()>([this, comb = holedComb(n), area = holedStrip(n)] {
                ASSERT_EQ(c.clipToPolygon(area, comb, polygon), Tclipper::clipCut);
            });
        },
        150);
}
} // namespace
} // namespace qv::Tclipper_test
