// The raster manager's reading, filters and palettes.
#include "raster/draw/TbitMan.h"

#include "raster/draw/Ttile.h"

#include "controls/TwaitMan.h"
#include "foundation/FoundationFixture.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "raster/RasterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv::test {
namespace {

using plat::gfx::Bitmap;
using plat::gfx::ImageFormat;
using plat::gfx::PixelFormat;
using plat::gfx::RGB;
using plat::gfx::RGBQuad;

// Checks the raster manager's filters, palette helpers, reading and conversion on small pictures
// built pixel by pixel. Expected values are mostly worked out by hand from the input formulas;
// band merging and box reading are also held against GDAL's output, read as raw bytes. Files go
// through the fixture's save helper into the home directory, and georeference comes from world
// files written beside them. The tests share one piece of state outside the manager, the wait
// manager's abort request, which has to be cleared before a later run may finish.
constexpr int32_t kWhite = 0xFFFFFF;

// Writes the levels as raw index bytes and leaves the palette alone. The cast keeps only the low
// byte, so a level has to stay within 0 to 255; callers either bound their formula or take it
// modulo 256.
Bitmap greyBand(int w, int h, const std::function<int(int, int)>& level) {
    Bitmap b(w, h, PixelFormat::Pal8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.scanLine(y)[x] = static_cast<uint8_t>(level(x, y));
    return b;
}

// GoogleTest builds a new fixture for each test, so an onPreview handler set on man ends with that
// test. The member is destroyed only after TearDown has returned, so man still exists while the
// raster module is finalized.
class TbitManFilters : public FoundationFixture {
protected:
    void TearDown() override {
        // An ASSERT that fails leaves the test body early, perhaps with an abort still requested.
        // Clearing it here keeps the request from reaching the next test.
        waitMan().clear();
        r_raster::finalization();
        FoundationFixture::TearDown();
    }
    // Uses EXPECT because the ASSERT macros need a function returning void. The path comes back
    // even when saving failed, and it is formed by plain joining, so the home path has to end in a
    // separator.
    std::string save(const std::string& name, const Bitmap& b, ImageFormat f) const {
        EXPECT_TRUE(plat::gfx::saveImage(home->path() + name, b, f));
        return home->path() + name;
    }
    TbitMan man;
};

TEST_F(TbitManFilters, SmoothenColourWeighsTheFourPixelsAbout) {
    Bitmap b(5, 6, PixelFormat::Bgr24);
    b.fillBytes(0);
    b.setPixel(2, 3, RGB(200, 0, 0));
    b.setPixel(3, 3, RGB(40, 0, 0));
    b.setPixel(2, 4, RGB(80, 0, 0));
    b.setPixel(3, 4, RGB(160, 0, 0));
    b.setPixel(0, 0, RGB(0, 100, 0));
    b.setPixel(4, 0, RGB(0, 0, 200));
    struct Row {
        const char* name;
        double x, y;
        bool wrap;
        int32_t colour;
    };
    // At x = 4.5 in a picture five wide, the right neighbour would be column 5. Clamping takes
    // column 4 twice and keeps its blue of 200; wrapping takes column 0 instead, so its green of
    // 100 and the blue of 200 are halved.
    const Row rows[] = {
        // 0.375 x 200 + 0.125 x 40 + 0.375 x 80 + 0.125 x 160
        {"between four pixels", 2.25, 3.5, false, RGB(130, 0, 0)},
        {"left of the picture", -0.5, 0, false, kWhite},
        {"below the picture", 1, 6, false, kWhite},
        {"last column clamped", 4.5, 0, false, RGB(0, 0, 200)},
        {"last column wrapped to the first", 4.5, 0, true, RGB(0, 50, 100)},
        {"on a pixel", 3, 4, false, RGB(160, 0, 0)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.wrap ? TbitMan::SmoothenTextureColour(b, r.x, r.y)
                         : TbitMan::SmoothenColour(b, r.x, r.y),
                  r.colour);
    }
    // Without smoothing the coordinates are cut down, not rounded: (3.9, 4.9) reads pixel (3, 4).
    // Rounding would land on (4, 5), which is black. No bitmap at all answers white.
    EXPECT_EQ(TbitMan::doSmoothen(&b, false, 3.9, 4.9, false), RGB(160, 0, 0));
    EXPECT_EQ(TbitMan::doSmoothen(nullptr, true, 1, 1, false), kWhite);
}

TEST_F(TbitManFilters, HeightRamp) {
    // Between its fixed heights the ramp is linear: 1000 lies halfway from 0 to 2000, so red is
    // 208 / 2 = 104 and green (128 + 188) / 2 = 158. Heights past 6000 or below -7000 keep the end
    // colour. Zero itself belongs to the upper ramp, and the colour jumps just below it.
    const std::pair<double, int32_t> rows[] = {
        {0, RGB(0, 128, 0)},         {1000, RGB(104, 158, 72)},  {2000, RGB(208, 188, 144)},
        {6000, RGB(216, 208, 255)},  {9000, RGB(216, 208, 255)}, {-0.001, RGB(240, 245, 255)},
        {-2000, RGB(128, 128, 255)}, {-7000, RGB(0, 0, 64)},     {-9000, RGB(0, 0, 64)},
    };
    for (const auto& [z, colour] : rows)
        EXPECT_EQ(TbitMan::defaultZcolour(z), colour) << z;
}

TEST_F(TbitManFilters, SmoothenRescales) {
    Bitmap mono(100, 50, PixelFormat::Mono1);
    mono.fillBytes(0xFF);
    for (int y = 10; y < 30; ++y)
        for (int x = 20; x < 60; ++x)
            mono.setPixel(x, y, 0);
    Bitmap b = mono;
    // One bit per pixel cannot hold the mixed shades, so the result turns into an 8-bit grey
    // picture. The black square from (20, 10) to (59, 29) doubles to (40, 20) to (119, 59), which
    // puts (80, 40) well inside it and column 39 just outside its edge.
    ASSERT_TRUE(man.Smoothen(b, 2));
    EXPECT_EQ(b.width(), 200);
    EXPECT_EQ(b.height(), 100);
    EXPECT_EQ(b.format(), PixelFormat::Pal8);
    EXPECT_EQ(b.palette(), TbitMan::grayPalette());
    EXPECT_EQ(b.pixel(80, 40), 0);
    EXPECT_EQ(b.pixel(10, 10), kWhite);
    // Between black and white at the square's edge: grey.
    const int32_t edge = b.pixel(39, 40);
    EXPECT_GT(plat::gfx::getR(edge), 0);
    EXPECT_LT(plat::gfx::getR(edge), 255);
    // Shrinking answers true as well.
    ASSERT_TRUE(man.Smoothen(b, 0.25));
    // The factor applies to the picture already enlarged: 200 x 0.25 = 50 and 100 x 0.25 = 25. The
    // square now covers about columns 10 to 29 and rows 5 to 14, so (20, 10) is still black.
    EXPECT_EQ(b.width(), 50);
    EXPECT_EQ(b.height(), 25);
    EXPECT_EQ(b.pixel(20, 10), 0);
    // A size beyond what the decoders would make is refused, the bitmap kept.
    EXPECT_FALSE(man.Smoothen(b, 1e5));
    EXPECT_EQ(b.width(), 50);
}

// The fixed point must show the same pixel before and after turning. RotateBitmap moves the
// picture's origin to suit its new size, and the test finds the marked pixel again through that
// origin. Here y grows downwards with the rows, from the top edge at y1.
TEST_F(TbitManFilters, RotationKeepsTheFixedPoint) {
    Bitmap b(100, 50, PixelFormat::Bgr24);
    // A grey ground keeps the white of the uncovered corners apart from the picture itself.
    b.fillBytes(0x80);
    b.setPixel(20, 10, RGB(255, 0, 0));
    const double mp = 2;
    double x1 = 1000, y1 = 500;
    // The centre of the marked pixel.
    const double fx = x1 + 20.5 * mp, fy = y1 + 10.5 * mp;
    for (const double degrees : {90.0, 30.0}) {
        SCOPED_TRACE(degrees);
        // The call overwrites both the bitmap and the origin, so each angle starts from fresh
        // copies.
        Bitmap r = b;
        double rx1 = x1, ry1 = y1;
        ASSERT_TRUE(man.RotateBitmap(r, degrees, fx, fy, rx1, ry1, mp));
        if (degrees == 90) {
            EXPECT_EQ(r.width(), 50);
            EXPECT_EQ(r.height(), 100);
        }
        const int px = static_cast<int>(std::floor((fx - rx1) / mp));
        const int py = static_cast<int>(std::floor((fy - ry1) / mp));
        EXPECT_EQ(r.pixel(px, py), RGB(255, 0, 0)) << px << ", " << py;
        // The corners outside the turned picture are white.
        if (degrees == 30) {
            EXPECT_EQ(r.pixel(0, 0), kWhite);
        }
    }
}

TEST_F(TbitManFilters, MultiChannelScalesByTheBlueBand) {
    const int w = 20, h = 10;
    const std::string red =
        save("r.png", greyBand(w, h, [](int x, int y) { return x * 12 + y; }), ImageFormat::Png);
    const std::string green = save(
        "g.png", greyBand(w, h, [](int x, int y) { return 255 - x * 5 - y; }), ImageFormat::Png);
    // Only four of the 200 pixels, where x * y exceeds 150, hold 200; the others go no higher than
    // 152.
    const std::string blue =
        save("b.png", greyBand(w, h, [](int x, int y) { return x * y > 150 ? 200 : x * 8; }),
             ImageFormat::Png);
    int previews = 0;
    // The handler's result decides whether the run goes on. Calls with a null bitmap are not
    // counted, which leaves exactly one preview for each of the ten rows.
    man.onPreview = [&](const Bitmap* b) {
        previews += b != nullptr;
        return true;
    };
    const std::unique_ptr<Bitmap> rgb = man.multiChannel(red, green, blue);
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(previews, h);
    // The largest blue sample is 200: every band is scaled by 255 / 160.
    // Red 237 and blue 200 reach 255; green 151 becomes 240.66.
    EXPECT_EQ(rgb->pixel(19, 9), RGB(255, 241, 255));
    EXPECT_EQ(plat::gfx::getB(rgb->pixel(10, 0)), 128); // 80 x 255 / 160 = 127.5
    // GDAL's separate bands with the same scaling.
    const std::string dir = home->path();
    // The -scale option maps 0 to 160 onto 0 to 255, the same factor of 255 / 160, and clips what
    // lies above. Interleaving by pixel puts red, green and blue side by side, so pixel (x, y)
    // starts at byte (y * 20 + x) * 3.
    EXPECT_EQ(sh("cd " + dir +
                 " && gdalbuildvrt -q -separate v.vrt r.png g.png b.png && gdal_translate -q -of "
                 "ENVI -co INTERLEAVE=BIP -ot Byte -scale 0 160 0 255 v.vrt v.raw"),
              "");
    const std::string g = readBytes(dir + "v.raw");
    ASSERT_EQ(g.size(), static_cast<std::size_t>(w * h * 3));
    int largest = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int32_t c = rgb->pixel(x, y);
            const auto* p = reinterpret_cast<const uint8_t*>(g.data()) + (y * w + x) * 3;
            largest = std::max({largest, std::abs(plat::gfx::getR(c) - p[0]),
                                std::abs(plat::gfx::getG(c) - p[1]),
                                std::abs(plat::gfx::getB(c) - p[2])});
        }
    // One level of difference is allowed for rounding, as with 127.5 above.
    EXPECT_LE(largest, 1);
    // Bands of different sizes give nothing; so does a preview that asks to stop.
    const std::string small =
        save("s.png", greyBand(5, 5, [](int, int) { return 1; }), ImageFormat::Png);
    EXPECT_EQ(man.multiChannel(red, small, blue), nullptr);
    // Answers false for the first real picture, which stops the run although the three bands match
    // in size.
    man.onPreview = [](const Bitmap* b) { return b == nullptr; };
    EXPECT_EQ(man.multiChannel(red, green, blue), nullptr);
    // A blue band of zeros still has a scale.
    man.onPreview = nullptr;
    // A scale taken from the largest blue sample alone would divide by zero here. At (0, 0) red is
    // 0 and green 255, so the expected colour shows that the other bands still come through.
    const std::string dark =
        save("d.png", greyBand(w, h, [](int, int) { return 0; }), ImageFormat::Png);
    const std::unique_ptr<Bitmap> flat = man.multiChannel(red, green, dark);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->pixel(0, 0), RGB(0, 255, 0));
}

// The strength blends from the colour towards the grey. At 0 the colours stay and only the size
// changes to that of the grey picture; at 100 nothing of the colour is left.
TEST_F(TbitManFilters, SharpenMovesColoursTowardsTheGrey) {
    const Bitmap grey = greyBand(20, 20, [](int x, int y) { return (x * 13 + y * 7) % 256; });
    Bitmap colour(10, 10, PixelFormat::Bgr24);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            colour.setPixel(x, y, RGB(200, 50, 10));
    Bitmap b = colour;
    ASSERT_TRUE(man.Sharpen(b, grey, "", 0));
    EXPECT_EQ(b.width(), 20);
    EXPECT_EQ(b.pixel(7, 13), RGB(200, 50, 10));
    b = colour;
    ASSERT_TRUE(man.Sharpen(b, grey, "", 100));
    for (const auto& [x, y] : {std::pair{0, 0}, {7, 13}, {19, 19}}) {
        const int s = (x * 13 + y * 7) % 256;
        // The grey is squeezed into the upper 70 percent of the range, so black comes out near 76
        // and not at 0. At (7, 13) the level is 91 + 91 = 182, and 182 x 0.7 + 76.5 = 203.9 gives
        // 204.
        const int g = static_cast<int>(std::nearbyint((s / 255.0 * 0.7 + 0.3) * 255));
        EXPECT_EQ(b.pixel(x, y), RGB(g, g, g)) << x << ", " << y;
    }
    // To a file, from a grey file.
    const std::string gf = save("grey.png", grey, ImageFormat::Png);
    b = colour;
    ASSERT_TRUE(man.Sharpen(b, gf, 100));
    EXPECT_EQ(b.width(), 20);
    // With an output path the result goes to the file, and the bitmap passed in stays 10 pixels
    // wide.
    ASSERT_TRUE(man.Sharpen(colour, grey, home->path() + "out.png", 100));
    Bitmap back;
    ASSERT_TRUE(plat::gfx::loadImage(home->path() + "out.png", back));
    EXPECT_EQ(back.width(), 20);
    EXPECT_EQ(colour.width(), 10);
}

// Connected black pixels are judged by how many they are: a group of 12 goes and one of 13 stays.
// The shapes lie well apart so that none joins another and changes its count.
TEST_F(TbitManFilters, RemoveDotsTakesSpecksAndKeepsLines) {
    Bitmap b(60, 40, PixelFormat::Mono1);
    b.fillBytes(0xFF);
    auto black = [&](int x0, int y0, int w, int h) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                b.setPixel(x, y, 0);
    };
    black(5, 5, 1, 1);   // an isolated pixel
    black(2, 30, 50, 3); // a long line three pixels wide
    black(10, 10, 3, 4); // a group of 12
    black(30, 10, 3, 4); // a group of 13
    // Touches the block's last column at (32, 13) from the side and so raises its 12 pixels to 13.
    black(33, 13, 1, 1);
    black(45, 20, 2, 2); // a lone 2 x 2 block
    EXPECT_TRUE(man.removeDots(b));
    auto count = [&](int x0, int y0, int w, int h) {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                n += b.pixel(x, y) == 0;
        return n;
    };
    EXPECT_EQ(count(5, 5, 1, 1), 0);
    // All 50 x 3 pixels must survive, so the filter may not nibble at the line's ends or corners.
    EXPECT_EQ(count(2, 30, 50, 3), 150);
    EXPECT_EQ(count(10, 10, 3, 4), 0);
    EXPECT_EQ(count(30, 10, 4, 4), 13);
    EXPECT_EQ(count(45, 20, 2, 2), 0);
}

TEST_F(TbitManFilters, MaskAndPalettes) {
    Bitmap row(10, 1, PixelFormat::Bgr24);
    row.fillBytes(0);
    row.setPixel(0, 0, RGB(1, 2, 3));
    row.setPixel(9, 0, RGB(1, 2, 3));
    Bitmap mask;
    // A set bit marks a pixel of the given colour, the leftmost pixel in the highest bit. Pixel 0
    // gives 0x80 in the first byte; pixel 9 is the second pixel of the next byte and gives 0x40.
    // Comparing whole bytes also shows that the six bits past the width stay clear.
    TbitMan::makemask(mask, row, RGB(1, 2, 3));
    EXPECT_EQ(mask.format(), PixelFormat::Mono1);
    EXPECT_EQ(mask.scanLine(0)[0], 0x80);
    EXPECT_EQ(mask.scanLine(0)[1], 0x40);

    // Palette entries are stored blue first, the reverse of RGB's arguments, so RGB(10, 20, 30)
    // becomes {30, 20, 10, 0}. The colour goes to index 0 and white to index 1.
    EXPECT_EQ(TbitMan::monoPalette(RGB(10, 20, 30)),
              (std::vector<RGBQuad>{{30, 20, 10, 0}, {255, 255, 255, 0}}));
    const auto grey = TbitMan::grayPalette();
    ASSERT_EQ(grey.size(), 256u);
    EXPECT_EQ(grey[77], (RGBQuad{77, 77, 77, 0}));

    Bitmap mono(8, 2, PixelFormat::Mono1);
    mono.palette() = TbitMan::monoPalette(RGB(255, 0, 0));
    TbitMan::InvertMonoPalette(mono);
    EXPECT_EQ(mono.palette()[0], (RGBQuad{255, 255, 255, 0}));
    EXPECT_EQ(mono.palette()[1], (RGBQuad{0, 0, 255, 0}));
    // Replaces the entry that equals the first colour and tells whether one was found. After the
    // inversion red sits at index 1, so that is the entry that changes.
    EXPECT_TRUE(TbitMan::modifyPalette(mono, RGB(255, 0, 0), RGB(0, 0, 9)));
    EXPECT_EQ(mono.palette()[1], (RGBQuad{9, 0, 0, 0}));
    EXPECT_FALSE(TbitMan::modifyPalette(mono, RGB(1, 1, 1), 0));
    Bitmap rgb(4, 4, PixelFormat::Bgr24);
    EXPECT_FALSE(TbitMan::modifyPalette(rgb, 0, kWhite));
    EXPECT_TRUE(rgb.palette().empty());
    // The target takes the source's format and colours.
    Bitmap target(4, 4, PixelFormat::Bgr24);
    TbitMan::copyPalette(mono, target);
    EXPECT_EQ(target.format(), PixelFormat::Mono1);
    EXPECT_EQ(target.palette(), mono.palette());
    // The source has no palette this time, so the target keeps the format it got from the call
    // before.
    TbitMan::copyPalette(rgb, target);
    EXPECT_EQ(target.format(), PixelFormat::Mono1);
    Bitmap eight(4, 4, PixelFormat::Pal8);
    // Spoils one entry first, so that the comparison fails unless the grey palette is really
    // written.
    eight.palette()[3] = RGBQuad{1, 2, 3, 0};
    TbitMan::applyGreyPalette(eight);
    EXPECT_EQ(eight.palette(), grey);
    Ttile t;
    // The tile gets the address of mono, which is declared earlier and therefore outlives it.
    t.setBm(&mono);
    TbitMan::applyPalette(eight, t);
    EXPECT_EQ(eight.format(), PixelFormat::Mono1);
    EXPECT_EQ(eight.palette(), mono.palette());
}

TEST_F(TbitManFilters, ReadingWholeImagesAndBoxes) {
    Bitmap b(60, 40, PixelFormat::Bgr24);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            b.setPixel(x, y, RGB(x * 4, y * 6, (x * y) % 256));
    const std::string png = save("a.png", b, ImageFormat::Png);
    // The top-left pixel's centre: the image's outer corner is (100, 300).
    writeBytes(home->path() + "a.pgw", "2\n0\n0\n-2\n101\n299\n");
    Bitmap got;
    double x1 = 0, y1 = 0, mp = 0;
    ASSERT_TRUE(man.GetAsBmp(got, png, x1, y1, mp));
    EXPECT_EQ(got.pixel(33, 21), b.pixel(33, 21));
    EXPECT_EQ(x1, 100);
    // The y handed back is the lower edge: 300 less 40 rows of 2 units.
    EXPECT_EQ(y1, 220);
    EXPECT_EQ(mp, 2);
    // Enlarged smoothly: twice the size, half the pixel size.
    ASSERT_TRUE(man.GetAsBmp(got, png, x1, y1, mp, 2, true));
    EXPECT_EQ(got.width(), 120);
    EXPECT_EQ(mp, 1);
    // Pixel (66, 42) of the doubled picture falls exactly on source pixel (33, 21), so smoothing
    // mixes in no neighbour and the colours can be compared for equality.
    EXPECT_EQ(got.pixel(66, 42), b.pixel(33, 21));
    EXPECT_FALSE(man.GetAsBmp(got, png, x1, y1, mp, 1e5, true));
    // A box against GDAL's window of the same pixels.
    ASSERT_TRUE(man.GetAsBmp(got, png, TRect{7, 5, 37, 25}));
    EXPECT_EQ(got.width(), 30);
    EXPECT_EQ(got.height(), 20);
    const std::string g = gdalWindow(png, 7, 5, 30, 20, 30, 20, home->path() + "w.raw");
    ASSERT_EQ(g.size(), 30u * 20 * 3);
    int differ = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            const auto* p = reinterpret_cast<const uint8_t*>(g.data()) + (y * 30 + x) * 3;
            differ += got.pixel(x, y) != RGB(p[0], p[1], p[2]);
        }
    EXPECT_EQ(differ, 0);
    // A box reaching out of the picture is cut; one wholly outside reads nothing.
    ASSERT_TRUE(man.GetAsBmp(got, png, TRect{50, 30, 90, 90}));
    // The picture is 60 wide, so of the columns 50 to 89 only 50 to 59 remain.
    EXPECT_EQ(got.width(), 10);
    EXPECT_FALSE(man.GetAsBmp(got, png, TRect{70, 0, 90, 10}));
    // From memory.
    const std::string bytes = readBytes(png);
    ASSERT_TRUE(man.GetAsBmp(got, 140, bytes));
    EXPECT_EQ(got.pixel(59, 39), b.pixel(59, 39));
    ASSERT_TRUE(man.GetAsBmp(got, 140, TRect{1, 1, 3, 3}, bytes));
    // The box starts at (1, 1), so its own pixel (1, 1) is (2, 2) of the whole picture.
    EXPECT_EQ(got.pixel(1, 1), b.pixel(2, 2));
    EXPECT_FALSE(man.GetAsBmp(got, home->path() + "a.dxf"));
}

TEST_F(TbitManFilters, ConvertedFilesKeepTheirGeoreference) {
    Bitmap b(30, 20, PixelFormat::Bgr24);
    b.fillBytes(0x40);
    const std::string png = save("a.png", b, ImageFormat::Png);
    // The top-left pixel's centre: the image's outer corner is (100, 300).
    writeBytes(home->path() + "a.pgw", "2\n0\n0\n-2\n101\n299\n");
    for (const char* target : {"c.bmp", "c.tif", "c.png"}) {
        SCOPED_TRACE(target);
        // The world file belongs to a.png by name, so the targets, all named c, can be placed only
        // by what the conversion writes for them.
        ASSERT_TRUE(man.convertFile(png, home->path() + target));
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0, mp = 0;
        ASSERT_TRUE(man.calibrated(home->path() + target, x1, y1, x2, y2, mp));
        EXPECT_DOUBLE_EQ(x1, 100);
        EXPECT_DOUBLE_EQ(y2, 300);
        EXPECT_DOUBLE_EQ(mp, 2);
        // The lower edge follows from the height: 300 - 20 x 2 = 260.
        EXPECT_DOUBLE_EQ(y1, 260);
    }
    // The trailer the conversion appends says the same.
    double x1 = 0, y2 = 0, mp = 0;
    ASSERT_TRUE(r_BitBase::getQVcalibration(home->path() + "c.bmp", x1, y2, mp));
    EXPECT_DOUBLE_EQ(x1, 100);
    EXPECT_DOUBLE_EQ(y2, 300);
}

TEST_F(TbitManFilters, AbortedRunsLeaveThePictureAsItWas) {
    Bitmap b(40, 30, PixelFormat::Bgr24);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            b.setPixel(x, y, RGB(x, y, 7));
    const Bitmap before = b;
    const Bitmap grey = greyBand(40, 30, [](int x, int) { return x; });
    const std::string band = save("band.png", grey, ImageFormat::Png);
    // The request is made before the run starts and has to stop both calls below, so Smoothen must
    // not use it up.
    waitMan().abort();
    EXPECT_FALSE(man.Smoothen(b, 2));
    EXPECT_FALSE(man.Sharpen(b, grey, "", 50));
    EXPECT_EQ(b.width(), before.width());
    // Compares the whole buffers, row padding included, so a picture altered in part would show up
    // even at its old size.
    EXPECT_EQ(std::vector<uint8_t>(b.bits(), b.bits() + b.sizeBytes()),
              std::vector<uint8_t>(before.bits(), before.bits() + before.sizeBytes()));
    waitMan().abort();
    // The same file serves as all three bands, so their sizes agree and the null result comes from
    // the abort.
    EXPECT_EQ(man.multiChannel(band, band, band), nullptr);
    waitMan().abort();
    Bitmap dots(10, 10, PixelFormat::Mono1);
    dots.fillBytes(0xFF);
    dots.setPixel(5, 5, 0);
    // A lone pixel is just what a full run would remove; finding it still black shows that nothing
    // was written back.
    EXPECT_FALSE(man.removeDots(dots));
    EXPECT_EQ(dots.pixel(5, 5), 0);
    // A preview that asks to stop does the same for sharpening.
    waitMan().clear();
    man.onPreview = [](const Bitmap* p) { return p == nullptr; };
    EXPECT_FALSE(man.Sharpen(b, grey, "", 50));
    EXPECT_EQ(b.pixel(3, 4), before.pixel(3, 4));
}

} // namespace
} // namespace qv::test
