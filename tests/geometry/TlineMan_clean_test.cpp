// Cleaning and resampling lines.

#include "LineManTestSupport.h"

#include <cmath>
#include <limits>

namespace qv::TlineMan_clean_test {
namespace {

using testing_lm::LineManTest;

void expectNear(const Txyvalues& got, const Txyvalues& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-9) << "point " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-9) << "point " << i;
    }
}

TEST_F(LineManTest, EliminateSpikesByAngle) {
    struct Row {
        const char* name;
        Txyvalues in;
        double minangle;
        Txyvalues want;
    } rows[] = {
        {"a vertex exactly on the straight line",
         {{0, 0}, {5, 0}, {10, 0}},
         0.1,
         {{0, 0}, {10, 0}}},
        {"a coincident vertex", {{0, 0}, {5, 0}, {5, 0}, {10, 3}}, 0.1, {{0, 0}, {5, 0}, {10, 3}}},
        // The walk runs from the end: the point after the spike was tested with the tip as its
        // neighbour and stays; the tip goes, and the point before it, now on the straight line
        // from the start, follows.
        {"a sharp spike",
         {{0, 0}, {5, 0}, {6, 10}, {7, 0}, {12, 0}},
         0.3,
         {{0, 0}, {7, 0}, {12, 0}}},
        {"a right angle stays", {{0, 0}, {10, 0}, {10, 10}}, 0.1, {{0, 0}, {10, 0}, {10, 10}}},
        // An open line's ends have one neighbour: they are no spikes, however sharp the line
        // would turn if it wrapped.
        {"open line ends stay", {{0, 0}, {5, 0.1}, {10, 0}}, 0.1, {{0, 0}, {5, 0.1}, {10, 0}}},
        // A ring wraps: its closing vertex is tested with its two neighbours.
        {"ring with a straight closing vertex",
         {{5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {5, 0}},
         0.1,
         {{10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}}},
        {"two points", {{0, 0}, {0, 0}}, 1, {{0, 0}, {0, 0}}},
        {"all points coincide", {{2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2}}, 1, {{2, 2}, {2, 2}}},
        {"a ring collapsing to a spike",
         {{0, 0}, {5, 0}, {0, 0}, {5, 0}, {0, 0}},
         0.1,
         {{0, 0}, {5, 0}}},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.name);
        lm.eliminateSpikes(r.in, r.minangle);
        EXPECT_EQ(r.in, r.want);
    }
}

TEST_F(LineManTest, StraightenRemovesSlightTurns) {
    Txyvalues xy{{0, 0}, {5, 0.1}, {10, 0}};
    lm.straighten(xy, 5);
    EXPECT_EQ(xy, (Txyvalues{{0, 0}, {10, 0}}));
    xy = {{0, 0}, {5, 2}, {10, 0}};
    lm.straighten(xy, 5);
    EXPECT_EQ(xy.size(), 3u);
    // Headings 0, 4 and -3 degrees: the 7-degree turn at point 2 stays in the first pass, which
    // removes point 1 (a 4-degree turn); against point 0 the turn at point 2 is then only about
    // 3.4 degrees, and the second pass removes it.
    xy = {{0, 0}, {10, 0}, {10.997564, 0.069756}, {20.983864, -0.453604}};
    lm.straighten(xy, 5);
    EXPECT_EQ(xy, (Txyvalues{{0, 0}, {20.983864, -0.453604}}));
    // Coincident points have no direction between them; the passes still end.
    xy = {{2, 2}, {2, 2}, {2, 2}, {2, 2}};
    lm.straighten(xy, 1);
    EXPECT_EQ(xy, (Txyvalues{{2, 2}, {2, 2}}));
}

TEST_F(LineManTest, ResampleRoundsTheStepCountHalfToEven) {
    const Txyvalues line{{0, 0}, {10, 0}};
    struct Row {
        const char* name;
        Txyvalues in;
        double maxgap;
        int32_t minsteps;
        bool want;
        Txyvalues out;
    } rows[] = {
        {"3.33 steps", line, 3, 0, true, {{0, 0}, {10.0 / 3, 0}, {20.0 / 3, 0}, {10, 0}}},
        {"2.5 steps round to 2", line, 4, 0, true, {{0, 0}, {5, 0}, {10, 0}}},
        {"3.5 steps round to 4",
         {{0, 0}, {7, 0}},
         2,
         0,
         true,
         {{0, 0}, {1.75, 0}, {3.5, 0}, {5.25, 0}, {7, 0}}},
        {"raised to minsteps", line, 3, 5, true, {{0, 0}, {2, 0}, {4, 0}, {6, 0}, {8, 0}, {10, 0}}},
        {"around a corner",
         {{0, 0}, {4, 0}, {4, 4}},
         2,
         0,
         true,
         {{0, 0}, {2, 0}, {4, 0}, {4, 2}, {4, 4}}},
        {"zero-length segments inside",
         {{0, 0}, {0, 0}, {6, 0}, {6, 0}},
         2,
         0,
         true,
         {{0, 0}, {2, 0}, {4, 0}, {6, 0}}},
        {"no steps", line, 30, 0, false, line},
        {"maxgap 0", line, 0, 0, false, line},
        {"negative maxgap", line, -1, 0, false, line},
        {"maxgap not a number", line, std::numeric_limits<double>::quiet_NaN(), 0, false, line},
        {"without length", {{3, 3}, {3, 3}}, 1, 0, false, {{3, 3}, {3, 3}}},
        {"more steps than a count holds", line, 1e-300, 0, false, line},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(lm.resample(r.in, r.maxgap, r.minsteps), r.want);
        expectNear(r.in, r.out);
    }
    // Screen points are rounded.
    Tpoints pts{{0, 0}, {10, 0}};
    lm.resample(pts, 3);
    EXPECT_EQ(pts, (Tpoints{{0, 0}, {3, 0}, {7, 0}, {10, 0}}));
}

// A tiny gap must not make a line of hundreds of millions of points: past the bound the call
// refuses and the line stays as it was.
TEST_F(LineManTest, ResampleRefusesMorePointsThanALineMayHold) {
    const double limit = TlineMan::maxResamplePoints;
    const Txyvalues line{{0, 0}, {10, 0}};
    struct Row {
        const char* name;
        double maxgap;
        int32_t minsteps;
        bool want;
    } rows[] = {
        {"one point past the bound", 10 / limit, 0, false},
        {"far past it", 1e-7, 0, false},
        {"minsteps past it", 3, static_cast<int32_t>(limit), false},
        {"well inside it", 10.0 / 1000, 0, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Txyvalues xy = line;
        EXPECT_EQ(lm.resample(xy, r.maxgap, r.minsteps), r.want);
        if (!r.want)
            EXPECT_EQ(xy, line);
        else
            EXPECT_EQ(xy.size(), 1001u);
    }
    Tpoints pts{{0, 0}, {10, 0}};
    lm.resample(pts, 1e-7);
    EXPECT_EQ(pts, (Tpoints{{0, 0}, {10, 0}}));
    Txyvalues xy = line;
    lm.resampleWithoutloss(xy, 1e-7);
    EXPECT_EQ(xy, line);
}

TEST_F(LineManTest, ResampleWithoutLossKeepsEveryVertex) {
    Txyvalues xy{{0, 0}, {10, 0}};
    lm.resampleWithoutloss(xy, 4); // 2.5 gaps: two points inserted
    expectNear(xy, {{0, 0}, {10.0 / 3, 0}, {20.0 / 3, 0}, {10, 0}});
    xy = {{0, 0}, {10, 0}};
    lm.resampleWithoutloss(xy, 10);
    EXPECT_EQ(xy, (Txyvalues{{0, 0}, {10, 0}}));
    // A repeated vertex goes.
    xy = {{0, 0}, {0, 0}, {3, 0}, {3, 4}};
    lm.resampleWithoutloss(xy, 2.5);
    expectNear(xy, {{0, 0}, {1.5, 0}, {3, 0}, {3, 2}, {3, 4}});
    xy = {{0, 0}, {1, 0}};
    lm.resampleWithoutloss(xy, 0);
    EXPECT_EQ(xy, (Txyvalues{{0, 0}, {1, 0}}));
    lm.resampleWithoutloss(xy, 1e-300); // would outgrow any count: left alone
    EXPECT_EQ(xy, (Txyvalues{{0, 0}, {1, 0}}));
}

TEST_F(LineManTest, SnapOrdinatesCutsTowardsZero) {
    TpolyXyValues xy{{{12.3456, -12.3456}}, {{-0.009, 7}}};
    lm.snapOrdinates(xy, 0.01);
    EXPECT_DOUBLE_EQ(xy[0][0].x, 12.34);
    EXPECT_DOUBLE_EQ(xy[0][0].y, -12.34);
    EXPECT_EQ(xy[1][0].x, 0);
    EXPECT_EQ(xy[1][0].y, 7);
    TpolyXyValues same{{{1.25, -2.75}}};
    lm.snapOrdinates(same, 0.5);
    EXPECT_EQ(same[0][0], (xyrec{1, -2.5}));
    lm.snapOrdinates(same, 0);
    EXPECT_EQ(same[0][0], (xyrec{1, -2.5}));
}

} // namespace
} // namespace qv::TlineMan_clean_test
