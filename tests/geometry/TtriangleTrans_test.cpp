#include "geometry/TtriangleTrans.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

struct Tri {
    double x1, y1, x2, y2, x3, y3;
};

// Source triangles that take each way of the decomposition: the general one, one with S2
// straight above S1 and one with S3 straight above S1.
struct Row {
    const char* name;
    Tri src;
    Tri dst;
} const rows[] = {
    {"general", {1, 1, 9, 3, 4, 8}, {-10, 5, 30, 0, 2, 40}},
    {"second corner above the first", {0, 0, 0, 10, 10, 0}, {5, 5, 25, 5, 5, 45}},
    {"third corner above the first", {2, 1, 10, 4, 2, 9}, {0, 0, -6, 8, 3, 3}},
};

TEST(TtriangleTrans, MapsCornersToCornersAndCentroidToCentroid) {
    TtriangleTrans tt;
    EXPECT_EQ(tt.ClassName(), "TtriangleTrans");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Tri& s = r.src;
        const Tri& d = r.dst;
        tt.initSource(s.x1, s.y1, s.x2, s.y2, s.x3, s.y3);
        const double in[4][2] = {{s.x1, s.y1},
                                 {s.x2, s.y2},
                                 {s.x3, s.y3},
                                 {(s.x1 + s.x2 + s.x3) / 3, (s.y1 + s.y2 + s.y3) / 3}};
        const double want[4][2] = {{d.x1, d.y1},
                                   {d.x2, d.y2},
                                   {d.x3, d.y3},
                                   {(d.x1 + d.x2 + d.x3) / 3, (d.y1 + d.y2 + d.y3) / 3}};
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            double x = 0;
            double y = 0;
            tt.transform(in[k][0], in[k][1], x, y, d.x1, d.y1, d.x2, d.y2, d.x3, d.y3);
            EXPECT_NEAR(x, want[k][0], 1e-9);
            EXPECT_NEAR(y, want[k][1], 1e-9);
        }
        // The third value follows the same weights.
        double x = 0, y = 0, z = 0;
        tt.transform(in[3][0], in[3][1], x, y, z, d.x1, d.y1, 3, d.x2, d.y2, 6, d.x3, d.y3, 12);
        EXPECT_NEAR(z, 7, 1e-9);
        EXPECT_NEAR(tt.getV(s.x2, s.y2, 3, 6, 12), 6, 1e-9);
        EXPECT_NEAR(tt.getV(3, 6, 12), 6, 1e-9); // reuses the last decomposition
    }
}

TEST(TtriangleTrans, DecomposesAlongTheEdges) {
    TtriangleTrans tt;
    tt.initSource(0, 0, 0, 10, 10, 0);
    EXPECT_EQ(tt.dx2, 0);
    EXPECT_EQ(tt.dy2, 10);
    EXPECT_EQ(tt.dx3, 10);
    tt.getU(2, 3);
    EXPECT_DOUBLE_EQ(tt.u3, 0.2);
    EXPECT_DOUBLE_EQ(tt.u2, 0.3);
    // Outside the triangle the coordinates run beyond 0..1.
    tt.initSource(0, 0, 4, 2, 1, 5);
    tt.getU(4 * 2 + 1 * -1, 2 * 2 + 5 * -1);
    EXPECT_NEAR(tt.u2, 2, 1e-12);
    EXPECT_NEAR(tt.u3, -1, 1e-12);
}

} // namespace
} // namespace qv
