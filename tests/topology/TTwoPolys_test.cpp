// The two-polygon overlay: its classes and flags on hand-made cases, and its differences,
// intersections and unions against GEOS on a table of cases and on random pairs.

#include "TopologyFixture.h"
#include "geometry/GeosPeer.h"

#include "geometry/TlineMan.h"
#include "topology/TTwoPolys.h"
#include "topology/TvertexTidy.h"
#include "topology/r_nodesLinks.h"

#include <cmath>
#include <numbers>
#include <random>

namespace qv::TTwoPolys_test {
namespace {

using test::randomStar;
using test::square;
using test::TopologyFixture;
using testing_geos::TgeosPeer;

TpolyXyValues rect(double x1, double y1, double x2, double y2) {
    return {{{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}}};
}

std::string wkt(const TpolyPolyXYvalues& polys) {
    return polys.empty() ? "MULTIPOLYGON EMPTY" : testing_geos::multiPolygonWkt(polys);
}

double perimeter(const TpolyXyValues& p) {
    return lineman->linelength(p);
}

class OverlayTest : public TopologyFixture {
protected:
    TTwoPolys tp;
    TgeosPeer geos;

    // Every ring closed and the whole valid.
    void expectClean(const TpolyPolyXYvalues& polys, const char* what) {
        for (const TpolyXyValues& p : polys)
            for (const Txyvalues& r : p) {
                ASSERT_GE(r.size(), 4U) << what;
                EXPECT_EQ(r.front(), r.back()) << what;
            }
        const auto g = geos.read(wkt(polys));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(geos.invalidReason(g.get()), "") << what << " " << wkt(polys);
    }

    void expectSame(const TpolyPolyXYvalues& got, const GEOSGeometry* want, double tolerance,
                    const char* what) {
        expectClean(got, what);
        const auto g = geos.read(wkt(got));
        ASSERT_NE(g, nullptr);
        EXPECT_LE(geos.symDifferenceArea(g.get(), want), tolerance) << what << " " << wkt(got);
    }

    // Difference, intersection and (when they meet) union of A and B against GEOS.
    void compare(const TpolyXyValues& a, const TpolyXyValues& b) {
        const auto ga = geos.read(testing_geos::polygonWkt(a));
        const auto gb = geos.read(testing_geos::polygonWkt(b));
        const double tol = 1e-9 * (geos.area(ga.get()) + geos.area(gb.get())) +
                           0.001 * (perimeter(a) + perimeter(b));
        tp.load(a, b);
        TpolyPolyXYvalues got;
        tp.Aonly(got);
        expectSame(got, geos.own(GEOSDifference_r(geos.h(), ga.get(), gb.get())).get(), tol,
                   "difference");
        tp.intersection(got);
        expectSame(got, geos.own(GEOSIntersection_r(geos.h(), ga.get(), gb.get())).get(), tol,
                   "intersection");
        // They share area or their boundaries meet, also at single points only.
        EXPECT_EQ(tp.intersects() || tp.touches(),
                  GEOSIntersects_r(geos.h(), ga.get(), gb.get()) == 1);
        // The union is one polygon, or none when A and B meet at points only or not at all.
        const auto want = geos.own(GEOSUnion_r(geos.h(), ga.get(), gb.get()));
        TpolyXyValues u;
        ASSERT_EQ(tp.Union(u), GEOSGetNumGeometries_r(geos.h(), want.get()) == 1);
        if (!u.empty())
            expectSame({u}, want.get(), tol, "union");
    }
};

TEST_F(OverlayTest, TableOfCasesMatchesGeos) {
    const struct {
        const char* name;
        TpolyXyValues a, b;
    } cases[] = {
        {"disjoint", rect(0, 0, 10, 10), rect(20, 0, 30, 10)},
        {"touching along an edge", rect(0, 0, 10, 10), rect(10, 2, 20, 8)},
        {"touching at a vertex", rect(0, 0, 10, 10), rect(10, 10, 20, 20)},
        {"B inside A", rect(0, 0, 10, 10), rect(2, 2, 5, 5)},
        {"A inside B", rect(2, 2, 5, 5), rect(0, 0, 10, 10)},
        {"crossing twice", rect(0, 0, 10, 4), rect(3, -2, 6, 8)},
        {"a hole cut",
         {rect(0, 0, 10, 10)[0], test::reversed(rect(3, 3, 7, 7)[0])},
         rect(5, -1, 12, 11)},
        {"shared edges", rect(0, 0, 10, 10), rect(0, 0, 10, 5)},
        {"collinear overlap", rect(0, 0, 10, 10), rect(5, 10, 15, 20)},
        {"vertices within 0.001", rect(0, 0, 10, 10), rect(5.0004, 5.0003, 10.0006, 15)},
        {"equal", rect(0, 0, 10, 10), rect(0, 0, 10, 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        compare(c.a, c.b);
    }
}

TEST_F(OverlayTest, ClassesAndFlags) {
    // B inside A.
    tp.load(rect(0, 0, 10, 10), rect(2, 2, 5, 5));
    EXPECT_TRUE(tp.intersects());
    EXPECT_TRUE(tp.BinA());
    EXPECT_FALSE(tp.AinB());
    TpolyPolyXYvalues polys;
    ASSERT_TRUE(tp.Aonly(polys));
    ASSERT_EQ(polys.size(), 1U);
    EXPECT_EQ(polys[0].size(), 2U); // A with B as a hole
    ASSERT_TRUE(tp.intersection(polys));
    EXPECT_NEAR(lineman->area(polys[0]), 9, 1e-6);

    // Two equal squares: B is taken as inside A.
    tp.load(rect(0, 0, 10, 10), rect(0, 0, 10, 10));
    EXPECT_FALSE(tp.AinB());
    EXPECT_TRUE(tp.BinA());

    // Apart.
    tp.load(rect(0, 0, 1, 1), rect(5, 5, 6, 6));
    EXPECT_FALSE(tp.intersects());
    EXPECT_FALSE(tp.touches());
    EXPECT_FALSE(tp.intersection(polys));

    // Sharing one side.
    tp.load(rect(0, 0, 1, 1), rect(1, 0, 2, 1));
    EXPECT_FALSE(tp.intersects());
    EXPECT_TRUE(tp.touches());
    TpolyXyValues u;
    ASSERT_TRUE(tp.Union(u));
    EXPECT_NEAR(lineman->area(u), 2, 1e-6);

    // A line across A cuts it in two.
    tp.load(rect(0, 0, 10, 10), TpolyXyValues{{{5, -1}, {5, 11}}});
    EXPECT_TRUE(tp.intersects());
    EXPECT_TRUE(tp.cuts());
    ASSERT_TRUE(tp.Aonly(polys));
    EXPECT_EQ(polys.size(), 2U);
}

// Touching is told apart from overlapping: polygons whose boundaries meet at points or along a
// stretch touch and share no area, and their union is one polygon only where they share a
// stretch. A hole's ring is no contact with a polygon that lies apart.
TEST_F(OverlayTest, TouchingIsNotOverlapping) {
    const TpolyXyValues holed{rect(0, 0, 10, 10)[0], test::reversed(rect(2, 2, 8, 8)[0])};
    const struct {
        const char* name;
        TpolyXyValues a, b;
        bool touches;
        double unionArea; // 0: no union
    } cases[] = {
        {"at a corner", rect(0, 0, 2, 2), rect(2, 2, 4, 4), true, 0},
        {"at two tips with a gap between",
         {{{0, 0}, {0, 1}, {1, 2}, {2, 1}, {3, 2}, {4, 1}, {4, 0}, {0, 0}}},
         rect(-1, 2, 5, 3),
         true,
         0},
        {"along a side", rect(0, 0, 2, 2), rect(2, 0, 4, 2), true, 8},
        {"filling a hole", holed, rect(2, 2, 8, 8), true, 100},
        {"in a hole", holed, rect(4, 4, 5, 5), false, 0},
        {"apart from a holed polygon", holed, rect(20, 0, 30, 10), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tp.load(c.a, c.b);
        EXPECT_FALSE(tp.intersects());
        EXPECT_EQ(tp.touches(), c.touches);
        EXPECT_EQ(tp.cuts(), c.touches);
        TpolyXyValues u;
        EXPECT_EQ(tp.Union(u), c.unionArea > 0);
        if (c.unionArea > 0) {
            EXPECT_NEAR(lineman->area(u), c.unionArea, 1e-9);
            EXPECT_EQ(u.size(), 1U);
        }
    }
}

TEST_F(OverlayTest, BoxLoadsWithNothingNear) {
    // A inside B, B's boundary far from A's box.
    tp.loadForA(rect(40, 40, 41, 41), rect(0, 0, 100, 100));
    EXPECT_TRUE(tp.AinB());
    EXPECT_TRUE(tp.intersects());
    EXPECT_FALSE(tp.BinA());
    TpolyPolyXYvalues polys;
    EXPECT_FALSE(tp.Aonly(polys));
    ASSERT_EQ(polys.size(), 1U);
    EXPECT_EQ(polys[0], rect(40, 40, 41, 41));
    // Far apart.
    tp.loadForA(rect(0, 0, 1, 1), rect(50, 50, 60, 60));
    EXPECT_FALSE(tp.AinB());
    EXPECT_FALSE(tp.intersects());
    EXPECT_FALSE(tp.AorAandBonly(polys));
    TpolyXyValues u;
    EXPECT_FALSE(tp.Union(u));
}

TEST_F(OverlayTest, GapClosingAUIsFilled) {
    // A U open to the north, B a bar across its mouth.
    const TpolyXyValues a{
        {{0, 0}, {0, 10}, {2, 10}, {2, 2}, {8, 2}, {8, 10}, {10, 10}, {10, 0}, {0, 0}}};
    tp.load(a, rect(0, 10, 10, 12));
    TpolyXyValues filled;
    ASSERT_TRUE(tp.AorGaps(filled));
    EXPECT_NEAR(lineman->area(filled), 100, 1e-6);
}

TEST_F(OverlayTest, VertexTidierSnapsAndSplits) {
    TvertexTidy vt;
    TgobArray g;
    g.add(obPolygon, rect(0, 0, 10, 10));
    g.add(obPolygon, rect(10.0005, 0, 20, 10));
    // A vertex of a line 0.0008 from the middle of A's south side.
    g.add(obLine, Txyvalues{{5, -0.0008}, {5, -5}});
    g.updateBounds();
    vt.setg(g);
    EXPECT_EQ(g.getItem(1)->xy[0][0], (xyrec{10, 0}));
    EXPECT_EQ(g.getItem(0)->xy[0].size(), 6U);
    TgobArray polys;
    vt.SaveAsPolygons(polys, true);
    EXPECT_EQ(polys.getcount(), 2);

    // An X: four lines meeting at a point of degree 4.
    TgobArray x;
    x.add(obLine, Txyvalues{{0, 0}, {2, 2}});
    x.add(obLine, Txyvalues{{0, 2}, {2, 0}});
    x.updateBounds();
    TvertexTidy vx;
    vx.setg(x);
    TpolyXyValues lines;
    vx.SaveAsLines(lines);
    EXPECT_EQ(lines.size(), 4U);
    vx.SaveAsLines(lines);
    EXPECT_TRUE(lines.empty()); // the segments are used up

    // A figure eight touching itself at one vertex: two lobes.
    TgobArray eight;
    eight.add(obPolygon,
              TpolyXyValues{
                  {{0, 0}, {-1, 1}, {-2, 0}, {-1, -1}, {0, 0}, {1, -1}, {2, 0}, {1, 1}, {0, 0}}});
    eight.updateBounds();
    TvertexTidy ve;
    ve.setg(eight);
    vx.SaveAsLines(lines);
    TgobArray lobes;
    ve.SaveAsPolygons(lobes, false);
    EXPECT_EQ(lobes.getcount(), 2);
}

TEST_F(OverlayTest, RandomPairsMatchGeos) {
    std::mt19937 rng(20261212);
    for (int i = 0; i < 1000; ++i) {
        const TpolyXyValues a = randomStar(rng);
        const TpolyXyValues b = randomStar(rng);
        SCOPED_TRACE(testing_geos::polygonWkt(a) + " / " + testing_geos::polygonWkt(b));
        compare(a, b);
        if (HasFailure())
            break;
    }
}

} // namespace
} // namespace qv::TTwoPolys_test
