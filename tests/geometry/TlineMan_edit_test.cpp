// Closing, cutting, extracting, joining and transforming lines.

#include "GrowthTiming.h"
#include "LineManTestSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace qv::TlineMan_edit_test {
namespace {

using testing_lm::LineManTest;

// The tolerance applies to x and y separately and is absolute. The ASSERT on the sizes leaves just
// this helper, which keeps the loop from reading past the shorter list; the calling test carries
// on after the failure.
void expectNear(const Txyvalues& got, const Txyvalues& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-9) << "point " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-9) << "point " << i;
    }
}

TEST_F(LineManTest, ClosedWithASnapNeedsFourPoints) {
    struct Row {
        const char* name;
        Txyvalues xy;
        double snap;
        bool want;
    } rows[] = {
        {"closed triangle, snap 0", {{0, 0}, {1, 0}, {0, 1}, {0, 0}}, 0, true},
        {"three points", {{0, 0}, {1, 0}, {0, 0}}, 100, false},
        {"end on the box edge", {{0, 0}, {1, 0}, {0, 1}, {0.5, -0.5}}, 0.5, true},
        {"end outside the box", {{0, 0}, {1, 0}, {0, 1}, {0.5, 0.51}}, 0.5, false},
    };
    // The snap rows fix two rules. The tolerance is a box, not a radius: (0.5, -0.5) lies about
    // 0.707 from the start yet closes at snap 0.5, since neither axis differs by more than 0.5,
    // and the edge counts as inside. Below four points the answer is false even at snap 100,
    // although the ends coincide.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(lm.closed(r.xy, r.snap), r.want);
    }
    // Without a snap the three points are a closed line.
    EXPECT_TRUE(lm.closed(Txyvalues{{0, 0}, {1, 0}, {0, 0}}));
}

TEST_F(LineManTest, AcuteTurns) {
    // At (10, 0) the way back is (-10, 0) and the way on is (-10, 1), an angle of about 6 degrees.
    EXPECT_TRUE(lm.acute(Txyvalues{{0, 0}, {10, 0}, {0, 1}}));
    EXPECT_FALSE(lm.acute(Txyvalues{{0, 0}, {10, 0}, {10, 10}})); // a right angle exactly
    // The first three turns are right angles and the last, at (20, 0), is sharp, so the test has
    // to look at every turn and not stop at the first ones.
    EXPECT_TRUE(lm.acute(Txyvalues{{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 0}, {19, 10}}));
    EXPECT_FALSE(lm.acute(Txyvalues{{0, 0}, {10, 0}}));
}

TEST_F(LineManTest, SplitChainAtAVertexOrPosition) {
    const Txyvalues five{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
    // The point (9, 9) in b is a marker: it shows whether a call replaced b or left it alone.
    Txyvalues a = five, b{{9, 9}};
    lm.splitChain(a, b, 2);
    EXPECT_EQ(a, (Txyvalues{{0, 0}, {1, 0}, {2, 0}}));
    EXPECT_EQ(b, (Txyvalues{{2, 0}, {3, 0}, {4, 0}}));
    a = five;
    // Index 5 is past the last vertex, 4. This overload then keeps the whole line in a and empties
    // b, whereas the overload with a fraction, below, returns false and leaves b as it was.
    lm.splitChain(a, b, 5);
    EXPECT_EQ(a, five);
    EXPECT_TRUE(b.empty());

    const Txyvalues three{{0, 0}, {10, 0}, {20, 0}};
    struct Row {
        const char* name;
        int32_t vertex;
        double u;
        bool want;
        Txyvalues a, b;
    } rows[] = {
        {"inside a segment", 1, 0.5, true, {{0, 0}, {10, 0}, {15, 0}}, {{15, 0}, {20, 0}}},
        {"at a vertex", 1, 0, true, {{0, 0}, {10, 0}}, {{10, 0}, {20, 0}}},
        {"at the last vertex", 2, 0, false, three, {{9, 9}}},
        {"at the start", 0, 0, false, three, {{9, 9}}},
        {"before the line", -1, 0.5, false, three, {{9, 9}}},
    };
    // The cut point is vertex plus u along the segment that follows, so vertex 1 with u 0.5 gives
    // 10 + 0.5 * 10 = 15, and both pieces hold it. Both lists are reset for each row because a cut
    // changes them in place; a refused cut must leave a whole and the marker in b.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        a = three;
        b = {{9, 9}};
        EXPECT_EQ(lm.splitChain(a, b, r.vertex, r.u), r.want);
        EXPECT_EQ(a, r.a);
        EXPECT_EQ(b, r.b);
    }
}

TEST_F(LineManTest, SplitChainAtManyPositions) {
    const Txyvalues line{{0, 0}, {10, 0}};
    struct Row {
        const char* name;
        // Each position is a vertex index plus the fraction of the segment after it. The order
        // given does not matter, a repeat makes no extra piece, and 0 and the last index cut
        // nothing; with no real cut the result is false, yet the output still receives the whole
        // line as its one piece.
        Tdlist u;
        bool want;
        TpolyXyValues pieces;
    } rows[] = {
        // The cut at 0.5 halves the segment, so 0.25 is rescaled to 0.5 of what is left.
        {"two cuts on one segment",
         {0, 0.25, 0.5, 1},
         true,
         {{{0, 0}, {2.5, 0}}, {{2.5, 0}, {5, 0}}, {{5, 0}, {10, 0}}}},
        {"a position twice", {0.5, 0.5}, true, {{{0, 0}, {5, 0}}, {{5, 0}, {10, 0}}}},
        {"out of order",
         {0.5, 0.25},
         true,
         {{{0, 0}, {2.5, 0}}, {{2.5, 0}, {5, 0}}, {{5, 0}, {10, 0}}}},
        {"ends only", {0, 1}, false, {{{0, 0}, {10, 0}}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TpolyXyValues b{{{9, 9}}};
        EXPECT_EQ(lm.splitchain(line, b, r.u), r.want);
        ASSERT_EQ(b.size(), r.pieces.size());
        for (size_t k = 0; k < b.size(); ++k)
            expectNear(b[k], r.pieces[k]);
    }
    // Cuts on different segments, and at a vertex.
    const Txyvalues bent{{0, 0}, {10, 0}, {10, 10}, {20, 10}};
    TpolyXyValues b;
    // Position 2.5 is halfway from (10, 10) to (20, 10), hence (15, 10). Position 1 is a vertex,
    // which ends one piece and starts the next without being doubled.
    ASSERT_TRUE(lm.splitchain(bent, b, Tdlist{0.5, 1, 2.5}));
    ASSERT_EQ(b.size(), 4u);
    expectNear(b[0], {{0, 0}, {5, 0}});
    expectNear(b[1], {{5, 0}, {10, 0}});
    expectNear(b[2], {{10, 0}, {10, 10}, {15, 10}});
    expectNear(b[3], {{15, 10}, {20, 10}});

    // At given points: the pieces meet exactly there, not at the interpolated point.
    ASSERT_TRUE(lm.splitchain(line, b, Txyzvalues{{2.5, 0.001, 0.25}, {5, -0.001, 0.5}}));
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0].back(), (xyrec{2.5, 0.001}));
    EXPECT_EQ(b[1].front(), (xyrec{2.5, 0.001}));
    EXPECT_EQ(b[1].back(), (xyrec{5, -0.001}));
    EXPECT_EQ(b[2].front(), (xyrec{5, -0.001}));
}

// The cuts made one by one from the far end, each earlier position on the segment just cut
// rescaled to what is left of it: the plain form of the multi-position cut, as a reference.
TpolyXyValues cutOneByOne(const TlineMan& lm, const Txyvalues& a, Txyzvalues cuts, bool atPoints) {
    // The sort must be stable: of several cuts at one position the first one given is kept, and at
    // given points each may carry a different x and y.
    std::stable_sort(cuts.begin(), cuts.end(),
                     [](const xyzrec& l, const xyzrec& r) { return l.z < r.z; });
    const double last = static_cast<double>(a.size()) - 1;
    std::vector<bool> takes(cuts.size());
    size_t pieces = 1;
    for (size_t k = 0; k < cuts.size(); ++k) {
        const double p = cuts[k].z;
        // Decided before any cutting, because the rescaling below changes z and would spoil the
        // comparison with the neighbour. The ends are left out, and equal positions are adjacent
        // thanks to the sort.
        takes[k] = p > 0 && p < last && (k == 0 || p != cuts[k - 1].z);
        if (takes[k])
            ++pieces;
    }
    TpolyXyValues b(pieces);
    b[0] = a;
    // The pieces are filled from the back while b[0] holds what is still uncut. With two cuts the
    // far tail goes to b[2], the next to b[1], and the remainder stays in b[0].
    size_t slot = pieces;
    for (size_t k = cuts.size(); k-- > 0;) {
        if (!takes[k])
            continue;
        const double whole = std::trunc(cuts[k].z);
        const double fraction = cuts[k].z - whole;
        --slot;
        if (!lm.splitChain(b[0], b[slot], static_cast<int32_t>(whole), fraction))
            continue;
        // Both sides of the cut get the same given point, replacing the interpolated one, so the
        // pieces still meet.
        if (atPoints) {
            b[0].back() = {cuts[k].x, cuts[k].y};
            b[slot].front() = {cuts[k].x, cuts[k].y};
        }
        // The segment now ends at this cut, so earlier fractions on it grow: after a cut at 0.5,
        // position 0.25 becomes 0.25 / 0.5 = 0.5. A cut at a vertex shortens no segment that
        // starts there, and skipping fraction 0 also avoids dividing by zero.
        for (size_t j = 0; j < k && fraction > 0; ++j)
            if (std::trunc(cuts[j].z) == whole)
                cuts[j].z = whole + (cuts[j].z - whole) / fraction;
    }
    for (Txyvalues& piece : b)
        lm.eliminateDuplicates(piece);
    return b;
}

// Random lines cut at random positions, many of them on one segment, at vertices, at the ends
// and repeated: the pieces are those of the one-by-one cuts (to rounding of the cut points by
// positions; exactly at given points).
TEST_F(LineManTest, SplitChainAgreesWithCuttingOneByOne) {
    testing_lm::TrandomSource rnd(311);
    for (int trial = 0; trial < 200; ++trial) {
        Txyvalues line;
        const int n = 2 + static_cast<int>(rnd.next() * 12);
        for (int i = 0; i < n; ++i)
            line.push_back({rnd.next(-1000, 1000), rnd.next(-1000, 1000)});
        Txyzvalues cuts;
        const int count = static_cast<int>(rnd.next() * 40);
        for (int c = 0; c < count; ++c) {
            const double kind = rnd.next();
            double pos = rnd.next(0, n - 1);
            if (kind < 0.1)
                pos = std::round(pos); // a vertex or an end
            else if (kind < 0.5)
                pos = std::trunc(pos) + rnd.next(); // crowd the segment
            // A separate test, not another branch: it overrides the position with the previous
            // cut's, while the new cut still gets its own point below. That checks which point
            // wins when positions repeat.
            if (kind > 0.9 && !cuts.empty())
                pos = cuts.back().z; // a repeat
            cuts.push_back({rnd.next(-1000, 1000), rnd.next(-1000, 1000), pos});
        }
        Tdlist positions;
        for (const xyzrec& c : cuts)
            positions.push_back(c.z);
        // Both overloads run on the same cuts, so a failure in one mode alone points to the
        // handling of the points rather than of the positions.
        for (const bool atPoints : {false, true}) {
            SCOPED_TRACE(testing::Message() << "trial " << trial << (atPoints ? " at points" : ""));
            const TpolyXyValues want = cutOneByOne(lm, line, cuts, atPoints);
            TpolyXyValues got;
            const bool cut =
                atPoints ? lm.splitchain(line, got, cuts) : lm.splitchain(line, got, positions);
            // The return value must say whether the line was really divided, which is the case
            // when the reference has more than one piece.
            EXPECT_EQ(cut, want.size() > 1);
            ASSERT_EQ(got.size(), want.size());
            for (size_t k = 0; k < got.size(); ++k) {
                ASSERT_EQ(got[k].size(), want[k].size()) << "piece " << k;
                for (size_t i = 0; i < got[k].size(); ++i) {
                    if (atPoints) {
                        EXPECT_EQ(got[k][i], want[k][i]) << "piece " << k << " point " << i;
                    } else {
                        EXPECT_NEAR(got[k][i].x, want[k][i].x, 1e-9) << "piece " << k;
                        EXPECT_NEAR(got[k][i].y, want[k][i].y, 1e-9) << "piece " << k;
                    }
                }
            }
        }
    }
}

// Many cuts, spread over the line or crowded on one segment, cost n log n, not cuts squared.
TEST_F(LineManTest, SplitChainGrowsNearLinearlyInTheCuts) {
    for (const bool crowded : {false, true}) {
        SCOPED_TRACE(crowded ? "on one segment" : "spread");
        testing_growth::expectNLogNGrowth(
            [this, crowded](size_t n) {
                Txyvalues line;
                // Crowded puts all n - 1 cuts on a single segment. Spread uses n segments, so the
                // cuts fall at or within rounding of the vertices, about one to each.
                const size_t vertices = crowded ? 2 : n + 1;
                for (size_t i = 0; i < vertices; ++i)
                    line.push_back({static_cast<double>(i), static_cast<double>(i % 2)});
                Tdlist u;
                for (size_t k = 1; k < n; ++k)
                    u.push_back(static_cast<double>(k) / static_cast<double>(n) *
                                static_cast<double>(vertices - 1));
                // The line and the positions are captured by value because the locals are gone by
                // the time the returned function runs.
                return std::function<void()>([this, line, u] {
                    TpolyXyValues pieces;
                    EXPECT_TRUE(lm.splitchain(line, pieces, u));
                });
            },
            4000);
    }
}

TEST_F(LineManTest, PrePendJoinsWithoutRepeats) {
    Txyvalues a{{5, 0}, {6, 0}};
    lm.prePend(a, Txyvalues{{0, 0}, {5, 0}}, false);
    EXPECT_EQ(a, (Txyvalues{{0, 0}, {5, 0}, {6, 0}}));
    a = {{5, 0}, {6, 0}};
    // With true the added points go in reversed: (1, 1), (1, 1), (5, 0). The repeated (1, 1) and
    // the (5, 0) shared with the line are each kept once.
    lm.prePend(a, Txyvalues{{5, 0}, {1, 1}, {1, 1}}, true);
    EXPECT_EQ(a, (Txyvalues{{1, 1}, {5, 0}, {6, 0}}));
    a = {{5, 0}};
    lm.prePend(a, Txyvalues{}, false);
    EXPECT_EQ(a, (Txyvalues{{5, 0}}));
}

TEST_F(LineManTest, ShortenAndTruncate) {
    const Txyvalues xy{{0, 0}, {10, 0}, {20, 0}, {30, 0}};
    struct Row {
        const char* name;
        int op; // 0 shorten by count, 1 shorten at, 2 truncate at, 3 truncate at one number,
                // 4 truncate between
        int32_t v1;
        // For op 3 this holds the whole position, vertex and fraction together: 2.25 means 20 +
        // 0.25 * 10 = 22.5.
        double u1;
        int32_t v2;
        double u2;
        Txyvalues want;
    } rows[] = {
        {"shorten by two", 0, 2, 0, 0, 0, {{20, 0}, {30, 0}}},
        {"shorten by all", 0, 4, 0, 0, 0, xy},
        {"shorten at a position", 1, 1, 0.5, 0, 0, {{15, 0}, {20, 0}, {30, 0}}},
        {"shorten at a vertex", 1, 2, 0, 0, 0, {{20, 0}, {30, 0}}},
        {"shorten off the line", 1, 3, 0.5, 0, 0, xy},
        {"truncate at a position", 2, 1, 0.5, 0, 0, {{0, 0}, {10, 0}, {15, 0}}},
        {"truncate at a vertex", 2, 1, 0, 0, 0, {{0, 0}, {10, 0}}},
        {"truncate off the line", 2, 7, 0, 0, 0, xy},
        {"truncate at one number", 3, 0, 2.25, 0, 0, {{0, 0}, {10, 0}, {20, 0}, {22.5, 0}}},
        {"truncate at a negative number", 3, 0, -1, 0, 0, xy},
        {"between two positions", 4, 0, 0.2, 0, 0.6, {{2, 0}, {6, 0}}},
        {"between, reversed", 4, 2, 0.5, 0, 0.5, {{5, 0}, {10, 0}, {20, 0}, {25, 0}}},
    };
    // Requests that cannot be met leave the line unchanged instead of emptying it: shortening by
    // all four points, a position past the last vertex, a negative number. The two positions of a
    // truncate between may come in either order; 2.5 and 0.5 keep the stretch from x = 5 to x =
    // 25.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Txyvalues got = xy;
        switch (r.op) {
        case 0:
            lm.shorten(got, r.v1);
            break;
        case 1:
            lm.shorten(got, r.v1, r.u1);
            break;
        case 2:
            lm.truncate(got, r.v1, r.u1);
            break;
        case 3:
            lm.truncate(got, r.u1);
            break;
        default:
            lm.truncate(got, r.v1, r.u1, r.v2, r.u2);
            break;
        }
        expectNear(got, r.want);
    }
}

TEST_F(LineManTest, TransformsTurnClockwise) {
    TpolyXyValues xy{{{0, 1}}, {{2, 0}}};
    // The angle is in radians here, while the turned stretch further down takes degrees. The steps
    // build on each other's results, so their order matters.
    lm.rotate(xy, 0, 0, std::numbers::pi / 2);
    expectNear(xy[0], {{1, 0}});
    expectNear(xy[1], {{0, -2}});
    lm.shift(xy, 1, 2);
    expectNear(xy[0], {{2, 2}});
    // The factors act on the offset from (1, 1): the point (2, 2) goes to (1 + 1 * 3, 1 - 1 * 1) =
    // (4, 0), the negative factor mirroring y.
    lm.stretch(xy, 1, 1, 3, -1);
    expectNear(xy[0], {{4, 0}});
    expectNear(xy[1], {{1, 2}});
    // A turned stretch at rotation 0 is the plain stretch; at 90 the factors change axes.
    TpolyXyValues p{{{3, 5}}}, q{{{3, 5}}};
    lm.stretch(p, 1, 1, 2, 3, 0);
    lm.stretch(q, 1, 1, 2, 3);
    expectNear(p[0], q[0]);
    TpolyXyValues t{{{3, 5}}};
    // The offset from (1, 1) is (2, 4). At 90 degrees x takes the factor 3 and y the factor 2,
    // which gives (7, 9) rather than the plain (5, 13).
    lm.stretch(t, 1, 1, 2, 3, 90);
    expectNear(t[0], {{1 + 2 * 3, 1 + 4 * 2}});
}

} // namespace
} // namespace qv::TlineMan_edit_test
