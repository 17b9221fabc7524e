/*
 * Checks a table of query rectangles against the bounding boxes of two objects, with edges and
 * corners counting as contact. The objects are put straight into the array owned by the TreadShp2,
 * so no file is read first.
 */
#include "formats/TreadShp2.h"

#include "objects/Tgob.h"
#include "objects/TgobArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qv::test {
namespace {

TEST(TreadShp2, InViewMeetsTheObjectsBoxes) {
    TreadShp2 r;
    // Object 0 spans (10, 20) to (30, 40); object 1 is a point at (100, 100).
    Tgob* a = r.fg->add();
    a->x1 = 10;
    a->y1 = 20;
    a->x2 = 30;
    a->y2 = 40;
    Tgob* b = r.fg->add();
    b->x1 = b->x2 = 100;
    b->y1 = b->y2 = 100;
    // NaN compares false with everything, so a test that only looks for reasons to reject would
    // accept it; the last row requires false.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        int32_t index;
        double x1, y1, x2, y2;
        bool expected;
    };
    // Corners may come in either order: (15, 25) to (0, 0) covers 0..15 by 0..25, which meets
    // object 0.
    const Case cases[] = {
        {"overlapping", 0, 0, 0, 15, 25, true},
        {"inside the view", 0, 0, 0, 100, 100, true},
        {"view inside the box", 0, 15, 25, 16, 26, true},
        {"touching the right edge", 0, 30, 0, 50, 100, true},
        {"touching a corner", 0, 30, 40, 50, 60, true},
        {"just right of it", 0, 30.001, 0, 50, 100, false},
        {"below it", 0, 0, 0, 100, 19.999, false},
        {"corners given the other way", 0, 15, 25, 0, 0, true},
        {"a point on the view's edge", 1, 50, 50, 100, 100, true},
        {"a point outside", 1, 0, 0, 99, 99, false},
        {"no such object", 2, 0, 0, 1000, 1000, false},
        {"negative index", -1, 0, 0, 1000, 1000, false},
        {"not a number", 0, nan, nan, nan, nan, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.inView(c.index, c.x1, c.y1, c.x2, c.y2), c.expected) << c.name;
}

} // namespace
} // namespace qv::test
