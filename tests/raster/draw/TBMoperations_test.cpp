// Triangle painting and rectification: corners of a placed and turned image, opacity and draft,
// four-point rectification against gdalwarp on the same control points, and turning an image
// about a fixed point.
#include "raster/draw/TBMoperations.h"

#include "bitmap/Tbm24.h"
#include "bitmap/Twic.h"
#include "foundation/FoundationFixture.h"
#include "platform/base/DelphiMath.h"
#include "raster/RasterTestSupport.h"
#include "raster/draw/TbmTriangle.h"
#include "raster/draw/TimageMan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>

namespace qv::test::tbmoperations_test {
namespace {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Pixels are three bytes in the order blue, green, red, so the result is turned round. The row is
// indexed directly: x and y must lie inside the bitmap.
Rgb at(Tbm24& bm, int32_t x, int32_t y) {
    const uint8_t* p = bm.rowPt(y) + 3 * x;
    return {p[2], p[1], p[0]};
}

void put(Tbm24& bm, int32_t x, int32_t y, Rgb c) {
    uint8_t* p = bm.rowPt(y) + 3 * x;
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
}

// Every pixel different: red from x, green from y, blue from both.
Rgb pattern(int32_t x, int32_t y) {
    // 7 and 11 are odd, so red and green run through 256 values before repeating, and no two
    // pixels of a 256 by 256 block match. pattern(1, 2) is {7, 22, 7}.
    return {static_cast<uint8_t>(x * 7 % 256), static_cast<uint8_t>(y * 11 % 256),
            static_cast<uint8_t>((x + 3 * y) % 256)};
}

void fill(Tbm24& bm, int32_t w, int32_t h, Rgb (*f)(int32_t, int32_t)) {
    bm.setsize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            put(bm, x, y, f(x, y));
}

void fill(Tbm24& bm, int32_t w, int32_t h, Rgb c) {
    bm.setsize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            put(bm, x, y, c);
}

using TbmTriangleTest = FoundationFixture;

TEST_F(TbmTriangleTest, DrawRotatedPlacesTheCorners) {
    Tbm24 source;
    fill(source, 10, 6, pattern);
    Twic wic(source);
    TbmTriangle t;
    // The painter is given the address, so wic has to outlive the drawing done through t.
    t.setWic(&wic);
    {
        SCOPED_TRACE("rotation 0: the source pixel (2, 3) lands on (20, 20), each pixel copied");
        Tbm24 target;
        fill(target, 40, 40, Rgb{1, 2, 3});
        // The arguments are the target point, the source pixel that lands on it, the drawn width
        // and the angle in degrees. The corners start at the top-left and go clockwise: 20 - 2 =
        // 18 and 20 - 3 = 17, then 10 wide and 6 high.
        t.DrawRotated(target, 20, 20, 2, 3, 10, 0);
        EXPECT_EQ((std::vector<int32_t>{t.x1, t.y1, t.x2, t.y2, t.x3, t.y3, t.x4, t.y4}),
                  (std::vector<int32_t>{18, 17, 28, 17, 28, 23, 18, 23}));
        int32_t drawn = 0;
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                const bool inside = x >= 18 && x < 28 && y >= 17 && y < 23;
                const Rgb want = inside ? pattern(x - 18, y - 17) : Rgb{1, 2, 3};
                EXPECT_EQ(at(target, x, y), want) << x << "," << y;
                drawn += inside;
            }
        EXPECT_EQ(at(target, 20, 20), pattern(2, 3));
        EXPECT_EQ(drawn, 60);
    }
    {
        SCOPED_TRACE("a clockwise quarter turn: the top-left corner, above, goes to the right");
        Tbm24 target;
        fill(target, 40, 40, Rgb{1, 2, 3});
        // The top-left corner lies (-2, -3) from the reference, which becomes (3, -2), so it lands
        // on (23, 18).
        t.DrawRotated(target, 20, 20, 2, 3, 10, 90);
        // Offsets (dx, dy) from the reference become (-dy, dx).
        EXPECT_EQ((std::vector<int32_t>{t.x1, t.y1, t.x2, t.y2, t.x3, t.y3, t.x4, t.y4}),
                  (std::vector<int32_t>{23, 18, 23, 28, 17, 28, 17, 18}));
        // The source's left column runs down the right side of the turned image.
        EXPECT_EQ(at(target, 21, 19), pattern(1, 2));
        EXPECT_EQ(at(target, 19, 25), pattern(7, 4));
    }
    {
        SCOPED_TRACE("twice the width: corners twice as far from the reference");
        Tbm24 target;
        fill(target, 40, 40, Rgb{1, 2, 3});
        // A width of 20 for a source of 10 doubles both axes: the top-left offset (-2, -3) becomes
        // (-4, -6), giving (16, 14), and (8, 3) becomes (16, 6), giving (36, 26).
        t.DrawRotated(target, 20, 20, 2, 3, 20, 0);
        EXPECT_EQ((std::vector<int32_t>{t.x1, t.y1, t.x3, t.y3}),
                  (std::vector<int32_t>{16, 14, 36, 26}));
    }
}

TEST_F(TbmTriangleTest, OpacityRoundsHalvesToEvenAndDraftSkipsEveryOtherPixel) {
    Tbm24 source;
    fill(source, 8, 8, Rgb{255, 16, 15});
    Twic wic(source);
    TbmTriangle t;
    t.setWic(&wic);
    struct Case {
        const char* name;
        int32_t opacity;
        bool draft;
        Rgb expected;
    };
    // Green and blue together pin the rounding: 13.5 goes up to 14 and 12.5 down to 12. Rounding
    // halves up would give 13 for blue, and truncation 13 for green.
    const Case cases[] = {
        // red 0 + 255 / 2 = 127.5, green 11 + 5 / 2 = 13.5, blue 10 + 5 / 2 = 12.5.
        {"half opacity", 50, false, {128, 14, 12}},
        {"full opacity", 100, false, {255, 16, 15}},
        {"draft", 100, true, {255, 16, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tbm24 target;
        fill(target, 8, 8, Rgb{0, 11, 10});
        // opacity and draft are set on the same t for each case, so both are assigned before every
        // Draw.
        t.opacity = c.opacity;
        t.draft = c.draft;
        t.Draw(target, 0, 0, 8, 0, 8, 8, 0, 8);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                // In draft mode the pixels where x + y is odd keep the target's colour, which
                // leaves a chessboard of 32 painted pixels.
                const Rgb want = c.draft && (x + y) % 2 ? Rgb{0, 11, 10} : c.expected;
                EXPECT_EQ(at(target, x, y), want) << x << "," << y;
            }
    }
}

// The image manager that saves the results is the test's own.
class TBMoperationsTest : public FoundationFixture {
protected:
    void SetUp() override {
        FoundationFixture::SetUp();
        man = std::make_unique<TimageMan>();
        imageMan = man.get();
    }
    void TearDown() override {
        // imageMan does not own the manager. It is cleared before man frees the object, so that it
        // never points at a dead one while the base is torn down.
        imageMan = nullptr;
        man.reset();
        FoundationFixture::TearDown();
    }
    std::unique_ptr<TimageMan> man;
};

// Control points at image pixels, placed in the world by a turn, a scale and a shift.
struct Frame {
    // east and north are the world position of the image's top-left corner; the turn is
    // anticlockwise as seen with north up.
    double turnDegrees = 0, metresPerPixel = 1, east = 0, north = 0;
    void place(double px, double py, double& x, double& y) const {
        const double a = turnDegrees * std::numbers::pi / 180;
        // Image rows grow downwards and north grows upwards, hence the minus. With no turn, a
        // scale of 2 and the origin (500000, 200000), pixel (8, 6) goes to (500016, 199988).
        const double u = px * metresPerPixel, v = -py * metresPerPixel;
        x = east + u * std::cos(a) - v * std::sin(a);
        y = north + u * std::sin(a) + v * std::cos(a);
    }
};

void setControlPoints(TBMoperations& op, const Frame& f, int32_t w, int32_t h) {
    // The points lie 8 columns and 6 rows inside the image, clockwise from the top-left: for 300
    // by 200 they are (8, 6), (292, 6), (292, 194) and (8, 194). fourcorners therefore has to
    // carry the mapping on beyond them to reach the image's edges.
    const int32_t px[4] = {8, w - 8, w - 8, 8};
    const int32_t py[4] = {6, 6, h - 6, h - 6};
    for (int k = 0; k < 4; ++k) {
        op.cp[k].xi = px[k];
        op.cp[k].yi = py[k];
        f.place(px[k], py[k], op.cp[k].x, op.cp[k].y);
    }
}

TEST_F(TBMoperationsTest, NorthUpControlPointsGiveTheInputInsideAFivePixelFrame) {
    Tbm24 bm;
    fill(bm, 300, 200, pattern);
    TBMoperations op;
    setControlPoints(op, Frame{0, 2, 500000, 200000}, 300, 200);
    const std::string file = home->path() + "north.bmp";
    ASSERT_TRUE(op.fourcorners(bm, file));
    const GdalInfo info = gdalinfo(file);
    ASSERT_EQ(info.width, 310);
    ASSERT_EQ(info.height, 210);
    ASSERT_TRUE(info.corners) << info.text;
    // GDAL places the image where the program meant it: the input's corner five pixels (10 m)
    // inside the frame's.
    EXPECT_NEAR(info.left, 500000 - 10, 1e-6);
    EXPECT_NEAR(info.top, 200000 + 10, 1e-6);
    Tbm24 out;
    ASSERT_TRUE(out.loadfromFile(file));
    // Scaled by whole output pixels, every pixel lands where it was, seams included.
    int32_t differing = 0;
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 300; ++x)
            differing += !(at(out, x + 5, y + 5) == pattern(x, y));
    EXPECT_EQ(differing, 0);
}

TEST_F(TBMoperationsTest, FourCornersAgreesWithGdalwarpOnTheSameControlPoints) {
    // Every pixel different from its neighbours, so that a pixel taken one place off shows.
    Tbm24 bm;
    fill(bm, 600, 450, pattern);
    const std::string dir = home->path();
    ASSERT_TRUE(bm.savetofile(dir + "plain.bmp"));
    TBMoperations op;
    const Frame frame{25, 1.5, 420000, 310000};
    setControlPoints(op, frame, 600, 450);
    ASSERT_TRUE(op.fourcorners(bm, dir + "ours.bmp"));
    const GdalInfo ours = gdalinfo(dir + "ours.bmp");
    ASSERT_TRUE(ours.corners) << ours.text;
    // The resolution is taken from the written file, not from the frame, so that gdalwarp is asked
    // for the same grid.
    const double m = (ours.right - ours.left) / ours.width;
    EXPECT_NEAR(m, 1.5, 1e-9);

    std::string gcps;
    // gdal_translate takes a control point as pixel, line, easting, northing. to_string keeps six
    // decimals, far finer than a pixel of 1.5.
    for (const TcontrolPt& c : op.cp)
        gcps += " -gcp " + std::to_string(c.xi) + " " + std::to_string(c.yi) + " " +
                std::to_string(c.x) + " " + std::to_string(c.y);
    const std::string res = std::to_string(m);
    // This step attaches the points to the image and resamples nothing; gdalwarp then fits a
    // first-order polynomial to them and takes the nearest source pixel.
    sh("gdal_translate -q -of GTiff" + gcps + " '" + dir + "plain.bmp' '" + dir + "gcp.tif'");
    // GDAL's own bounds, at our resolution.
    sh("gdalwarp -q -order 1 -r near -tr " + res + " " + res + " '" + dir + "gcp.tif' '" + dir +
       "free.tif'");
    const GdalInfo free = gdalinfo(dir + "free.tif");
    ASSERT_TRUE(free.corners) << free.text;
    // Ours adds a frame of 5 pixels.
    EXPECT_NEAR(ours.left + 5 * m, free.left, m);
    EXPECT_NEAR(ours.right - 5 * m, free.right, m);
    EXPECT_NEAR(ours.top - 5 * m, free.top, m);
    EXPECT_NEAR(ours.bottom + 5 * m, free.bottom, m);

    // On our grid, pixel for pixel: the grid gdalinfo reports for our image.
    char te[200];
    // gdalwarp's -te wants xmin, ymin, xmax, ymax, hence left, bottom, right, top. Four numbers of
    // six digits and ten decimals need under 80 characters, so the buffer holds them.
    std::snprintf(te, sizeof te, " -te %.10f %.10f %.10f %.10f", ours.left, ours.bottom, ours.right,
                  ours.top);
    sh("gdalwarp -q -order 1 -r near -tr " + res + " " + res + te + " '" + dir + "gcp.tif' '" +
       dir + "same.tif'");
    sh("gdal_translate -q -of BMP '" + dir + "same.tif' '" + dir + "same.bmp'");
    Tbm24 theirs, mine;
    ASSERT_TRUE(mine.loadfromFile(dir + "ours.bmp"));
    ASSERT_TRUE(theirs.loadfromFile(dir + "same.bmp")) << sh("gdalinfo '" + dir + "same.tif'");
    ASSERT_EQ(theirs.width(), mine.width());
    ASSERT_EQ(theirs.height(), mine.height());
    // Both take the source pixel under each output pixel's centre. They may part only where
    // that centre's image falls within a hair of a source pixel's edge, where the last bits of
    // either side's arithmetic decide; nowhere else, not even along our triangles' seams.
    const int32_t W = mine.width(), H = mine.height();
    // Undoes Frame::place for the centre of an output pixel: shift back, turn back, divide by the
    // scale. Source pixel edges lie at whole numbers, so 12.9995 counts as near an edge and 12.4
    // does not.
    auto nearAnEdge = [&](int32_t x, int32_t y) {
        const double a = frame.turnDegrees * std::numbers::pi / 180;
        const double u = ours.left + (x + 0.5) * m - frame.east;
        const double v = ours.top - (y + 0.5) * m - frame.north;
        const double px = (u * std::cos(a) + v * std::sin(a)) / frame.metresPerPixel;
        const double py = -(-u * std::sin(a) + v * std::cos(a)) / frame.metresPerPixel;
        return std::fabs(px - std::nearbyint(px)) < 1e-3 ||
               std::fabs(py - std::nearbyint(py)) < 1e-3;
    };
    int32_t differing = 0, clear = 0;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            if (!(at(mine, x, y) == at(theirs, x, y))) {
                // differing counts all mismatches, clear those that no edge explains. The first
                // may reach one pixel in a hundred, the second must stay at 0.
                ++differing;
                clear += !nearAnEdge(x, y);
            }
    EXPECT_EQ(clear, 0) << "pixels that differ away from any source pixel edge";
    EXPECT_LE(differing, W * H / 100) << differing << " of " << W * H << " pixels differ";
    std::printf("fourcorners: %d of %d pixels differ from gdalwarp\n", differing, W * H);
}

TEST_F(TBMoperationsTest, FourCornersRefusesCoincidingPointsAndReportsTheSave) {
    Tbm24 bm;
    fill(bm, 30, 20, pattern);
    {
        SCOPED_TRACE("every control point at one world position");
        TBMoperations op;
        // A scale of 0 sends the four points to (1000, 1000), from which no mapping can be solved.
        setControlPoints(op, Frame{0, 0, 1000, 1000}, 30, 20);
        const std::string file = home->path() + "none.bmp";
        EXPECT_FALSE(op.fourcorners(bm, file));
        EXPECT_FALSE(std::ifstream(file).good());
    }
    {
        SCOPED_TRACE("a file type that cannot be written");
        TBMoperations op;
        // These points are distinct and usable, so the false has to come from the save.
        setControlPoints(op, Frame{0, 1, 1000, 1000}, 30, 20);
        EXPECT_FALSE(op.fourcorners(bm, home->path() + "out.xyz"));
    }
    {
        SCOPED_TRACE("an output too large for a bitmap");
        // A strip one pixel wide and 40000 long, turned by 45 degrees: about 28300 pixels
        // square, 2.4 GB of pixels.
        Tbm24 strip;
        fill(strip, 1, 40000, Rgb{9, 9, 9});
        TBMoperations op;
        const Frame turned{45, 1, 1000, 1000};
        // setControlPoints insets by 8 columns, which a width of 1 does not have, so the points
        // are the image's corners. The turned side is about 40001 * 0.7071 = 28285 pixels, and
        // 28285 * 28285 * 3 bytes exceeds 2147483647, the largest signed 32-bit number.
        const int32_t px[4] = {0, 1, 1, 0};
        const int32_t py[4] = {0, 0, 40000, 40000};
        for (int k = 0; k < 4; ++k) {
            op.cp[k].xi = px[k];
            op.cp[k].yi = py[k];
            turned.place(px[k], py[k], op.cp[k].x, op.cp[k].y);
        }
        const std::string file = home->path() + "huge.bmp";
        EXPECT_FALSE(op.fourcorners(strip, file));
        EXPECT_FALSE(std::ifstream(file).good());
    }
}

TEST_F(TBMoperationsTest, RotateBitmapKeepsTheFixedPoint) {
    {
        SCOPED_TRACE("by 0 degrees nothing moves");
        Tbm24 bm;
        fill(bm, 7, 5, pattern);
        TBMoperations op;
        double x1 = 1000, y1 = 2000;
        // x1 and y1 go in as the world position of the bottom-left corner and come back as that of
        // the turned bitmap; the last argument is the size of a pixel in world units.
        ASSERT_TRUE(op.RotateBitmap(bm, 0, 1003.5, 2002, x1, y1, 0.5));
        EXPECT_EQ(bm.width(), 7);
        EXPECT_EQ(bm.height(), 5);
        EXPECT_DOUBLE_EQ(x1, 1000);
        EXPECT_DOUBLE_EQ(y1, 2000);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 7; ++x)
                EXPECT_EQ(at(bm, x, y), pattern(x, y));
    }
    {
        SCOPED_TRACE("a quarter turn swaps the sides and turns every pixel clockwise");
        Tbm24 bm;
        fill(bm, 7, 5, pattern);
        TBMoperations op;
        double x1 = 0, y1 = 0;
        ASSERT_TRUE(op.RotateBitmap(bm, 90, 3.5, 2.5, x1, y1, 1));
        ASSERT_EQ(bm.width(), 5);
        ASSERT_EQ(bm.height(), 7);
        for (int32_t y = 0; y < 7; ++y)
            for (int32_t x = 0; x < 5; ++x)
                EXPECT_EQ(at(bm, x, y), pattern(y, 4 - x)) << x << "," << y;
        // The centre stays the centre.
        EXPECT_DOUBLE_EQ(x1, 3.5 - 2.5);
        // The sides 7 and 5 have changed places around the centre, so the corner moves from (0, 0)
        // to (1, -1).
        EXPECT_DOUBLE_EQ(y1, 2.5 - 3.5);
    }
    for (const double degrees : {90.0, -90.0, 180.0}) {
        SCOPED_TRACE("the pixel at a fixed point off the centre stays there");
        Tbm24 bm;
        fill(bm, 7, 5, pattern);
        TBMoperations op;
        // The middle of the top-left pixel, with the image's bottom-left corner at (100, 200).
        double x1 = 100, y1 = 200;
        ASSERT_TRUE(op.RotateBitmap(bm, degrees, 100.5, 204.5, x1, y1, 1));
        // For 90 degrees the turned bitmap is 5 by 7 with its corner at (96, 198), so col is
        // floor(4.5) = 4 and row is floor(7 - 6.5) = 0. Rows count from the top while y1 is the
        // bottom, hence the subtraction from the height.
        const auto col = static_cast<int32_t>(std::floor(100.5 - x1));
        const auto row = static_cast<int32_t>(std::floor(bm.height() - (204.5 - y1)));
        EXPECT_EQ(at(bm, col, row), pattern(0, 0)) << degrees;
    }
    {
        SCOPED_TRACE("a turn whose bitmap would be too large changes nothing");
        Tbm24 bm;
        fill(bm, 1, 40000, Rgb{9, 9, 9});
        TBMoperations op;
        double x1 = 5, y1 = 6;
        // The strip has the same turned size as the one fourcorners refuses. After a refusal the
        // bitmap and both coordinates must be as they were, so a caller can go on using them
        // together.
        EXPECT_FALSE(op.RotateBitmap(bm, 45, 0, 0, x1, y1, 1));
        EXPECT_EQ(bm.width(), 1);
        EXPECT_EQ(bm.height(), 40000);
        EXPECT_EQ(x1, 5);
        EXPECT_EQ(y1, 6);
    }
}

} // namespace
} // namespace qv::test::tbmoperations_test
