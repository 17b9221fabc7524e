// Stepping along a line: even steps, centred steps, alternating steps, random steps from the
// program's generator, the vertex-keeping walk, and lines that give no direction.

#include "geometry/TstepLine.h"

#include "foundation/Trandom.h"
#include "foundation/r_base.h"
#include "geometry/Ttrig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace qv::TstepLine_test {
namespace {

struct Step {
    double x, y, pos, sing, cosg;
    int32_t cnt;
};

class StepLineTest : public ::testing::Test {
protected:
    void SetUp() override { trig = new Ttrig(); }
    void TearDown() override {
        delete trig;
        trig = nullptr;
    }

    // The whole even walk; stops at 10000 points so that a walk that never ends fails.
    static std::vector<Step> walk(TstepLine& s) {
        std::vector<Step> out;
        double x = 0;
        double y = 0;
        while (out.size() < 10000 && s.getNext(x, y))
            out.push_back({x, y, s.position(), s.sing(), s.cosg(), s.stepCnt()});
        return out;
    }
    static std::vector<Step> walkLossless(TstepLine& s) {
        std::vector<Step> out;
        double x = 0;
        double y = 0;
        while (out.size() < 10000 && s.getNextLossless(x, y))
            out.push_back({x, y, 0, s.sing(), s.cosg(), 0});
        return out;
    }
    static std::vector<double> positions(const std::vector<Step>& steps) {
        std::vector<double> out;
        for (const Step& st : steps)
            out.push_back(st.pos);
        return out;
    }
    static void expectNear(const std::vector<double>& got, const std::vector<double>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_NEAR(got[i], want[i], 1e-9) << i;
    }
};

TEST_F(StepLineTest, EvenStepsFromTheFirstVertex) {
    TstepLine s;
    EXPECT_EQ(s.stepCnt(), -1);
    s.setSpacing(10);
    s.setXY({{0, 0}, {100, 0}});
    EXPECT_EQ(s.totalLength(), 100);
    EXPECT_EQ(s.stepCnt(), -1);
    const std::vector<Step> steps = walk(s);
    ASSERT_EQ(steps.size(), 11u);
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(steps[i].cnt, static_cast<int32_t>(i));
        EXPECT_NEAR(steps[i].pos, 10.0 * static_cast<double>(i), 1e-9);
        EXPECT_NEAR(steps[i].x, 10.0 * static_cast<double>(i), 1e-9);
        EXPECT_EQ(steps[i].y, 0);
        EXPECT_EQ(steps[i].sing, 0);
        EXPECT_EQ(steps[i].cosg, 1);
    }
    // The walk stays over until a line is given again.
    double x = 0;
    double y = 0;
    EXPECT_FALSE(s.getNext(x, y));
    s.setXY({{0, 0}, {0, 20}});
    EXPECT_EQ(walk(s).size(), 3u);
}

TEST_F(StepLineTest, StartOffsetCentresTheSteps) {
    struct Row {
        const char* name;
        Txyvalues line;
        double spacing;
        std::vector<double> want;
    } const rows[] = {
        {"100 by 30", {{0, 0}, {100, 0}}, 30, {5, 35, 65, 95}},
        {"whole steps need no offset", {{0, 0}, {10, 0}, {10, 50}}, 20, {0, 20, 40, 60}},
        // frac(102 / 30) * 30 / 2 = 6: beyond the first segment.
        {"first segment shorter than the offset", {{0, 0}, {2, 0}, {2, 100}}, 30, {6, 36, 66, 96}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TstepLine s;
        s.startOffset = true;
        s.setSpacing(r.spacing);
        s.setXY(r.line);
        const std::vector<Step> steps = walk(s);
        expectNear(positions(steps), r.want);
    }
    // The second point of the two-segment line lies on its second segment, heading +y.
    TstepLine s;
    s.startOffset = true;
    s.setSpacing(20);
    s.setXY({{0, 0}, {10, 0}, {10, 50}});
    const std::vector<Step> steps = walk(s);
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_NEAR(steps[1].x, 10, 1e-12);
    EXPECT_NEAR(steps[1].y, 10, 1e-12);
    EXPECT_EQ(steps[1].sing, 1);
    EXPECT_EQ(steps[1].cosg, 0);
    EXPECT_NEAR(steps[3].y, 50, 1e-12);
    // The offset point beyond a short first segment lies on the second one.
    s.setSpacing(30);
    s.setXY({{0, 0}, {2, 0}, {2, 100}});
    double x = 0;
    double y = 0;
    ASSERT_TRUE(s.getNext(x, y));
    EXPECT_NEAR(x, 2, 1e-12);
    EXPECT_NEAR(y, 4, 1e-12);
}

// Skipping n points leaves the walk where n calls of getNext would: the same next point, number
// and direction, across vertices and up to the end. Walks of two spacings or random steps are
// not skipped.
TEST_F(StepLineTest, SkipPassesOverPointsAsGetNextWould) {
    const Txyvalues line{{0, 0}, {17, 0}, {17, 23}, {-5, 40}};
    for (const bool offset : {false, true})
        for (int64_t n : {1, 2, 3, 5, 8}) {
            SCOPED_TRACE(std::to_string(n) + (offset ? " centred" : ""));
            TstepLine a;
            TstepLine b;
            for (TstepLine* s : {&a, &b}) {
                s->startOffset = offset;
                s->setSpacing(4);
                s->setXY(line);
            }
            double x = 0;
            double y = 0;
            ASSERT_TRUE(a.getNext(x, y));
            ASSERT_TRUE(b.getNext(x, y));
            for (int64_t i = 0; i < n; ++i)
                ASSERT_TRUE(a.getNext(x, y));
            ASSERT_TRUE(b.skip(n));
            const std::vector<Step> restA = walk(a);
            const std::vector<Step> restB = walk(b);
            ASSERT_EQ(restA.size(), restB.size());
            for (std::size_t i = 0; i < restA.size(); ++i) {
                EXPECT_NEAR(restB[i].x, restA[i].x, 1e-9) << i;
                EXPECT_NEAR(restB[i].y, restA[i].y, 1e-9) << i;
                EXPECT_EQ(restB[i].cnt, restA[i].cnt) << i;
                EXPECT_EQ(restB[i].sing, restA[i].sing) << i;
            }
        }
    TstepLine s;
    s.setSpacing(4);
    s.setXY(line);
    EXPECT_FALSE(s.skip(0));
    ASSERT_TRUE(s.skip(1000));
    double x = 0;
    double y = 0;
    EXPECT_FALSE(s.getNext(x, y)) << "skipped past the end";
    s.setSpacing2(3);
    s.setXY(line);
    EXPECT_FALSE(s.skip(2));
}

// With spacing2 the gaps alternate spacing, spacing2, spacing, ...; the last point lies exactly
// at the end.
TEST_F(StepLineTest, SecondSpacingAlternates) {
    TstepLine s;
    s.setSpacing(4);
    s.setSpacing2(1);
    s.setXY({{0, 0}, {10, 0}});
    const std::vector<Step> steps = walk(s);
    expectNear(positions(steps), {0, 4, 5, 9, 10});
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back().x, 10);
}

// A step that ends exactly at the line's length after passing a vertex is handed out at the last
// vertex, not beyond the segment before it.
TEST_F(StepLineTest, StepEndingExactlyAtTheEndAfterAVertex) {
    TstepLine s;
    s.setSpacing(15);
    s.setXY({{0, 0}, {10, 0}, {10, 5}});
    const std::vector<Step> steps = walk(s);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[1].x, 10);
    EXPECT_EQ(steps[1].y, 5);
    EXPECT_EQ(steps[1].sing, 1);
    EXPECT_EQ(steps[1].cosg, 0);
    EXPECT_EQ(steps[1].pos, 15);
}

// A spacing of 0 or less counts as 10, also when it is changed after the line was given; the
// caller may change a good spacing between steps.
TEST_F(StepLineTest, SpacingNotAboveZeroActsAsTen) {
    for (double bad : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(bad);
        TstepLine s;
        s.setSpacing(bad);
        s.setXY({{0, 0}, {30, 0}});
        expectNear(positions(walk(s)), {0, 10, 20, 30});

        TstepLine later;
        later.setSpacing(5);
        later.setXY({{0, 0}, {30, 0}});
        double x = 0;
        double y = 0;
        ASSERT_TRUE(later.getNext(x, y));
        later.setSpacing(bad);
        std::vector<double> pos{later.position()};
        for (const Step& st : walk(later))
            pos.push_back(st.pos);
        expectNear(pos, {0, 5, 15, 25});
    }
    // Dividing the line evenly by changing the spacing after giving it.
    TstepLine s;
    s.setXY({{0, 0}, {35, 0}});
    s.setSpacing(s.totalLength() / std::ceil(s.totalLength() / 10));
    EXPECT_EQ(walk(s).size(), 5u);
}

TEST_F(StepLineTest, WholePointsRoundHalvesToEven) {
    struct Row {
        const char* name;
        double spacing;
        std::vector<int32_t> wantX;
    } const rows[] = {
        {"2.5", 2.5, {0, 2, 5, 8, 10}},
        {"3.5", 3.5, {0, 4, 7}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TstepLine s;
        s.setSpacing(r.spacing);
        s.setPoints({{0, 0}, {10, 0}});
        std::vector<int32_t> xs;
        int32_t x = 0;
        int32_t y = 0;
        while (xs.size() < 100 && s.getNext(x, y))
            xs.push_back(x);
        EXPECT_EQ(xs, r.wantX);
    }
}

// Random steps are drawn from the program's generator, re-seeded with 99 whenever a walk starts at
// a line's first vertex: every such line gets the same steps, whatever was drawn before.
TEST_F(StepLineTest, RandomStepsAreTheSameOnEveryLine) {
    Trandom gen;
    TstepLine s;
    s.generator = &gen;
    s.setMinMax(2, 4);
    EXPECT_TRUE(s.randomMode);
    s.setXY({{0, 0}, {50, 0}});
    const std::vector<double> first = positions(walk(s));
    ASSERT_GT(first.size(), 12u);
    // The gaps follow the generator's sequence from the seed 99: seed = seed * 134775813 + 1.
    uint32_t seed = 99;
    for (size_t i = 1; i < first.size(); ++i) {
        seed = seed * 134775813u + 1u;
        const double gap = 2 + 2 * (seed / 4294967296.0);
        EXPECT_NEAR(first[i] - first[i - 1], gap, 1e-9) << i;
    }
    for (int k = 0; k < 17; ++k)
        (void)gen.RandomD(TstepLine::randomSequence);
    TstepLine other;
    other.generator = &gen;
    other.setMinMax(2, 4);
    other.setXY({{0, 0}, {0, 20}, {-30, 20}});
    const std::vector<double> second = positions(walk(other));
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i < second.size(); ++i)
        EXPECT_DOUBLE_EQ(second[i], first[i]);

    // Bounds that are not both above 0 leave the mode off.
    TstepLine plain;
    plain.setMinMax(0, 4);
    EXPECT_FALSE(plain.randomMode);
    // Random bounds without length fall back on the spacing rather than standing still.
    TstepLine still;
    still.generator = &gen;
    still.randomMode = true;
    still.setSpacing(25);
    still.setXY({{0, 0}, {50, 0}});
    expectNear(positions(walk(still)), {0, 25, 50});
}

// The vertex-keeping walk hands out every vertex and ceil(d / spacing) - 1 equal pieces inside
// each segment; at a vertex the direction is that of the segment ending there.
TEST_F(StepLineTest, VertexKeepingWalk) {
    TstepLine s;
    s.setSpacing(10);
    s.setXY({{0, 0}, {10, 0}, {10, 25}, {30, 25}});
    const std::vector<Step> got = walkLossless(s);
    const double third = 25.0 / 3;
    const Txyvalues want{{0, 0},   {10, 0},  {10, third}, {10, 2 * third},
                         {10, 25}, {20, 25}, {30, 25}};
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-12) << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-12) << i;
    }
    const double wantSin[] = {0, 0, 1, 1, 1, 0, 0};
    const double wantCos[] = {1, 1, 0, 0, 0, 1, 1};
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].sing, wantSin[i]) << i;
        EXPECT_EQ(got[i].cosg, wantCos[i]) << i;
    }
    double x = 0;
    double y = 0;
    EXPECT_FALSE(s.getNextLossless(x, y));

    // A start offset does not move the vertex-keeping walk off the first vertex.
    TstepLine offset;
    offset.startOffset = true;
    offset.setSpacing(7);
    offset.setXY({{0, 0}, {10, 0}, {10, 25}, {30, 25}});
    const std::vector<Step> again = walkLossless(offset);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.front().x, 0);
    EXPECT_EQ(again.back().x, 30);
}

// Lines without a first direction: fewer than two vertices give nothing; zero-length segments
// keep a direction from a segment with length and every point lies on the line.
TEST_F(StepLineTest, DegenerateLines) {
    double x = 0;
    double y = 0;
    for (const Txyvalues& tiny : {Txyvalues{}, Txyvalues{{3, 4}}}) {
        TstepLine s;
        s.setXY(tiny);
        EXPECT_FALSE(s.getNext(x, y));
        EXPECT_FALSE(s.getNextLossless(x, y));
    }

    TstepLine s;
    s.setSpacing(5);
    s.setXY({{0, 0}, {0, 0}, {10, 0}});
    const std::vector<Step> even = walk(s);
    ASSERT_EQ(even.size(), 3u);
    for (const Step& st : even) {
        EXPECT_TRUE(std::isfinite(st.x));
        EXPECT_EQ(st.y, 0);
        EXPECT_EQ(st.sing, 0);
        EXPECT_EQ(st.cosg, 1);
    }
    EXPECT_EQ(even.back().x, 10);

    s.setSpacing(10);
    s.setXY({{0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 20}});
    const std::vector<Step> kept = walkLossless(s);
    // Five vertices and one middle point of the last segment.
    ASSERT_EQ(kept.size(), 6u);
    for (const Step& st : kept) {
        EXPECT_TRUE(std::isfinite(st.x) && std::isfinite(st.y));
        EXPECT_TRUE(std::isfinite(st.sing) && std::isfinite(st.cosg));
    }
    EXPECT_EQ(kept[4].y, 10);
    EXPECT_EQ(kept[5].y, 20);

    // A line that is one point repeated gives that point once.
    s.setXY({{7, 7}, {7, 7}});
    const std::vector<Step> point = walk(s);
    ASSERT_EQ(point.size(), 1u);
    EXPECT_EQ(point[0].x, 7);
}

} // namespace
} // namespace qv::TstepLine_test
