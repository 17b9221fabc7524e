// The triangulated network: builds (Delaunay, start rectangle, grid), the mended insertion
// faults, files, queries and weights, checked against GEOS and against a plain implementation
// of the insertion that tests every triangle.

#include "geometry/Ttin.h"

#include "GeosPeer.h"
#include "LineManTestSupport.h"
#include "foundation/TQVini.h"
#include "platform/sys/TStringList.h"

#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace qv::Ttin_test {
namespace {

using testing_lm::LineManTest;
using testing_lm::TrandomSource;

using Ttriple = std::array<uint32_t, 3>;

// Sorting the node numbers makes triangles compare equal whatever their first corner or winding:
// (3,1,2) and (1,3,2) both become (1,2,3). The comparison with GEOS needs this, because its rings
// may start and turn differently.
Ttriple sorted(uint32_t a, uint32_t b, uint32_t c) {
    Ttriple t{a, b, c};
    std::sort(t.begin(), t.end());
    return t;
}

// The stored order is kept, so a comparison through this also checks the first corner and the
// winding, unlike one through sorted.
Ttriple corners(const TriRec& r) {
    return {r.a, r.b, r.c};
}

// Nodes run row by row with x fastest, so column c of row r is node r * cols + c. In a 3 by 3 grid
// node 4 is the middle point (1,1), which the junction lists further down rely on.
Txyvalues gridPoints(int cols, int rows) {
    Txyvalues xy;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            xy.push_back({static_cast<double>(c), static_cast<double>(r)});
    return xy;
}

// The two draws stand in a braced list, which the language evaluates from left to right, so x is
// drawn before y. Tests that call this twice with one seed count on getting the same points.
Txyvalues randomPoints(uint64_t seed, int n, double size) {
    TrandomSource rnd(seed);
    Txyvalues xy;
    for (int i = 0; i < n; ++i)
        xy.push_back({rnd.next(0, size), rnd.next(0, size)});
    return xy;
}

// A plain insertion without any index, testing every triangle and keeping the edge list by
// erasing, with the same rules for bad points: a point on or too near an earlier node is left out,
// and so is a point whose cavity outline has not exactly (triangles + 2) edges.
struct TplainTin {
    // The points handed to build come first, followed by the three start corners as nodes n, n + 1
    // and n + 2. A node number of n or more therefore marks a triangle that still hangs on the
    // start triangle.
    Txyvalues xy;
    // The order of this list is part of what the tests compare: insert overwrites the slots of the
    // triangles it removes and appends two more, and build walks the slots in order.
    std::vector<TriRec> tri;
    // At 0 the distance test is off and just an exactly equal point is left out.
    double minProximity = 0;

    // Works from the corners already stored in r. When they lie on one line no circle exists, and
    // a reused slot then keeps the circle and box of the triangle it held before.
    void circle(TriRec& r) {
        Ttriangle t;
        t.xa = xy[r.a].x;
        t.ya = xy[r.a].y;
        t.xb = xy[r.b].x;
        t.yb = xy[r.b].y;
        t.xc = xy[r.c].x;
        t.yc = xy[r.c].y;
        if (!t.findcircumcircle())
            return; // the circle and box stay as they were
        r.Cx = t.Cx;
        r.Cy = t.Cy;
        r.Cradius = t.Cradius;
        r.x1 = std::min({t.xa, t.xb, t.xc});
        r.y1 = std::min({t.ya, t.yb, t.yc});
        r.x2 = std::max({t.xa, t.xb, t.xc});
        r.y2 = std::max({t.ya, t.yb, t.yc});
    }
    // Adds point k by collecting the triangles whose circle holds it, finding the outline of the
    // hole they leave, and joining each outline edge to k. It returns early, with the triangles
    // untouched, when the point has to be left out.
    void insert(uint32_t k) {
        const double x = xy[k].x;
        const double y = xy[k].y;
        // Compares with the earlier points of the input, including those that were themselves left
        // out. The start corners have numbers above k and are not compared.
        for (uint32_t i = 0; i < k; ++i) {
            if (xy[i].x == x && xy[i].y == y)
                return;
            // A fresh copy for each call, since DistanceLessThan lowers its last argument when it
            // finds a smaller distance; scanNode further down depends on that. Passing
            // minProximity itself would shrink the limit.
            double d = minProximity;
            if (minProximity > 0 && trig->DistanceLessThan(xy[i].x, xy[i].y, x, y, d))
                return;
        }
        std::vector<int32_t> coll;
        for (size_t i = 0; i < tri.size(); ++i) {
            const TriRec& r = tri[i];
            // A cheap test against the square around the circle, before the distance is worked
            // out. Comparisons with NaN are false, so a point that is not a number gets past this
            // line and fails the distance test instead.
            if (std::fabs(x - r.Cx) >= r.Cradius || std::fabs(y - r.Cy) >= r.Cradius)
                continue;
            // Strictly inside: a point exactly on the circle does not remove the triangle. On
            // grids and lattices, where four nodes often share a circle, this decides which
            // diagonal is made.
            if (trig->getdistance(x, y, r.Cx, r.Cy) < r.Cradius)
                coll.push_back(static_cast<int32_t>(i));
        }
        std::vector<std::pair<uint32_t, uint32_t>> edges;
        // Adding an edge a second time, in either direction, takes it out again. Edges between two
        // collected triangles thus cancel and the outline of the hole remains. Erasing keeps the
        // order of the rest, which decides which edge goes to which slot below.
        const auto add = [&edges](uint32_t p, uint32_t q) {
            for (size_t i = 0; i < edges.size(); ++i)
                if ((edges[i].first == p && edges[i].second == q) ||
                    (edges[i].first == q && edges[i].second == p)) {
                    edges.erase(edges.begin() + static_cast<std::ptrdiff_t>(i));
                    return;
                }
            edges.emplace_back(p, q);
        };
        for (const int32_t c : coll) {
            add(tri[static_cast<size_t>(c)].a, tri[static_cast<size_t>(c)].b);
            add(tri[static_cast<size_t>(c)].b, tri[static_cast<size_t>(c)].c);
            add(tri[static_cast<size_t>(c)].c, tri[static_cast<size_t>(c)].a);
        }
        // A hole of t triangles without gaps has 3t - 2(t - 1) = t + 2 outline edges; two
        // triangles give 6 - 2 = 4. A point that lies in no circle gives 0 edges where 2 are
        // needed, so it is left out here as well.
        if (edges.size() != coll.size() + 2)
            return;
        // The hole of t triangles is filled by t + 2 new ones: the t freed slots are used again
        // and two are appended. Both new numbers are taken before the resize, while size() still
        // is the old count.
        coll.push_back(static_cast<int32_t>(tri.size()));
        coll.push_back(static_cast<int32_t>(tri.size() + 1));
        tri.resize(tri.size() + 2);
        for (size_t j = 0; j < coll.size(); ++j) {
            TriRec& r = tri[static_cast<size_t>(coll[j])];
            // The edge is taken backwards, so with k inside the hole the new triangle turns the
            // other way from the one that gave the edge. Windings become mixed as points go in,
            // which is why add matches both directions and build sets the winding at the end.
            r.a = edges[j].second;
            r.b = edges[j].first;
            r.c = k;
            circle(r);
        }
    }
    // Start-triangle build with clockwise corners at the end.
    std::vector<Ttriple> build(const Txyvalues& pts) {
        // Neither tri nor finished is cleared here, so an object serves for one build; the test
        // makes a new one for each row.
        const auto n = static_cast<uint32_t>(pts.size());
        xy = pts;
        double x0 = 2147483647.0, y0 = 2147483647.0, x1 = -2147483647.0, y1 = -2147483647.0;
        for (const xyrec& p : pts) {
            // The running value has to be the first argument: std::min and std::max return the
            // first one when the comparison fails, so a NaN coordinate leaves the bounds as they
            // were. The other way round, one NaN would spoil the box.
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
        const double w = x1 - x0;
        const double h = y1 - y0;
        // The three corners enclose the box with little to spare. For a box from (0,0) to (10,10)
        // they are (-10.5,-0.5), (5,15.5) and (20.5,-0.5), and the left side passes y = 10 at x =
        // -0.33. Other corners could change which triangles along the border survive.
        xy.push_back({x0 - 1.05 * w, y0 - h / 20});
        xy.push_back({(x0 + x1) / 2, y1 + 0.55 * h});
        xy.push_back({x1 + 1.05 * w, y0 - h / 20});
        tri.push_back(TriRec{n, n + 1, n + 2, 0, 0, 0, 0, 0, 0, 0, 0});
        circle(tri.back());
        for (uint32_t i = 0; i < n; ++i)
            insert(i);
        std::vector<Ttriple> out;
        // Works on a copy, so that turning a triangle round leaves tri alone.
        for (TriRec r : tri) {
            // Triangles on a start corner are dropped here, and with them any hull triangle whose
            // circle reached such a corner. The result can thus hold slightly fewer triangles than
            // a full Delaunay triangulation.
            if (r.a >= n || r.b >= n || r.c >= n)
                continue;
            // The corners are clockwise when c lies to the right of the line from a to b. Swapping
            // b and c turns the triangle round and leaves a as its first corner.
            if (!trig->rightOfLine(xy[r.c].x, xy[r.c].y, xy[r.a].x, xy[r.a].y, xy[r.b].x,
                                   xy[r.b].y))
                std::swap(r.b, r.c);
            out.push_back(corners(r));
            // Pushed together with out, so both lists have the same numbering and the test can
            // compare circles by index.
            finished.push_back(r);
        }
        return out;
    }
    // The triangles kept by build, with their circles and boxes.
    std::vector<TriRec> finished;
};

// A triangle's circle and box, bit for bit.
std::array<uint64_t, 7> circleAndBox(const TriRec& r) {
    // Comparing bits is stricter than comparing numbers: 0.0 and -0.0 count as different, while a
    // NaN equals another with the same bits.
    return {std::bit_cast<uint64_t>(r.Cx),      std::bit_cast<uint64_t>(r.Cy),
            std::bit_cast<uint64_t>(r.Cradius), std::bit_cast<uint64_t>(r.x1),
            std::bit_cast<uint64_t>(r.y1),      std::bit_cast<uint64_t>(r.x2),
            std::bit_cast<uint64_t>(r.y2)};
}

std::vector<Ttriple> trianglesOf(const Ttriangles& tin) {
    std::vector<Ttriple> out;
    for (int32_t i = 0; i < tin.count(); ++i)
        out.push_back(corners(tin.item(i)));
    return out;
}

class TtinTest : public LineManTest {};

// The network's edges are those of adding every triangle's edges in turn.
void expectEdgesAddedInTurn(const Ttriangles& tin) {
    // Rebuilds the edges through addedge with duplicates allowed, so an edge shared by two
    // triangles stays as one record with both flag bits. Numbering, direction and flags must all
    // agree with the network's own list.
    Ttriangles byHand;
    for (const Ttriple& t : trianglesOf(tin))
        for (size_t e = 0; e < 3; ++e)
            byHand.addedge(t[e], t[(e + 1) % 3], true);
    ASSERT_EQ(tin.edgeCount(), byHand.edgeCount());
    for (int32_t i = 0; i < tin.edgeCount(); ++i) {
        const edgeRec a = tin.getEdgeRec(i);
        const edgeRec b = byHand.getEdgeRec(i);
        // Ttriple is borrowed here to compare two node numbers and the flags in one go.
        ASSERT_EQ((Ttriple{a.a, a.b, a.flags}), (Ttriple{b.a, b.b, b.flags})) << "edge " << i;
    }
}

// --- Builds -----------------------------------------------------------------------------------

TEST_F(TtinTest, SquareGivesTwoClockwiseTrianglesAndASharedDiagonal) {
    Ttriangles tin;
    // All four corners lie on one circle, so either diagonal would be a valid Delaunay edge and
    // the checks accept both.
    tin.setXY({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    ASSERT_EQ(tin.count(), 2);
    // Two triangles have six sides, and the shared diagonal is stored once, which leaves five
    // edges.
    ASSERT_EQ(tin.edgeCount(), 5);
    int shared = 0;
    for (int32_t i = 0; i < tin.edgeCount(); ++i) {
        const edgeRec e = tin.getEdgeRec(i);
        const bool diagonal = (e.a + e.b) % 2 == 0; // 0-2 or 1-3
        // Flags hold one bit for each direction in which the edge was added. Two clockwise
        // triangles run along their shared edge in opposite directions, so the diagonal gets 1 + 2
        // = 3 and an outer side keeps 1.
        EXPECT_EQ(e.flags, diagonal ? 3 : 1) << e.a << "-" << e.b;
        shared += diagonal ? 1 : 0;
    }
    EXPECT_EQ(shared, 1);
    for (int32_t i = 0; i < tin.count(); ++i) {
        const TriRec r = tin.item(i);
        const xyrec a = tin.xy()[r.a], b = tin.xy()[r.b], c = tin.xy()[r.c];
        EXPECT_TRUE(trig->rightOfLine(c.x, c.y, a.x, a.y, b.x, b.y)) << "triangle " << i;
    }
    // The four corners and the first one again to close the ring. Where the ring starts is left
    // open, so the node numbers are compared as a set.
    ASSERT_EQ(tin.perimeter.size(), 5u);
    EXPECT_EQ(tin.perimeter.front().x, tin.perimeter.back().x);
    EXPECT_EQ(tin.perimeter.front().y, tin.perimeter.back().y);
    EXPECT_GE(lineman->area(tin.perimeter), 0);
    EXPECT_NEAR(std::fabs(lineman->area(tin.perimeter)), 100, 1e-9);
    EXPECT_EQ(std::set<int32_t>(tin.perimeterI.begin(), tin.perimeterI.end()),
              (std::set<int32_t>{0, 1, 2, 3}));
}

TEST_F(TtinTest, FewPointsAndGrids) {
    Ttriangles tin;
    tin.setXY({{0, 0}, {5, 8}, {9, 1}});
    ASSERT_EQ(tin.count(), 1);
    EXPECT_EQ(sorted(tin.item(0).a, tin.item(0).b, tin.item(0).c), (Ttriple{0, 1, 2}));
    tin.setXY({{0, 0}, {5, 8}});
    EXPECT_EQ(tin.count(), 0);

    tin.setXY(gridPoints(4, 4));
    // A 4 by 4 grid has 3 * 3 = 9 cells of two triangles each.
    EXPECT_EQ(tin.count(), 18);

    Ttriangles grid;
    grid.LoadGrid(gridPoints(3, 3), 3, 3);
    ASSERT_EQ(grid.count(), 8);
    // The first cell has the nodes 0, 1, 3 and 4 and is cut along 1-3, which gives (0,3,1) and
    // then (3,4,1).
    EXPECT_EQ(corners(grid.item(0)), (Ttriple{0, 3, 1}));
    EXPECT_EQ(corners(grid.item(1)), (Ttriple{3, 4, 1}));
    // The middle node touches all four cells. The cut misses it in the first triangle of the first
    // cell and in the second of the last, so it has triangles 1 to 6 and not 0 or 7.
    EXPECT_EQ(grid.getJunctionTriangles(4), (TiList{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(grid.getJunctionTriangles(0), (TiList{0}));
    // The computed lists are those of a scan over the triangles.
    for (int32_t node = 0; node < 9; ++node) {
        TiList scan;
        for (int32_t i = 0; i < grid.count(); ++i) {
            const TriRec r = grid.item(i);
            if (r.a == uint32_t(node) || r.b == uint32_t(node) || r.c == uint32_t(node))
                scan.push_back(i);
        }
        TiList got = grid.getJunctionTriangles(node);
        // The scan collects in rising order by itself; the computed list is sorted so that just
        // its contents count here.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, scan) << "node " << node;
    }
    // Grid triangles are found by point location.
    EXPECT_GE(grid.InOrOnTriangle(0.3, 0.3, true), 0);
}

TEST_F(TtinTest, StartRectangle) {
    Ttriangles tin;
    // The four corners of the rectangle become nodes 0 to 3, so the points given to setXY are
    // numbered from 4 and (20,20) is node 6.
    tin.rectangularBounds(0, 0, 10, 10);
    tin.setXY({});
    EXPECT_EQ(tin.count(), 2);

    // The point outside the rectangle has no cavity: it is left out, and no (0,0,0) triangle
    // stands for it.
    tin.setXY({{3, 4}, {7, 2}, {20, 20}});
    EXPECT_EQ(tin.xy()[0].x, 0);
    EXPECT_EQ(tin.xy()[2].x, 10);
    EXPECT_EQ(tin.xy()[2].y, 10);
    // The rectangle starts with two triangles and each inserted point adds two: 2 + 2 * 2 = 6 for
    // the two points inside.
    EXPECT_EQ(tin.count(), 6);
    for (int32_t i = 0; i < tin.count(); ++i) {
        const TriRec r = tin.item(i);
        EXPECT_FALSE(r.a == r.b || r.b == r.c || r.a == r.c) << "triangle " << i;
        EXPECT_NE(r.c, 6u);
        EXPECT_NE(r.a, 6u);
        EXPECT_NE(r.b, 6u);
    }
    expectEdgesAddedInTurn(tin);
    tin.setXY(randomPoints(12, 200, 10));
    // If all 200 points go in there are 2 + 2 * 200 = 402 triangles, so the bound leaves room for
    // a few points left out.
    EXPECT_GT(tin.count(), 390);
    expectEdgesAddedInTurn(tin);
}

TEST_F(TtinTest, PointsOnOrNearEarlierNodesAreLeftOut) {
    struct Trow {
        const char* name;
        double minProximity;
        xyrec extra;
    };
    const Trow rows[] = {
        {.name = "coincident", .minProximity = 0, .extra = {4, 4}},
        {.name = "within proximity", .minProximity = 1, .extra = {4.5, 4}},
    };
    // The last base point is node 4 at (4,4), and the extra point becomes node 5. It is 0 or 0.5
    // away in the rows and 1.5 away in the final case, against a proximity of 1.
    const Txyvalues base{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {4, 4}};
    Ttriangles ref;
    ref.setXY(base);
    for (const Trow& row : rows) {
        SCOPED_TRACE(row.name);
        Ttriangles tin;
        tin.minProximity = row.minProximity;
        Txyvalues pts = base;
        pts.push_back(row.extra);
        tin.setXY(pts);
        EXPECT_EQ(trianglesOf(tin), trianglesOf(ref));
        // A point left out keeps its place in the node list, so later numbers do not shift; it
        // simply has no triangles.
        EXPECT_TRUE(tin.getJunctionTriangles(5).empty());
    }
    // Just beyond the proximity the point goes in.
    Ttriangles tin;
    tin.minProximity = 1;
    Txyvalues pts = base;
    pts.push_back({5.5, 4});
    tin.setXY(pts);
    EXPECT_FALSE(tin.getJunctionTriangles(5).empty());
}

// The walk and the edge map make the network that testing every triangle makes, triangle for
// triangle and in the same order.
TEST_F(TtinTest, SameNetworkAsThePlainInsertion) {
    struct Trow {
        const char* name;
        Txyvalues pts;
        double minProximity;
        bool flat = false; // no triangle can be made
    };
    Txyvalues withRepeats = randomPoints(7, 300, 100);
    for (int i = 0; i < 30; ++i)
        withRepeats.push_back(withRepeats[static_cast<size_t>(i * 7)]);
    Txyvalues rounded = randomPoints(8, 400, 30);
    for (xyrec& p : rounded)
        p = {std::nearbyint(p.x), std::nearbyint(p.y)}; // many cocircular quadruples
    // Three outliers go in before the cluster and one after it, so the dense part is built inside
    // very large triangles and the last point arrives from far away.
    Txyvalues clustered{{-1e5, 0}, {1e5, 3}, {2, 1e5}};
    for (const xyrec& p : randomPoints(9, 600, 10))
        clustered.push_back(p);
    clustered.push_back({-5, -1e5});
    Txyvalues withNaN = randomPoints(10, 300, 100);
    // Ten points, with NaN in y when i is a multiple of 60 and in x otherwise. Index 0 is among
    // them, so the very first insertion already has to cope with one.
    for (int i = 0; i < 300; i += 30)
        withNaN[static_cast<size_t>(i)] = i % 60 ? xyrec{NAN, 5} : xyrec{5, NAN};
    // In the last two rows the start triangle itself breaks down: points all on one spot give a
    // box of width and height 0, so its three corners coincide, and the infinite point makes the
    // width and the outer corners infinite.
    const Trow rows[] = {
        {.name = "random 30", .pts = randomPoints(1, 30, 100), .minProximity = 0},
        {.name = "random 1000", .pts = randomPoints(2, 1000, 1000), .minProximity = 0},
        {.name = "random with proximity", .pts = randomPoints(3, 500, 100), .minProximity = 2},
        {.name = "repeated points", .pts = withRepeats, .minProximity = 0},
        {.name = "integer lattice", .pts = rounded, .minProximity = 0},
        {.name = "grid 7x5", .pts = gridPoints(7, 5), .minProximity = 0},
        {.name = "cluster with far outliers", .pts = clustered, .minProximity = 0},
        {.name = "points that are not numbers", .pts = withNaN, .minProximity = 0},
        {.name = "on one line",
         .pts = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {5, 5}, {4, 4}},
         .minProximity = 0,
         .flat = true},
        {.name = "all on one spot",
         .pts = {{2, 3}, {2, 3}, {2, 3}, {2, 3}},
         .minProximity = 0,
         .flat = true},
        {.name = "an infinite point",
         .pts = {{0, 0}, {10, 0}, {0, 10}, {INFINITY, 5}, {4, 4}},
         .minProximity = 0,
         .flat = true},
    };
    for (const Trow& row : rows) {
        SCOPED_TRACE(row.name);
        TplainTin plain;
        plain.minProximity = row.minProximity;
        const std::vector<Ttriple> want = plain.build(row.pts);
        Ttriangles tin;
        tin.minProximity = row.minProximity;
        tin.setXY(row.pts);
        EXPECT_EQ(trianglesOf(tin), want);
        // Checked both ways: the flat rows must give no triangle, and the other rows must give
        // some, so that two empty results cannot pass as agreement.
        EXPECT_EQ(tin.count() == 0, row.flat);
        expectEdgesAddedInTurn(tin);
        // Each triangle carries the circle and box the plain insertion gives it.
        if (static_cast<size_t>(tin.count()) != plain.finished.size())
            continue; // told above
        for (int32_t i = 0; i < tin.count(); ++i)
            if (circleAndBox(tin.item(i)) != circleAndBox(plain.finished[static_cast<size_t>(i)])) {
                ADD_FAILURE() << "triangle " << i << " has another circle or box";
                break;
            }
    }
}

// Sixteen times the points cost about sixteen times as much, not the 60 times that a
// location step crossing the network, or falling back to a scan, costs. The points sit in a
// small cluster with four far outliers, so that a coarse grid over their box cannot stand in for
// a good start.
TEST_F(TtinTest, BuildGrowsAboutLinearly) {
    // The four outliers count towards n, so the network gets exactly n points.
    const auto clustered = [](uint64_t seed, int n) {
        Txyvalues xy{{-1e6, -1e6}, {1e6, -1e6}, {1e6, 1e6}, {-1e6, 1e6}};
        for (const xyrec& p : randomPoints(seed, n - 4, 100))
            xy.push_back(p);
        return xy;
    };
    const auto buildOf = [&](int points) {
        // The points are made when the lambda is created and kept in it, so making them is not
        // part of the timed build.
        return [pts = clustered(static_cast<uint64_t>(points), points), points] {
            Ttriangles tin;
            tin.setXY(pts);
            // With the four outliers as hull, 2000 points give 2 * 2000 - 2 - 4 = 3994 triangles;
            // the bound of 3980 allows a few missing ones, and a build that drops many points
            // cannot pass as a fast one.
            EXPECT_GT(tin.count(), points * 199 / 100) << points;
        };
    };
    // The limit of 30 lies between the 16 of linear growth and the 60 of the slow cases, which
    // leaves room for noise in the timing.
    qv::test::expectTimeRatioBelow(buildOf(2000), buildOf(32000), 30, 3, "2 000 and 32 000 points");
}

// The written network misses only triangles whose circles reach the start corners: all it
// holds are Delaunay triangles (GEOS agrees, and no node lies inside a circle), and every GEOS
// triangle whose circle stays near the points is there.
TEST_F(TtinTest, AgreesWithGeosDelaunay) {
    testing_geos::TgeosPeer geos;
    const Txyvalues pts = randomPoints(11, 400, 1000);
    Ttriangles tin;
    tin.setXY(pts);
    ASSERT_GT(tin.count(), 0);

    std::ostringstream wkt;
    // Seventeen digits bring a double back exactly from text. The corners GEOS returns are looked
    // up by exact coordinates, and with fewer digits index.at would throw.
    wkt.precision(17);
    wkt << "MULTIPOINT(";
    for (size_t i = 0; i < pts.size(); ++i)
        wkt << (i ? "," : "") << "(" << pts[i].x << " " << pts[i].y << ")";
    wkt << ")";
    const auto mp = geos.read(wkt.str());
    const auto del = geos.own(GEOSDelaunayTriangulation_r(geos.h(), mp.get(), 0, 0));
    ASSERT_NE(del, nullptr);
    std::map<std::pair<double, double>, uint32_t> index;
    for (size_t i = 0; i < pts.size(); ++i)
        index[{pts[i].x, pts[i].y}] = static_cast<uint32_t>(i);
    std::set<Ttriple> geosTris;
    std::vector<Ttriple> inner;
    for (int g = 0; g < GEOSGetNumGeometries_r(geos.h(), del.get()); ++g) {
        const GEOSGeometry* poly = GEOSGetGeometryN_r(geos.h(), del.get(), g);
        const GEOSCoordSequence* seq =
            GEOSGeom_getCoordSeq_r(geos.h(), GEOSGetExteriorRing_r(geos.h(), poly));
        // The ring of a triangle has four points, the last repeating the first, so three are read.
        std::array<uint32_t, 3> t{};
        for (unsigned k = 0; k < 3; ++k) {
            double x = 0, y = 0;
            ASSERT_EQ(GEOSCoordSeq_getXY_r(geos.h(), seq, k, &x, &y), 1);
            t[k] = index.at({x, y});
        }
        const Ttriple s = sorted(t[0], t[1], t[2]);
        geosTris.insert(s);
        Ttriangle c;
        c.xa = pts[s[0]].x, c.ya = pts[s[0]].y, c.xb = pts[s[1]].x, c.yb = pts[s[1]].y;
        c.xc = pts[s[2]].x, c.yc = pts[s[2]].y;
        ASSERT_TRUE(c.findcircumcircle());
        // Picks the triangles that the start corners cannot have displaced. As TplainTin places
        // them, the corners lie about 1050 to either side or 550 above the points, so a circle
        // that stays within 500 of the box reaches none of them.
        if (c.Cx - c.Cradius > tin.minx - 500 && c.Cx + c.Cradius < tin.maxx + 500 &&
            c.Cy - c.Cradius > tin.miny - 500 && c.Cy + c.Cradius < tin.maxy + 500)
            inner.push_back(s);
    }
    std::set<Ttriple> ours;
    for (int32_t i = 0; i < tin.count(); ++i) {
        const TriRec r = tin.item(i);
        const Ttriple s = sorted(r.a, r.b, r.c);
        ours.insert(s);
        EXPECT_TRUE(geosTris.count(s)) << s[0] << "," << s[1] << "," << s[2];
        // The triangle's own corners lie on its circle, so the small allowance keeps rounding from
        // reporting them as inside.
        for (size_t p = 0; p < pts.size(); ++p)
            EXPECT_GE(trig->getdistance(pts[p].x, pts[p].y, r.Cx, r.Cy), r.Cradius * (1 - 1e-9))
                << "node " << p << " inside the circle of triangle " << i;
    }
    // Makes sure that the check below covers more than half of the GEOS triangles and does not
    // pass on an almost empty list.
    EXPECT_GT(inner.size(), geosTris.size() / 2);
    for (const Ttriple& s : inner)
        EXPECT_TRUE(ours.count(s)) << s[0] << "," << s[1] << "," << s[2];
    EXPECT_LT(ours.size(), geosTris.size() + 1);
}

TEST_F(TtinTest, AddEdge) {
    struct Trow {
        const char* name;
        bool allowduplicates;
        bool reversed;
        int edges;
        uint8_t flags;
    };
    const Trow rows[] = {
        {.name = "twice, no duplicates",
         .allowduplicates = false,
         .reversed = false,
         .edges = 0,
         .flags = 0},
        {.name = "reversed, no duplicates",
         .allowduplicates = false,
         .reversed = true,
         .edges = 0,
         .flags = 0},
        {.name = "reversed, duplicates",
         .allowduplicates = true,
         .reversed = true,
         .edges = 1,
         .flags = 3},
        {.name = "same way, duplicates",
         .allowduplicates = true,
         .reversed = false,
         .edges = 1,
         .flags = 1},
    };
    for (const Trow& row : rows) {
        SCOPED_TRACE(row.name);
        Ttriangles tin;
        // Without duplicates a second adding removes the edge, whichever way it runs, just as the
        // cavity outline needs. With duplicates one record stays and collects direction bits: 1
        // for the same way twice, 3 for both ways.
        tin.addedge(2, 5, row.allowduplicates);
        tin.addedge(row.reversed ? 5 : 2, row.reversed ? 2 : 5, row.allowduplicates);
        ASSERT_EQ(tin.edgeCount(), row.edges);
        if (row.edges == 1) {
            EXPECT_EQ(tin.getEdgeRec(0).flags, row.flags);
            bool forward = false;
            // The edge is stored as 2 to 5, so asking for 5 to 2 finds it with forward false.
            EXPECT_EQ(tin.findEdge(5, 2, forward), 0);
            EXPECT_FALSE(forward);
        }
    }
}

// --- Files ------------------------------------------------------------------------------------

TEST_F(TtinTest, SettingsRoundTrip) {
    Txyvalues pts = randomPoints(5, 40, 100);
    Ttriangles tin;
    tin.setXY(pts);
    // 2.25 is exact both in binary and with three decimals, so the heights can be compared for
    // equality after the round trip.
    tin.z.assign(pts.size(), 2.25);
    auto ini = TQVini::createEmpty();
    tin.SaveToIni(*ini, true);

    Ttriangles back;
    back.LoadFromIni(*ini);
    ASSERT_EQ(back.xy().size(), pts.size());
    for (size_t i = 0; i < pts.size(); ++i) {
        // Coordinates are written with three decimals, which moves them by at most 0.0005: 12.3456
        // comes back as 12.346. The extra 1e-12 covers rounding in the subtraction.
        EXPECT_NEAR(back.xy()[i].x, pts[i].x, 0.0005 + 1e-12);
        EXPECT_NEAR(back.xy()[i].y, pts[i].y, 0.0005 + 1e-12);
        EXPECT_EQ(back.z[i], 2.25);
    }
    EXPECT_EQ(trianglesOf(back), trianglesOf(tin));
    ASSERT_EQ(back.edgeCount(), tin.edgeCount());
    for (int32_t i = 0; i < tin.edgeCount(); ++i) {
        EXPECT_EQ(back.getEdgeRec(i).a, tin.getEdgeRec(i).a);
        EXPECT_EQ(back.getEdgeRec(i).b, tin.getEdgeRec(i).b);
        // Edges read back have flags 1, also those shared by two triangles that had 3 before
        // saving, so flags do not survive the round trip.
        EXPECT_EQ(back.getEdgeRec(i).flags, 1);
    }
    EXPECT_EQ(
        ini->readString("nodes", "0", ""), tin.xy().empty() ? "" : [&] {
            char buf[80];
            std::snprintf(buf, sizeof buf, "%.3f,%.3f,2.250", pts[0].x, pts[0].y);
            return std::string(buf);
        }());

    plat::TStringList list;
    tin.SaveToList(list);
    EXPECT_EQ(list[0], "[nodes]");
    EXPECT_EQ(list.count(), static_cast<int>(pts.size()) + tin.count() + tin.edgeCount() + 6);
}

TEST_F(TtinTest, LoadFromIniLeavesOutLinesThatNameNoNode) {
    plat::TStringList lines;
    // With nodes 0 to 2, the triangle naming node 7 and the edge naming node 9 are dropped. Node 2
    // has a bad y and still stays in with y = 0; leaving it out would break the triangle that
    // names it. The space in "10, 0" is accepted.
    for (const char* s : {"[nodes]", "0=0,0", "1=10, 0", "2=0,x", "[triangles]", "0=0,1,2",
                          "1=0,1,7", "[edges]", "0=0,1", "1=1,9"})
        lines.add(s);
    TQVini ini(lines);
    Ttriangles tin;
    tin.LoadFromIni(ini);
    ASSERT_EQ(tin.xy().size(), 3u);
    EXPECT_EQ(tin.xy()[1].x, 10);
    EXPECT_EQ(tin.xy()[2].y, 0); // not a number
    EXPECT_EQ(tin.count(), 1);
    EXPECT_EQ(tin.edgeCount(), 1);
}

// --- Queries ----------------------------------------------------------------------------------

TEST_F(TtinTest, PointLocationMatchesAScanInOrder) {
    Ttriangles tin;
    tin.setXY(randomPoints(21, 500, 100));
    TrandomSource rnd(99);
    // The reference answer: the first triangle in index order that has the point on the right of
    // all three sides, which means inside because the corners are clockwise. With orOn a point on
    // a side counts too, so several triangles may qualify and the lowest number wins.
    const auto scan = [&tin](double x, double y, bool orOn) {
        for (int32_t i = 0; i < tin.count(); ++i) {
            const TriRec r = tin.item(i);
            if (!trig->inBox(x, y, r.x1, r.y1, r.x2, r.y2))
                continue;
            const xyrec a = tin.xy()[r.a], b = tin.xy()[r.b], c = tin.xy()[r.c];
            const auto side = [&](const xyrec& p, const xyrec& q) {
                return orOn ? trig->rightOrOnLine(x, y, p.x, p.y, q.x, q.y)
                            : trig->rightOfLine(x, y, p.x, p.y, q.x, q.y);
            };
            if (side(a, b) && side(b, c) && side(c, a))
                return i;
        }
        return -1;
    };
    int found = 0;
    for (int q = 0; q < 3000; ++q) {
        // Query at nodes and edge midpoints too, where "first in order" decides.
        double x = rnd.next(-10, 110), y = rnd.next(-10, 110);
        if (q % 3 == 1) {
            const xyrec p = tin.xy()[static_cast<size_t>(q % 500)];
            x = p.x;
            y = p.y;
        } else if (q % 3 == 2) {
            double x1, y1, x2, y2;
            tin.getEdge(q % tin.edgeCount(), x1, y1, x2, y2);
            x = (x1 + x2) / 2;
            y = (y1 + y2) / 2;
        }
        const int32_t got = tin.InTriangle(x, y);
        ASSERT_EQ(got, scan(x, y, false)) << x << "," << y;
        ASSERT_EQ(tin.InOrOnTriangle(x, y), scan(x, y, true)) << x << "," << y;
        found += got >= 0 ? 1 : 0;
    }
    // Keeps the comparison from passing on -1 against -1. The 1000 random queries cover 120 by 120
    // and the points about 100 by 100, so some 690 of them should land inside.
    EXPECT_GT(found, 500);
}

TEST_F(TtinTest, SharedEdgeAndWeights) {
    Ttriangles tin;
    tin.setXY({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    // The midpoint of the diagonal lies on both triangles.
    EXPECT_EQ(tin.InTriangle(5, 5), -1);
    EXPECT_EQ(tin.InOrOnTriangle(5, 5), 0);
    EXPECT_FALSE(tin.PointInTriangle(0, 5, 5));
    EXPECT_FALSE(tin.PointInTriangle(1, 5, 5));
    EXPECT_GE(tin.InTriangle(8, 3), 0);

    uint32_t a, b, c;
    double wa, wb, wc;
    // Exactly on a node the distance is 0 and an inverse square has no value, so that node comes
    // first with the whole weight.
    tin.getWeights(10, 10, a, b, c, wa, wb, wc);
    EXPECT_EQ(a, 2u);
    EXPECT_EQ(wa, 1);
    EXPECT_EQ(wb + wc, 0);

    // On the diagonal: its two nodes, equal weights.
    tin.getWeights(5, 5, a, b, c, wa, wb, wc);
    EXPECT_EQ(std::set<uint32_t>({a, b}), (std::set<uint32_t>{0, 2}));
    EXPECT_DOUBLE_EQ(wa, 0.5);
    EXPECT_DOUBLE_EQ(wb, 0.5);
    EXPECT_EQ(wc, 0);

    // Outside, beside the middle of the bottom edge.
    tin.getWeights(5, -1, a, b, c, wa, wb, wc);
    // The nearest place on the network is (5,0), half way along the bottom edge, so its two nodes
    // share the weight as they do for a point on an edge.
    EXPECT_EQ(std::set<uint32_t>({a, b}), (std::set<uint32_t>{0, 1}));
    EXPECT_DOUBLE_EQ(wa, 0.5);
    EXPECT_EQ(wc, 0);

    // Inside a triangle: inverse squared distances.
    const int32_t t0 = tin.InTriangle(8, 3);
    tin.getWeights(8, 3, a, b, c, wa, wb, wc);
    const TriRec r = tin.item(t0);
    EXPECT_EQ((Ttriple{a, b, c}), corners(r));
    const auto inv = [&](uint32_t n) {
        const double d = trig->getdistance(8, 3, tin.xy()[n].x, tin.xy()[n].y);
        // For (8,3) the squared distances to nodes 0, 1 and 2 are 73, 13 and 53. The inverses add
        // up to about 0.1095, so node 1 gets 0.0769 / 0.1095, or about 0.70.
        return 1 / (d * d);
    };
    const double sum = inv(a) + inv(b) + inv(c);
    EXPECT_DOUBLE_EQ(wa, inv(a) / sum);
    EXPECT_DOUBLE_EQ(wc, inv(c) / sum);
    EXPECT_DOUBLE_EQ(wa + wb + wc, 1);
}

TEST_F(TtinTest, NearestNodeEdgeAndNodes) {
    Ttriangles tin;
    tin.setXY({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    EXPECT_EQ(tin.closestNode(9, 8), 2);
    double xc = -1, yc = -1;
    const int32_t e = tin.closestEdge(10, 4, xc, yc);
    double x1, y1, x2, y2;
    tin.getEdge(e, x1, y1, x2, y2);
    EXPECT_EQ(x1, 10);
    EXPECT_EQ(x2, 10);
    EXPECT_EQ(xc, 10);
    EXPECT_EQ(yc, 4);
    // u is the fraction of the way from the edge's first end. The right side may be stored in
    // either direction, so y = 4 is 0.4 going up and 0.6 going down.
    EXPECT_NEAR(tin.u, y1 < y2 ? 0.4 : 0.6, 1e-12);

    double cx, cy;
    tin.centroid(0, cx, cy);
    const TriRec r = tin.item(0);
    EXPECT_NEAR(cx, (tin.xy()[r.a].x + tin.xy()[r.b].x + tin.xy()[r.c].x) / 3, 1e-9);
    EXPECT_NEAR(cy, (tin.xy()[r.a].y + tin.xy()[r.b].y + tin.xy()[r.c].y) / 3, 1e-9);
    // The corners may be given starting from another one; a triple that repeats a node matches
    // nothing.
    EXPECT_EQ(tin.findTriangle(r.c, r.a, r.b), 0);
    EXPECT_EQ(tin.findTriangle(0, 1, 1), -1);

    // A point that is already a node returns its number and adds nothing. A new one goes at the
    // end and widens the stored box.
    EXPECT_EQ(tin.addNode(10, 10), 2u);
    EXPECT_EQ(tin.xy().size(), 4u);
    EXPECT_EQ(tin.addNode(20, -5), 4u);
    EXPECT_EQ(tin.maxx, 20);
    EXPECT_EQ(tin.miny, -5);

    Ttriangles empty;
    EXPECT_EQ(empty.InTriangle(1, 1), -1);
    // With no nodes closestNode still returns 0, not -1, so the result alone does not tell a
    // caller whether a node exists.
    EXPECT_EQ(empty.closestNode(1, 1), 0);
}

// The nearest node and edge are those of a scan in order (the first of equally near ones wins),
// for points inside, beside and far outside the network, on nodes and on edges; and a query
// costs about the same in a network sixteen times as large.
TEST_F(TtinTest, NearestNodeAndEdgeMatchAScanAndDoNotGrowWithTheNetwork) {
    Txyvalues pts = gridPoints(12, 9); // equally near nodes and edges everywhere
    for (const xyrec& p : randomPoints(51, 300, 11))
        pts.push_back(p);
    Ttriangles tin;
    tin.setXY(pts);
    const auto scanNode = [&tin](double x, double y) {
        double d = 2147483647.0;
        int32_t best = 0;
        for (size_t i = 0; i < tin.xy().size(); ++i)
            if (trig->DistanceLessThan(x, y, tin.xy()[i].x, tin.xy()[i].y, d))
                best = static_cast<int32_t>(i);
        return best;
    };
    const auto scanEdge = [&tin](double x, double y, double& xc, double& yc, double& u) {
        double d = 2147483647.0;
        int32_t best = 0;
        for (int32_t i = 0; i < tin.edgeCount(); ++i) {
            double x1, y1, x2, y2, uu, cx, cy;
            tin.getEdge(i, x1, y1, x2, y2);
            const double dist = lineman->DistanceTo(x, y, x1, y1, x2, y2, uu, cx, cy);
            if (dist < d) {
                d = dist, best = i, xc = cx, yc = cy, u = uu;
            }
        }
        return best;
    };
    TrandomSource rnd(52);
    for (int q = 0; q < 3000; ++q) {
        double x = rnd.next(-30, 40), y = rnd.next(-30, 40);
        if (q % 4 == 1) { // on a node
            x = pts[static_cast<size_t>(q) % pts.size()].x;
            y = pts[static_cast<size_t>(q) % pts.size()].y;
        } else if (q % 4 == 2) { // half way along the grid lines, or far away
            // A place such as (3.5,2) is equally far from grid nodes 27 and 28. Where no random
            // point is nearer, the lower number has to win.
            x = std::floor(x) + 0.5;
            y = std::floor(y);
        } else if (q % 4 == 3) {
            // The largest distance is about 4e7, still below the 2147483647 that the scans start
            // from, so they find a node and an edge even here.
            x *= 1e6;
        }
        ASSERT_EQ(tin.closestNode(x, y), scanNode(x, y)) << x << "," << y;
        double xc = 0, yc = 0, wantXc = 0, wantYc = 0, wantU = 0;
        ASSERT_EQ(tin.closestEdge(x, y, xc, yc), scanEdge(x, y, wantXc, wantYc, wantU))
            << x << "," << y;
        EXPECT_EQ(xc, wantXc);
        EXPECT_EQ(yc, wantYc);
        // closestEdge leaves the fraction in the member u, which belongs to the latest query and
        // has to be read before the next one.
        EXPECT_EQ(tin.u, wantU);
    }

    const auto queriesOf = [](int points) {
        // The network is built once, outside the returned function, so the timing covers the
        // queries alone.
        auto big = std::make_shared<Ttriangles>();
        big->setXY(randomPoints(53, points, 1000));
        return [big, outside = randomPoints(54, 2000, 1000)] {
            int64_t sum = 0;
            for (const xyrec& p : outside) {
                double xc, yc;
                // Node queries are moved 1200 to the right and edge queries 1300 down, which puts
                // all of them outside a network that spans 0 to 1000. Adding up the results gives
                // the calls an effect that is checked.
                sum +=
                    big->closestNode(p.x + 1200, p.y) + big->closestEdge(p.x, p.y - 1300, xc, yc);
            }
            EXPECT_GT(sum, 0);
        };
    };
    qv::test::expectTimeRatioBelow(queriesOf(2000), queriesOf(32000), 4, 3,
                                   "2 000 and 32 000 points");
}

TEST_F(TtinTest, InvalidateOutsideAPolygon) {
    Ttriangles tin;
    tin.setXY(randomPoints(31, 60, 100));
    const int32_t before = tin.count();
    // The network's own outline as polygon must remove nothing, although the outer edges have
    // their midpoints right on it.
    tin.invalidateEdgesOutside({tin.perimeter});
    EXPECT_EQ(tin.count(), before);

    // A square over the left half: triangles whose edges cross out of it go.
    tin.invalidateEdgesOutside({{{0, 0}, {0, 100}, {50, 100}, {50, 0}, {0, 0}}});
    EXPECT_LT(tin.count(), before);
    EXPECT_GT(tin.count(), 0);
    for (int32_t i = 0; i < tin.edgeCount(); ++i) {
        double x1, y1, x2, y2;
        tin.getEdge(i, x1, y1, x2, y2);
        // Edges are judged by their midpoint, as byEdge does in the next test, so a kept edge may
        // still cross x = 50: one from x = 40 to 58 has its middle at 49.
        EXPECT_LE((x1 + x2) / 2, 50);
    }
}

// Removing what lies outside a polygon keeps exactly the triangles and edges that removing the
// outside edges one by one from the last keeps, with a polygon whose rings run along network
// edges, cut across them and hold a hole; and eight times the edges and ring vertices cost about
// eight times as much.
TEST_F(TtinTest, InvalidateOutsideMatchesEdgeByEdgeRemoval) {
    // The grid nodes go in first and are spaced 10 apart, so the polygon below can use their exact
    // coordinates as ring vertices.
    const auto network = [](int n) {
        Txyvalues pts = gridPoints(10, 10);
        for (xyrec& p : pts)
            p = {p.x * 10, p.y * 10};
        for (const xyrec& p : randomPoints(61, n, 90))
            pts.push_back({p.x + 0.5, p.y + 0.5});
        return pts;
    };
    const auto polygon = [](int n) {
        Txyvalues outer{{0, 0}, {0, 90}, {50, 90}, {50, 40}, {90, 40}}; // along grid nodes
        for (int i = 1; i < n; ++i)                                     // then a wavy cut
            outer.push_back({90 - 90.0 * i / n, 20 + 10 * std::sin(i * 0.7)});
        outer.push_back(outer.front());
        // The sides of the hole join neighbouring grid nodes, so a network edge can be exactly a
        // ring edge. That brings the along rule of byEdge into play.
        const Txyvalues hole{{20, 50}, {30, 50}, {30, 60}, {20, 60}, {20, 50}};
        return TpolyXyValues{outer, hole};
    };
    const auto byEdge = [](Ttriangles& tin, const TpolyXyValues& poly) {
        // Runs downwards because a forward loop would pass over whatever edge moves into a freed
        // number.
        for (int32_t i = tin.edgeCount() - 1; i >= 0; --i) {
            double x1, y1, x2, y2;
            tin.getEdge(i, x1, y1, x2, y2);
            bool along = false;
            for (const Txyvalues& ring : poly) {
                // Gives the first match, so the closing vertex, which repeats the first one, is
                // reported as 0.
                const auto at = [&ring](double x, double y) {
                    for (size_t k = 0; k < ring.size(); ++k)
                        if (ring[k].x == x && ring[k].y == y)
                            return static_cast<int64_t>(k);
                    return int64_t{-1};
                };
                const int64_t a = at(x1, y1), b = at(x2, y2);
                const int64_t d = a > b ? a - b : b - a;
                // An edge between neighbouring ring vertices is kept without asking inPolygon, as
                // its midpoint lies on the border. The closing side is the second case: in the
                // hole's ring of 5 entries it joins indices 3 and 0, and 3 = 5 - 2.
                along = along || (a >= 0 && b >= 0 &&
                                  (d == 1 || d == static_cast<int64_t>(ring.size()) - 2));
            }
            if (!along && !lineman->inPolygon((x1 + x2) / 2, (y1 + y2) / 2, poly))
                tin.invalidateEdge(i);
        }
    };
    Ttriangles tin;
    tin.setXY(network(400));
    Ttriangles want;
    want.setXY(network(400));
    const TpolyXyValues poly = polygon(60);
    tin.invalidateEdgesOutside(poly);
    byEdge(want, poly);
    EXPECT_LT(tin.count(), want.count() + 1);
    EXPECT_GT(tin.count(), 100);
    EXPECT_EQ(trianglesOf(tin), trianglesOf(want));
    ASSERT_EQ(tin.edgeCount(), want.edgeCount());
    for (int32_t i = 0; i < tin.edgeCount(); ++i) {
        const edgeRec a = tin.getEdgeRec(i);
        const edgeRec b = want.getEdgeRec(i);
        ASSERT_EQ((Ttriple{a.a, a.b, a.flags}), (Ttriple{b.a, b.b, b.flags})) << "edge " << i;
    }

    const auto cutOf = [&](int points) {
        return [pts = network(points), cut = polygon(points), points] {
            // Each run needs a new network because the cut removes edges from it, so the build is
            // timed along with the cut.
            Ttriangles big;
            big.setXY(pts);
            big.invalidateEdgesOutside(cut);
            EXPECT_GT(big.count(), points / 2);
        };
    };
    // Points and ring vertices both grow eightfold. Testing each edge against each ring vertex
    // would cost about 64 times as much, well above the limit of 20.
    qv::test::expectTimeRatioBelow(cutOf(1000), cutOf(8000), 20, 3, "1 000 and 8 000 points");
}

TEST_F(TtinTest, SingleTriangle) {
    Ttriangle t;
    // An equilateral triangle with side 2, clockwise from the origin. Its centre is (1, 1/sqrt(3))
    // and its circle has radius 2/sqrt(3), about 1.155.
    t.xa = 0, t.ya = 0, t.xb = 1, t.yb = std::sqrt(3.0), t.xc = 2, t.yc = 0;
    t.va = 3, t.vb = 6, t.vc = 12;
    EXPECT_TRUE(t.clockwise());
    EXPECT_EQ(t.weightedValue(1, std::sqrt(3.0)), 6);
    // The centre is equally far from the three corners, so the result is the plain mean (3 + 6 +
    // 12) / 3 = 7.
    EXPECT_NEAR(t.weightedValue(1, std::sqrt(3.0) / 3), 7, 1e-12);
    EXPECT_TRUE(t.PointInTriangle(1, 0.5));
    EXPECT_FALSE(t.PointInTriangle(1, 0)); // on an edge of a clockwise triangle
    EXPECT_FALSE(t.PointInTriangle(3, 3));
    ASSERT_TRUE(t.findcircumcircle());
    EXPECT_NEAR(t.Cx, 1, 1e-12);
    EXPECT_NEAR(t.Cradius, 2 / std::sqrt(3.0), 1e-12);

    double x, y;
    // Carries a point over to the triangle (10,10), (20,40), (30,10) at the same relative place.
    // The centre goes to the centre: (10 + 20 + 30) / 3 = 20 and (10 + 40 + 10) / 3 = 20.
    t.TriangleTranslate(x, y, 1, std::sqrt(3.0) / 3, 10, 10, 20, 40, 30, 10);
    EXPECT_NEAR(x, 20, 1e-9);
    EXPECT_NEAR(y, 20, 1e-9);
    t.TriangleTranslate(x, y, 1, 0, 10, 10, 20, 40, 30, 10); // midpoint of C-A
    EXPECT_NEAR(x, 20, 1e-9);
    EXPECT_NEAR(y, 10, 1e-9);

    Ttriangle flat;
    // The coordinates not set here count as 0, so the corners are (0,0), (1,0) and (2,0). They lie
    // on one line and no circle passes through them.
    flat.xb = 1, flat.xc = 2;
    EXPECT_FALSE(flat.findcircumcircle());
}

} // namespace
} // namespace qv::Ttin_test
