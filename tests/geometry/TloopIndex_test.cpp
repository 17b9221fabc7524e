// Prepared rings and polygons answer as the plain ring and polygon tests do, on rings of every
// kind and on the points where the answer is hardest: vertices, edges, and the vertical lines
// through vertices.

#include "geometry/TloopIndex.h"

#include "LineManTestSupport.h"

#include <cmath>

namespace qv::TloopIndex_test {
namespace {

using testing_lm::LineManTest;
using testing_lm::starRing;
using testing_lm::TrandomSource;

// Query points for a ring: random ones over its box and beyond, its vertices, points on its
// edges, points straight above and below its vertices, and points off the vertices by less than
// the tolerance.
std::vector<xyrec> questionsFor(const Txyvalues& ring, TrandomSource& rnd) {
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (const xyrec& p : ring) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    const double w = x1 - x0 + 1;
    const double h = y1 - y0 + 1;
    std::vector<xyrec> q;
    for (int i = 0; i < 2000; ++i)
        q.push_back({rnd.next(x0 - w / 4, x1 + w / 4), rnd.next(y0 - h / 4, y1 + h / 4)});
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
        const xyrec& a = ring[i];
        const xyrec& b = ring[i + 1];
        const double u = rnd.next();
        q.push_back(a);
        q.push_back({a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u});
        q.push_back({a.x, a.y + rnd.next(-h, h)});
        q.push_back({a.x, a.y + 5e-7});
        q.push_back({std::nextafter(a.x, HUGE_VAL), a.y});
    }
    q.push_back({NAN, 0});
    q.push_back({x0 - 1, y0 - 1});
    return q;
}

class LoopIndexTest : public LineManTest {
protected:
    TrandomSource rnd{7};
};

TEST_F(LoopIndexTest, SameAnswersAsThePlainRingTest) {
    // A wavy ring with many vertices on few distinct x values, one with a notch and a spike, a
    // square, an open ring, rings of one and two points, and star rings of several sizes.
    Txyvalues comb;
    for (int i = 0; i <= 40; ++i) {
        comb.push_back({static_cast<double>(i), 0});
        comb.push_back({static_cast<double>(i), i % 2 ? 10.0 : 5.0});
    }
    comb.push_back({40, -5});
    comb.push_back({0, -5});
    comb.push_back(comb.front());
    const Txyvalues notched{{0, 0},  {0, 10}, {15, 15}, {0, 20}, {0, 30}, {30, 30},
                            {30, 0}, {20, 0}, {20, 15}, {20, 0}, {0, 0}};
    const Txyvalues square{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    const Txyvalues open{{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    const Txyvalues longAndShort{{0, 0},     {0, 1},     {1000, 1},  {1000, 0.5}, {999, 0.5},
                                 {998, 0.4}, {997, 0.5}, {996, 0.3}, {1000, 0},   {0, 0}};
    std::vector<Txyvalues> rings{comb,         notched,  square,           open,
                                 longAndShort, {{1, 1}}, {{1, 1}, {2, 2}}, {}};
    for (const int n : {3, 10, 100, 5000})
        rings.push_back(starRing(rnd, 0, 0, 50, 100, n, n % 2 == 0));
    for (const double eq : {1e-6, 0.0, 0.5}) {
        trig->equality = eq;
        for (size_t r = 0; r < rings.size(); ++r) {
            SCOPED_TRACE(testing::Message() << "ring " << r << ", tolerance " << eq);
            const TloopIndex index(rings[r]);
            int inside = 0;
            for (const xyrec& p : questionsFor(rings[r], rnd)) {
                const bool want = lm.inLoop(p.x, p.y, rings[r]);
                ASSERT_EQ(index.inLoop(p.x, p.y), want) << p.x << "," << p.y;
                inside += want ? 1 : 0;
            }
            if (rings[r].size() > 3 && eq < 0.1) {
                EXPECT_GT(inside, 0);
            }
        }
    }
}

TEST_F(LoopIndexTest, PolygonsWithHolesAndRingsThatAreNotFinite) {
    const TpolyXyValues poly{starRing(rnd, 0, 0, 50, 100, 400, true),
                             starRing(rnd, 10, 0, 5, 20, 40, false),
                             starRing(rnd, -20, 10, 5, 15, 40, false)};
    const TpolygonIndex index(poly);
    for (const xyrec& p : questionsFor(poly[1], rnd))
        ASSERT_EQ(index.inPolygon(p.x, p.y), lm.inPolygon(p.x, p.y, poly)) << p.x << "," << p.y;
    for (const xyrec& p : questionsFor(poly[0], rnd))
        ASSERT_EQ(index.inPolygon(p.x, p.y), lm.inPolygon(p.x, p.y, poly)) << p.x << "," << p.y;
    EXPECT_FALSE(TpolygonIndex(TpolyXyValues{}).inPolygon(0, 0));

    // Vertices that are not finite: the answers still follow the plain test.
    const Txyvalues broken{{0, 0}, {0, 10}, {NAN, 12}, {10, 10}, {INFINITY, 5}, {10, 0}, {0, 0}};
    const TloopIndex b(broken);
    const Txyvalues square{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    for (const xyrec& p : questionsFor(square, rnd))
        ASSERT_EQ(b.inLoop(p.x, p.y), lm.inLoop(p.x, p.y, broken)) << p.x << "," << p.y;
}

} // namespace
} // namespace qv::TloopIndex_test
