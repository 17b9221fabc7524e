// The box clipper: segment and line crossings with the box edges or the inscribed ellipse,
// polygon tests, the way to the centre and the clipping of polygons.

#include "LineManTestSupport.h"

#include "geometry/Tbox.h"

#include <cmath>

namespace qv::Tbox_test {
namespace {

using testing_lm::LineManTest;

class BoxTest : public LineManTest {
protected:
    void SetUp() override {
        LineManTest::SetUp();
        box.minx = 0;
        box.miny = 0;
        box.maxx = 10;
        box.maxy = 10;
    }
    Tbox box{lm};
};

TEST_F(BoxTest, Segment) {
    struct Row {
        const char* name;
        xyrec p, q;
        bool want, isOutside;
        double minu = 0, maxu = 0; // when crossing
    } rows[] = {
        {"inside to outside", {5, 5}, {15, 5}, true, false, 0.5, 0.5},
        {"through the box", {-10, 5}, {20, 5}, true, false, 1.0 / 3, 2.0 / 3},
        // The corner lies on two edges at the same position.
        {"through a corner", {-5, 15}, {5, 5}, true, false, 0.5, 0.5},
        {"wholly inside", {2, 2}, {8, 3}, false, false},
        {"wholly outside, extents apart", {20, 20}, {30, 25}, false, true},
        // The extents overlap, but the segment passes the corner outside.
        {"outside past a corner", {-5, 8}, {3, 16}, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(box.lineintersects(r.p.x, r.p.y, r.q.x, r.q.y), r.want);
        EXPECT_EQ(box.isOutside, r.isOutside);
        if (!r.want)
            continue;
        EXPECT_TRUE(box.minfound);
        EXPECT_TRUE(box.maxfound);
        EXPECT_DOUBLE_EQ(box.minu, r.minu);
        EXPECT_DOUBLE_EQ(box.maxu, r.maxu);
    }
}

TEST_F(BoxTest, SnapShrinksTheQuickTest) {
    // A segment along the bottom edge only touches the box.
    EXPECT_FALSE(box.lineintersects(-5, 0, 15, 0));
    EXPECT_TRUE(box.isOutside);
    box.snap = 1;
    EXPECT_FALSE(box.lineintersects(0.5, 5, 0.5, 15));
    EXPECT_TRUE(box.isOutside);
    box.snap = 0;
    EXPECT_TRUE(box.lineintersects(0.5, 5, 0.5, 15));
}

TEST_F(BoxTest, LineStopsAtTheFirstCrossing) {
    const Txyvalues line{{20, 20}, {30, 20}, {5, 5}, {5, 20}};
    EXPECT_TRUE(box.lineintersects(line));
    EXPECT_FALSE(box.isOutside);
    // Segment 1 enters the box through the right edge; minu is on that segment.
    EXPECT_DOUBLE_EQ(box.minu, 0.8);
    EXPECT_FALSE(box.lineintersects(Txyvalues{{20, 20}, {30, 20}, {30, 30}}));
    EXPECT_TRUE(box.isOutside);
    // A line wholly inside: no crossing, and not outside.
    EXPECT_FALSE(box.lineintersects(Txyvalues{{1, 1}, {2, 2}, {3, 1}}));
    EXPECT_FALSE(box.isOutside);
}

TEST_F(BoxTest, AllCrossingsOfALine) {
    Tdlist u;
    // Starts on the left edge: the crossing at the very start is not recorded; the line
    // leaves through the right edge and comes back in through it.
    const Txyvalues line{{0, 5}, {20, 5}, {5, 8}};
    ASSERT_TRUE(box.lineintersects(line, u));
    ASSERT_EQ(u.size(), 2u);
    EXPECT_DOUBLE_EQ(u[0], 0.5);
    EXPECT_DOUBLE_EQ(u[1], 1 + 2.0 / 3);
    ASSERT_EQ(box.cutXY.size(), 2u);
    EXPECT_EQ(box.cutXY[0], (xyrec{10, 5}));
    EXPECT_EQ(box.cutXY[1].x, 10);
    EXPECT_DOUBLE_EQ(box.cutXY[1].y, 7);

    // Through a corner: one position, a point on each of the two edges.
    ASSERT_TRUE(box.lineintersects(Txyvalues{{5, 5}, {15, 15}}, u));
    EXPECT_EQ(u, (Tdlist{0.5}));
    EXPECT_EQ(box.cutXY.size(), 2u);

    // No crossing: the middle of the first segment decides isOutside.
    EXPECT_FALSE(box.lineintersects(Txyvalues{{1, 1}, {9, 9}, {2, 3}}, u));
    EXPECT_TRUE(u.empty());
    EXPECT_FALSE(box.isOutside);
    EXPECT_FALSE(box.lineintersects(Txyvalues{{20, 1}, {30, 9}}, u));
    EXPECT_TRUE(box.isOutside);
    EXPECT_FALSE(box.lineintersects(Txyvalues{{5, 5}}, u));
    EXPECT_FALSE(box.isOutside);
}

TEST_F(BoxTest, InscribedEllipse) {
    Tdlist u;
    // Four steps make the diamond through the middles of the sides: the horizontal line at
    // y = 9 crosses the box edges at x = 0 and 10 but the diamond at x = 4 and 6.
    const Txyvalues line{{-1, 9}, {11, 9}};
    ASSERT_TRUE(box.lineintersects(line, u, 4));
    ASSERT_EQ(u.size(), 2u);
    EXPECT_DOUBLE_EQ(u[0], 5.0 / 12);
    EXPECT_DOUBLE_EQ(u[1], 7.0 / 12);
    EXPECT_NEAR(box.cutXY[0].x, 6, 1e-12) << "the first diamond edge runs from the top right";
    EXPECT_NEAR(box.cutXY[1].x, 4, 1e-12);
    ASSERT_TRUE(box.lineintersects(line, u, 0));
    EXPECT_DOUBLE_EQ(u[0], 1.0 / 12);
    // Near the corner the box is crossed and the ellipse is not.
    EXPECT_FALSE(box.lineintersects(Txyvalues{{-1, 8.5}, {1, 10.5}}, u, 36));
    EXPECT_TRUE(box.lineintersects(Txyvalues{{-1, 8.5}, {1, 10.5}}, u, 0));
    EXPECT_EQ(u.size(), 2u);
}

TEST_F(BoxTest, PolygonIntersects) {
    const Txyvalues inside{{2, 2}, {2, 8}, {8, 8}, {2, 2}};
    EXPECT_TRUE(box.PolygonIntersects(2, 2, 8, 8, inside, false));
    // A ring round the box holds its centre; as a line it does not meet the box.
    const Txyvalues around{{-5, -5}, {-5, 15}, {15, 15}, {15, -5}, {-5, -5}};
    EXPECT_TRUE(box.PolygonIntersects(-5, -5, 15, 15, around, false));
    EXPECT_FALSE(box.cutfound);
    EXPECT_FALSE(box.PolygonIntersects(-5, -5, 15, 15, around, true));
    // A ring across the edge: its crossings go to cutU.
    const Txyvalues across{{5, 5}, {5, 15}, {15, 15}, {15, 5}, {5, 5}};
    EXPECT_TRUE(box.PolygonIntersects(5, 5, 15, 15, across, false));
    EXPECT_TRUE(box.cutfound);
    EXPECT_EQ(box.cutU, (Tdlist{0.5, 3.5}));

    // Polygon forms: a hole round the centre.
    const TpolyXyValues holed{around, {{4, 4}, {6, 4}, {6, 6}, {4, 6}, {4, 4}}};
    EXPECT_FALSE(box.PolygonIntersects(holed, false)) << "the centre lies in the hole";
    const TpolyXyValues holedAcross{around, {{4, 4}, {6, 4}, {6, 12}, {4, 12}, {4, 4}}};
    EXPECT_TRUE(box.PolygonIntersects(holedAcross, false));
    EXPECT_TRUE(box.cutfound);
    EXPECT_TRUE(box.PolygonIntersects(TpolyXyValues{around}, false));
}

TEST_F(BoxTest, RadialIntersects) {
    double x = -1, y = -1;
    EXPECT_TRUE(box.radialIntersects(-10, 5, x, y));
    EXPECT_EQ((xyrec{x, y}), (xyrec{0, 5}));
    EXPECT_TRUE(box.radialIntersects(20, 20, x, y));
    EXPECT_NEAR(x, 10, 1e-12);
    EXPECT_NEAR(y, 10, 1e-12);
    x = -1;
    y = -1;
    EXPECT_FALSE(box.radialIntersects(3, 4, x, y));
    EXPECT_EQ((xyrec{x, y}), (xyrec{-1, -1}));
}

double absArea(TlineMan& lm, const TpolyXyValues& xy) {
    double a = 0;
    for (const Txyvalues& ring : xy)
        a += std::fabs(lm.area(ring));
    return a;
}

TEST_F(BoxTest, ClipPolygonWithVerticesInside) {
    // A square overlapping the box's top right corner: crossings become vertices, the outside
    // corner (15, 15) moves onto the box towards the centre.
    TpolyXyValues xy{{{5, 5}, {5, 15}, {15, 15}, {15, 5}, {5, 5}}};
    EXPECT_TRUE(box.clipPolygon(xy, 5, 5, 15, 15));
    ASSERT_EQ(xy.size(), 1u);
    const Txyvalues want{{5, 5}, {5, 10}, {5, 10}, {10, 10}, {10, 5}, {10, 5}, {5, 5}};
    ASSERT_EQ(xy[0].size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
        EXPECT_NEAR(xy[0][k].x, want[k].x, 1e-12) << k;
        EXPECT_NEAR(xy[0][k].y, want[k].y, 1e-12) << k;
    }
    // Bounds inside the box change nothing.
    TpolyXyValues small{{{2, 2}, {2, 3}, {3, 3}, {2, 2}}};
    EXPECT_FALSE(box.clipPolygon(small, 2, 2, 3, 3));
    EXPECT_EQ(small[0].size(), 4u);
}

TEST_F(BoxTest, ClipPolygonWithoutVerticesInside) {
    const Txyvalues around{{-5, -5}, {-5, 15}, {15, 15}, {15, -5}, {-5, -5}};
    const Txyvalues farAway{{50, 50}, {50, 60}, {60, 60}, {50, 50}};
    struct Row {
        const char* name;
        TpolyXyValues xy;
        size_t rings;
        double area;
    } rows[] = {
        // The outer ring encloses the box: what is left is the whole box, not nothing.
        {"enclosing the box", {around}, 1, 100},
        {"enclosing, with a far hole", {around, farAway}, 1, 100},
        {"enclosing, with a hole in the box",
         {around, {{4, 4}, {6, 4}, {6, 6}, {4, 6}, {4, 4}}},
         2,
         104},
        // A band across the box with every vertex outside.
        {"band across", {{{-5, 4}, {-5, 6}, {15, 6}, {15, 4}, {-5, 4}}}, 1, 20},
        {"outer ring far away", {farAway, {{52, 52}, {53, 52}, {52, 53}, {52, 52}}}, 0, 0},
        // A hole round the whole box leaves nothing of the polygon in it.
        {"hole round the box", {{{-9, -9}, {-9, 19}, {19, 19}, {19, -9}, {-9, -9}}, around}, 0, 0},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.name);
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        lm.bounds(x1, y1, x2, y2, r.xy);
        EXPECT_TRUE(box.clipPolygon(r.xy, x1, y1, x2, y2));
        ASSERT_EQ(r.xy.size(), r.rings);
        EXPECT_NEAR(absArea(lm, r.xy), r.area, 1e-9);
        for (const Txyvalues& ring : r.xy) {
            EXPECT_EQ(ring.front(), ring.back());
            for (const xyrec& p : ring)
                EXPECT_TRUE(trig->inBox(p.x, p.y, 0, 0, 10, 10)) << p.x << " " << p.y;
        }
    }
}

TEST_F(BoxTest, ClippingKeepsTheRingDirection) {
    TpolyXyValues xy{{{-5, -5}, {-5, 15}, {15, 15}, {15, -5}, {-5, -5}}};
    ASSERT_GT(lm.area(xy[0]), 0);
    EXPECT_TRUE(box.clipPolygon(xy, -5, -5, 15, 15));
    ASSERT_EQ(xy.size(), 1u);
    EXPECT_DOUBLE_EQ(lm.area(xy[0]), 100);
}

} // namespace
} // namespace qv::Tbox_test
