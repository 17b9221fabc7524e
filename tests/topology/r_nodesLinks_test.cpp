// The node/link network: grid snapping, nodes and spokes, building from lines and polygons, and
// pruning.

#include "TopologyFixture.h"
#include "support/TimeRatio.h"

#include "geometry/TlineMan.h"
#include "topology/r_nodesLinks.h"

#include <cmath>
#include <numbers>

namespace qv::r_nodesLinks_test {
namespace {

using test::cpuSeconds;
using test::expectRatioBelow;
using test::square;
using test::TopologyFixture;

class NetworkTest : public TopologyFixture {};

TEST_F(NetworkTest, SnappingMergesVerticesOnOneGridStepAndDropsDegenerateParts) {
    TgobArray g;
    const double w = 4294967295.0; // one grid step across is exactly 1
    // A line whose two middle vertices snap to the same grid point.
    g.add(obLine, Txyvalues{{0, 0}, {10.2, 5}, {10.4, 5}, {w, 100}});
    // A polygon whose only ring collapses to two distinct points.
    g.add(obPolygon, TpolyXyValues{{{0, 0}, {0.3, 0}, {0.4, 0}, {0, 0}}});
    // A line with two equal vertices.
    g.add(obLine, Txyvalues{{7, 7}, {7, 7}});
    g.addPoint(3.3, 4.4);
    g.updateBounds();
    const double step = r_nodesLinks::tidyCoordinates(g);
    ASSERT_EQ(g.getcount(), 2);
    EXPECT_EQ(g.getItem(0)->xy[0].size(), 3U);
    EXPECT_EQ(g.getItem(1)->obType(), obPoint);
    EXPECT_EQ(g.getItem(1)->xy[0].size(), 1U);
    EXPECT_DOUBLE_EQ(step, std::max(1.0, 100 / w));
    // Every vertex lies on the grid.
    for (const xyrec& p : g.getItem(0)->xy[0])
        EXPECT_EQ(p.x, std::nearbyint(p.x));
}

// Objects that collapse are removed together once the pass is done: removed one at a time, each
// would move every slot after it, and eight times the objects would cost about sixty-four times.
TEST_F(NetworkTest, SnappingAwayManyObjectsGrowsLinearly) {
    const auto tidy = [](int n) {
        return [n] {
            TgobArray g;
            const double w = 4294967295.0;
            g.add(obLine, Txyvalues{{0, 0}, {w, 1000}}); // one grid step across is exactly 1
            for (int i = 0; i < n; ++i) {
                const double x = (i % 1000) * 4.0, y = (i / 1000) * 4.0;
                if (i % 2)
                    g.add(obLine, Txyvalues{{x, y}, {x + 0.2, y}}); // collapses to a point
                else
                    g.add(obLine, Txyvalues{{x, y}, {x + 2, y + 1}});
            }
            g.updateBounds();
            const double seconds = cpuSeconds([&] { r_nodesLinks::tidyCoordinates(g); });
            EXPECT_EQ(g.getcount(), 1 + n / 2);
            EXPECT_EQ(g.getItem(1)->xy[0][1].x, 2);
            for (int32_t i = 0; i < g.getcount(); ++i)
                EXPECT_EQ(g.getItem(i)->index, static_cast<uint32_t>(i));
            return seconds;
        };
    };
    expectRatioBelow(tidy(10000), tidy(80000), 24, 3, "eight times the objects");
}

TEST_F(NetworkTest, SnappingABoxWithoutExtentReturnsAUsableStep) {
    TpolyXyValues vertical{{{5, 0}, {5, 10}}};
    EXPECT_DOUBLE_EQ(r_nodesLinks::tidyCoordinates(vertical), 10 / 4294967295.0);
    EXPECT_EQ(vertical[0][0].x, 5);
    TpolyXyValues point{{{5, 5}, {5, 5}}};
    EXPECT_DOUBLE_EQ(r_nodesLinks::tidyCoordinates(point), trig->equality);
    EXPECT_EQ(point.size(), 1U); // the set keeps its degenerate line
}

TEST_F(NetworkTest, CaptionsGiveTheSideIndexes) {
    TgobArray g;
    const struct {
        const char* caption;
        int32_t right, left;
    } cases[] = {{"3|-1", 3, -1}, {"north|south", 0, 0}, {"plain", -1, -1}};
    for (int i = 0; i < 3; ++i) {
        Tgob* gob = g.add(obLine, Txyvalues{{0, i * 10.0}, {10, i * 10.0}});
        gob->fcaption = cases[i].caption;
    }
    g.updateBounds();
    TlinksLite net;
    const double before = trig->equality;
    net.MakeFromLines(g);
    EXPECT_EQ(trig->equality, before);
    ASSERT_EQ(net.links.size(), 3U);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].caption);
        EXPECT_EQ(net.links[static_cast<size_t>(i)]->rightIndex, cases[i].right);
        EXPECT_EQ(net.links[static_cast<size_t>(i)]->leftIndex, cases[i].left);
    }
}

TEST_F(NetworkTest, EndsWithinTheToleranceMeetAtTheFirstNode) {
    TlinksLite net;
    const TequalityScope scope(0.01);
    net.makeLink({{0, 0}, {10, 0}});
    TlinkLite& b = net.makeLink({{10.005, 0.005}, {10, 10}});
    ASSERT_EQ(net.nodes.size(), 3U);
    EXPECT_EQ(b.xy[0].x, 10);
    EXPECT_EQ(b.xy[0].y, 0);
    EXPECT_EQ(b.start, net.links[0]->finish);
    // Every link has its two spokes; bearings are sorted.
    const TnodeLite& joint = *b.start;
    ASSERT_EQ(joint.spokes.size(), 2U);
    EXPECT_LE(joint.spokes[0].bearing, joint.spokes[1].bearing);
    EXPECT_NEAR(joint.spokes[0].bearing, 0, 1e-12);                        // north, b leaving
    EXPECT_NEAR(joint.spokes[1].bearing, 3 * std::numbers::pi / 2, 1e-12); // west, a arriving
}

TEST_F(NetworkTest, NodeSearchTakesTheFirstMadeOfSeveralNearNodes) {
    TlinksLite net;
    {
        const TequalityScope exact(0);
        net.makeLink({{0, 0}, {0.3, 0}});
        net.makeLink({{0.6, 0}, {5, 5}});
    }
    const TequalityScope loose(0.35);
    double x = 0.45, y = 0;
    // (0.3, 0) and (0.6, 0) are both near; (0.3, 0) was made first.
    EXPECT_EQ(net.FindNode(x, y), net.nodes[1].get());
    EXPECT_EQ(x, 0.3);
}

TEST_F(NetworkTest, SquaresSharingASideMakeOneSharedLink) {
    TgobArray g;
    g.add(obPolygon, TpolyXyValues{square(0, 0, 10)});
    g.add(obPolygon, TpolyXyValues{square(10, 0, 10)});
    g.updateBounds();
    TlinksLite net;
    net.MakeFromPolys2(g);
    int shared = 0;
    for (const auto& l : net.links) {
        if (l->level == 1) {
            ++shared;
            EXPECT_EQ(l->rightid, 0);
            EXPECT_EQ(l->leftid, 1);
            EXPECT_EQ(l->xy.size(), 2U);
        } else {
            EXPECT_EQ(l->leftid, -1);
            EXPECT_EQ(l->xy.size(), 4U); // each square's outline outside the shared side
        }
    }
    EXPECT_EQ(shared, 1);
    EXPECT_EQ(net.links.size(), 3U);
    // The dissolved outline: one rectangle.
    ASSERT_EQ(net.polys[0]->getcount(), 1);
    EXPECT_DOUBLE_EQ(lineman->area(net.polys[0]->getItem(0)->xy), 200);
    EXPECT_EQ(trig->equality, 20 / 10000000.0);
}

TEST_F(NetworkTest, OppositeRingsShareNoLink) {
    TgobArray g;
    g.add(obPolygon, TpolyXyValues{square(0, 0, 10)});
    g.add(obPolygon, TpolyXyValues{test::reversed(square(10, 0, 10))});
    g.updateBounds();
    TlinksLite net;
    net.MakeFromPolys2(g);
    for (const auto& l : net.links)
        EXPECT_EQ(l->level, 0);
    double along = 0;
    for (const auto& l : net.links)
        along += lineman->linelength(l->xy);
    EXPECT_DOUBLE_EQ(along, 80); // the common side is made twice
}

// A grid of squares: the indexed matching must find every shared side, and the dissolve gives
// one outline with the empty cells as holes.
TEST_F(NetworkTest, GridOfSquaresDissolvesWithHoles) {
    TgobArray g;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            if (!((i == 1 && j == 1) || (i == 3 && j == 2)))
                g.add(obPolygon, TpolyXyValues{square(i * 10, j * 10, 10)});
    g.updateBounds();
    TlinksLite net;
    net.MakeFromPolys2(g);
    ASSERT_EQ(net.polys[0]->getcount(), 1);
    const Tgob& out = *net.polys[0]->getItem(0);
    EXPECT_EQ(out.xy.size(), 3U);
    EXPECT_DOUBLE_EQ(lineman->area(out.xy), 2300);
}

TEST_F(NetworkTest, RedundantNodesJoinOnlyWhereOneArrivesAndOneLeaves) {
    TlinksLite net;
    net.makeLink({{0, 0}, {1, 0}});
    net.makeLink({{1, 0}, {2, 0}}); // joins onto the first
    net.makeLink({{5, 0}, {6, 0}});
    net.makeLink({{5, 0}, {5, 1}}); // two links leave (5, 0): it stays
    net.DeleteRedundantNodes();
    ASSERT_EQ(net.links.size(), 3U);
    EXPECT_EQ(net.links[0]->xy, (Txyvalues{{0, 0}, {1, 0}, {2, 0}}));
    EXPECT_EQ(net.links[0]->finish->x, 2);
    EXPECT_EQ(net.nodes.size(), 5U);
    for (const auto& n : net.nodes)
        for (const TspokeLite& s : n->spokes)
            EXPECT_EQ(s.goingForward ? s.link->start : s.link->finish, n.get());
}

TEST_F(NetworkTest, DanglesGoAndRingsStay) {
    TlinksLite net;
    // A tree.
    net.makeLink({{0, 0}, {1, 0}});
    net.makeLink({{1, 0}, {2, 1}});
    net.makeLink({{1, 0}, {2, -1}});
    net.DeleteDangles();
    EXPECT_TRUE(net.links.empty());
    EXPECT_TRUE(net.nodes.empty());
    // A ring with a tail.
    net.makeLink({{0, 0}, {0, 1}, {1, 1}, {0, 0}});
    net.makeLink({{0, 0}, {-5, -5}});
    net.DeleteDangles();
    EXPECT_EQ(net.links.size(), 1U);
    EXPECT_EQ(net.nodes.size(), 1U);
}

TEST_F(NetworkTest, DeletingALinkRemovesBothSpokesAndKeepsNodes) {
    TlinksLite net;
    TlinkLite& a = net.makeLink({{0, 0}, {1, 0}});
    net.makeLink({{1, 0}, {1, 1}});
    net.deleteLink(&a);
    EXPECT_EQ(net.links.size(), 1U);
    EXPECT_EQ(net.nodes.size(), 3U);
    EXPECT_TRUE(net.nodes[0]->spokes.empty());
    EXPECT_EQ(net.nodes[1]->spokes.size(), 1U);
    TlinkLite stranger;
    net.deleteLink(&stranger); // not in the network: nothing changes
    EXPECT_EQ(net.links.size(), 1U);
}

TEST_F(NetworkTest, LevelNamesAndLevels) {
    TlinksLite net;
    net.levelNames = {"E|\"05\"|x", "F"};
    EXPECT_EQ(net.levelName(0, 2), "E|05");
    EXPECT_EQ(net.levelName(1, 2), "F|");
    EXPECT_EQ(net.levelName(-1, 2), "");
    net.makeLink({{0, 0}, {1, 0}});
    net.makeLink({{1, 0}, {1, 1}});
    net.RemakeLinkLevels();
    EXPECT_EQ(net.maxLevel, -1);
    int32_t next = 3;
    net.onNeedLevel = [&](TlinkLite& l) { l.level = next--; };
    net.RemakeLinkLevels();
    EXPECT_EQ(net.maxLevel, 3);
}

// The links and nodes built from lines lie where the lines' own vertices lie: each grid point
// gives back the first vertex that snapped to it, also where two distinct coordinates of one axis
// share a grid line, and a point the tolerance made of two vertices stays where it was made.
TEST_F(NetworkTest, LinesGiveBackTheirOwnPositions) {
    struct Case {
        const char* what;
        TpolyXyValues lines;
        // Each link's vertices, in the order the links are made.
        TpolyXyValues links;
    };
    // 1e-5 is on the grid line of 0 across a million (a step of about 2.3e-4).
    const Case cases[] = {
        {"vertices off the grid come back as they were",
         {{{0.1, 0.7}, {10.3, 0.7}, {10.3, 20.9}}, {{10.3, 20.9}, {0.1, 0.7}}},
         {{{0.1, 0.7}, {10.3, 0.7}, {10.3, 20.9}}, {{10.3, 20.9}, {0.1, 0.7}}}},
        {"two coordinates of one axis on one grid line keep their own",
         {{{0, 0}, {1e6, 0}}, {{1e-5, 50}, {1e-5, 100}}},
         {{{0, 0}, {1e6, 0}}, {{1e-5, 50}, {1e-5, 100}}}},
        {"a second vertex on a grid point takes the first's position",
         {{{0, 0}, {1e6, 0}}, {{1e-5, 1e-5}, {5e5, 100}}},
         {{{0, 0}, {1e6, 0}}, {{0, 0}, {5e5, 100}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TpolyXyValues lines = c.lines;
        TlinksLite net;
        net.MakeFromLines(lines);
        ASSERT_EQ(net.links.size(), c.links.size());
        for (size_t i = 0; i < c.links.size(); ++i) {
            const TlinkLite& link = *net.links[i];
            ASSERT_EQ(link.xy.size(), c.links[i].size());
            for (size_t v = 0; v < link.xy.size(); ++v) {
                EXPECT_EQ(link.xy[v].x, c.links[i][v].x) << "link " << i << " vertex " << v;
                EXPECT_EQ(link.xy[v].y, c.links[i][v].y) << "link " << i << " vertex " << v;
            }
            EXPECT_EQ(link.start->x, link.xy.front().x);
            EXPECT_EQ(link.start->y, link.xy.front().y);
            EXPECT_EQ(link.finish->x, link.xy.back().x);
            EXPECT_EQ(link.finish->y, link.xy.back().y);
            EXPECT_EQ(link.minx, std::min(link.xy.front().x, link.xy.back().x));
        }
    }

    // A y extent of a half against an x extent of a million: two vertices 1e-4 apart in y are
    // within the tolerance and become one point halfway between their grid points.
    TpolyXyValues lines = {{{0, 0.5}, {0, 0.5001}, {1e6, 1}}};
    const r_nodesLinks::TgridSnap grid(lines);
    const xyrec a = grid({0, 0.5}), b = grid({0, 0.5001});
    TlinksLite net;
    net.MakeFromLines(lines);
    ASSERT_EQ(net.links.size(), 1U);
    const Txyvalues& xy = net.links[0]->xy;
    ASSERT_EQ(xy.size(), 2U);
    EXPECT_EQ(xy[0].x, (a.x + b.x) / 2);
    EXPECT_EQ(xy[0].y, (a.y + b.y) / 2);
    EXPECT_EQ(xy[1].x, 1e6);
    EXPECT_EQ(xy[1].y, 1);
}

// Building a network is linear in the link ends once the nodes are indexed: ten times the
// lines must not cost a hundred times the time.
TEST_F(NetworkTest, BuildTimeGrowsLinearly) {
    const auto build = [](int n) {
        return [n] {
            TpolyXyValues lines;
            for (int i = 0; i < n; ++i)
                lines.push_back({{i * 1.0, 0}, {i * 1.0 + 1, 1}, {i * 1.0 + 1, 0}});
            TlinksLite net;
            const double seconds = cpuSeconds([&] { net.MakeFromLines(lines); });
            EXPECT_EQ(net.nodes.size(), static_cast<size_t>(n + 1));
            return seconds;
        };
    };
    expectRatioBelow(build(2000), build(20000), 40, 3, "ten times the lines");
}

// Shared sides are found through an index of segment ends, not by comparing every segment pair
// of every pair of neighbours: four times the squares must not cost sixteen times the time.
TEST_F(NetworkTest, SharedSideSearchGrowsLinearly) {
    const auto build = [](int n) {
        return [n] {
            TgobArray g;
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    g.add(obPolygon, TpolyXyValues{square(i * 10, j * 10, 10)});
            g.updateBounds();
            TlinksLite net;
            const double seconds = cpuSeconds([&] { net.MakeFromPolys2(g); });
            EXPECT_EQ(net.polys[0]->getcount(), 1);
            return seconds;
        };
    };
    expectRatioBelow(build(20), build(40), 10, 3, "four times the squares");
}

} // namespace
} // namespace qv::r_nodesLinks_test
