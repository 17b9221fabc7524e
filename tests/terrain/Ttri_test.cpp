/*
 * Tests a triangulated height network, Ttri, and the edge index of its triangle list, TtriList.
 * Most checks set the real class against an independent answer: a slow scanning build (ScanTin), a
 * plain map, the sum of two angles, a circumcircle determinant, or the output of gdal_grid and
 * scipy. A network built from points holds three enclosing vertices at indices 0 to 2, so point k
 * of the input becomes vertex k + 3 when no point before it is dropped, and the number 3 in these
 * tests is that offset. Comparisons with ScanTin are exact down to corner order and list position,
 * while those with outside programs use sets or tolerances. Random input comes from given seeds,
 * so a failure can be repeated.
 */
#include "terrain/Ttri.h"

#include "ReportRecorder.h"
#include "geometry/r_Geom3D.h"
#include "support/Programs.h"
#include "support/TestHome.h"
#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <iomanip>
#include <map>
#include <numbers>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace qv {
namespace ttri_test {

// Draws positions in [0, size) on both axes and gives them a tilted plane plus a sine wave along x
// as height. For the default size the heights stay between 70 and 160. Because the surface is
// curved, a wrong choice of triangle tends to show up as a wrong height.
Txyzvalues randomPoints(int32_t n, uint32_t seed, double size = 1000) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0, size);
    Txyzvalues pts;
    for (int32_t i = 0; i < n; ++i) {
        const double x = u(gen);
        const double y = u(gen);
        pts.push_back({x, y, 100 + 0.05 * x - 0.02 * y + 10 * std::sin(x / 90)});
    }
    return pts;
}

// The triangles as their vertex triples, in list order.
std::vector<std::array<uint32_t, 3>> triplesOf(const Ttri& t) {
    // Both the list position and the corner order within each triple are kept, so comparing two
    // results is stricter than comparing shapes: the same triangle with its corners rotated counts
    // as different.
    std::vector<std::array<uint32_t, 3>> out;
    for (int32_t i = 0; i < t.tri->count(); ++i) {
        const TTriRec& r = t.tri->getitem(i);
        out.push_back({r.a, r.b, r.c});
    }
    return out;
}

// The data triangles as sorted vertex triples counted from the first data point.
std::set<std::array<uint32_t, 3>> dataTriangles(const Ttri& t, uint32_t first) {
    std::set<std::array<uint32_t, 3>> out;
    for (int32_t i = 0; i < t.tri->count(); ++i) {
        const TTriRec& r = t.tri->getitem(i);
        // A triangle touching a vertex below first is dropped, which for first = 3 removes those
        // on the enclosing vertices. With first = 0 nothing is dropped, as a network loaded from a
        // file needs.
        if (r.a < first || r.b < first || r.c < first)
            continue;
        // Sorting and the set remove corner order and list order. With first = 3 the corners 9, 3,
        // 5 become {0, 2, 6}, which are indices into the input points.
        std::array<uint32_t, 3> s{r.a - first, r.b - first, r.c - first};
        std::sort(s.begin(), s.end());
        out.insert(s);
    }
    return out;
}

// The insertion as written down for a plain array: every search a scan over all triangles in
// order, the first triangle deleted by moving the rest down. Small networks only; it is the
// measure of the indexed build's order.
struct ScanTin {
    // Vertices by index, the three enclosing ones first. The triangles in t refer to them by
    // index, so a vertex is removed only while it is still last and unused.
    Txyzvalues v;
    std::vector<std::array<uint32_t, 3>> t;
    // Counts the calls of flip for one side of the split triangle; add sets it back to 0 before
    // each side.
    int32_t flips = 0;
    bool abort = false;

    // True when p is to the right of the directed line a to b or on it. For a = (0,0), b = (0,10),
    // p = (5,5) the value is 5*0 - 5*10 = -50, so p is on the right. In a clockwise triangle the
    // inside is to the right of all three sides.
    static bool rightOrOn(const xyzrec& p, const xyzrec& a, const xyzrec& b) {
        return (p.y - a.y) * (b.x - a.x) - (p.x - a.x) * (b.y - a.y) <= 0;
    }
    void update(size_t i, uint32_t a, uint32_t b, uint32_t c) {
        // Signed area under the side m to n. Summed around the triangle it is positive for
        // clockwise corners: (0,0), (10,0), (0,10) gives 0 - 50 + 0 = -50, so the first two
        // corners are swapped. Every stored triangle passes through here, and locate depends on
        // that order.
        const auto q = [&](uint32_t m, uint32_t n) {
            return (v[n].x - v[m].x) * (v[m].y + v[n].y) / 2;
        };
        if (q(a, b) + q(b, c) + q(c, a) < 0)
            std::swap(a, b);
        t[i] = {a, b, c};
    }
    // Returns the lowest index whose triangle contains p, sides included, or -1. A point on a
    // shared side therefore goes to the earlier triangle, which is the rule the indexed search has
    // to reproduce.
    int32_t locate(const xyzrec& p) const {
        for (size_t i = 0; i < t.size(); ++i) {
            const auto& [a, b, c] = t[i];
            const double x1 = std::min({v[a].x, v[b].x, v[c].x});
            const double x2 = std::max({v[a].x, v[b].x, v[c].x});
            const double y1 = std::min({v[a].y, v[b].y, v[c].y});
            const double y2 = std::max({v[a].y, v[b].y, v[c].y});
            // The box test is more than a shortcut. For a triangle with all corners on one line,
            // the three side tests hold for each point of that line, and only the box limits the
            // match to the stretch between the corners.
            if (p.x >= x1 && p.x <= x2 && p.y >= y1 && p.y <= y2 && rightOrOn(p, v[a], v[b]) &&
                rightOrOn(p, v[b], v[c]) && rightOrOn(p, v[c], v[a]))
                return static_cast<int32_t>(i);
        }
        return -1;
    }
    // Looks at the side a-b of the new triangle in slot ex2, whose third corner is the new vertex
    // p, and swaps the diagonal if the neighbour across a-b calls for it. ex1 is the triangle
    // being split, still in the list but already replaced. n is the list length before the split,
    // so the three new triangles are not scanned.
    void flip(uint32_t a, uint32_t b, uint32_t p, size_t ex1, size_t ex2, size_t n) {
        // The 500th call for one side gives up. The abort flag then ends the loops of the calls
        // still open, leaving the network as far as it got.
        if (++flips >= 500) {
            abort = true;
            return;
        }
        for (size_t i = 0; i < n && !abort; ++i) {
            // In a recursive call ex2 can be an old slot below n that now holds p. It contains
            // both a and b, so without this test it could be taken for its own neighbour.
            if (i == ex1 || i == ex2)
                continue;
            const auto& r = t[i];
            if (std::count(r.begin(), r.end(), a) == 0 || std::count(r.begin(), r.end(), b) == 0)
                continue;
            uint32_t e = r[0] != a && r[0] != b ? r[0] : r[1] != a && r[1] != b ? r[1] : r[2];
            const double al = Ttri::cornerAngle(v[a].x, v[a].y, v[p].x, v[p].y, v[b].x, v[b].y);
            const double be = Ttri::cornerAngle(v[a].x, v[a].y, v[e].x, v[e].y, v[b].x, v[b].y);
            // Two angles facing a-b that sum to more than pi mean that e lies inside the circle
            // through a, b and p. A sum of exactly pi, four points on one circle, leaves the
            // diagonal alone, so such points do not flip back and forth.
            if (al + be > std::numbers::pi) {
                // The pair a-b-p and a-b-e becomes e-p-a in the neighbour's slot and e-p-b in ex2,
                // so no slot is added or removed. The corner e was copied out beforehand, because
                // r refers to the slot overwritten here. The sides a-e and b-e now face p and are
                // examined in turn, each with the slot that holds it.
                update(i, e, p, a);
                update(ex2, e, p, b);
                flip(a, e, p, ex1, i, n);
                flip(b, e, p, ex1, ex2, n);
            }
            // At most one neighbour is handled: the first one found in list order, whether it
            // flipped or not.
            return;
        }
    }
    void add(double x, double y, double z) {
        for (const xyzrec& w : v)
            if (w.x == x && w.y == y)
                return;
        // The vertex is stored before it is located, since the triangles name it by index. If no
        // triangle contains it, it is taken off again and the indices stay without gaps.
        v.push_back({x, y, z});
        const auto p = static_cast<uint32_t>(v.size() - 1);
        if (p < 2)
            return;
        // The third vertex makes the first triangle. Until then there is nothing to split, so the
        // first three points must span everything that follows.
        if (p == 2) {
            t.push_back({});
            update(0, 0, 1, 2);
            return;
        }
        const int32_t at = locate(v.back());
        if (at < 0) {
            v.pop_back();
            return;
        }
        // Taken before the new triangles are appended, so it is both the limit of the neighbour
        // scan and the slot of the first of them.
        const size_t n = t.size();
        // The corners are copied, not referenced, because push_back below may move the array.
        const auto [a, b, c] = t[static_cast<size_t>(at)];
        // The three sides in this order fill slots n, n + 1 and n + 2, and the flip calls below
        // name the same slots for the same sides.
        for (const auto& e : {std::array{a, b, p}, std::array{b, c, p}, std::array{c, a, p}}) {
            t.push_back({});
            update(t.size() - 1, e[0], e[1], e[2]);
        }
        flips = 0;
        flip(a, b, p, static_cast<size_t>(at), n, n);
        flips = 0;
        flip(b, c, p, static_cast<size_t>(at), n + 1, n);
        flips = 0;
        flip(c, a, p, static_cast<size_t>(at), n + 2, n);
        // Deleted only after the flips, which work with slot numbers. Everything behind it moves
        // down by one: splitting triangle 0 of a list of one leaves the new ones at 0, 1 and 2.
        t.erase(t.begin() + at);
    }
    void build(const Txyzvalues& pts) {
        // The enclosing corners run clockwise as given, so the first triangle is stored as 0, 1,
        // 2. Points outside it are dropped by add.
        constexpr double r = Ttri::enclosingReach;
        add(-r, -r / 2, 0);
        add(0, r, 0);
        add(r, -r / 2, 0);
        for (const xyzrec& p : pts)
            add(p.x, p.y, p.z);
    }
};

struct OrderCase {
    const char* name;
    Txyzvalues points;
};

TEST(Ttri, TheIndexedBuildMakesTheTrianglesOfTheScanningBuildInTheSameOrder) {
    Txyzvalues grid;
    // The rows of each column are visited in a scrambled order. As 5 and 12 share no factor, j = 0
    // to 11 reaches each row once: for i = 0 the rows run 0, 5, 10, 3, 8, 1 and so on. The result
    // is a full 12 by 12 grid with no copies.
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j)
            grid.push_back({i * 10.0, ((i * 7 + j * 5) % 12) * 10.0, static_cast<double>(i + j)});
    Txyzvalues repeats = randomPoints(150, 5);
    for (int i = 0; i < 40; ++i)
        repeats.push_back(repeats[static_cast<size_t>(i * 3)]);
    Txyzvalues line;
    // These points lie on y = x / 2. Of the two added after them, (10, 50) is above the line,
    // which has y = 5 there, and (80, -20) is below it, where y = 40.
    for (int i = 0; i < 60; ++i)
        line.push_back({i * 3.0, i * 1.5, 1.0 * i});
    line.push_back({10, 50, 3});
    line.push_back({80, -20, 3});
    // Points on an enclosing vertex and beyond the enclosing triangle, each given twice among
    // ordinary ones: none becomes a vertex.
    const double r = Ttri::enclosingReach;
    Txyzvalues far = randomPoints(30, 6);
    for (const xyzrec& p : {xyzrec{0, r, 1}, xyzrec{3 * r, 0, 2}, xyzrec{-r, -r / 2, 3}}) {
        far.insert(far.begin() + 5, p);
        far.push_back(p);
    }
    const OrderCase cases[] = {
        {.name = "enclosing vertices and beyond", .points = far},
        {.name = "random", .points = randomPoints(400, 1)},
        {.name = "grid (shared edges, co-circular points)", .points = grid},
        {.name = "copies", .points = repeats},
        {.name = "collinear then two off the line", .points = line},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::ReportRecorder quiet;
        Ttri t;
        t.setXyz(c.points);
        ScanTin ref;
        ref.build(c.points);
        EXPECT_EQ(t.fxyz.size(), ref.v.size());
        EXPECT_EQ(t.abort, ref.abort);
        EXPECT_EQ(triplesOf(t), ref.t);
        // Every position finds the triangle the scan finds: vertices, edge midpoints, and points
        // anywhere.
        std::vector<xyzrec> probes(ref.v.begin() + 3, ref.v.end());
        // Midpoints of sides are where two triangles can both claim a position, so they show
        // whether the search picks the lower index as the scan does.
        for (size_t k = 0; k < ref.t.size(); k += 3) {
            const auto& [a, b, cc] = ref.t[k];
            probes.push_back({(ref.v[a].x + ref.v[b].x) / 2, (ref.v[a].y + ref.v[b].y) / 2, 0});
            probes.push_back({(ref.v[b].x + ref.v[cc].x) / 2, (ref.v[b].y + ref.v[cc].y) / 2, 0});
        }
        // Shifted to -200 up to 1200, so that probes fall around the data as well as within it.
        for (const xyzrec& p : randomPoints(200, 9, 1400))
            probes.push_back({p.x - 200, p.y - 200, 0});
        for (const xyzrec& p : probes)
            ASSERT_EQ(t.InOrOnTriangle(p.x, p.y), ref.locate(p)) << p.x << " " << p.y;
    }
}

// Writing the points at once makes the network that adding them one by one makes: the same
// vertices and heights (the enclosing ones following the mean), the same triangles in the same
// order with the same planes and bounds (those on the enclosing vertices as their heights were
// when the triangle last changed), the same working plane; and the network goes on the same way
// when a point is added after.
TEST(Ttri, WritingThePointsAtOnceMakesTheNetworkThatAddingThemOneByOneMakes) {
    Txyzvalues withCopies = randomPoints(500, 31);
    for (int i = 0; i < 50; ++i)
        withCopies.push_back(withCopies[static_cast<size_t>(i * 7)]);
    Txyzvalues grid;
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j)
            grid.push_back({i * 5.0, j * 5.0, static_cast<double>(i * j % 7)});
    const OrderCase cases[] = {
        {.name = "random", .points = randomPoints(3000, 30)},
        {.name = "random with copies", .points = withCopies},
        {.name = "grid", .points = grid},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        Ttri once;
        once.setXyz(c.points);
        Ttri each;
        for (const xyzrec& p : c.points)
            each.addpoint(p.x, p.y, p.z);
        // The first round compares the two finished builds. The point added at its end makes the
        // second round a check that both networks also continue alike, which would reveal leftover
        // differences in their inner state.
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(once.fxyz.size(), each.fxyz.size());
            for (size_t v = 0; v < once.fxyz.size(); ++v) {
                ASSERT_EQ(once.fxyz[v].x, each.fxyz[v].x) << v;
                ASSERT_EQ(once.fxyz[v].y, each.fxyz[v].y) << v;
                ASSERT_EQ(once.fxyz[v].z, each.fxyz[v].z) << v;
            }
            ASSERT_EQ(once.tri->count(), each.tri->count());
            for (int32_t i = 0; i < once.tri->count(); ++i) {
                const TTriRec& a = once.tri->getitem(i);
                const TTriRec& b = each.tri->getitem(i);
                // Exact equality is meant, for floating-point values too: the bulk build must
                // reach each number by arithmetic that rounds in the same way as the
                // point-by-point one.
                ASSERT_EQ(std::tie(a.a, a.b, a.c, a.definededge),
                          std::tie(b.a, b.b, b.c, b.definededge))
                    << i;
                ASSERT_EQ(std::tie(a.da, a.db, a.dc, a.dd), std::tie(b.da, b.db, b.dc, b.dd)) << i;
                ASSERT_EQ(std::tie(a.minx, a.miny, a.minz, a.maxx, a.maxy, a.maxz),
                          std::tie(b.minx, b.miny, b.minz, b.maxx, b.maxy, b.maxz))
                    << i;
            }
            EXPECT_EQ(once.totalz, each.totalz);
            EXPECT_EQ(std::tie(once.minx, once.miny, once.minz, once.maxx, once.maxy, once.maxz),
                      std::tie(each.minx, each.miny, each.minz, each.maxx, each.maxy, each.maxz));
            EXPECT_EQ(std::tie(once.plane->A, once.plane->B, once.plane->C, once.plane->D),
                      std::tie(each.plane->A, each.plane->B, each.plane->C, each.plane->D));
            EXPECT_EQ(once.plane->slope(), each.plane->slope());
            for (const xyzrec& p : randomPoints(50, 32, 1100))
                ASSERT_EQ(once.InOrOnTriangle(p.x - 50, p.y - 50),
                          each.InOrOnTriangle(p.x - 50, p.y - 50));
            once.addpoint(333.25, 444.5, 7);
            each.addpoint(333.25, 444.5, 7);
        }
    }
}

// The flip decision taken from products of the sides answers as the sum of the two angles does,
// down to the quadrilaterals the rounding makes hard: e on the circle through a, b and p, or a
// hair inside or outside it; p on or next to the line a-b; a corner at the far enclosing vertex;
// corners that repeat.
TEST(Ttri, TheFlipDecisionIsTheOneTheAnglesGive) {
    std::mt19937_64 gen(77);
    std::uniform_real_distribution<double> u(0, 1);
    // The reference answer, written as the same expression that ScanTin::flip tests. It takes the
    // angles at p and e that face the side a-b.
    const auto angleSum = [](const xyzrec& a, const xyzrec& b, const xyzrec& p, const xyzrec& e) {
        return Ttri::cornerAngle(a.x, a.y, p.x, p.y, b.x, b.y) +
                   Ttri::cornerAngle(a.x, a.y, e.x, e.y, b.x, b.y) >
               std::numbers::pi;
    };
    const auto onCircle = [&](double cx, double cy, double r) {
        const double t = 2 * std::numbers::pi * u(gen);
        return xyzrec{cx + r * std::cos(t), cy + r * std::sin(t), 0};
    };
    const double far = Ttri::enclosingReach;
    struct Case {
        const char* name;
        std::function<std::array<xyzrec, 4>()> make;
    };
    const Case cases[] = {
        {"anywhere",
         [&] {
             std::array<xyzrec, 4> q{};
             for (xyzrec& v : q)
                 v = {1000 * u(gen), 1000 * u(gen), 0};
             return q;
         }},
        {"e on or a hair off the circle",
         [&] {
             const double cx = 1000 * u(gen);
             const double cy = 1000 * u(gen);
             const double r = 0.01 + 500 * u(gen);
             // A relative offset between 1e-16 and 1e-2, spread evenly over the powers of ten; a
             // draw of 0.5 gives 1e-9. The smallest ones vanish when added to 1, so e then keeps
             // the radius of the other three points.
             const double off = std::pow(10.0, -16 + 14 * u(gen)) * (u(gen) < 0.5 ? -1 : 1);
             return std::array{onCircle(cx, cy, r), onCircle(cx, cy, r), onCircle(cx, cy, r),
                               onCircle(cx, cy, r * (1 + (u(gen) < 0.2 ? 0 : off)))};
         }},
        {"p on or beside the line a-b",
         [&] {
             const xyzrec a{1000 * u(gen), 1000 * u(gen), 0};
             const xyzrec b{1000 * u(gen), 1000 * u(gen), 0};
             // Runs from -0.2 to 1.2, so p can lie beyond either end of a-b. The offset is applied
             // at right angles to a-b and is scaled by its length.
             const double t = u(gen) * 1.4 - 0.2;
             const double off = u(gen) < 0.3 ? 0 : std::pow(10.0, -14 + 12 * u(gen));
             const xyzrec p{a.x + t * (b.x - a.x) - off * (b.y - a.y),
                            a.y + t * (b.y - a.y) + off * (b.x - a.x), 0};
             return std::array{a, b, p, xyzrec{1000 * u(gen), 1000 * u(gen), 0}};
         }},
        {"a corner at an enclosing vertex",
         [&] {
             const xyzrec a{1000 * u(gen), 1000 * u(gen), 0};
             const xyzrec b{a.x + 10 * u(gen), a.y + 10 * u(gen), 0};
             const xyzrec p{a.x + 10 * u(gen), a.y + 10 * u(gen), 0};
             const std::array<xyzrec, 3> reach{xyzrec{-far, -far / 2, 0}, xyzrec{0, far, 0},
                                               xyzrec{far, -far / 2, 0}};
             const xyzrec e = reach[gen() % 3];
             // The far vertex takes the place of e or of a, so it is tried both as the corner
             // opposite the side and as an end of it.
             return gen() % 2 == 0 ? std::array{a, b, p, e} : std::array{e, b, p, a};
         }},
        {"repeated corners",
         [&] {
             std::array<xyzrec, 4> q{};
             // Only nine positions exist, so about 3024 draws in 6561 have four different corners
             // and the rest repeat at least one. What matters is that both ways of deciding agree
             // there too, including where a side has no length.
             for (xyzrec& v : q)
                 v = {static_cast<double>(gen() % 3), static_cast<double>(gen() % 3), 0};
             return q;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 100000; ++i) {
            const auto [a, b, p, e] = c.make();
            // Printed with 17 digits, a failing quadrilateral can be typed back in as exactly the
            // same doubles.
            ASSERT_EQ(Ttri::anglesExceedPi(a, b, p, e), angleSum(a, b, p, e))
                << std::setprecision(17) << a.x << "," << a.y << " " << b.x << "," << b.y << " "
                << p.x << "," << p.y << " " << e.x << "," << e.y;
        }
    }
}

// The edge index answers as a plain map of the same links would, through adds, new corners and
// deletes in any order: few vertices share each edge among dozens of triangles, many give each edge
// its own place and leave gaps in the index as triangles go.
TEST(TtriList, TheEdgeIndexAnswersAsAPlainMapOfTheSameLinks) {
    for (const uint32_t vertices : {12u, 400u}) {
        SCOPED_TRACE(vertices);
        TtriList list;
        std::map<std::pair<uint32_t, uint32_t>, std::set<int32_t>> model;
        // Keys put the smaller vertex first, so a side has one key whichever way a triangle runs
        // along it.
        const auto edges = [](const TTriRec& t) {
            const auto key = [](uint32_t a, uint32_t b) {
                return std::pair{std::min(a, b), std::max(a, b)};
            };
            return std::array{key(t.a, t.b), key(t.b, t.c), key(t.c, t.a)};
        };
        std::mt19937 rng(vertices);
        const auto pick = [&rng](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
        std::vector<int32_t> live;
        for (int step = 0; step < 30000; ++step) {
            // Values 0 to 2 add a triangle, 3 to 5 delete one and 6 gives one new corners. Adding
            // and deleting are equally likely, so the number of live triangles wanders instead of
            // growing steadily. An empty list always gets an addition.
            const uint32_t roll = static_cast<uint32_t>(rng() % 7);
            if (!live.empty() && roll == 6) {
                // New corners for a live triangle, keeping one or two of the old ones as a flip
                // does.
                const int32_t s = live[rng() % live.size()];
                // A copy, since setVertices overwrites the record and the old sides are still
                // needed to clear the model.
                const TTriRec old = list.slot(s);
                const uint32_t keep[3] = {old.a, old.b, old.c};
                const uint32_t a = keep[rng() % 3];
                uint32_t b = rng() % 2 == 0 ? keep[rng() % 3] : pick(vertices);
                while (b == a)
                    b = pick(vertices);
                uint32_t c = pick(vertices);
                while (c == a || c == b)
                    c = pick(vertices);
                for (const auto& e : edges(old))
                    model[e].erase(s);
                // The corners are passed in a different order from the one drawn, so a kept vertex
                // also tends to change its place within the triangle.
                list.setVertices(s, b, c, a);
                for (const auto& e : edges(list.slot(s)))
                    model[e].insert(s);
                continue;
            }
            if (live.empty() || roll < 3) {
                const uint32_t a = pick(vertices);
                // Differs from a by 1 to vertices - 1 around the ring, so it cannot equal a and
                // needs no retry. With 12 vertices and a = 11, a pick of 0 gives 12 % 12 = 0 and a
                // pick of 10 gives 22 % 12 = 10.
                const uint32_t b = (a + 1 + pick(vertices - 1)) % vertices;
                uint32_t c = pick(vertices);
                while (c == a || c == b)
                    c = pick(vertices);
                const int32_t s = list.addSlot();
                list.setVertices(s, a, b, c);
                for (const auto& e : edges(list.slot(s)))
                    model[e].insert(s);
                live.push_back(s);
            } else {
                const size_t k = rng() % live.size();
                const int32_t s = live[k];
                // The sides are read before the slot is deleted, while its record still belongs to
                // this triangle.
                for (const auto& e : edges(list.slot(s)))
                    model[e].erase(s);
                list.deleteSlot(s);
                // The last live slot fills the gap. The order of live carries no meaning, as slots
                // are picked from it at random.
                live[k] = live.back();
                live.pop_back();
            }
        }
        std::vector<int32_t> on;
        for (uint32_t a = 0; a < vertices; ++a)
            for (uint32_t b = a + 1; b < vertices; ++b) {
                // Asked with the larger vertex first, so the index has to ignore direction. The
                // same vector is passed for each side, so an answer must replace what the previous
                // one left.
                list.slotsOnEdge(b, a, on);
                // For a side that never existed this creates an empty set, so the index must
                // report no slots. The set is in ascending order, and the answer must be too.
                const std::set<int32_t>& want = model[{a, b}];
                ASSERT_EQ(on, std::vector<int32_t>(want.begin(), want.end())) << a << "-" << b;
            }
    }
}

TEST(Ttri, SmallNetworksHaveTheExpectedTriangles) {
    struct Case {
        const char* name;
        Txyzvalues points;
        // The total including triangles on enclosing vertices; 0 means the total is not checked
        // for this case.
        int32_t triangles;
        size_t dataTriangles;
    };
    const Case cases[] = {
        {.name = "no points: the enclosing triangle alone",
         .points = {},
         .triangles = 1,
         .dataTriangles = 0},
        {.name = "one point splits it in three",
         .points = {{5, 5, 1}},
         .triangles = 3,
         .dataTriangles = 0},
        {.name = "a square's corners",
         .points = {{0, 0, 1}, {10, 0, 2}, {10, 10, 3}, {0, 10, 4}},
         .triangles = 0,
         .dataTriangles = 2},
        {.name = "and its centre",
         .points = {{0, 0, 1}, {10, 0, 2}, {10, 10, 3}, {0, 10, 4}, {5, 5, 9}},
         .triangles = 0,
         .dataTriangles = 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ttri t;
        t.setXyz(c.points);
        EXPECT_EQ(t.fxyz.size(), c.points.size() + 3);
        // One inserted point takes away one triangle and adds three, so the enclosing triangle
        // alone becomes 1 - 1 + 3 = 3.
        if (c.triangles > 0) {
            EXPECT_EQ(t.tri->count(), c.triangles);
        }
        EXPECT_EQ(dataTriangles(t, 3).size(), c.dataTriangles);
        for (int32_t i = 0; i < t.tri->count(); ++i) {
            const TTriRec& r = t.tri->getitem(i);
            EXPECT_LT(r.dc, 0) << "every triangle is clockwise";
        }
    }
}

TEST(Ttri, ACopyOfAPositionIsIgnoredAndTheFirstHeightWins) {
    Ttri t;
    // The last point repeats the second position with height 50. It must count neither as a vertex
    // nor in the mean: (1 + 2 + 3) / 3 = 2, whereas including it would give 14.
    t.setXyz({{0, 0, 1}, {10, 0, 2}, {0, 10, 3}, {10, 0, 50}});
    EXPECT_EQ(t.fxyz.size(), 6u);
    EXPECT_DOUBLE_EQ(t.height(t.InOrOnTriangle(10, 0), 10, 0), 2);
    // The enclosing heights follow the mean of the points taken.
    EXPECT_DOUBLE_EQ(t.fxyz[0].z, 2);
    // Set after the build, so it affects only the two insertions below. The first is 0.4 and 0.3
    // away from (10, 0) on the two axes, the second 0.6 away on one.
    t.snap = 0.5;
    t.addpoint(10.4, -0.3, 7);
    EXPECT_EQ(t.fxyz.size(), 6u) << "within snap of a vertex";
    t.addpoint(10.6, 0, 7);
    EXPECT_EQ(t.fxyz.size(), 7u);
}

// Whether a vertex lies strictly inside the circumcircle of a, b, c, judged with a margin of the
// rounding of the determinant.
bool insideCircle(const xyzrec& a, const xyzrec& b, const xyzrec& c, const xyzrec& d) {
    const double adx = a.x - d.x, ady = a.y - d.y;
    const double bdx = b.x - d.x, bdy = b.y - d.y;
    const double cdx = c.x - d.x, cdy = c.y - d.y;
    // The determinant is taken relative to d. For the clockwise triangle (0,0), (0,10), (10,0) and
    // d = (5,5) it is 0 - 2500 - 2500 = -5000, which means inside. For d = (10,10), on the circle,
    // it is 20000 - 10000 - 10000 = 0.
    const double det = (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) -
                       (bdx * bdx + bdy * bdy) * (adx * cdy - cdx * ady) +
                       (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
    // The same products with absolute values, so the margin grows with the coordinates. In the
    // example with d = (5,5) it is 7500, far above the rounding error being allowed for.
    const double scale = (adx * adx + ady * ady) * (std::fabs(bdx * cdy) + std::fabs(cdx * bdy)) +
                         (bdx * bdx + bdy * bdy) * (std::fabs(adx * cdy) + std::fabs(cdx * ady)) +
                         (cdx * cdx + cdy * cdy) * (std::fabs(adx * bdy) + std::fabs(bdx * ady));
    // The triangles run clockwise: inside is a negative determinant.
    return det < -1e-9 * scale;
}

TEST(Ttri, NoDataTriangleOfTwoThousandRandomPointsHoldsAnotherVertexInItsCircle) {
    Ttri t;
    t.setXyz(randomPoints(2000, 42));
    ASSERT_FALSE(t.abort);
    size_t checked = 0;
    for (int32_t i = 0; i < t.tri->count(); ++i) {
        const TTriRec& r = t.tri->getitem(i);
        if (!t.isValid(i))
            continue;
        ++checked;
        // Starts behind the enclosing vertices, so each data triangle is tested against all data
        // points but its own corners.
        for (size_t v = 3; v < t.fxyz.size(); ++v) {
            if (v == r.a || v == r.b || v == r.c)
                continue;
            ASSERT_FALSE(insideCircle(t.fxyz[r.a], t.fxyz[r.b], t.fxyz[r.c], t.fxyz[v]))
                << "triangle " << i << " holds vertex " << v;
        }
    }
    // Guards against passing with hardly anything tested. A full triangulation of 2000 points with
    // h of them on the hull has 3998 - h triangles.
    EXPECT_GT(checked, 3900u);
}

TEST(Ttri, APositionOnASharedEdgeBelongsToTheLowerIndexAndBothPlanesAgreeThere) {
    Ttri t;
    // The four corners lie on one circle, so either diagonal is a correct result. The test
    // therefore looks up which one was chosen.
    t.setXyz({{0, 0, 1}, {10, 0, 2}, {10, 10, 7}, {0, 10, 4}});
    // The two data triangles share one diagonal; its midpoint lies on both.
    std::vector<int32_t> data;
    for (int32_t i = 0; i < t.tri->count(); ++i)
        if (t.isValid(i))
            data.push_back(i);
    ASSERT_EQ(data.size(), 2u);
    const TTriRec& r0 = t.tri->getitem(data[0]);
    const TTriRec& r1 = t.tri->getitem(data[1]);
    std::vector<uint32_t> shared;
    for (const uint32_t v : {r0.a, r0.b, r0.c})
        if (v == r1.a || v == r1.b || v == r1.c)
            shared.push_back(v);
    ASSERT_EQ(shared.size(), 2u);
    // The midpoint is (5, 5) for both diagonals, but its height depends on the choice: (1 + 7) / 2
    // = 4 on one and (2 + 4) / 2 = 3 on the other. Hence the two triangles are compared with each
    // other and not with a number.
    const double mx = (t.fxyz[shared[0]].x + t.fxyz[shared[1]].x) / 2;
    const double my = (t.fxyz[shared[0]].y + t.fxyz[shared[1]].y) / 2;
    // The list was filled in ascending order, so data[0] is the lower of the two indices.
    EXPECT_EQ(t.InOrOnTriangle(mx, my), data[0]);
    EXPECT_NEAR(t.height(data[0], mx, my), t.height(data[1], mx, my), 1e-12);
}

TEST(Ttri, ANodeOutsideTheHullTakesItsHeightFromTheEnclosingTriangles) {
    Ttri t;
    t.setXyz({{0, 0, 100}, {10, 0, 110}, {10, 10, 120}, {0, 10, 130}});
    const int32_t i = t.InOrOnTriangle(500, 500);
    ASSERT_GE(i, 0);
    EXPECT_FALSE(t.isValid(i));
    const double z = t.height(i, 500, 500);
    EXPECT_NE(z, 0);
    // The mean of the four heights is 115, and the enclosing vertices carry that mean. The
    // tolerance leaves room for the hull points that also shape the plane.
    EXPECT_NEAR(z, 115, 20) << "towards the mean of the data";
    EXPECT_NEAR(t.height(500, 500), z, 1e-9);
    EXPECT_EQ(t.InOrOnTriangle(3e9, 0), -1) << "beyond the enclosing triangle";
}

TEST(Ttri, TheTextFileBringsBackTheVerticesAndDataTriangles) {
    test::TestHome home;
    Ttri t;
    const Txyzvalues pts = randomPoints(300, 3);
    t.setXyz(pts);
    const std::string file = home.path() + "tin.txt";
    ASSERT_TRUE(t.savetofile(file)) << t.lastError;
    const std::string text = test::slurp(file);
    EXPECT_TRUE(text.starts_with("# coordinates in metres\nv "));
    EXPECT_NE(text.find("\nf "), std::string::npos);
    Ttri back;
    ASSERT_TRUE(back.loadfromfile(file)) << back.lastError;
    EXPECT_FALSE(back.primed);
    // The loaded network has exactly the saved points and no enclosing vertices, so its data
    // starts at index 0 where the built one starts at 3. The two arguments in the triangle
    // comparison below follow from that.
    ASSERT_EQ(back.fxyz.size(), pts.size());
    for (size_t i = 0; i < pts.size(); ++i) {
        // 5e-7 is half a unit in the sixth decimal, the most that rounding to six decimals can
        // change a coordinate.
        EXPECT_NEAR(back.fxyz[i].x, pts[i].x, 5e-7);
        EXPECT_NEAR(back.fxyz[i].z, pts[i].z, 5e-7);
    }
    EXPECT_EQ(dataTriangles(back, 0), dataTriangles(t, 3));
    for (int32_t i = 0; i < back.tri->count(); ++i)
        EXPECT_LT(back.tri->getitem(i).dc, 0);
    // Heights inside agree with the network saved.
    for (const xyzrec& p : randomPoints(50, 8, 600)) {
        // Probes run from 200 to 800, away from the hull. The height tolerance is wider than that
        // of the vertices, because a plane through rounded corners magnifies their error in narrow
        // triangles.
        const double x = p.x + 200;
        const double y = p.y + 200;
        const int32_t i = t.InOrOnTriangle(x, y);
        const int32_t j = back.InOrOnTriangle(x, y);
        if (i >= 0 && t.isValid(i) && j >= 0) {
            EXPECT_NEAR(t.height(i, x, y), back.height(j, x, y), 1e-4);
        }
    }
}

TEST(Ttri, HostileTextFilesAreRefusedWithTheLineNamed) {
    struct Case {
        const char* name;
        const char* text;
        const char* says;
    };
    const Case cases[] = {
        {.name = "a triangle past the vertices",
         .text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n",
         .says = "line 4"},
        {.name = "vertex number 0",
         .text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n",
         .says = "line 4"},
        {.name = "a huge vertex number",
         .text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 99999999999999999999\n",
         .says = "line 4"},
        {.name = "a negative vertex number",
         .text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 -2 3\n",
         .says = "line 4"},
        {.name = "a triangle of words", .text = "v 0 0 0\nf a b c\n", .says = "line 2"},
        {.name = "two numbers", .text = "# x\nv 0 0 0\nv 1 1\n", .says = "line 3"},
        {.name = "a vertex not a number", .text = "v 0 0 x\n", .says = "line 1"},
        {.name = "not finite", .text = "v nan 0 0\n", .says = "line 1"},
    };
    test::TestHome home;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ReportRecorder shown;
        Ttri t;
        // A network is in place before each load, so that a refused file can be seen to leave its
        // triangle count unchanged.
        t.setXyz({{0, 0, 1}, {10, 0, 2}, {0, 10, 3}});
        const int32_t before = t.tri->count();
        const std::string file = home.writeFile("bad.txt", c.text);
        EXPECT_FALSE(t.loadfromfile(file));
        EXPECT_NE(t.lastError.find(c.says), std::string::npos) << t.lastError;
        EXPECT_EQ(t.tri->count(), before) << "the network stays as it was";
        EXPECT_EQ(shown.texts().size(), 1u);
    }
    Ttri t;
    test::ReportRecorder shown;
    EXPECT_FALSE(t.loadfromfile(home.path() + "missing.txt"));
}

TEST(Ttri, HeightsInsideTheHullEqualGdalGridLinearOnTheSamePoints) {
    test::TestHome home;
    const Txyzvalues pts = randomPoints(400, 11);
    Ttri t;
    t.setXyz(pts);
    {
        std::ofstream csv(home.path() + "pts.csv");
        // With 17 digits the other program reads back exactly the same doubles and so triangulates
        // the same positions. The block around the two streams closes both files before the
        // programs start.
        csv.precision(17);
        csv << "x,y,z\n";
        for (const xyzrec& p : pts)
            csv << p.x << "," << p.y << "," << p.z << "\n";
        std::ofstream vrt(home.path() + "pts.vrt");
        vrt << "<OGRVRTDataSource><OGRVRTLayer name=\"pts\"><SrcDataSource>" << home.path()
            << "pts.csv</SrcDataSource><GeometryType>wkbPoint</GeometryType>"
               "<GeometryField encoding=\"PointFromColumns\" x=\"x\" y=\"y\" z=\"z\"/>"
               "</OGRVRTLayer></OGRVRTDataSource>\n";
    }
    const std::string log = home.path() + "gdal.log";
    // radius=0 turns off the nearest-neighbour fallback, so cells outside the hull come out as
    // nodata and mark where isValid must be false. The value -9999 cannot be mistaken for a
    // height, as the data stays between 70 and 160.
    ASSERT_EQ(
        test::runProgram({"gdal_grid", "-q", "-a", "linear:radius=0:nodata=-9999", "-ot", "Float64",
                          "-txe", "0", "1000", "-tye", "0", "1000", "-outsize", "40", "40", "-l",
                          "pts", home.path() + "pts.vrt", home.path() + "g.tif"},
                         log),
        0)
        << test::slurp(log);
    // Converted to a text grid so that the values can be read back with a plain stream: six pairs
    // of key and number, then the cells row by row.
    ASSERT_EQ(
        test::runProgram({"gdal_translate", "-q", "-of", "AAIGrid", "-co", "DECIMAL_PRECISION=12",
                          home.path() + "g.tif", home.path() + "g.asc"},
                         log),
        0)
        << test::slurp(log);
    std::istringstream in(test::slurp(home.path() + "g.asc"));
    std::string key;
    double ncols = 0, nrows = 0, xll = 0, yll = 0, cell = 0, nodata = 0;
    in >> key >> ncols >> key >> nrows >> key >> xll >> key >> yll >> key >> cell >> key >> nodata;
    ASSERT_EQ(ncols, 40);
    ASSERT_EQ(nrows, 40);
    int32_t inside = 0;
    int32_t outside = 0;
    for (int32_t row = 0; row < 40; ++row)
        for (int32_t col = 0; col < 40; ++col) {
            double z = 0;
            ASSERT_TRUE(in >> z);
            // Cell centres: 1000 over 40 cells is 25, so column 0 is at xll + 12.5. Rows are
            // listed from the north, so row 0 is at yll + 39.5 * 25 = yll + 987.5.
            const double x = xll + (col + 0.5) * cell;
            const double y = yll + (40 - row - 0.5) * cell;
            const int32_t i = t.InOrOnTriangle(x, y);
            ASSERT_GE(i, 0);
            // Outside the hull the triangle found must not be a data triangle, yet it still has to
            // give a height other than 0.
            if (z == nodata) {
                EXPECT_FALSE(t.isValid(i)) << x << " " << y;
                EXPECT_NE(t.height(i, x, y), 0);
                ++outside;
                continue;
            }
            ++inside;
            EXPECT_TRUE(t.isValid(i)) << x << " " << y;
            EXPECT_NEAR(t.height(i, x, y), z, 1e-6) << x << " " << y;
        }
    // Of the 1600 cells, most must be inside and some outside, so that both branches were really
    // exercised.
    EXPECT_GT(inside, 1400);
    EXPECT_GT(outside, 0);
}

TEST(Ttri, TheDataTrianglesAreScipysDelaunayTriangles) {
    test::TestHome home;
    const Txyzvalues pts = randomPoints(1500, 77);
    Ttri t;
    t.setXyz(pts);
    {
        std::ofstream f(home.path() + "pts.txt");
        f.precision(17);
        for (const xyzrec& p : pts)
            f << p.x << " " << p.y << "\n";
    }
    // Prints one line per triangle with its point indices in ascending order, the same form that
    // dataTriangles gives. Random points hardly ever put four on one circle, so the triangulation
    // is unique and the two sets can be required to match.
    const std::string script = home.writeFile(
        "tri.py", "import sys\nimport numpy as np\nfrom scipy.spatial import Delaunay\n"
                  "p = np.loadtxt(sys.argv[1])\n"
                  "for s in Delaunay(p).simplices:\n"
                  "    print(*sorted(int(v) for v in s))\n");
    // Output and errors go to separate files, so a warning from Python cannot get in among the
    // numbers.
    ASSERT_EQ(test::runProgramSplit({"python3", script, home.path() + "pts.txt"},
                                    home.path() + "out.txt", home.path() + "err.txt"),
              0)
        << test::slurp(home.path() + "err.txt");
    std::set<std::array<uint32_t, 3>> scipy;
    std::istringstream in(test::slurp(home.path() + "out.txt"));
    std::array<uint32_t, 3> s{};
    while (in >> s[0] >> s[1] >> s[2])
        scipy.insert(s);
    // With h points on the hull, 1500 points give 2998 - h triangles, so a shorter list means that
    // the script's output was not read in full.
    ASSERT_GT(scipy.size(), 2900u);
    EXPECT_EQ(dataTriangles(t, 3), scipy);
}

TEST(Ttri, TheBuildGrowsAsNLogNNotAsTheSquare) {
    // Both sets cover the same square, so the larger one is four times as dense. The limit of 9
    // lies between the ratios expected for the two growth rates, leaving room for timing noise.
    const Txyzvalues small = randomPoints(10000, 21, 10000);
    const Txyzvalues large = randomPoints(40000, 22, 10000);
    // Four times the points: about 4.6 for n log n, 16 for n².
    test::expectTimeRatioBelow(
        [&] {
            Ttri t;
            t.setXyz(small);
        },
        [&] {
            Ttri t;
            t.setXyz(large);
        },
        9, 2, "a build of 40,000 points against 10,000");
}

TEST(Ttri, DeletingAPointRebuildsTheNetworkWithoutIt) {
    const Txyzvalues pts = randomPoints(60, 4);
    Ttri t;
    t.setXyz(pts);
    // The index counts the enclosing vertices, so vertex 10 is point 10 - 3 = 7 of the input, the
    // one erased from rest below. The comparison covers triangle order, so the result must equal a
    // build from the remaining points in their original order.
    t.deletePoint(10);
    Txyzvalues rest = pts;
    rest.erase(rest.begin() + 7);
    Ttri fresh;
    fresh.setXyz(rest);
    EXPECT_EQ(triplesOf(t), triplesOf(fresh));
    EXPECT_DOUBLE_EQ(t.totalz, fresh.totalz);
    EXPECT_DOUBLE_EQ(t.fxyz[0].z, fresh.fxyz[0].z);
}

TEST(Ttri, TheFlipLimitStopsTheBuildWithAMessage) {
    // A fan of many points on a circle around a centre inserted last makes long flip chains.
    Txyzvalues pts;
    for (int i = 0; i < 2000; ++i) {
        const double a = i * 2 * std::numbers::pi / 2000;
        pts.push_back({1000 * std::cos(a), 1000 * std::sin(a), 1});
    }
    // Being inside the circle, this point must be joined to all 2000 others. It starts with three
    // of them, and each flip adds one, which makes 1997 flips over three sides. At least one side
    // needs 666 or more, beyond the 500 that ScanTin allows.
    pts.push_back({0.5, 0.25, 9});
    test::ReportRecorder shown;
    Ttri t;
    t.setXyz(pts);
    ASSERT_TRUE(t.abort);
    ASSERT_FALSE(shown.texts().empty());
    EXPECT_EQ(shown.texts().front(), "safety exceeded");
    const auto n = t.fxyz.size();
    t.addpoint(3, 3, 3);
    EXPECT_EQ(t.fxyz.size(), n) << "insertions are ignored after an abort";
    // Clearing is what lifts the abort, so the object can be used again.
    t.clear(true);
    EXPECT_FALSE(t.abort);
}

} // namespace ttri_test
} // namespace qv
