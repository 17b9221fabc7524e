// The vertex tidier's crossing step: the same points, degrees and segments, in the same order,
// as testing every pair of segments; and time that grows with the line work, not its square.

#include "TopologyFixture.h"

#include "geometry/TlineMan.h"
#include "geometry/TlinesIntersect.h"
#include "support/TimeRatio.h"
#include "topology/TvertexTidy.h"

#include <map>
#include <random>
#include <set>

namespace qv {
namespace {

using test::TopologyFixture;

// The tidier's points and segments as building them and then trying every later segment
// against each one gives them.
void allPairs(TgobArray& g, std::vector<Txyi>& xyi, std::vector<Tlnk>& lnk) {
    std::map<std::pair<double, double>, uint32_t> index;
    const auto pointAt = [&](double x, double y) {
        const auto [it, isNew] =
            index.try_emplace({x == 0 ? 0.0 : x, y == 0 ? 0.0 : y}, uint32_t(xyi.size()));
        if (isNew)
            xyi.push_back({x, y, 0, 0, 0});
        return it->second;
    };
    const auto box = [&](Tlnk& l) {
        l.minx = std::min(xyi[l.a].x, xyi[l.b].x);
        l.maxx = std::max(xyi[l.a].x, xyi[l.b].x);
        l.miny = std::min(xyi[l.a].y, xyi[l.b].y);
        l.maxy = std::max(xyi[l.a].y, xyi[l.b].y);
    };
    std::set<std::pair<uint32_t, uint32_t>> pairs;
    for (int j = 0; j < g.getcount(); ++j)
        for (const Txyvalues& part : g.getItem(j)->xy) {
            if (part.size() < 2)
                continue;
            uint32_t a = pointAt(part[0].x, part[0].y);
            for (size_t v = 1; v < part.size(); ++v) {
                const uint32_t b = pointAt(part[v].x, part[v].y);
                if (a != b && pairs.insert({std::min(a, b), std::max(a, b)}).second) {
                    Tlnk l{a, b, false, 0, 0, 0, 0};
                    box(l);
                    lnk.push_back(l);
                    ++xyi[a].i;
                    ++xyi[b].i;
                }
                a = b;
            }
        }
    TlinesIntersect li(*lineman);
    for (size_t p = 0; p + 1 < lnk.size(); ++p) {
        const size_t n = lnk.size();
        for (size_t q = p + 1; q < n; ++q) {
            const Tlnk lp = lnk[p];
            const Tlnk lq = lnk[q];
            if (lp.a == lq.a || lp.a == lq.b || lp.b == lq.a || lp.b == lq.b ||
                !trig->BoxesIntersect(lp.minx, lp.miny, lp.maxx, lp.maxy, lq.minx, lq.miny, lq.maxx,
                                      lq.maxy))
                continue;
            li.setx1(xyi[lp.a].x);
            li.sety1(xyi[lp.a].y);
            li.setx2(xyi[lp.b].x);
            li.sety2(xyi[lp.b].y);
            li.setx3(xyi[lq.a].x);
            li.sety3(xyi[lq.a].y);
            li.setx4(xyi[lq.b].x);
            li.sety4(xyi[lq.b].y);
            if (!li.intersects())
                continue;
            if (li.endtoend()) {
                xyi[lp.a].i += li.end1 ? 1 : 0;
                xyi[lp.b].i += li.end2 ? 1 : 0;
                continue;
            }
            const uint32_t u = pointAt(li.x0(), li.y0());
            Tlnk np{u, lp.b, false, 0, 0, 0, 0};
            Tlnk nq{u, lq.b, false, 0, 0, 0, 0};
            lnk[p].b = u;
            lnk[q].b = u;
            box(lnk[p]);
            box(lnk[q]);
            box(np);
            box(nq);
            lnk.push_back(np);
            lnk.push_back(nq);
            xyi[u].i = 4;
        }
    }
}

class VertexTidyTest : public TopologyFixture {};

TEST_F(VertexTidyTest, CrossingsMatchEveryPairInOrder) {
    std::mt19937 rng(25103);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        // Coarse coordinates make shared ends, T junctions and collinear runs; fine ones make
        // plain crossings; the later rounds add lines across the whole drawing.
        const double step = round % 3 == 0 ? 1.0 : round % 3 == 1 ? 0.25 : 1e-3;
        std::uniform_int_distribution<int> coord(0, static_cast<int>(20 / step));
        TgobArray g;
        for (int k = 0; k < 60; ++k) {
            Txyvalues line;
            const int n = 2 + k % 3;
            for (int v = 0; v < n; ++v)
                line.push_back({coord(rng) * step, coord(rng) * step});
            g.add(k % 5 == 0 && n > 2 ? obPolygon : obLine, k % 5 == 0 && n > 2
                                                                ? TpolyXyValues{[&] {
                                                                      Txyvalues ring = line;
                                                                      ring.push_back(ring.front());
                                                                      return ring;
                                                                  }()}
                                                                : TpolyXyValues{line});
        }
        if (round >= 6)
            for (int k = 0; k < 4; ++k)
                g.add(obLine, Txyvalues{{-1, k * 5.0 + 0.3}, {21, 19.7 - k * 5.0}});
        g.updateBounds();
        TvertexTidy vt;
        vt.setg(g);
        std::vector<Txyi> xyi;
        std::vector<Tlnk> lnk;
        allPairs(g, xyi, lnk);
        vt.initLinks();
        ASSERT_EQ(vt.xyi.size(), xyi.size());
        ASSERT_EQ(vt.lnk.size(), lnk.size());
        for (size_t i = 0; i < xyi.size(); ++i) {
            EXPECT_EQ(vt.xyi[i].x, xyi[i].x) << i;
            EXPECT_EQ(vt.xyi[i].y, xyi[i].y) << i;
            EXPECT_EQ(vt.xyi[i].i, xyi[i].i) << i;
        }
        for (size_t i = 0; i < lnk.size(); ++i) {
            EXPECT_EQ(vt.lnk[i].a, lnk[i].a) << i;
            EXPECT_EQ(vt.lnk[i].b, lnk[i].b) << i;
        }
        EXPECT_GT(lnk.size(), 200U);
    }
}

// Rows of two zigzags crossing at every segment: many segments, each crossing one other.
test::Tmeasure zigzags(int side) {
    return [side] {
        TgobArray g;
        for (int r = 0; r < side; ++r) {
            Txyvalues up, down;
            for (int c = 0; c <= side; ++c) {
                up.push_back({double(c), r * 3.0 + (c % 2)});
                down.push_back({double(c), r * 3.0 + 1 - (c % 2)});
            }
            g.add(obLine, up);
            g.add(obLine, down);
        }
        g.updateBounds();
        TvertexTidy vt;
        vt.setg(g);
        const double seconds = test::cpuSeconds([&] { vt.initLinks(); });
        EXPECT_EQ(vt.lnk.size(), size_t(4 * side * side));
        return seconds;
    };
}

TEST_F(VertexTidyTest, CrossingStepGrowsWithTheLineWork) {
    // Eight times the segments: 8 if linear, 64 if every pair were tried.
    test::expectRatioBelow(zigzags(32), zigzags(90), 24, 3, "crossing step");
}

} // namespace
} // namespace qv
