// The segment calculator: crossings with their positions and flags, segments on one line,
// overlap parameters, T-junctions, bearings and the distance between segments.

#include "LineManTestSupport.h"

#include "geometry/TlinesIntersect.h"

#include <cmath>
#include <numbers>
#include <optional>

namespace qv::TlinesIntersect_test {
namespace {

using testing_lm::LineManTest;

// Loads two segments into one calculator and checks what each calculation returns and leaves
// behind. Points 1 and 2 are segment A, points 3 and 4 segment B, and the end flags use the same
// numbering. A test sets the coordinates, calls a calculation such as intersects or Distance, and
// only then reads the position, parameters, flags or closest points from the same object. Most
// cases sit in tables whose rows reuse that object, so state from one row is still there when the
// next begins.
class LinesIntersectTest : public LineManTest {
protected:
    // Googletest builds a new fixture for each test, so a changed snap or a leftover flag cannot
    // reach another test.
    TlinesIntersect li{lm};

    // Writes coordinates only. Results of an earlier calculation are not reset here, which the
    // miss test relies on when it finds end3 still true after a second call.
    void set(const xyrec& a1, const xyrec& a2, const xyrec& b1, const xyrec& b2) {
        li.setx1(a1.x);
        li.sety1(a1.y);
        li.setx2(a2.x);
        li.sety2(a2.y);
        li.setx3(b1.x);
        li.sety3(b1.y);
        li.setx4(b2.x);
        li.sety4(b2.y);
    }
};

// In "crossing off the middle" the point (1, 0) is 1 of 4 units along A and also 1 of 4 along B,
// so both parameters are 0.25.
TEST_F(LinesIntersectTest, Intersects) {
    struct Row {
        const char* name;
        xyrec a1, a2, b1, b2;
        bool want;
        xyrec at;
        double u1, u2;
        // end1 and end2 stand for A's first and second point, end3 and end4 for B's. A crossing on
        // B's start therefore sets end3 alone and goes with u2 = 0.
        bool end1, end2, end3, end4;
    } rows[] = {
        {"interior crossing",
         {0, 0},
         {2, 2},
         {0, 2},
         {2, 0},
         true,
         {1, 1},
         0.5,
         0.5,
         false,
         false,
         false,
         false},
        {"crossing off the middle",
         {0, 0},
         {4, 0},
         {1, -1},
         {1, 3},
         true,
         {1, 0},
         0.25,
         0.25,
         false,
         false,
         false,
         false},
        // B starts on A's interior.
        {"T at B's start",
         {0, 0},
         {2, 0},
         {1, 0},
         {1, 1},
         true,
         {1, 0},
         0.5,
         0,
         false,
         false,
         true,
         false},
        {"T at B's end",
         {0, 0},
         {2, 0},
         {1, 1},
         {1, 0},
         true,
         {1, 0},
         0.5,
         1,
         false,
         false,
         false,
         true},
        // A's second point lies 5e-5 short of B: within snap, the crossing moves onto A's end.
        {"snapped onto A's end",
         {0, 0},
         {1, 0},
         {1.00005, -1},
         {1.00005, 1},
         true,
         {1, 0},
         1,
         0.5,
         false,
         true,
         false,
         false},
        {"A starts on B",
         {1, 0},
         {1, 5},
         {0, 0},
         {4, 0},
         true,
         {1, 0},
         0,
         0.25,
         true,
         false,
         false,
         false},
        {"beyond A's end",
         {0, 0},
         {1, 0},
         {1.001, -1},
         {1.001, 1},
         false,
         {0, 0},
         0,
         0,
         false,
         false,
         false,
         false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        set(r.a1, r.a2, r.b1, r.b2);
        // A wrong answer ends the test here, because the position and flags below mean something
        // only after a hit.
        ASSERT_EQ(li.intersects(), r.want);
        // The remaining columns of a miss row are fillers and are not compared.
        if (!r.want)
            continue;
        EXPECT_EQ(li.x0(), r.at.x);
        EXPECT_EQ(li.y0(), r.at.y);
        EXPECT_DOUBLE_EQ(li.U1(), r.u1);
        EXPECT_DOUBLE_EQ(li.U2(), r.u2);
        EXPECT_EQ(li.end1, r.end1);
        EXPECT_EQ(li.end2, r.end2);
        EXPECT_EQ(li.end3, r.end3);
        EXPECT_EQ(li.end4, r.end4);
        // One touching end is enough, so a T-junction counts as end to end as well.
        EXPECT_EQ(li.endtoend(), r.end1 || r.end2 || r.end3 || r.end4);
        EXPECT_FALSE(li.congruent());
        EXPECT_FALSE(li.overlaps());
        EXPECT_FALSE(li.inSameLine());
    }
}

// Snapped positions are exact, so the end flags can be compared exactly.
TEST_F(LinesIntersectTest, SnappedPositionsAreExact) {
    set({0, 0}, {1, 0}, {1.00005, -1}, {1.00005, 1});
    ASSERT_TRUE(li.intersects());
    EXPECT_EQ(li.U1(), 1.0);
    EXPECT_EQ(li.U2(), 0.5);
    set({0, 0}, {2, 0}, {1, 0}, {1, 1});
    ASSERT_TRUE(li.intersects());
    EXPECT_EQ(li.U2(), 0.0);
}

// A hit comes first so that there is a point and a flag for the miss to clear or keep.
TEST_F(LinesIntersectTest, MissLeavesEndFlagsAndClearsThePoint) {
    set({0, 0}, {2, 0}, {1, 0}, {1, 1});
    ASSERT_TRUE(li.intersects());
    ASSERT_TRUE(li.end3);
    // Parallel at a distance of 1.
    set({0, 0}, {2, 0}, {0, 1}, {2, 1});
    EXPECT_FALSE(li.intersects());
    // The hit before left x0 at 1, so 0 here shows that the miss reset the point.
    EXPECT_EQ(li.x0(), 0);
    EXPECT_EQ(li.y0(), 0);
    // False although end3 is still set: a caller must check the result of intersects before
    // trusting the single flags.
    EXPECT_FALSE(li.endtoend());
    EXPECT_TRUE(li.end3) << "end flags are written only when the segments meet";
}

// On one line, intersects is true only for the identical rows, in either direction. A contained B
// reports overlaps instead, and a B that sticks out reports just inSameLine.
TEST_F(LinesIntersectTest, SegmentsOnOneLine) {
    struct Row {
        const char* name;
        xyrec a1, a2, b1, b2;
        bool want, congruent, endtoend, overlaps, inSameLine;
        // getOverlap, when overlaps
        double u1a = 0, u1b = 0, u2a = 0, u2b = 0;
    } rows[] = {
        {"identical", {1, 1}, {4, 5}, {1, 1}, {4, 5}, true, true, true, true, true, 0, 1, 0, 1},
        {"identical reversed",
         {1, 1},
         {4, 5},
         {4, 5},
         {1, 1},
         true,
         false,
         true,
         true,
         true,
         0,
         1,
         1,
         0},
        // Within snap counts as identical.
        {"identical within snap",
         {0, 0},
         {1, 0},
         {0.00005, 0},
         {1, 0},
         true,
         true,
         true,
         true,
         true,
         0,
         1,
         0,
         1},
        // B strictly inside A: B's ends at 0.2 and 0.5 along A, A's ends at -2/3 and 8/3 along B.
        {"B inside A",
         {1, 0},
         {11, 0},
         {3, 0},
         {6, 0},
         false,
         false,
         false,
         true,
         true,
         0.2,
         0.5,
         -2.0 / 3,
         8.0 / 3},
        {"B sticking out", {1, 0}, {11, 0}, {6, 0}, {13, 0}, false, false, false, false, true},
        {"A of zero length on B", {2, 0}, {2, 0}, {0, 0}, {5, 0}, false, false, false, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        set(r.a1, r.a2, r.b1, r.b2);
        // The point is filled in even where this is false, unlike the parallel miss, which zeroes
        // it.
        EXPECT_EQ(li.intersects(), r.want);
        EXPECT_EQ(li.congruent(), r.congruent);
        EXPECT_EQ(li.endtoend(), r.endtoend);
        EXPECT_EQ(li.overlaps(), r.overlaps);
        EXPECT_EQ(li.inSameLine(), r.inSameLine);
        // The point of segments on one line is A's first point.
        EXPECT_EQ(li.x0(), r.a1.x);
        EXPECT_EQ(li.y0(), r.a1.y);
        if (!r.overlaps)
            continue;
        // No row expects 9, so an output that getOverlap failed to write would show up.
        double u1a = 9, u1b = 9, u2a = 9, u2b = 9;
        li.getOverlap(u1a, u1b, u2a, u2b);
        // For "B inside A", B's ends give (3 - 1) / 10 = 0.2 and (6 - 1) / 10 = 0.5, and A's ends
        // give (1 - 3) / 3 and (11 - 3) / 3. Values outside 0 to 1 mean that A reaches beyond B.
        // In the reversed row the second pair runs from 1 to 0.
        EXPECT_DOUBLE_EQ(u1a, r.u1a);
        EXPECT_DOUBLE_EQ(u1b, r.u1b);
        EXPECT_DOUBLE_EQ(u2a, r.u2a);
        EXPECT_DOUBLE_EQ(u2b, r.u2b);
    }
}

TEST_F(LinesIntersectTest, SnapIsTheCallersTolerance) {
    set({0, 0}, {1, 0}, {1.00005, -1}, {1.00005, 1});
    // A's end is 5e-5 short of B, between the two tolerances tried. The coordinates are not set
    // again, so the new snap alone changes the answer.
    li.snap = 1e-5;
    EXPECT_FALSE(li.intersects());
    li.snap = 1e-4;
    EXPECT_TRUE(li.intersects());
}

// The limit here is tighter than snap: a gap of 1e-7 is already too wide, while intersects accepts
// 5e-5. Either segment may supply the touching end.
TEST_F(LinesIntersectTest, TeeJunction) {
    struct Row {
        const char* name;
        xyrec a1, a2, b1, b2;
        bool want;
    } rows[] = {
        {"B's start 1e-8 from A", {0, 0}, {10, 0}, {5, 1e-8}, {5, 3}, true},
        // sqrt(x * x) is x again, so this distance is 1e-7 exactly: not below it.
        {"B's start 1e-7 from A", {0, 0}, {10, 0}, {5, 1e-7}, {5, 3}, false},
        {"B's end on A", {0, 0}, {10, 0}, {5, 3}, {5, 0}, true},
        {"A's end on B", {5, 3}, {5, 0}, {0, 0}, {10, 0}, true},
        {"crossing in both interiors", {0, -1}, {0, 1}, {-1, 0}, {1, 0}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        set(r.a1, r.a2, r.b1, r.b2);
        EXPECT_EQ(li.TeeJunction(), r.want);
    }
}

TEST_F(LinesIntersectTest, AnglesFollowTheSetters) {
    set({0, 0}, {1, 1}, {0, 0}, {0, -1});
    // Bearings run clockwise from the positive y axis: direction (1, 1) gives pi / 4 and (0, -1)
    // gives pi.
    EXPECT_DOUBLE_EQ(li.angle1(), std::numbers::pi / 4);
    EXPECT_DOUBLE_EQ(li.angle2(), std::numbers::pi);
    // Moving a single coordinate turns A to (1, -1), and the angle must follow with no other call
    // in between.
    li.sety2(-1);
    EXPECT_DOUBLE_EQ(li.angle1(), 3 * std::numbers::pi / 4);
    li.setx4(1);
    EXPECT_DOUBLE_EQ(li.angle2(), 3 * std::numbers::pi / 4);
}

TEST_F(LinesIntersectTest, Distance) {
    struct Row {
        const char* name;
        xyrec a1, a2, b1, b2;
        double want;
        xyrec onA, onB;
    } rows[] = {
        // Every projection is valid at distance 1; the first one (B's first point on A) stays.
        {"parallel, overlapping", {0, 0}, {4, 0}, {1, 1}, {3, 1}, 1, {1, 0}, {1, 1}},
        {"A's end nearest", {0, 0}, {4, 0}, {5, 1}, {5, 3}, std::sqrt(2.0), {4, 0}, {5, 1}},
        {"foot of A's end on B", {0, 0}, {0, 4}, {2, -10}, {2, 10}, 2, {0, 0}, {2, 0}},
        // No projection is valid: the facing end points.
        {"end to end with a gap", {0, 0}, {1, 0}, {3, 0}, {5, 0}, 2, {1, 0}, {3, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        set(r.a1, r.a2, r.b1, r.b2);
        // For "A's end nearest" the gap from (4, 0) to (5, 1) is 1 in x and 1 in y, hence the
        // square root of 2.
        EXPECT_DOUBLE_EQ(li.Distance(), r.want);
        // Distance fills the closest points, so they are read after it. The extra parentheses keep
        // the macro from splitting its arguments at the comma inside the braces.
        EXPECT_EQ((xyrec{li.closestXa, li.closestYa}), r.onA);
        EXPECT_EQ((xyrec{li.closestXb, li.closestYb}), r.onB);
    }
}

} // namespace
} // namespace qv::TlinesIntersect_test
