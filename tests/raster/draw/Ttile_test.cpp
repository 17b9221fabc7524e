// Raster tiles: their description by each setter and their drawing into canvases.
#include "raster/draw/Ttile.h"

#include "raster/draw/TbitMan.h"

#include "bitmap/TcanvasBitmap.h"
#include "foundation/FoundationFixture.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "raster/RasterTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace qv::test {
namespace {

using plat::gfx::Bitmap;
using plat::gfx::ImageFormat;
using plat::gfx::PixelFormat;
using plat::gfx::RGB;

// White has 255 in each channel, so the value compares equal to pixel() whichever end of the
// integer holds red.
constexpr int32_t kBlankWhite = 0xFFFFFF;

// Colour 0 gives a black image, which drawnBox can tell from a white canvas; a white image would
// be invisible to it.
Bitmap filled(int w, int h, int32_t colour) {
    Bitmap b(w, h, PixelFormat::Bgr24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.setPixel(x, y, colour);
    return b;
}

// The box of the pixels that are not white; empty when there are none.
TRect drawnBox(const Bitmap& b) {
    // The box starts inside out, left and top at the far edges and right and bottom at 0, so the
    // first coloured pixel sets all four sides.
    TRect r{b.width(), b.height(), 0, 0};
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (b.pixel(x, y) != kBlankWhite) {
                r.left = std::min(r.left, x);
                r.top = std::min(r.top, y);
                // Right and bottom are exclusive: a lone pixel at x = 5 gives left 5 and right 6.
                r.right = std::max(r.right, x + 1);
                r.bottom = std::max(r.bottom, y + 1);
            }
    // With no coloured pixel the box is still inside out, and a zero box is returned so that
    // callers can compare it with {}.
    return r.left < r.right ? r : TRect{};
}

class TtileTest : public FoundationFixture {
protected:
    void TearDown() override {
        // The raster unit is finalized while what the base fixture holds is still in place, so the
        // base call stays last.
        r_raster::finalization();
        FoundationFixture::TearDown();
    }
    // A failed save is reported with EXPECT because gtest's ASSERT macros need a function
    // returning void. The name is appended without a separator, so home->path() has to end in one.
    std::string save(const std::string& name, const Bitmap& b, ImageFormat f) const {
        EXPECT_TRUE(plat::gfx::saveImage(home->path() + name, b, f));
        return home->path() + name;
    }
    TcanvasBitmap target{100, 100};
    // Needed before each draw that is measured: drawnBox counts whatever is not white, including
    // the remains of an earlier picture.
    void clearTarget() { target.fill(kBlankWhite); }
};

TEST_F(TtileTest, SettersDescribeTheImage) {
    Ttile t;
    t.setfile(save("a.bmp", filled(30, 20, 0), ImageFormat::Bmp));
    EXPECT_EQ(t.fType, 3);
    EXPECT_EQ(t.width, 30);
    EXPECT_EQ(t.height, 20);
    EXPECT_EQ(t.getBitDepth(), 24);
    EXPECT_FALSE(t.isMono());
    // No georeference: one ground unit a pixel from the origin.
    EXPECT_EQ(t.x1, 0);
    EXPECT_EQ(t.y1, 0);
    EXPECT_EQ(t.x2, 30);
    EXPECT_EQ(t.y2, 20);
    EXPECT_EQ(t.mp, 1);
    // Given edges replace the georeference and set the pixel size.
    t.setfile(home->path() + "a.bmp", 3, 100, 200, 160, 240);
    EXPECT_EQ(t.mp, 2);
    EXPECT_EQ(t.y2, 240);
    // A georeferenced one-bit TIFF.
    Bitmap mono(40, 10, PixelFormat::Mono1);
    mono.fillBytes(0xFF);
    const std::string tif = save("m.tif", mono, ImageFormat::Tiff);
    // Writes the same path again, now with a georeference. The coordinates are the centre of the
    // lower left pixel: half a pixel of 1 outwards gives the corner (1000, 2000), and 10 rows up
    // give the top edge 2010.
    ASSERT_TRUE(theBitMan().savetofile(mono, tif, 1000.5, 2000.5, 1.0));
    t.setfile(tif);
    EXPECT_TRUE(t.isMono());
    EXPECT_EQ(t.x1, 1000); // the world file's outer corner
    EXPECT_EQ(t.y2, 2010);

    // An image in memory; a negative mp follows the width.
    std::string png;
    ASSERT_TRUE(plat::gfx::encodeImage(filled(25, 5, RGB(1, 2, 3)), ImageFormat::Png, png));
    // The pixel size comes from the edges: 50 units over 25 pixels is 2.
    t.setmem(140, png, 0, 0, 50, 10, -1);
    EXPECT_EQ(t.width, 25);
    EXPECT_EQ(t.bitdepth, 24);
    EXPECT_EQ(t.mp, 2);
    // The tile was last described by a file, so an empty name shows that setmem drops the old one.
    EXPECT_EQ(t.fname, "");
    // mp 0 keeps the georeference as it was.
    t.setmem(140, png);
    EXPECT_EQ(t.mp, 2);

    // A lent bitmap without georeference sits at the origin with pixels of 1.
    Bitmap lent = filled(8, 4, 0);
    // The tile keeps the caller's address, so the bitmap has to outlive any drawing from it.
    t.setBm(&lent);
    EXPECT_EQ(t.lentBitmap(), &lent);
    EXPECT_EQ(t.x2, 8);
    EXPECT_EQ(t.y2, 4);
    EXPECT_EQ(t.mp, 1);
    // Half a unit a pixel: 10 + 8 * 0.5 = 14 and 20 + 4 * 0.5 = 22.
    t.setBm(&lent, 10, 20, 0.5);
    EXPECT_EQ(t.x2, 14);
    EXPECT_EQ(t.y2, 22);
}

TEST_F(TtileTest, ANewDescriptionDropsALentBitmap) {
    // Black is neither of the expected colours, so a tile still drawing the lent bitmap would fail
    // the pixel check.
    Bitmap lent = filled(10, 10, 0);
    const std::string red = save("red.png", filled(10, 10, RGB(255, 0, 0)), ImageFormat::Png);
    std::string png;
    ASSERT_TRUE(plat::gfx::encodeImage(filled(10, 10, RGB(0, 0, 255)), ImageFormat::Png, png));
    struct Row {
        const char* name;
        std::function<void(Ttile&)> describe;
        int32_t colour;
    };
    const Row rows[] = {
        {"setfile", [&](Ttile& t) { t.setfile(red); }, RGB(255, 0, 0)},
        {"setmem", [&](Ttile& t) { t.setmem(140, png); }, RGB(0, 0, 255)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Ttile t;
        t.setBm(&lent);
        r.describe(t);
        EXPECT_EQ(t.lentBitmap(), nullptr);
        clearTarget();
        EXPECT_TRUE(t.Draw(target.canvas(), 0, 0, 10, 10, TRect{0, 0, 10, 10}));
        EXPECT_EQ(target.bitmap().pixel(5, 5), r.colour);
    }
}

TEST_F(TtileTest, FractionalAndOutsideEdgesMoveTheView) {
    Bitmap lent = filled(40, 40, 0);
    Ttile t;
    t.setBm(&lent);
    struct Row {
        const char* name;
        double sx1, sy1, sx2, sy2;
        int32_t viewwidth, viewheight;
        TRect drawn; // clipped to the canvas
    };
    // The second row is at one to one: the image ends at 40, which is 20 view pixels from the
    // source's left edge. In the fractional row, 10.5 to 20.5 grows to the whole pixels 10 to 21.
    // At two view pixels each that spans -1 to 21, and the canvas cuts off the -1.
    const Row rows[] = {
        // Two source pixels a view pixel: 10 pixels left of the image are 5 view pixels.
        {"left of the image", -10, 0, 30, 40, 20, 20, {5, 0, 20, 20}},
        {"beyond the right and bottom", 20, 20, 60, 60, 40, 40, {0, 0, 20, 20}},
        // Half a source pixel at each side widens the view by a view pixel each way.
        {"fractional edges", 10.5, 10, 20.5, 20, 20, 20, {0, 0, 21, 20}},
        {"no view width", 0, 0, 10, 10, 0, 10, {}},
        {"empty source", 10, 10, 10, 20, 20, 20, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Larger than the largest view of 40, so that drawing past a view's right or bottom edge
        // shows up, as the 21 of the fractional row does.
        TcanvasBitmap view(60, 60);
        view.fill(kBlankWhite);
        // The two rows with nothing to draw must succeed as well; an empty view or source is no
        // failure.
        EXPECT_TRUE(
            t.Draw(view.canvas(), 0, 0, r.viewwidth, r.viewheight, r.sx1, r.sy1, r.sx2, r.sy2));
        const TRect got = drawnBox(view.bitmap());
        EXPECT_EQ(got.left, r.drawn.left);
        EXPECT_EQ(got.top, r.drawn.top);
        EXPECT_EQ(got.right, r.drawn.right);
        EXPECT_EQ(got.bottom, r.drawn.bottom);
    }
}

TEST_F(TtileTest, DrawToBoxKeepsTheProportions) {
    Bitmap lent = filled(200, 100, 0);
    Ttile t;
    t.setBm(&lent);
    clearTarget();
    // The scale is the smaller of 100/200 and 100/100, so the picture is 100 x 50 and the spare
    // height is halved: 25 above and 25 below.
    EXPECT_TRUE(t.DrawToBox(target.canvas(), TRect{0, 0, 100, 100}));
    const TRect got = drawnBox(target.bitmap());
    EXPECT_EQ(got.left, 0);
    EXPECT_EQ(got.top, 25);
    EXPECT_EQ(got.right, 100);
    EXPECT_EQ(got.bottom, 75);
    Bitmap tall = filled(20, 80, 0);
    t.setBm(&tall);
    clearTarget();
    // Here the height limits: 40/80 makes the picture 10 x 40, centred on x = 50 in a box that
    // starts at 10, hence 45 to 55.
    EXPECT_TRUE(t.DrawToBox(target.canvas(), TRect{10, 0, 90, 40}));
    const TRect got2 = drawnBox(target.bitmap());
    EXPECT_EQ(got2.left, 45);
    EXPECT_EQ(got2.right, 55);
    EXPECT_EQ(got2.top, 0);
    EXPECT_EQ(got2.bottom, 40);
}

TEST_F(TtileTest, EnlargingGoesThroughTheDoubledBitmap) {
    // Four pixels of four colours, enlarged ten times: each becomes a block of its own colour.
    Bitmap lent(2, 2, PixelFormat::Bgr24);
    const int32_t colours[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(9, 9, 9)};
    for (int i = 0; i < 4; ++i)
        lent.setPixel(i % 2, i / 2, colours[i]);
    Ttile t;
    t.setBm(&lent);
    // This mode repeats pixels without blending them, which is why the blocks can be compared for
    // exact colours.
    t.stretchMode = 3; // colour on colour
    clearTarget();
    EXPECT_TRUE(t.Draw(target.canvas(), 0, 0, 20, 20, TRect{0, 0, 2, 2}));
    // Samples lie one pixel inside the corners of each 10-pixel block; for i = 3 the first is at
    // (11, 11).
    for (int i = 0; i < 4; ++i)
        for (const auto& [dx, dy] : {std::pair{1, 1}, std::pair{8, 8}, std::pair{1, 8}})
            EXPECT_EQ(target.bitmap().pixel(i % 2 * 10 + dx, i / 2 * 10 + dy), colours[i]) << i;
    // Twice the 2 x 2 source is 4 x 4. The bound is a minimum, so a larger working bitmap passes
    // too.
    EXPECT_GE(theBitMan().zoomBm().width(), 4);
    EXPECT_GE(theBitMan().zoomBm().height(), 4);
    // Same width: a plain copy.
    clearTarget();
    EXPECT_TRUE(t.Draw(target.canvas(), 30, 40, 2, 2, TRect{0, 0, 2, 2}));
    EXPECT_EQ(target.bitmap().pixel(31, 41), colours[3]);
    EXPECT_EQ(drawnBox(target.bitmap()).right, 32);
}

TEST_F(TtileTest, OneBitShrinkKeepsBlackLinesWhenBlackTakesPrecedence) {
    Bitmap mono(120, 120, PixelFormat::Mono1);
    mono.fillBytes(0xFF);
    // Each view pixel covers 120/30 = 4 source columns, so the line at 61 falls in view column 15,
    // which covers 60 to 63.
    for (int y = 0; y < 120; ++y)
        mono.setPixel(61, y, 0);
    const std::string f = save("line.tif", mono, ImageFormat::Tiff);
    for (const bool black : {false, true}) {
        SCOPED_TRACE(black);
        theBitMan().useAlias = true; // one-bit tiles draw whatever useAlias says
        Ttile t;
        t.setfile(f);
        ASSERT_TRUE(t.isMono());
        t.blackTakesPrecedence = black;
        clearTarget();
        EXPECT_TRUE(t.Draw(target.canvas(), 0, 0, 30, 30, TRect{0, 0, 120, 120}));
        int blackInRow = 0;
        int touched = 0;
        for (int x = 0; x < 30; ++x) {
            blackInRow += target.bitmap().pixel(x, 15) == 0;
            touched += target.bitmap().pixel(x, 15) != kBlankWhite;
        }
        // Without precedence the line is thinned to a shade between black and white: no pure
        // black, yet the check on touched shows that it has not vanished.
        EXPECT_EQ(blackInRow, black ? 1 : 0);
        EXPECT_GE(touched, 1);
    }
}

TEST_F(TtileTest, UseAliasLeavesOrdinaryImagesOut) {
    const std::string f = save("g.png", filled(10, 10, RGB(0, 128, 0)), ImageFormat::Png);
    Ttile t;
    t.setfile(f);
    // The tile is described once, before the flag is set, so the flag has to be read at each draw.
    // A tile left out still returns true from Draw.
    for (const bool alias : {true, false}) {
        SCOPED_TRACE(alias);
        theBitMan().useAlias = alias;
        clearTarget();
        EXPECT_TRUE(t.Draw(target.canvas(), 0, 0, 10, 10, TRect{0, 0, 10, 10}));
        EXPECT_EQ(target.bitmap().pixel(5, 5), alias ? kBlankWhite : RGB(0, 128, 0));
    }
}

TEST_F(TtileTest, JpegTwoThousandTilesDrawFromTheirReader) {
    Bitmap b(64, 48, PixelFormat::Bgr24);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            b.setPixel(x, y, RGB(x * 4, y * 5, 100));
    const std::string f = home->path() + "t.jp2";
    // The centre (0.5, 0.5) puts the lower left corner at the origin.
    ASSERT_TRUE(theBitMan().savetofile(b, f, 0.5, 0.5, 1.0));
    Ttile t;
    t.setfile(f);
    ASSERT_EQ(t.width, 64);
    EXPECT_EQ(t.mp, 1);
    // Straight at the same size, then a box enlarged twice.
    Bitmap out(64, 48, PixelFormat::Bgr24);
    ASSERT_TRUE(t.DrawToBitmap(out, 64, 48, TRect{0, 0, 64, 48}));
    // Exact equality holds only if the file was stored without loss; the last pixel at (63, 47)
    // also shows up a shift by one.
    EXPECT_EQ(out.pixel(10, 20), b.pixel(10, 20));
    EXPECT_EQ(out.pixel(63, 47), b.pixel(63, 47));
    Bitmap big(40, 40, PixelFormat::Bgr24);
    ASSERT_TRUE(t.DrawToBitmap(big, 40, 40, TRect{20, 10, 40, 30}));
    const int32_t c = big.pixel(11, 11);
    // The box is enlarged twice, so view pixel (11, 11) comes from source pixel (20 + 5, 10 + 5).
    // Neighbours differ by 4 in red and 5 in green: a tolerance of 6 allows blending with the next
    // pixel but not an error of two.
    EXPECT_NEAR(plat::gfx::getR(c), plat::gfx::getR(b.pixel(25, 15)), 6);
    EXPECT_NEAR(plat::gfx::getG(c), plat::gfx::getG(b.pixel(25, 15)), 6);
    // An ECW tile has no reader here.
    writeBytes(home->path() + "x.ecw", "not ecw");
    // The same tile had a working reader until now, so the refusal also shows that the old reader
    // is not used for the new file.
    t.setfile(home->path() + "x.ecw");
    EXPECT_FALSE(t.DrawToBitmap(out, 10, 10, TRect{0, 0, 10, 10}));
}

} // namespace
} // namespace qv::test
