#include "geometry/TtriangleTrans.h"

#include "platform/gfx/GdiConst.h"
#include "platform/gfx/Region.h"

#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace qv::TtriangleTrans_test {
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

// Counts the pixels the walk reports.
struct PixelLog {
    std::map<std::pair<int32_t, int32_t>, int> seen;
    int calls = 0;
    TObject* lastSender = nullptr;
    void onPixel(TObject* sender) {
        const auto* tt = dynamic_cast<TtriangleTrans*>(sender);
        ASSERT_NE(tt, nullptr);
        lastSender = sender;
        ++calls;
        ++seen[{tt->pendingX, tt->pendingY}];
    }
};

struct IntTri {
    int32_t x1, y1, x2, y2, x3, y3;
};

// Two triangles that share an edge (the quadrilateral p1 p2 p3 p4 cut along p1-p3) report every
// pixel of the quadrilateral inside the view once between them, and nothing outside the view.
TEST(TtriangleTrans, PixelWalkOfTwoTrianglesSharingAnEdgeVisitsEachPixelOnce) {
    struct Quad {
        const char* name;
        TPoint p[4];
        TRect view;
    } const quads[] = {
        {"square cut on its diagonal", {{2, 2}, {30, 2}, {30, 30}, {2, 30}}, {0, 0, 40, 40}},
        {"steep and shallow edges, clipped", {{5, 1}, {37, 9}, {21, 44}, {-6, 23}}, {3, 6, 29, 35}},
        {"thin sliver pair", {{0, 0}, {50, 3}, {51, 5}, {1, 2}}, {-10, -10, 100, 100}},
        {"view inside the shape", {{-20, -20}, {60, -15}, {55, 70}, {-25, 50}}, {10, 10, 17, 19}},
        // Only the view's rows are scanned: the clipped edges must still fall where the whole
        // shape's do.
        {"shape far larger than the view, a corner in it",
         {{-200000, -150000}, {180000, 7}, {150, 260}, {-190000, 170001}},
         {120, 240, 180, 300}},
    };
    for (const Quad& r : quads) {
        SCOPED_TRACE(r.name);
        const TPoint* p = r.p;
        TtriangleTrans tt;
        PixelLog log;
        const TNotifyEvent ev(&log, &PixelLog::onPixel);
        tt.pixelTri(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, r.view, ev);
        EXPECT_EQ(log.lastSender, &tt);
        // The last walk's triangle is the source triangle.
        EXPECT_EQ(tt.sx2, p[1].x);
        EXPECT_EQ(tt.sy3, p[2].y);
        tt.pixelTri(p[2].x, p[2].y, p[3].x, p[3].y, p[0].x, p[0].y, r.view, ev);
        EXPECT_EQ(tt.sx1, p[2].x);

        plat::gfx::Region whole =
            plat::gfx::Region::polygon({p[0], p[1], p[2], p[3]}, plat::gfx::WINDING);
        whole.combine(whole, plat::gfx::Region(r.view), plat::gfx::RGN_AND);
        int expected = 0;
        for (const TRect& rc : whole.rects())
            expected += rc.width() * rc.height();
        ASSERT_GT(expected, 0);
        EXPECT_EQ(log.calls, expected);
        EXPECT_EQ(static_cast<int>(log.seen.size()), expected);
        for (const auto& [px, n] : log.seen) {
            EXPECT_EQ(n, 1) << px.first << "," << px.second;
            EXPECT_TRUE(r.view.contains({px.first, px.second})) << px.first << "," << px.second;
            EXPECT_TRUE(whole.contains(px.first, px.second)) << px.first << "," << px.second;
        }
    }
}

// The walk's cost follows the view, not the triangle: a triangle a hundred times larger that
// covers the same view takes about as long (an image drawn at a deep zoom).
TEST(TtriangleTrans, PixelWalkTimeFollowsTheViewNotTheTriangle) {
    struct Counter {
        int calls = 0;
        void onPixel(TObject*) { ++calls; }
    };
    const TRect view{1000, 1000, 1064, 1064};
    const auto walk = [&](int32_t size) -> test::Tmeasure {
        return [&, size] {
            Counter log;
            const double took = test::cpuSeconds([&] {
                for (int i = 0; i < 100; ++i) {
                    TtriangleTrans tt;
                    tt.pixelTri(0, 0, 2 * size, 0, 0, 2 * size, view,
                                TNotifyEvent(&log, &Counter::onPixel));
                }
            });
            EXPECT_EQ(log.calls, 100 * 64 * 64) << size;
            return took;
        };
    };
    test::expectRatioBelow(walk(3000), walk(300000), 3.0, 3, "a triangle 100 times larger");
}

TEST(TtriangleTrans, PixelWalkOutsideTheViewOrWithoutHandlerCallsNothing) {
    TtriangleTrans tt;
    PixelLog log;
    tt.pixelTri(0, 0, 10, 0, 0, 10, TRect{20, 20, 40, 40}, TNotifyEvent(&log, &PixelLog::onPixel));
    EXPECT_EQ(log.calls, 0);
    // An empty view holds no pixel.
    tt.pixelTri(0, 0, 10, 0, 0, 10, TRect{2, 2, 2, 9}, TNotifyEvent(&log, &PixelLog::onPixel));
    EXPECT_EQ(log.calls, 0);
    // A view that only touches the triangle's right and bottom ends holds none of its pixels.
    tt.pixelTri(0, 0, 10, 0, 10, 10, TRect{10, 0, 20, 10}, TNotifyEvent(&log, &PixelLog::onPixel));
    EXPECT_EQ(log.calls, 0);

    tt.initSource(1, 2, 3, 4, 5, 7);
    tt.pixelTri(0, 0, 10, 0, 0, 10, TRect{0, 0, 40, 40}, TNotifyEvent());
    EXPECT_EQ(tt.sx1, 1); // nothing happened
}

// The handler maps each pixel into another triangle through the source triangle the walk set.
TEST(TtriangleTrans, PixelWalkDrivesTheMapping) {
    struct Mapper {
        int outside = 0;
        int calls = 0;
        void onPixel(TObject* sender) {
            auto* tt = static_cast<TtriangleTrans*>(sender);
            double x = 0;
            double y = 0;
            // The destination is the source doubled about the origin.
            tt->transform(tt->pendingX, tt->pendingY, x, y, 0, 0, 40, 0, 0, 40);
            ++calls;
            if (std::fabs(x - 2 * tt->pendingX) > 1e-9 || std::fabs(y - 2 * tt->pendingY) > 1e-9)
                ++outside;
        }
    } m;
    TtriangleTrans tt;
    tt.pixelTri(0, 0, 20, 0, 0, 20, TRect{0, 0, 100, 100}, TNotifyEvent(&m, &Mapper::onPixel));
    EXPECT_GT(m.calls, 150);
    EXPECT_EQ(m.outside, 0);
}

} // namespace
} // namespace qv::TtriangleTrans_test
