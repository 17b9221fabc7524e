// Polygon tidying: overlaps made disjoint (checked against GEOS's union and intersections),
// lines to polygons, stitching, and the three snapping operations.

#include "TopologyFixture.h"
#include "geometry/GeosPeer.h"

#include "support/TimeRatio.h"
#include "topology/TpolyTidy.h"

#include <chrono>
#include <string>
#include <vector>

namespace qv::test::TpolyTidy_test {
namespace {

using testing_geos::TgeosPeer;

// The corners run up the left side first, so the ring is clockwise as long as l < r and b < t;
// swapping one pair would turn it the other way. The first corner is repeated to close the ring.
Txyvalues rect(double l, double b, double r, double t) {
    return {{l, b}, {l, t}, {r, t}, {r, b}, {l, b}};
}

class PolyTidyTest : public TopologyFixture {
protected:
    TgeosPeer geos;
    TpolyTidy tidy;

    // The column is added with the first polygon only, so the name sits in column 0 for the whole
    // drawing, and that is where the tests read it back. The drawing must therefore start without
    // columns of its own.
    Tgob* named(TgobArray& g, const TpolyXyValues& rings, const std::string& name) {
        if (g.getcount() == 0)
            g.addColumn("name", "", 1U);
        Tgob* o = g.add(obPolygon, rings);
        o->setcol(0, name);
        return o;
    }
    // A unary union dissolves overlaps, so ground covered by two polygons counts once. The tidying
    // changes the drawing in place, so the reference union has to be taken before it runs.
    TgeosPeer::geometry all(TgobArray& g) const {
        TpolyPolyXYvalues polys;
        for (int32_t i = 0; i < g.getcount(); ++i)
            polys.push_back(g.getItem(i)->xy);
        return geos.own(
            GEOSUnaryUnion_r(geos.h(), geos.read(testing_geos::multiPolygonWkt(polys)).get()));
    }
    // The sign of the area depends on which way the rings turn; it is dropped so that sizes can be
    // summed and compared.
    double area(TgobArray& g, int32_t i) { return std::fabs(lineman->area(g.getItem(i)->xy)); }
    // The pieces cover what the polygons covered and overlap nowhere.
    void expectDisjointCover(TgobArray& g, const GEOSGeometry* before) {
        // The symmetric difference catches ground that was lost as well as ground that was added,
        // which a comparison of areas alone could let cancel out.
        const auto after = all(g);
        EXPECT_LT(geos.symDifferenceArea(after.get(), before), 1e-6);
        // The union cannot show an overlap between pieces, but their sum can: two pieces that
        // still shared a strip of 10 by 100 would exceed the union's area by 1000.
        double sum = 0;
        for (int32_t i = 0; i < g.getcount(); ++i)
            sum += area(g, i);
        EXPECT_NEAR(sum, geos.area(before), 1e-6);
    }
};

// The squares cover 19000 in all: 9000 belongs to each alone and 1000 to the strip. With a sliver
// area of 0 the strip stays a piece of its own, named after the first square; with 2000 it is too
// small to stand alone and is merged, leaving 10000 and 9000.
TEST_F(PolyTidyTest, OverlapsBecomeDisjointAndTheOverlapGoesToOneOfThePolygons) {
    struct Case {
        double minSliver;
        std::vector<std::pair<std::string, double>> pieces;
    };
    // Two squares overlapping by a 10 x 100 strip.
    for (const Case& c : {Case{0, {{"a", 9000}, {"b", 9000}, {"a", 1000}}},
                          Case{2000, {{"a", 9000}, {"b", 9000}}}}) {
        SCOPED_TRACE(c.minSliver);
        TgobArray g;
        named(g, {rect(0, 0, 100, 100)}, "a");
        named(g, {rect(90, 0, 190, 100)}, "b");
        g.updateBounds();
        const auto before = all(g);
        tidy.eliminateOverlaps(g, c.minSliver);
        // The listed pieces give the expected count in both cases, but their areas are compared
        // only in the case without slivers.
        ASSERT_EQ(g.getcount(), static_cast<int32_t>(c.pieces.size()));
        expectDisjointCover(g, before.get());
        std::vector<std::pair<std::string, double>> got;
        for (int32_t i = 0; i < g.getcount(); ++i)
            got.emplace_back(g.getItem(i)->getcol(0), std::round(area(g, i)));
        if (c.minSliver > 0) {
            // The strip went into one of the squares across one of its long edges.
            ASSERT_EQ(got.size(), 2u);
            EXPECT_NEAR(got[0].second + got[1].second, 19000, 1e-6);
            // Either square may take the strip, so the test accepts 10000 on either side.
            EXPECT_TRUE(got[0].second == 10000 || got[1].second == 10000);
        } else {
            // The order of the pieces is not part of the expectation, so both lists are sorted.
            // The areas were rounded when collected, which lets the pairs be compared exactly.
            std::sort(got.begin(), got.end());
            auto want = c.pieces;
            std::sort(want.begin(), want.end());
            EXPECT_EQ(got, want);
        }
    }
}

// The U covers 900 - 200 = 700 and the lid 300, with a gap of 200 between them. At -1 the gap
// becomes a third polygon in the unclaimed style, total 1200; at 0 it is dropped, total 1000; at
// 250 it is under the limit and joins a neighbour, so two polygons total 1200.
TEST_F(PolyTidyTest, AnEnclosedGapIsKeptDeletedOrMergedByTheSliverArea) {
    struct Case {
        double minSliver;
        int32_t count;
        int32_t unclaimed;
        double total;
    };
    // A U open at the top and a lid over it enclose a 10 x 20 gap.
    const TpolyXyValues u = {
        {{0, 0}, {0, 30}, {10, 30}, {10, 10}, {20, 10}, {20, 30}, {30, 30}, {30, 0}, {0, 0}}};
    for (const Case& c : {Case{-1, 3, 1, 1200}, Case{0, 2, 0, 1000}, Case{250, 2, 0, 1200}}) {
        SCOPED_TRACE(c.minSliver);
        TgobArray g;
        named(g, u, "u");
        named(g, {rect(0, 30, 30, 40)}, "lid");
        g.updateBounds();
        tidy.eliminateOverlaps(g, c.minSliver);
        ASSERT_EQ(g.getcount(), c.count);
        int32_t unclaimed = 0;
        double total = 0;
        for (int32_t i = 0; i < g.getcount(); ++i) {
            unclaimed += g.getItem(i)->styleNumber == TpolyTidy::unclaimedStyle;
            total += area(g, i);
        }
        EXPECT_EQ(unclaimed, c.unclaimed);
        EXPECT_NEAR(total, c.total, 1e-6);
    }
}

TEST_F(PolyTidyTest, APolygonInsideAnotherLeavesItsAreaToTheOuter) {
    TgobArray g;
    named(g, {rect(0, 0, 100, 100)}, "outer");
    named(g, {rect(40, 40, 60, 60)}, "inner");
    g.updateBounds();
    const auto before = all(g);
    tidy.eliminateOverlaps(g, 0);
    // The number of pieces is left open, but an empty drawing would let the name check below pass
    // without testing anything.
    ASSERT_GE(g.getcount(), 1);
    expectDisjointCover(g, before.get());
    for (int32_t i = 0; i < g.getcount(); ++i)
        EXPECT_EQ(g.getItem(i)->getcol(0), "outer");
}

TEST_F(PolyTidyTest, LinesBecomeTheirEnclosedPolygonsAndStitchEndToEnd) {
    for (const bool dangles : {false, true}) {
        // The four lines cross at (10, 10), (10, 20), (20, 10) and (20, 20) and enclose one cell
        // of 10 by 10. Their ends stick out by 10 and bound nothing, so both settings must give
        // the same single polygon.
        TgobArray g;
        g.add(obLine, Txyvalues{{0, 10}, {30, 10}});
        g.add(obLine, Txyvalues{{0, 20}, {30, 20}});
        g.add(obLine, Txyvalues{{10, 0}, {10, 30}});
        g.add(obLine, Txyvalues{{20, 0}, {20, 30}});
        g.updateBounds();
        tidy.linesToPolygons(g, dangles);
        ASSERT_EQ(g.getcount(), 1) << dangles;
        EXPECT_EQ(g.getItem(0)->obType(), obPolygon);
        EXPECT_NEAR(area(g, 0), 100, 1e-9);
    }
    // The two lines share the end (10, 0) exactly, so they join into one line of three vertices.
    // The polygon must come through stitching untouched and ahead of the line.
    TgobArray s;
    s.add(obPolygon, rect(100, 100, 110, 110));
    s.add(obLine, Txyvalues{{0, 0}, {10, 0}});
    s.add(obLine, Txyvalues{{10, 0}, {10, 10}});
    s.updateBounds();
    tidy.stitchLines(s, 0);
    ASSERT_EQ(s.getcount(), 2);
    EXPECT_EQ(s.getItem(0)->obType(), obPolygon);
    EXPECT_EQ(s.getItem(1)->obType(), obLine);
    EXPECT_EQ(s.getItem(1)->xy[0].size(), 3u);

    // Two crossing lines broken at their crossing: four lines, or no polygon.
    for (const bool asPolygons : {false, true}) {
        // The crossing at (5, 5) cuts each line of 10 into halves of 5. Nothing is enclosed, so
        // asking for polygons empties the drawing.
        TgobArray x;
        x.add(obLine, Txyvalues{{0, 5}, {10, 5}});
        x.add(obLine, Txyvalues{{5, 0}, {5, 10}});
        x.updateBounds();
        tidy.spaghettiLines(x, asPolygons);
        EXPECT_EQ(x.getcount(), asPolygons ? 0 : 4) << asPolygons;
        for (int32_t i = 0; i < x.getcount(); ++i)
            EXPECT_NEAR(lineman->linelength(x.getItem(i)->xy[0]), 5, 1e-9);
    }
}

TEST_F(PolyTidyTest, SnapVerticesMovesOnlyOntoANearVertex) {
    struct Case {
        const char* name;
        Txyvalues ring;
        xyrec want;
    };
    // The neighbour's vertices include (100, 0) and (100, 2).
    const std::vector<Case> cases = {
        {"3 away moves", {{97, 10}, {97, 0}, {80, 0}, {80, 10}, {97, 10}}, {100, 0}},
        {"5 away stays", {{95, 10}, {95, 0}, {80, 0}, {80, 10}, {95, 10}}, {95, 0}},
        {"on one vertex, 2 from another, stays",
         {{100, 10}, {100, 0}, {80, 0}, {80, 10}, {100, 10}},
         {100, 0}},
    };
    for (const Case& c : cases) {
        TgobArray g;
        g.add(obPolygon, c.ring);
        g.add(obPolygon, Txyvalues{{100, 0}, {100, 2}, {120, 2}, {120, 0}, {100, 0}});
        g.updateBounds();
        tidy.snapVertices(g, 4);
        // Index 1 is a vertex without a closing copy. Exact equality is meant: a snapped vertex
        // takes the neighbour's coordinates, and one that stays keeps its own.
        EXPECT_EQ(g.getItem(0)->xy[0][1].x, c.want.x) << c.name;
        EXPECT_EQ(g.getItem(0)->xy[0][1].y, c.want.y) << c.name;
    }
    // A ring's first vertex moves its closing copy too.
    TgobArray g;
    g.add(obPolygon, Txyvalues{{97, 0}, {80, 0}, {80, 10}, {97, 10}, {97, 0}});
    g.add(obPolygon, Txyvalues{{100, 0}, {100, 2}, {120, 2}, {120, 0}, {100, 0}});
    g.updateBounds();
    tidy.snapVertices(g, 4);
    EXPECT_EQ(g.getItem(0)->xy[0].front().x, 100);
    EXPECT_EQ(g.getItem(0)->xy[0].back().x, 100);
}

TEST_F(PolyTidyTest, SnapToLinesSharesTheVertexAndLinesToVerticesNeedsOneEdge) {
    TgobArray g;
    // The vertex (48, 2) is 2 above the neighbour's edge and far from both its ends, so it drops
    // to (48, 0), a point inserted there as well. The neighbour's ring grows from five entries to
    // six; (40, 9) is out of reach.
    g.add(obPolygon, Txyvalues{{48, 2}, {48, 20}, {40, 20}, {40, 9}, {48, 2}});
    g.add(obPolygon, Txyvalues{{0, 0}, {100, 0}, {100, -10}, {0, -10}, {0, 0}});
    g.updateBounds();
    tidy.snapToLines(g, 4);
    EXPECT_EQ(g.getItem(0)->xy[0][0].y, 0);
    EXPECT_EQ(g.getItem(0)->xy[0].back().y, 0);
    const Txyvalues& edge = g.getItem(1)->xy[0];
    ASSERT_EQ(edge.size(), 6u);
    EXPECT_EQ(edge[1].x, 48);
    EXPECT_EQ(edge[1].y, 0);

    struct Case {
        const char* name;
        bool secondNeighbour;
        bool copied;
    };
    const auto holds = [](const Tgob& o, double x, double y) {
        for (const xyrec& p : o.xy[0])
            if (p.x == x && p.y == y)
                return true;
        return false;
    };
    for (const Case& c :
         {Case{"one edge nearby", false, true}, Case{"two edges nearby", true, false}}) {
        // Here the edge bends and the vertex stays. With one edge in reach it gains (50, 2); with
        // a second edge 1 away the choice is ambiguous, so neither edge takes the vertex.
        TgobArray s;
        // The vertex (50, 2) of a polygon 2 above an edge at y = 0 (and 1 beside one at x = 51).
        s.add(obPolygon, Txyvalues{{50, 2}, {50, 20}, {30, 20}, {40, 12}, {50, 2}});
        s.add(obPolygon, Txyvalues{{0, 0}, {100, 0}, {100, -10}, {0, -10}, {0, 0}});
        if (c.secondNeighbour)
            s.add(obPolygon, Txyvalues{{51, 1}, {51, 40}, {80, 40}, {80, 1}, {51, 1}});
        s.updateBounds();
        tidy.snapLinesToVertices(s, 4);
        EXPECT_EQ(s.getItem(0)->xy[0][0].x, 50) << c.name;
        EXPECT_EQ(holds(*s.getItem(1), 50, 2), c.copied) << c.name;
        if (c.secondNeighbour) {
            EXPECT_FALSE(holds(*s.getItem(2), 50, 2)) << c.name;
        }
    }
}

// The raster crop costs the same for every polygon whatever its size.
TEST_F(PolyTidyTest, EliminatingOverlapsTakesTimeInProportionToThePolygons) {
    // Squares 12 wide at steps of 10 overlap their neighbours by 2, giving n + (n - 1) pieces: 11
    // for 6 squares and 47 for 24. Linear work makes the ratio about 4 and quadratic work about
    // 16, so a limit of 8 separates them.
    const auto run = [&](int n) {
        // The count is captured by value because the returned function runs after this call's
        // parameter is gone.
        return [&, n] {
            TgobArray g;
            for (int i = 0; i < n; ++i)
                named(g, {rect(i * 10.0, 0, i * 10.0 + 12, 10)}, std::to_string(i));
            g.updateBounds();
            const double seconds = cpuSeconds([&] { tidy.eliminateOverlaps(g, 0); });
            EXPECT_EQ(g.getcount(), 2 * n - 1);
            return seconds;
        };
    };
    (void)expectRatioBelow(run(6), run(24), 8.0, 3, "four times the polygons");
}

} // namespace
} // namespace qv::test::TpolyTidy_test
