// The vertex tidier's crossing step: the same points, degrees and segments, in the same order,
// through its grid of segment boxes as through every pair of segments; and time that grows with
// the line work, not its square.

#include "TopologyFixture.h"

#include "geometry/TlineMan.h"
#include "support/TimeRatio.h"
#include "topology/FlatTable.h"
#include "topology/TvertexTidy.h"

#include <map>
#include <random>
#include <set>

namespace qv::TvertexTidy_test {
namespace {

using test::TopologyFixture;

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
        // The same drawing through every pair of segments.
        TgobArray copy;
        copy.copy(g);
        copy.updateBounds();
        TvertexTidy vt, every;
        every.segmentIndex = false;
        vt.setg(g);
        every.setg(copy);
        vt.initLinks();
        every.initLinks();
        const std::vector<Txyi>& xyi = every.xyi;
        const std::vector<Tlnk>& lnk = every.lnk;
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
            EXPECT_EQ(vt.lnk[i].used, lnk[i].used) << i;
        }
        EXPECT_GT(lnk.size(), 200U);
    }
}

// One tidier kept over drawings large and small gives what a fresh tidier gives each time: what
// it keeps between drawings holds nothing of the last one.
TEST_F(VertexTidyTest, AKeptTidierMatchesAFreshOne) {
    std::mt19937 rng(79);
    TvertexTidy kept;
    for (const int lines : {100, 6, 0, 40, 3, 100, 1}) {
        SCOPED_TRACE(lines);
        std::uniform_int_distribution<int> coord(0, 80);
        TgobArray g;
        for (int k = 0; k < lines; ++k)
            g.add(obLine, Txyvalues{{coord(rng) * 0.25, coord(rng) * 0.25},
                                    {coord(rng) * 0.25, coord(rng) * 0.25},
                                    {coord(rng) * 0.25, coord(rng) * 0.25}});
        g.updateBounds();
        TgobArray copy;
        copy.copy(g);
        copy.updateBounds();
        TvertexTidy fresh;
        kept.setg(g);
        fresh.setg(copy);
        TpolyXyValues keptLines, freshLines;
        kept.SaveAsLines(keptLines);
        fresh.SaveAsLines(freshLines);
        EXPECT_EQ(keptLines, freshLines);
        ASSERT_EQ(kept.xyi.size(), fresh.xyi.size());
        for (size_t i = 0; i < fresh.xyi.size(); ++i)
            EXPECT_EQ(kept.xyi[i].i, fresh.xyi[i].i) << i;
        if (lines >= 40) {
            EXPECT_GT(freshLines.size(), size_t(lines));
        }
    }
}

// The tidier's hash table against the standard one, on few keys so that runs of neighbouring
// slots form and removals shift entries back; given room part-way, cleared and filled again.
TEST(FlatTableTest, MatchesTheStandardMap) {
    struct Hash {
        uint64_t operator()(uint64_t k) const { return topo::mix64(k); }
    };
    topo::FlatTable<uint64_t, int, Hash> table;
    std::map<uint64_t, int> want;
    std::mt19937 rng(7);
    for (int round = 0; round < 4; ++round) {
        const uint64_t keys = round % 2 ? 40 : 3000;
        std::uniform_int_distribution<uint64_t> key(0, keys);
        for (int op = 0; op < 20000; ++op) {
            // Room made part-way keeps every entry: a large table's slots lie in huge pages.
            if (op == 10000)
                table.reserve(round == 0 ? 300000 : 100);
            const uint64_t k = key(rng);
            if (op % 3 == 2) {
                EXPECT_EQ(table.erase(k), want.erase(k) == 1) << k;
            } else {
                const auto [at, isNew] = table.insert(k, op);
                const auto [it, wantNew] = want.try_emplace(k, op);
                EXPECT_EQ(isNew, wantNew) << k;
                EXPECT_EQ(*at, it->second) << k;
            }
        }
        ASSERT_EQ(table.size(), want.size());
        for (uint64_t k = 0; k <= keys; ++k) {
            const int* got = table.find(k);
            const auto it = want.find(k);
            ASSERT_EQ(got != nullptr, it != want.end()) << k;
            if (got) {
                EXPECT_EQ(*got, it->second) << k;
            }
        }
        table.clear();
        want.clear();
        EXPECT_EQ(table.find(1), nullptr);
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
} // namespace qv::TvertexTidy_test
