// Triangle warping: pixels inside a warped triangle come from the source through the affine map,
// pixels outside are untouched, large triangles are cut up, broken ones are skipped.
#include "raster/draw/Tstretch.h"

#include "bitmap/Tbm24.h"
#include "bitmap/TcanvasBitmap.h"
#include "platform/gfx/Bitmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace qv::test {
namespace {

using plat::gfx::RGB;

// Squares of 8 pixels in two colours that also change across the picture, so that a pixel
// taken from the wrong place shows.
void checkerboard(TcanvasBitmap& b) {
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            b.bitmap().setPixel(x, y,
                                ((x / 8 + y / 8) % 2) ? RGB(250, x % 256, y % 256)
                                                      : RGB(0, 255 - x % 256, 128));
}

struct Tri {
    double x[3], y[3];
};

// Signed distance of (px, py) from the edges of a triangle: positive inside.
double inside(const Tri& t, double px, double py) {
    double d = std::numeric_limits<double>::infinity();
    const double area =
        (t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) - (t.y[1] - t.y[0]) * (t.x[2] - t.x[0]);
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        const double ex = t.x[j] - t.x[i], ey = t.y[j] - t.y[i];
        const double cross = ex * (py - t.y[i]) - ey * (px - t.x[i]);
        d = std::min(d, (area > 0 ? cross : -cross) / std::hypot(ex, ey));
    }
    return d;
}

// Every target pixel well inside the target triangle equals a source pixel within one pixel of the
// inverse-mapped point of itself or of a neighbour: the corners at the triangle's top and left
// reach one target pixel further, and the corners of cut pieces are rounded to whole source and
// target pixels, which moves the map by up to a pixel on either side; every pixel well outside is
// still white. The count of pixels that differ, with the first one described.
std::string checkWarp(const TcanvasBitmap& source, const TcanvasBitmap& target, const Tri& s,
                      const Tri& t) {
    // The inverse map t -> s.
    const double ax = t.x[1] - t.x[0], ay = t.y[1] - t.y[0], bx = t.x[2] - t.x[0],
                 by = t.y[2] - t.y[0];
    const double det = ax * by - ay * bx;
    const double ux = s.x[1] - s.x[0], uy = s.y[1] - s.y[0], vx = s.x[2] - s.x[0],
                 vy = s.y[2] - s.y[0];
    int bad = 0, checked = 0;
    std::string first;
    for (int y = 0; y < target.height(); ++y)
        for (int x = 0; x < target.width(); ++x) {
            const int32_t got = target.bitmap().pixel(x, y);
            const double d = inside(t, x + 0.5, y + 0.5);
            bool ok = true;
            if (d > 2) {
                ++checked;
                ok = false;
                for (int j = -1; j <= 1 && !ok; ++j)
                    for (int i = -1; i <= 1 && !ok; ++i) {
                        const double dx = x + 0.5 + i - t.x[0], dy = y + 0.5 + j - t.y[0];
                        const double p = (dx * by - dy * bx) / det, q = (ax * dy - ay * dx) / det;
                        const double sx = s.x[0] + ux * p + vx * q, sy = s.y[0] + uy * p + vy * q;
                        for (int n = -1; n <= 1 && !ok; ++n)
                            for (int m = -1; m <= 1 && !ok; ++m)
                                ok = source.bitmap().pixel(static_cast<int>(std::floor(sx)) + m,
                                                           static_cast<int>(std::floor(sy)) + n) ==
                                     got;
                    }
            } else if (d < -2) {
                ok = got == 0xFFFFFF;
            }
            if (!ok && bad++ == 0)
                first = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    if (checked < 100)
        return "too few pixels inside: " + std::to_string(checked);
    return bad ? std::to_string(bad) + " wrong, first " + first : std::string();
}

TEST(Tstretch, WarpedPixelsComeFromTheirInverseMappedPoints) {
    TcanvasBitmap source(200, 150);
    checkerboard(source);
    struct Row {
        const char* name;
        Tri s, t;
        int32_t targetW, targetH;
        int32_t steps; // after the draw, starting from 0
    };
    const Row rows[] = {
        {"shrunk and sheared",
         {{10, 190, 30}, {10, 20, 140}},
         {{40, 160, 20}, {30, 60, 110}},
         200,
         150,
         0},
        {"enlarged and mirrored",
         {{20, 120, 20}, {20, 20, 100}},
         {{280, 20, 270}, {10, 40, 240}},
         300,
         250,
         0},
        // 601 pixels across once the box reaches one pixel further left: cut 3 x 3.
        {"cut into pieces", {{0, 199, 0}, {0, 0, 149}}, {{1, 601, 1}, {1, 1, 401}}, 620, 420, 3},
        // 500 pixels across: drawn whole.
        {"just whole", {{0, 199, 0}, {0, 0, 149}}, {{1, 500, 1}, {1, 1, 301}}, 520, 320, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TcanvasBitmap target(r.targetW, r.targetH);
        target.fill(0xFFFFFF);
        Tstretch st;
        st.triD(source.dc(), target.dc(), r.s.x[0], r.s.y[0], r.s.x[1], r.s.y[1], r.s.x[2],
                r.s.y[2], r.t.x[0], r.t.y[0], r.t.x[1], r.t.y[1], r.t.x[2], r.t.y[2]);
        EXPECT_EQ(st.steps, r.steps);
        EXPECT_EQ(checkWarp(source, target, r.s, r.t), "");
    }
}

TEST(Tstretch, HalfOpacityBlendsInsideOnly) {
    TcanvasBitmap source(100, 100);
    source.fill(RGB(200, 100, 0));
    TcanvasBitmap target(120, 120);
    target.fill(RGB(0, 50, 250));
    Tstretch st;
    st.percent = 50;
    const Tri t{{10, 110, 10}, {10, 10, 110}};
    st.tri(source.dc(), target.dc(), 0, 0, 99, 0, 0, 99, 10, 10, 110, 10, 10, 110);
    int inner = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x) {
            const double d = inside(t, x + 0.5, y + 0.5);
            const int32_t c = target.bitmap().pixel(x, y);
            if (d > 2) {
                ++inner;
                ASSERT_NEAR(plat::gfx::getR(c), 100, 1) << x << ", " << y;
                ASSERT_NEAR(plat::gfx::getG(c), 75, 1);
                ASSERT_NEAR(plat::gfx::getB(c), 125, 1);
            } else if (d < -2) {
                ASSERT_EQ(c, RGB(0, 50, 250)) << x << ", " << y;
            }
        }
    EXPECT_GT(inner, 3000);
}

TEST(Tstretch, BrokenOrMissedTrianglesDrawNothing) {
    TcanvasBitmap source(100, 100);
    checkerboard(source);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* name;
        double c[12];
        bool inBox = true;
    };
    const Row rows[] = {
        {"source corners on one row", {0, 5, 50, 5, 90, 5, 10, 10, 90, 10, 10, 90}},
        {"source corners on one line", {0, 0, 50, 50, 90, 90, 10, 10, 90, 10, 10, 90}},
        {"a target corner at infinity", {0, 0, 90, 0, 0, 90, 10, 10, inf, 10, 10, 90}},
        {"a target corner not a number", {0, 0, 90, 0, 0, 90, 10, 10, 90, nan, 10, 90}},
        // Near a pole a projection sends a corner far away: drawn, it would be cut into
        // millions of pieces.
        {"a target corner beyond 2^24 pixels", {0, 0, 90, 0, 0, 90, 10, 10, 3e7, 10, 10, 90}},
        {"outside the box", {0, 0, 90, 0, 0, 90, 10, 10, 90, 10, 10, 90}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TcanvasBitmap target(100, 100);
        target.fill(0xFFFFFF);
        Tstretch st;
        const TRect box{95, 95, 200, 200};
        if (!r.inBox)
            st.box = &box;
        const double* c = r.c;
        st.triD(source.dc(), target.dc(), c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8],
                c[9], c[10], c[11]);
        int changed = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                changed += target.bitmap().pixel(x, y) != 0xFFFFFF;
        EXPECT_EQ(changed, 0);
        EXPECT_EQ(st.steps, 0);
    }
    // The same triangle inside the box is drawn.
    TcanvasBitmap target(100, 100);
    target.fill(0xFFFFFF);
    Tstretch st;
    const TRect box{0, 0, 50, 50};
    st.box = &box;
    st.tri(source.dc(), target.dc(), 0, 0, 90, 0, 0, 90, 10, 10, 90, 10, 10, 90);
    EXPECT_NE(target.bitmap().pixel(20, 20), 0xFFFFFF);
}

// The exact warp: triangles sharing corners take every pixel of their square once, each from
// under its own centre; a triangle without area or with an unusable corner draws nothing.
TEST(Tstretch, ExactWarpTilesAndRefusesBrokenTriangles) {
    Tbm24 source, target;
    source.setsize(40, 30);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            source.setPixel(x, y, static_cast<uint8_t>(x * 6), static_cast<uint8_t>(y * 8), 77);
    target.setsize(40, 30);
    target.fillWhite();
    Tstretch st;
    // Half the size: target pixel (x, y) shows source pixel (2x + 1, 2y + 1) under its centre.
    EXPECT_TRUE(st.triExact(source, target, 0, 0, 40, 0, 40, 30, 0, 0, 20, 0, 20, 15));
    EXPECT_TRUE(st.triExact(source, target, 0, 0, 40, 30, 0, 30, 0, 0, 20, 15, 0, 15));
    int32_t wrong = 0, touched = 0;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            Tbgr got, want;
            target.getPixel(x, y, got);
            if (x < 20 && y < 15) {
                source.getPixel(2 * x + 1, 2 * y + 1, want);
                wrong += !(got == want);
            } else {
                touched += !(got == Tbgr{255, 255, 255});
            }
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(touched, 0);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    target.fillWhite();
    EXPECT_FALSE(st.triExact(source, target, 0, 0, 40, 0, 0, 30, 5, 5, 10, 10, 15, 15));
    EXPECT_FALSE(st.triExact(source, target, 0, nan, 40, 0, 0, 30, 0, 0, 20, 0, 0, 15));
    EXPECT_FALSE(st.triExact(source, target, 0, 0, 3e7, 0, 0, 30, 0, 0, 20, 0, 0, 15));
    int32_t changed = 0;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            Tbgr got;
            target.getPixel(x, y, got);
            changed += !(got == Tbgr{255, 255, 255});
        }
    EXPECT_EQ(changed, 0);
}

TEST(Tstretch, WidenReachesAcrossTheEdges) {
    TcanvasBitmap source(100, 100);
    source.fill(0);
    for (const bool widen : {false, true}) {
        SCOPED_TRACE(widen);
        TcanvasBitmap target(100, 100);
        target.fill(0xFFFFFF);
        Tstretch st;
        st.widen = widen;
        // The long edge runs from (90, 9) to (9, 90) once the corners reach a pixel further up and
        // left; the centre of (50, 50) lies 1.4 pixels beyond it.
        st.tri(source.dc(), target.dc(), 0, 0, 99, 0, 0, 99, 10, 10, 90, 10, 10, 90);
        EXPECT_EQ(target.bitmap().pixel(40, 40), 0);
        EXPECT_EQ(target.bitmap().pixel(50, 50) == 0, widen);
        EXPECT_EQ(target.bitmap().pixel(60, 60), 0xFFFFFF);
    }
}

} // namespace
} // namespace qv::test
