// Noded line work and the polygon network: cuts at crossings, end extension, dissolved
// outlines, labelled borders, joins on attributes and border levels.

#include "TopologyFixture.h"

#include "geometry/TlineMan.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "storage/Tcolumns.h"
#include "topology/TlineNet.h"
#include "topology/TpolyNet.h"
#include "topology/r_nodesLinks.h"

#include <cmath>

namespace qv::TlineNet_TpolyNet_test {
namespace {

using test::square;
using test::TopologyFixture;

// Tests how TlineNet cuts and extends lines and how TpolyNet turns polygons into a network of
// faces and borders. The line tests set xy directly or through loadRelevantLines, run an operation
// and read the pieces back from xy. Most polygon tests fill a drawing, update its bounds, load it
// and ask for outlines, borders, joined polygons or faces. Shapes are simple squares and boxes, so
// the expected counts and areas can be worked out by hand.
class LineNetTest : public TopologyFixture {
protected:
    TlineNet net;
};

TEST_F(LineNetTest, CutsAtCrossingsOnly) {
    const struct {
        const char* name;
        TpolyXyValues lines;
        // A crossing adds one piece to each line that passes through it. The T cuts the bar but
        // not the stem, 2 + 1 = 3. The bent line meets the other at x = 2.5 and 6.5, so both fall
        // into three pieces.
        size_t pieces;
    } cases[] = {
        {"X", {{{0, 0}, {2, 2}}, {{0, 2}, {2, 0}}}, 4},
        {"T", {{{0, 0}, {4, 0}}, {{2, 0}, {2, 3}}}, 3},
        {"crossing twice", {{{0, 0}, {10, 0}}, {{2, -1}, {3, 1}, {6, 1}, {7, -1}}}, 6},
        {"single", {{{0, 0}, {10, 3}}}, 1},
        {"short of each other", {{{0, 0}, {4, 0}}, {{2, 0.5}, {2, 3}}}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        net.xy = c.lines;
        net.findIntersections();
        EXPECT_EQ(net.xy.size(), c.pieces);
    }
    // All four pieces of the X meet at identical coordinates.
    net.xy = {{{0, 0}, {2, 2}}, {{0, 2}, {2, 0}}};
    net.findIntersections();
    // The first piece is taken to end at the crossing, so its last vertex stands for the shared
    // node; the others may start or end there.
    for (const Txyvalues& l : net.xy)
        EXPECT_TRUE(l.front() == net.xy[0].back() || l.back() == net.xy[0].back());
}

TEST_F(LineNetTest, ExtendingClosesShortGaps) {
    net.xy = {{{0, 0}, {4, 0}}, {{2, 0.5}, {2, 3}}};
    // Both ends of a line move outwards by the full length, even past the line they meet: the stem
    // goes from 0.5 to -0.5. The gap of 0.5 is thus crossed, and cutting at (2, 0) gives four
    // pieces.
    net.extendLines(1.0);
    EXPECT_DOUBLE_EQ(net.xy[1][0].y, -0.5);
    EXPECT_DOUBLE_EQ(net.xy[0][1].x, 5);
    net.findIntersections();
    EXPECT_EQ(net.xy.size(), 4U);
}

TEST_F(LineNetTest, RelevantRunsNearABox) {
    // The box starts at x = 48. The vertex (1, 0) lies outside but is kept because the segment
    // from it enters the box; (0, 0) before it is dropped.
    net.loadRelevantLines({{{0, 0}, {1, 0}, {50, 0}, {51, 0}, {52, 0}}}, 48, -1, 60, 1);
    ASSERT_EQ(net.xy.size(), 1U);
    EXPECT_EQ(net.xy[0], (Txyvalues{{1, 0}, {50, 0}, {51, 0}, {52, 0}}));
    // Loading replaces the earlier lines, so nothing near the box means an empty net, which
    // findIntersections must accept.
    net.loadRelevantLines({{{0, 0}, {1, 0}}}, 100, 100, 101, 101);
    EXPECT_TRUE(net.xy.empty());
    net.findIntersections();
    EXPECT_TRUE(net.xy.empty());
}

// The eight outer squares of a three-by-three grid of side 10, the centre left empty.
void addRingOfEight(TgobArray& g) {
    // Neighbouring squares share whole edges with equal corners, so the drawing also suits a load
    // marked as well formed.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (i != 1 || j != 1)
                g.add(obPolygon, TpolyXyValues{square(i * 10, j * 10, 10)});
}

// A later load replaces the network of an earlier one, which lets a test use pn for several
// drawings or settings.
class PolyNetTest : public TopologyFixture {
protected:
    TpolyNet pn;
};

TEST_F(PolyNetTest, TwoSquaresOutlineAndBorders) {
    for (const bool wellFormed : {true, false}) {
        SCOPED_TRACE(wellFormed);
        TgobArray g;
        g.add(obPolygon, TpolyXyValues{square(0, 0, 10)});
        g.add(obPolygon, TpolyXyValues{square(10, 0, 10)});
        g.updateBounds();
        pn.load(g, wellFormed);
        TgobArray& edge = pn.OutsideEdge();
        ASSERT_EQ(edge.getcount(), 1);
        EXPECT_NEAR(lineman->area(edge.getItem(0)->xy), 200, 1e-6);
        TgobArray& inner = pn.InternalBorders();
        ASSERT_EQ(inner.getcount(), 1);
        const std::string c = inner.getItem(0)->getcaption();
        // The caption names the polygons on the two sides by index. Which comes first depends on
        // the direction of the border, so both orders pass.
        EXPECT_TRUE(c == "0|1" || c == "1|0") << c;
        TgobArray& all = pn.AllBorders();
        int outside = 0;
        for (int i = 0; i < all.getcount(); ++i)
            if (all.getItem(i)->getcaption().find("-1") != std::string::npos)
                ++outside;
        // An index of -1 stands for the outside. With two squares, the shared edge is the one
        // border without it.
        EXPECT_EQ(outside, all.getcount() - 1);
    }
}

TEST_F(PolyNetTest, RingOfEightSquaresHasAHole) {
    TgobArray g;
    addRingOfEight(g);
    g.updateBounds();
    pn.load(g, true);
    TgobArray& edge = pn.OutsideEdge();
    ASSERT_EQ(edge.getcount(), 1);
    // The second ring is the empty centre, and the area is 900 - 100 = 800.
    EXPECT_EQ(edge.getItem(0)->xy.size(), 2U);
    EXPECT_NEAR(lineman->area(edge.getItem(0)->xy), 800, 1e-6);
}

TEST_F(PolyNetTest, JoinOnAttributesMergesEqualNeighbours) {
    for (const bool equal : {true, false}) {
        SCOPED_TRACE(equal);
        TgobArray g;
        g.addColumn("kind", "", 1U);
        g.add(obPolygon, TpolyXyValues{square(0, 0, 10)})->setcol(0, "wood");
        g.add(obPolygon, TpolyXyValues{square(10, 0, 10)})->setcol(0, equal ? "wood" : "moor");
        g.updateBounds();
        pn.load(g, true);
        TgobArray& joined = pn.JoinOnAttributes({0});
        ASSERT_EQ(joined.getcount(), equal ? 1 : 2);
        EXPECT_EQ(joined.getItem(0)->getcaption(), "wood");
    }
}

TEST_F(PolyNetTest, OverlapsBecomeValidFacesWithAttributes) {
    TgobArray g;
    g.add(obPolygon, TpolyXyValues{square(0, 0, 10)})->fcaption = "first";
    g.add(obPolygon, TpolyXyValues{square(5, 5, 10)})->fcaption = "second";
    g.updateBounds();
    pn.load(g, false);
    TgobArray& faces = pn.allValidPolygons();
    // The squares overlap in 5 by 5 = 25, which becomes a face of its own between two of 75. The
    // total is 175, with the overlap counted once.
    ASSERT_EQ(faces.getcount(), 3);
    double total = 0;
    for (int i = 0; i < faces.getcount(); ++i) {
        total += lineman->area(faces.getItem(i)->xy);
        EXPECT_FALSE(faces.getItem(i)->getcaption().empty());
    }
    EXPECT_NEAR(total, 175, 1e-6);
}

TpolyXyValues box(double x1, double y1, double x2, double y2) {
    return {{{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}}};
}

TEST_F(PolyNetTest, SliversMergeAcrossTheirLongestLink) {
    TgobArray g;
    g.addColumn("name", "", 1U);
    g.add(obPolygon, box(0, 0, 10, 6))->setcol(0, "A");
    g.add(obPolygon, box(10, 0, 10.5, 10))->setcol(0, "strip");
    g.add(obPolygon, box(10.5, 0, 20, 10))->setcol(0, "C");
    g.updateBounds();
    // The strip has no vertex where A ends: the polygons are noded first.
    // Nothing is a sliver: every face inside a source polygon stays as it is.
    pn.load(g, false);
    pn.EliminateSlivers(0, 0, 1);
    EXPECT_EQ(pn.allPolygons().getcount(), 3);
    // The strip (area 5, perimeter 21) is narrow: it shares 10 with C and 6 with A.
    pn.load(g, false);
    // Each elimination follows a fresh load because it changes the network. The limits 9 and 9.5
    // lie on either side of the strip's perimeter divided by the root of its area, 21 / sqrt(5) or
    // about 9.39.
    pn.EliminateSlivers(1, 10, 9);
    TgobArray& result = pn.allPolygons();
    ASSERT_EQ(result.getcount(), 2);
    for (int i = 0; i < 2; ++i) {
        Tgob& p = *result.getItem(i);
        const double area = std::fabs(lineman->area(p.xy));
        // A unchanged at 60 shows that the strip went to C, across the longer shared edge.
        if (p.getcol(0) == "A")
            EXPECT_NEAR(area, 60, 1e-6);
        else
            EXPECT_NEAR(area, 95 + 5, 1e-6) << p.getcol(0);
    }
    // Below the narrowness the strip stays.
    pn.load(g, false);
    pn.EliminateSlivers(1, 10, 9.5);
    EXPECT_EQ(pn.allPolygons().getcount(), 3);
}

TEST_F(PolyNetTest, SliverRemovalDropsFacesOutsideEverySource) {
    TgobArray g;
    addRingOfEight(g);
    g.updateBounds();
    pn.load(g, false);
    // The centre is a face of the network that no source polygon covers.
    ASSERT_EQ(pn.allPolygons().getcount(), 9);
    // With all limits at 0 no square is merged, yet the uncovered centre still goes.
    pn.EliminateSlivers(0, 0, 0);
    TgobArray& result = pn.allPolygons();
    ASSERT_EQ(result.getcount(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(std::fabs(lineman->area(result.getItem(i)->xy)), 100, 1e-6);
}

TEST_F(PolyNetTest, MergeByValuesIntoATarget) {
    TgobArray g;
    g.addColumn("kind", "", 1U);
    g.add(obPolygon, TpolyXyValues{square(0, 0, 10)})->setcol(0, "wood");
    g.add(obPolygon, TpolyXyValues{square(10, 0, 10)})->setcol(0, "wood");
    g.add(obPolygon, TpolyXyValues{square(20, 0, 10)})->setcol(0, "moor");
    // This square has the same values as the first two but touches neither, so it stays a polygon
    // of its own.
    g.add(obPolygon, TpolyXyValues{square(50, 0, 10)})->setcol(0, "wood");
    for (int i = 0; i < g.getcount(); ++i)
        g.getItem(i)->fcaption = i == 2 ? "high|open" : "low";
    g.updateBounds();
    TgobArray target;
    target.add(obPolygon, TpolyXyValues{square(90, 90, 1)}); // cleared first
    pn.JoinOnAttributes(g, target, {0, gobcol::caption});
    // The caption is a key as well but stays a caption, so the target gets a single column.
    ASSERT_EQ(target.columns().getcount(), 1);
    EXPECT_EQ(target.columns().getName(0), "kind");
    ASSERT_EQ(target.getcount(), 3);
    double wood = 0;
    int woods = 0;
    for (int i = 0; i < target.getcount(); ++i) {
        Tgob& p = *target.getItem(i);
        if (p.getcol(0) == "wood") {
            ++woods;
            wood += std::fabs(lineman->area(p.xy));
            EXPECT_EQ(p.getcaption(), "low");
        } else {
            EXPECT_EQ(p.getcol(0), "moor");
            // A value holding the separator is cut there; the surplus piece is dropped.
            EXPECT_EQ(p.getcaption(), "high");
        }
    }
    // The two touching squares merge into 200 and the distant one adds 100.
    EXPECT_EQ(woods, 2);
    EXPECT_NEAR(wood, 300, 1e-6);
    // The network was loaded from the groups, which are gone: nothing is answered from it.
    EXPECT_EQ(pn.OutsideEdge().getcount(), 0);
    EXPECT_EQ(pn.allValidPolygons().getcount(), 0);

    // With no columns every touching group merges: one group, the outside edge.
    TgobArray ring;
    addRingOfEight(ring);
    ring.updateBounds();
    pn.JoinOnAttributes(ring, target, {});
    ASSERT_EQ(target.getcount(), 1);
    EXPECT_EQ(target.getItem(0)->xy.size(), 2U);
    EXPECT_NEAR(lineman->area(target.getItem(0)->xy), 800, 1e-6);
}

TEST_F(PolyNetTest, BorderLevels) {
    // In these rows the level is the position of the first difference, counted from 1: "E05" and
    // "E07" differ at 3, and "AB" ends before the third character of "AB12". Equal texts give
    // their length, so two empty ones give 0.
    const struct {
        const char *a, *b;
        int32_t level;
    } cases[] = {{"", "", 0},         {"", "X1", 1},     {"E05", "E07", 3},
                 {"AB12", "AB12", 4}, {"AB", "AB12", 3}, {"A--1", "A--2", 4}};
    for (const auto& c : cases)
        EXPECT_EQ(pn.borderLevel(c.a, c.b), c.level) << c.a << " " << c.b;
    // Called for its side effect: Alist keeps the pieces of the first argument, and here four
    // characters leave three pieces.
    pn.borderLevel("A--1", "");
    EXPECT_EQ(pn.Alist, (std::vector<std::string>{"A", "-", "1"}));
}

} // namespace
} // namespace qv::TlineNet_TpolyNet_test
