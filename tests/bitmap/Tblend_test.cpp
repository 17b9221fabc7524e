/*
 * Checks blends, transfers in strips, tints, masked drawing, feathered edges, palettes and region
 * building by comparing pixels with values worked out by hand or with a second run. Many tests
 * draw on a small white sheet and read it back, either as a row of letters through the legend or
 * as an exact colour. The strip tests repeat a transfer under different maxsize values and demand
 * equal pixels. The direct tint test does the same with two DC subclasses, one that declines the
 * shortcut and one that counts it.
 */
#include "bitmap/Tblend.h"

#include "bitmap/DrawTestSupport.h"
#include "bitmap/Tbm24.h"
#include "bitmap/TcanvasBitmap.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Region.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace qv::test::Tblend_test {
namespace {

using namespace plat::gfx;

// The red channel is the low byte of a TColor, so this is red and 0xFF0000 is blue.
constexpr TColor red = 0x0000FF;
constexpr TColor white = 0xFFFFFF;

// The letter p stands for red blended over white at 50. A colour missing here comes out as '?' in
// the row text, so tests of other colours read the pixel itself.
const std::map<TColor, char> legend{{white, '.'},          {red, 'r'},
                                    {0x000000, '#'},       {rgb(0, 0, 255), 'b'},
                                    {rgb(0, 255, 0), 'g'}, {rgb(255, 127, 127), 'p'}};

Bitmap filled(int32_t w, int32_t h, TColor c) {
    Bitmap b(w, h, PixelFormat::Bgr24);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b.setPixel(x, y, c);
    return b;
}

// A Mono1 bitmap of rows of '#' (black, 0) and '.' (white, 1).
Bitmap mono(std::initializer_list<const char*> rows) {
    const auto h = static_cast<int32_t>(rows.size());
    // The first row sets the width. There must be at least one row, and none may be shorter than
    // the first, because r[x] is read up to that width.
    const auto w = static_cast<int32_t>(std::string(*rows.begin()).size());
    Bitmap b(w, h, PixelFormat::Mono1);
    int32_t y = 0;
    for (const char* r : rows) {
        for (int32_t x = 0; x < w; ++x)
            b.setPixel(x, y, r[x] == '.' ? white : 0x000000);
        ++y;
    }
    return b;
}

// Gives each test a fresh 10 x 4 sheet, filled white, and a Tblend with its default maxsize. Use
// row to compare shapes and at where the exact channel values matter.
class TblendTest : public ::testing::Test {
protected:
    void SetUp() override { sheet.fill(white); }
    [[nodiscard]] std::string row(int32_t y) const { return rowText(sheet.bitmap(), y, legend); }
    [[nodiscard]] TColor at(int32_t x, int32_t y) const { return sheet.bitmap().pixel(x, y); }
    Tblend blend;
    TcanvasBitmap sheet{10, 4};
};

// ---- blends

TEST(TblendAlpha, PercentGivesTheConstantAlpha) {
    // The sign is dropped, the size is capped at 100 and the result is rounded: 50 gives 127.5 and
    // so 128, 10 gives 25.5 and so 26, and -150 gives 255.
    struct Row {
        double percent;
        int alpha;
    } rows[] = {{50, 128}, {150, 255}, {-50, 128}, {0, 0}, {100, 255}, {-150, 255}, {10, 26}};
    for (const Row& r : rows)
        EXPECT_EQ(Tblend::percentAlpha(r.percent), r.alpha) << r.percent;
}

TEST_F(TblendTest, PercentBlendAtFiftyUsesAlpha128) {
    TcanvasBitmap source(10, 4);
    source.fill(white);
    sheet.fill(0x000000);
    EXPECT_TRUE(blend.PercentBlend(sheet.dc(), 0, 0, 10, 4, source.dc(), 0, 0, 10, 4, 50));
    // White at alpha 128 over black: 255 x 128 / 255 = 128. The remaining weight of the target is
    // 127, which is what the black source below leaves of a white sheet.
    EXPECT_EQ(at(3, 2), rgb(128, 128, 128));
    // Black over white at 50 gives 127: the alpha is 128, not 127.5.
    source.fill(0x000000);
    sheet.fill(white);
    EXPECT_TRUE(blend.PercentBlend(sheet.canvas(), source.canvas(), 10, 4, 50));
    EXPECT_EQ(at(3, 2), rgb(127, 127, 127));
    sheet.fill(white);
    EXPECT_TRUE(blend.PercentBlend(sheet.dc(), 0, 0, 10, 4, source.dc(), 0, 0, 10, 4, 150));
    EXPECT_EQ(at(3, 2), 0x000000);
}

TEST_F(TblendTest, BlendOfABitmapOrABoxStaysInPlace) {
    const Bitmap r = filled(3, 2, red);
    EXPECT_TRUE(blend.PercentBlend(sheet.canvas(), r, 2, 1, 100));
    EXPECT_EQ(row(1), "..rrr.....");
    EXPECT_EQ(row(3), "..........");
    EXPECT_TRUE(blend.PercentBlend(sheet.canvas(), r, 7, 0, 2, 1, 100));
    EXPECT_EQ(row(0), ".......rr.");
    TcanvasBitmap source(10, 4);
    source.fill(rgb(0, 255, 0));
    EXPECT_TRUE(blend.PercentBlend(sheet.canvas(), source.canvas(), TRect{0, 3, 4, 4}, 100));
    EXPECT_EQ(row(3), "gggg......");
}

TEST_F(TblendTest, NoWidthOrHeightDoesNothingAndFails) {
    TcanvasBitmap source(10, 4);
    source.fill(0x000000);
    EXPECT_EQ(blend.AlphaBlend(sheet.dc(), 0, 0, 10, 0, source.dc(), 0, 0, 10, 4, BLENDFUNCTION{}),
              0);
    EXPECT_FALSE(blend.PercentBlend(sheet.dc(), 0, 0, 0, 4, source.dc(), 0, 0, 10, 4, 100));
    EXPECT_FALSE(blend.BitBlt(sheet.dc(), 0, 0, 10, 0, source.dc(), 0, 0, SRCCOPY));
    EXPECT_FALSE(
        blend.StretchBlt(sheet.dc(), 0, 0, 0, 4, source.dc(), 0, 0, 10, 4, SRCCOPY, HALFTONE));
    EXPECT_FALSE(blend.MaskBlt(sheet.dc(), 0, 0, 10, 0, source.dc(), 0, 0, nullptr, 0, 0, SRCCOPY));
    EXPECT_EQ(countColour(sheet.bitmap(), white), 40);
}

TEST_F(TblendTest, WithoutBlendingBlendsFailAndDrawNothing) {
    const WithoutGdiBlending off;
    // The fixture's blend was built before the guard, so a new Tblend is made while the guard is
    // in force.
    Tblend cut;
    TcanvasBitmap source(10, 4);
    source.fill(0x000000);
    EXPECT_FALSE(cut.PercentBlend(sheet.canvas(), source.canvas(), 10, 4, 100));
    EXPECT_EQ(cut.Blend32(sheet.dc(), 0, 0, 10, 4, source.dc(), 0, 0, 10, 4), 0);
    cut.Tint(sheet.canvas(), TRect{0, 0, 10, 4}, red, 100);
    EXPECT_EQ(countColour(sheet.bitmap(), white), 40);
}

// ---- strips

TEST(TblendStrips, StripsCoverAtMostMaxsizePixels) {
    // The argument is the number of rows. A strip is maxsize divided by it, but not below 1, or a
    // very tall transfer would make no progress.
    Tblend b;
    // 10,000 x 5,000 goes as two strips of 5,000 columns.
    EXPECT_EQ(b.stripWidth(5000), 5000);
    EXPECT_EQ(b.stripWidth(30000000), 1); // at least one column
    b.maxsize = 25;
    EXPECT_EQ(b.stripWidth(5), 5);
}

TEST(TblendStrips, StrippedTransfersGiveTheSamePixels) {
    // A source with a different colour in every column.
    TcanvasBitmap source(20, 5);
    // Steps of 12 across and 40 down stay under 256 and make each pixel unique, so a strip taken
    // from the wrong place is seen.
    for (int32_t x = 0; x < 20; ++x)
        for (int32_t y = 0; y < 5; ++y)
            source.bitmap().setPixel(x, y, rgb(x * 12, y * 40, 255 - x * 12));
    // Runs one transfer with a new Tblend and hands the target to the caller, so that two results
    // can be compared side by side. The green ground shows pixels that were not written.
    const auto run = [&](uint32_t maxsize, auto transfer) {
        Tblend b;
        b.maxsize = maxsize;
        auto target = std::make_unique<TcanvasBitmap>(12, 5);
        target->fill(rgb(0, 90, 0));
        EXPECT_TRUE(transfer(b, *target));
        return target;
    };
    const auto copy = [&](Tblend& b, TcanvasBitmap& t) {
        return b.BitBlt(t.dc(), 1, 0, 10, 5, source.dc(), 3, 0, SRCCOPY);
    };
    const auto shrink = [&](Tblend& b, TcanvasBitmap& t) {
        return b.StretchBlt(t.dc(), 0, 0, 10, 5, source.dc(), 0, 0, 20, 5, SRCCOPY, COLORONCOLOR);
    };
    const auto fade = [&](Tblend& b, TcanvasBitmap& t) {
        return b.PercentBlend(t.dc(), 0, 0, 10, 5, source.dc(), 0, 0, 20, 5, 40);
    };
    const auto masked = [&](Tblend& b, TcanvasBitmap& t) {
        const Bitmap m =
            mono({"#.#.#.#.#.#.", "............", "############", "#.#.#.#.#.#.", "..#....#...."});
        // Source and mask start at different columns, 2 and 1, and both have to move along with
        // each strip.
        return b.MaskBlt(t.dc(), 0, 0, 10, 5, source.dc(), 2, 0, &m, 1, 0, 0xCCAA0029);
    };
    // Strips of 2 columns (10 / 5) against one piece.
    EXPECT_EQ(differing(run(10, copy)->bitmap(), run(1000, copy)->bitmap()), 0);
    EXPECT_EQ(differing(run(10, shrink)->bitmap(), run(1000, shrink)->bitmap()), 0);
    EXPECT_EQ(differing(run(10, fade)->bitmap(), run(1000, fade)->bitmap()), 0);
    EXPECT_EQ(differing(run(10, masked)->bitmap(), run(1000, masked)->bitmap()), 0);
    // The copy landed where it was sent.
    const auto copied = run(10, copy);
    EXPECT_EQ(copied->bitmap().pixel(1, 2), source.bitmap().pixel(3, 2));
    EXPECT_EQ(copied->bitmap().pixel(10, 2), source.bitmap().pixel(12, 2));
    EXPECT_EQ(copied->bitmap().pixel(11, 2), rgb(0, 90, 0));
}

// Stretching strips take their pixels from the mapping of the whole transfer, so that strips meet
// seamlessly at ratios that do not divide evenly (97 to 40 columns and back), shrinking and
// enlarging, in every stretch mode and for the stretching blend.
TEST(TblendStrips, StretchedStripsMeetAtOddRatios) {
    TcanvasBitmap source(97, 6);
    for (int32_t x = 0; x < 97; ++x)
        for (int32_t y = 0; y < 6; ++y)
            source.bitmap().setPixel(x, y, rgb((x * 37) % 256, (x * 11 + y * 50) % 256, 255 - x));
    TcanvasBitmap small(40, 6);
    for (int32_t x = 0; x < 40; ++x)
        for (int32_t y = 0; y < 6; ++y)
            small.bitmap().setPixel(x, y, rgb((x * 53) % 256, y * 40, (x * 7) % 256));
    struct Case {
        const char* name;
        int32_t w;        // target columns (from x = 1)
        int32_t sw;       // source columns
        int mode;         // stretch mode, or -1 for PercentBlend at 35
        uint32_t maxsize; // strips of maxsize / 6 columns
    };
    // With 6 rows the maxsize values give strips of 7, 3, 11 or 5 columns. None of them divides
    // its target width, so the last strip is narrower: 40 columns in strips of 7 are five full
    // ones and one of 5.
    const Case cases[] = {
        {.name = "97 to 40 halftone", .w = 40, .sw = 97, .mode = HALFTONE, .maxsize = 42},
        {.name = "97 to 40 colour on colour",
         .w = 40,
         .sw = 97,
         .mode = COLORONCOLOR,
         .maxsize = 42},
        {.name = "97 to 40 black on white", .w = 40, .sw = 97, .mode = BLACKONWHITE, .maxsize = 18},
        {.name = "40 to 97 colour on colour",
         .w = 97,
         .sw = 40,
         .mode = COLORONCOLOR,
         .maxsize = 42},
        {.name = "40 to 97 halftone", .w = 97, .sw = 40, .mode = HALFTONE, .maxsize = 66},
        {.name = "97 to 40 blend", .w = 40, .sw = 97, .mode = -1, .maxsize = 42},
        {.name = "40 to 97 blend", .w = 97, .sw = 40, .mode = -1, .maxsize = 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TcanvasBitmap& from = c.sw == 97 ? source : small;
        // Both the strip run and the reference go through here and differ in maxsize alone. The
        // target is 99 wide, which leaves a column free on each side of the widest transfer.
        const auto run = [&](uint32_t maxsize) {
            Tblend b;
            b.maxsize = maxsize;
            auto target = std::make_unique<TcanvasBitmap>(99, 6);
            target->fill(rgb(0, 90, 0));
            const bool ok = c.mode < 0 ? b.PercentBlend(target->dc(), 1, 0, c.w, 6, from.dc(), 0, 0,
                                                        c.sw, 6, 35)
                                       : b.StretchBlt(target->dc(), 1, 0, c.w, 6, from.dc(), 0, 0,
                                                      c.sw, 6, SRCCOPY, c.mode);
            EXPECT_TRUE(ok);
            return target;
        };
        const auto onePass = run(1000000);
        EXPECT_EQ(differing(run(c.maxsize)->bitmap(), onePass->bitmap()), 0);
        // One column at a time too, and a clip on the target still holds.
        EXPECT_EQ(differing(run(6)->bitmap(), onePass->bitmap()), 0);
        // Columns 0 and w + 1 border the transfer and must keep the ground; column w is the last
        // one written.
        EXPECT_EQ(onePass->bitmap().pixel(0, 3), rgb(0, 90, 0));
        EXPECT_EQ(onePass->bitmap().pixel(c.w + 1, 3), rgb(0, 90, 0));
        EXPECT_NE(onePass->bitmap().pixel(c.w, 3), rgb(0, 90, 0));
    }
    // A clip selected on the target is kept, and the strips stay inside it.
    Tblend b;
    b.maxsize = 42;
    TcanvasBitmap target(99, 6);
    target.fill(rgb(0, 90, 0));
    target.dc().intersectClipRect(10, 0, 30, 6);
    EXPECT_TRUE(
        b.StretchBlt(target.dc(), 1, 0, 40, 6, source.dc(), 0, 0, 97, 6, SRCCOPY, HALFTONE));
    TcanvasBitmap whole(99, 6);
    whole.fill(rgb(0, 90, 0));
    Tblend one;
    EXPECT_TRUE(
        one.StretchBlt(whole.dc(), 1, 0, 40, 6, source.dc(), 0, 0, 97, 6, SRCCOPY, HALFTONE));
    for (int32_t x = 0; x < 99; ++x)
        EXPECT_EQ(target.bitmap().pixel(x, 2),
                  x >= 10 && x < 30 ? whole.bitmap().pixel(x, 2) : rgb(0, 90, 0))
            << x;
    TRect box;
    // The clip box reads as it did before the call, so a change made to the clip for a strip must
    // be undone.
    target.dc().getClipBox(box);
    EXPECT_EQ(box, (TRect{10, 0, 30, 6}));
}

TEST_F(TblendTest, CopiesAndParallelograms) {
    TcanvasBitmap source(4, 4);
    source.fill(red);
    EXPECT_TRUE(blend.CopyRect(sheet.dc(), source.dc(), TRect{1, 1, 3, 3}, 0, 0));
    EXPECT_EQ(row(1), ".rr.......");
    // A parallelogram needs three corners, upper left, upper right and lower left; with two the
    // call is refused. The right edge at x = 9 is left out, which gives columns 5 to 8.
    EXPECT_FALSE(
        blend.PlgBlt(sheet.dc(), Tpoints{{5, 0}, {9, 0}}, source.dc(), 0, 0, 4, 4, nullptr, 0, 0));
    EXPECT_TRUE(blend.PlgBlt(sheet.dc(), Tpoints{{5, 0}, {9, 0}, {5, 4}}, source.dc(), 0, 0, 4, 4,
                             nullptr, 0, 0));
    EXPECT_EQ(row(2), ".rr..rrrr.");
}

TEST_F(TblendTest, Blend32UsesThePixelsOwnAlpha) {
    TcanvasBitmap source(2, 1, PixelFormat::Bgra32);
    // A raw pixel has alpha in the top byte and blue in the lowest, unlike TColor, where red is
    // lowest.
    source.bitmap().setRawPixel(0, 0, 0xFF0000FFu); // opaque blue (premultiplied)
    source.bitmap().setRawPixel(1, 0, 0x00000000u); // transparent
    EXPECT_EQ(blend.Blend32(sheet.dc(), 0, 0, 2, 1, source.dc(), 0, 0, 2, 1), 1);
    EXPECT_EQ(at(0, 0), rgb(0, 0, 255));
    EXPECT_EQ(at(1, 0), white);
}

// ---- tints

TEST_F(TblendTest, GreyTintTurnsTheBoxGreyAndLighter) {
    // A colour of -1 asks for grey. Red becomes 255 / 3 = 85, and the percent moves it towards
    // white: 85 + 170 x 50 / 100 = 170. Swapped corners name the same box.
    struct Row {
        const char* name;
        TRect box;
        double percent;
        TColor grey;
    } rows[] = {
        {"percent 0", {0, 0, 2, 1}, 0, rgb(85, 85, 85)},
        {"percent 100", {0, 0, 2, 1}, 100, white},
        {"percent 50", {0, 0, 2, 1}, 50, rgb(170, 170, 170)},
        {"corners swapped", {2, 1, 0, 0}, 0, rgb(85, 85, 85)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        sheet.fill(red);
        blend.Tint(sheet.canvas(), r.box, -1, r.percent);
        EXPECT_EQ(at(0, 0), r.grey);
        EXPECT_EQ(at(1, 0), r.grey);
        // The right and bottom edges lie outside the box.
        EXPECT_EQ(at(2, 0), red);
        EXPECT_EQ(at(0, 1), red);
    }
    sheet.fill(red);
    // Equal left and right, or equal top and bottom, make an empty box, which must leave the sheet
    // alone.
    blend.Tint(sheet.canvas(), TRect{3, 0, 3, 4}, -1, 0);
    blend.Tint(sheet.canvas(), TRect{0, 2, 10, 2}, rgb(0, 255, 0), 100);
    EXPECT_EQ(countColour(sheet.bitmap(), red), 40);
}

TEST_F(TblendTest, ColourTintBlendsTheColourOverTheBox) {
    blend.Tint(sheet.canvas(), TRect{1, 1, 4, 3}, red, 50);
    EXPECT_EQ(row(0), "..........");
    EXPECT_EQ(row(1), ".ppp......");
    EXPECT_EQ(row(2), ".ppp......");
    EXPECT_EQ(row(3), "..........");
}

TEST_F(TblendTest, MaskedTintKeepsTheCanvasWhereTheMaskIsWhite) {
    const Bitmap m = mono({"#####.....", "#####.....", "..........", "##########"});
    // In the form with a box, false paints where the mask is black and true where it is white.
    blend.Tint(sheet.canvas(), TRect{0, 0, 10, 3}, red, 100, &m, false);
    EXPECT_EQ(row(0), "rrrrr.....");
    EXPECT_EQ(row(2), "..........");
    EXPECT_EQ(row(3), ".........."); // outside the box
    sheet.fill(white);
    blend.Tint(sheet.canvas(), TRect{0, 0, 10, 3}, red, 50, &m, true);
    EXPECT_EQ(row(0), ".....ppppp");
    EXPECT_EQ(row(2), "pppppppppp");
    // The mask origin moves the mask under the box: its white half now lies under the box.
    sheet.fill(white);
    // Box column 0 reads mask column 5, so the five columns see only white and nothing is painted.
    blend.Tint(sheet.canvas(), TRect{0, 0, 5, 2}, red, 100, &m, false, TPoint{5, 0});
    EXPECT_EQ(row(0), "..........");
    // The whole-area form copies where the mask is white.
    sheet.fill(white);
    blend.Tint(sheet.canvas(), 10, 2, red, 100, &m);
    EXPECT_EQ(row(0), ".....rrrrr");
    EXPECT_EQ(row(2), "..........");
    sheet.fill(white);
    // The flag works the other way round here than with a box: true paints where the mask is
    // black, and leaving it out paints where it is white.
    blend.Tint(sheet.canvas(), 10, 2, red, 50, &m, true);
    EXPECT_EQ(row(1), "ppppp.....");
}

TEST(TblendPolygonTint, FillsInsideThePolygonWithAnOptionalEdge) {
    Tblend blend;
    TcanvasBitmap sheet(30, 30);
    const Tpoints square{{5, 5}, {25, 5}, {25, 25}, {5, 25}, {5, 5}};
    const TRect all{0, 0, 30, 30};
    const auto at = [&](int32_t x, int32_t y) { return sheet.bitmap().pixel(x, y); };

    sheet.fill(white);
    // Three points that do not return to the start tint nothing: all 30 x 30 = 900 pixels stay
    // white.
    blend.Tint(sheet.canvas(), all, Tpoints{{5, 5}, {25, 5}, {25, 25}}, TiList{3}, red, 100);
    EXPECT_EQ(countColour(sheet.bitmap(), white), 900);

    blend.Tint(sheet.canvas(), all, square, TiList{5}, red, 100);
    EXPECT_EQ(at(15, 15), red);
    EXPECT_EQ(at(6, 6), red);
    EXPECT_EQ(at(3, 15), white);
    EXPECT_EQ(at(27, 15), white);

    // An edge band of width 4 in blue: 2 pixels of it lie inside the polygon.
    sheet.fill(white);
    blend.Tint(sheet.canvas(), all, square, TiList{5}, red, rgb(0, 0, 255), 4, false, 100);
    EXPECT_EQ(at(6, 15), rgb(0, 0, 255));
    EXPECT_EQ(at(15, 15), red);
    EXPECT_EQ(at(3, 15), white);
    EXPECT_EQ(blend.customBM, nullptr);

    // Graded: the edge colour on the ring, fading into the fill colour.
    sheet.fill(white);
    // Width 8 puts 4 pixels inside the outline, columns 5 to 8. Column 5 has the full edge colour,
    // column 7 a mix, and column 15 the fill.
    blend.Tint(sheet.canvas(), all, square, TiList{5}, red, rgb(0, 0, 255), 8, true, 100);
    EXPECT_EQ(at(5, 15), rgb(0, 0, 255));
    EXPECT_EQ(at(15, 15), red);
    const TColor between = at(7, 15);
    EXPECT_NE(between, rgb(0, 0, 255));
    EXPECT_NE(between, red);
    EXPECT_EQ(at(3, 15), white);

    // At half strength over white.
    sheet.fill(white);
    blend.Tint(sheet.canvas(), all, square, TiList{5}, red, rgb(0, 0, 255), 4, false, 50);
    EXPECT_EQ(at(6, 15), rgb(127, 127, 255));
    EXPECT_EQ(at(15, 15), rgb(255, 127, 127));
}

// The masked tint blends straight into a Bgr24 target where the DC allows it; the general steps
// (copy aside, blend, mask-blit back) must give the same pixels. `Steps` declines the shortcut
// and so always takes them; `Direct` counts the tints it took directly.
class Steps final : public DC {
public:
    using DC::DC;
    bool blendThroughMask(int32_t, int32_t, int32_t, int32_t, const Bitmap&, int32_t, int32_t, bool,
                          int32_t, uint8_t) override {
        return false;
    }
};

class Direct final : public DC {
public:
    using DC::DC;
    bool blendThroughMask(int32_t x, int32_t y, int32_t w, int32_t h, const Bitmap& mask,
                          int32_t xm, int32_t ym, bool where, int32_t colour,
                          uint8_t alpha) override {
        // The base does the work. Its answer is passed on unchanged, so that a tint it declines
        // still takes the general steps and only accepted ones are counted.
        const bool done = DC::blendThroughMask(x, y, w, h, mask, xm, ym, where, colour, alpha);
        taken += done ? 1 : 0;
        return done;
    }
    int taken = 0;
};

// One picture to draw both ways. setup prepares each DC before its canvas is attached, draw issues
// the tint, and taken tells whether the shortcut is expected at least once.
struct DirectTintCase {
    const char* name;
    std::function<void(DC&)> setup;
    std::function<void(Tblend&, Canvas&)> draw;
    bool taken;
};

TEST(TblendDirectTint, MatchesTheGeneralSteps) {
    constexpr int32_t w = 37;
    constexpr int32_t h = 29;
    const TRect view{0, 0, w, h};
    const TColor colour = rgb(40, 150, 210);
    // Closed outer ring and a closed hole.
    const Tpoints holed{{3, 2},  {33, 4}, {30, 26}, {5, 24},  {3, 2},
                        {11, 9}, {22, 8}, {20, 18}, {12, 17}, {11, 9}};
    const Tpoints triangle{{4, 3}, {31, 11}, {9, 25}, {4, 3}};
    // Reaching past every edge of the view.
    const Tpoints overhanging{{-12, 6}, {45, -9}, {50, 40}, {-4, 35}, {-12, 6}};
    const auto noSetup = [](DC&) {};
    const auto polygon = [&](const Tpoints& pts, const TiList& rings, double percent) {
        // Captures by copy, because the function is called later, when the temporary ring counts
        // passed as an argument are gone.
        return [=](Tblend& b, Canvas& c) { b.Tint(c, view, pts, rings, colour, percent); };
    };
    const DirectTintCase cases[] = {
        {"a ring with a hole", noSetup, polygon(holed, {5, 5}, 20), true},
        {"over the edges of the view", noSetup, polygon(overhanging, {5}, 20), true},
        {"alpha 0", noSetup, polygon(triangle, {4}, 0), true},
        {"alpha 255", noSetup, polygon(triangle, {4}, 100), true},
        {"above full strength", noSetup, polygon(triangle, {4}, 140), true},
        {"a clip of two bands",
         [](DC& dc) {
             // The bands cover rows 1 to 8 and 14 to 26, with nothing visible in between; columns
             // 13 to 19 are shared.
             Region r(2, 1, 20, 9);
             const Region b(13, 14, 35, 27);
             r.combine(r, b, RGN_OR);
             dc.selectClipRgn(&r);
         },
         polygon(holed, {5, 5}, 35), true},
        {"origins shifting by whole pixels",
         [](DC& dc) {
             // Together they move device pixels by -1 - 3 = -4 across and 5 + 2 = 7 down.
             dc.setWindowOrg(3, -2);
             dc.setViewportOrg(-1, 5);
         },
         polygon(holed, {5, 5}, 20), true},
        {"an odd box, inverted mask and a mask origin off the byte", noSetup,
         [&](Tblend& b, Canvas& c) {
             // The mask is 11 columns wider than the view, and its origin at column 9 is one bit
             // past a byte boundary, so reading starts in the middle of a byte.
             Bitmap m(w + 11, h, PixelFormat::Mono1);
             for (int32_t y = 0; y < h; ++y)
                 for (int32_t x = 0; x < m.width(); ++x)
                     m.setPixel(x, y, (x * 3 + y * 5) % 7 < 3 ? white : 0x000000);
             b.Tint(c, TRect{3, 2, 30, 27}, colour, 45, &m, true, TPoint{9, 1});
         },
         true},
        {"a grey tint", noSetup,
         [&](Tblend& b, Canvas& c) {
             // A grey tint depends on the pixels beneath, so there is no single colour to hand to
             // the shortcut, and it is not expected.
             b.Tint(c, view, holed, TiList{5, 5}, -1, 30);
         },
         false},
    };
    for (const DirectTintCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every channel value under the tints, so that each rounding case of the blend occurs.
        Bitmap generalBm(w, h, PixelFormat::Bgr24);
        // A fixed seed gives the same pixels on each run. The shift by 8 drops the low bits, which
        // repeat after short periods in this kind of generator.
        uint32_t noise = 12345;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                noise = noise * 1103515245u + 12345u;
                generalBm.setPixel(x, y, static_cast<TColor>((noise >> 8) & 0xFFFFFF));
            }
        // Copied before either DC draws, so both ways start from equal pixels and before keeps the
        // originals for counting changes.
        Bitmap directBm = generalBm;
        const Bitmap before = generalBm;
        Steps general(&generalBm);
        Direct direct(&directBm);
        c.setup(general);
        c.setup(direct);
        Canvas generalCanvas, directCanvas;
        generalCanvas.setHandle(&general);
        directCanvas.setHandle(&direct);
        Tblend generalBlend, directBlend;
        c.draw(generalBlend, generalCanvas);
        c.draw(directBlend, directCanvas);
        generalCanvas.setHandle(nullptr);
        directCanvas.setHandle(nullptr);
        // Without this check a declined shortcut would go unnoticed, since the general steps would
        // then be compared with themselves.
        EXPECT_EQ(direct.taken > 0, c.taken);
        int changed = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                ASSERT_EQ(directBm.pixel(x, y), generalBm.pixel(x, y)) << x << "," << y;
                changed += directBm.pixel(x, y) != before.pixel(x, y) ? 1 : 0;
            }
        // Equal results prove little if nothing was drawn, so more than 20 pixels must have
        // changed. Only alpha 0 must change none; it is found by its name, so renaming that case
        // breaks the check.
        if (std::string(c.name) != "alpha 0")
            EXPECT_GT(changed, 20);
        else
            EXPECT_EQ(changed, 0);
    }
}

TEST_F(TblendTest, MonoAsColourPaintsWhereTheMonoIsBlack) {
    const Bitmap m = mono({"##........", "..##......", "....##....", "......##.."});
    // The box ends at column 5, so row 2 gets only one of its two black pixels and row 3, black at
    // 6 and 7, none.
    blend.MonoAsColour(sheet.canvas(), TRect{0, 0, 5, 4}, red, m);
    EXPECT_EQ(row(0), "rr........");
    EXPECT_EQ(row(2), "....r.....");
    EXPECT_EQ(row(3), "..........");
}

TEST_F(TblendTest, TextureDarkensByTheGreyLevel) {
    Bitmap grey(3, 1, PixelFormat::Pal8);
    grey.scanLine(0)[0] = 128;
    grey.scanLine(0)[1] = 0;
    grey.scanLine(0)[2] = 255;
    Tbm24 raw;
    raw.setsize(4, 1);
    raw.fillWhite();
    blend.Texture(raw, grey, 0x000000, 100, 1, 0, 3, 1);
    TColor c = 0;
    raw.getPixel(0, 0, c);
    EXPECT_EQ(c, white);
    raw.getPixel(1, 0, c);
    EXPECT_EQ(c, rgb(128, 128, 128)); // 255 - 255 x 128 / 256 = 127.5, to the even 128
    raw.getPixel(2, 0, c);
    EXPECT_EQ(c, white); // level 0 leaves the pixel
    raw.getPixel(3, 0, c);
    // Level 255 does not reach black, because the divisor is 256: 255 - 255 x 255 / 256 = 0.996,
    // which rounds to 1.
    EXPECT_EQ(c, rgb(1, 1, 1));

    blend.Texture(sheet.canvas(), grey, 0x000000, 50, 4, 1, 2, 1);
    // At 50 percent half of the darkening remains: 255 - 127.5 / 2 = 191.25, rounded to 191.
    EXPECT_EQ(at(4, 1), rgb(191, 191, 191));
    EXPECT_EQ(at(5, 1), white);
    EXPECT_EQ(at(6, 1), white); // beyond the width
}

// ---- masks

TEST_F(TblendTest, MaskedDrawingLeavesOutTheMaskedColour) {
    Bitmap picture = filled(5, 2, white);
    picture.setPixel(1, 0, red);
    picture.setPixel(2, 1, rgb(0, 0, 255));
    Bitmap m;
    // Pixels of the given colour become white in the mask and the others black. The empty m gets
    // its size and format from the call.
    Tblend::ColourToMono(picture, m, white);
    EXPECT_EQ(m.format(), PixelFormat::Mono1);
    EXPECT_EQ(rowText(m, 0, legend), ".#...");

    sheet.fill(rgb(0, 255, 0));
    EXPECT_TRUE(blend.WhiteMaskDraw(sheet.canvas(), TRect{0, 0, 5, 2}, picture));
    EXPECT_EQ(row(0), "grgggggggg");
    EXPECT_EQ(row(1), "ggbggggggg");

    // Twice the size: the mask is stretched with the picture.
    sheet.fill(rgb(0, 255, 0));
    // Each picture pixel covers 2 x 2 here: the red one at (1, 0) fills columns 2 and 3 of rows 0
    // and 1, the blue one at (2, 1) columns 4 and 5 of rows 2 and 3.
    EXPECT_TRUE(blend.ColourMaskDraw(sheet.canvas(), TRect{0, 0, 10, 4}, picture, white));
    EXPECT_EQ(row(0), "ggrrgggggg");
    EXPECT_EQ(row(3), "ggggbbgggg");

    // A mask that is not monochrome is refused.
    EXPECT_FALSE(blend.MaskDraw(sheet.canvas(), TRect{0, 0, 5, 2}, picture, picture));

    // Through the brush: source AND brush.
    sheet.fill(rgb(0, 255, 0));
    sheet.canvas().brush().setColor(rgb(0x0F, 0x0F, 0x0F));
    blend.WhiteMaskDraw(sheet.canvas(), TRect{0, 0, 5, 2}, picture, true);
    // 0x0000FF AND 0x0F0F0F leaves 0x00000F. The masked-out pixels do not take the brush either
    // and keep the green.
    EXPECT_EQ(at(1, 0), rgb(0x0F, 0, 0));
    EXPECT_EQ(at(0, 0), rgb(0, 255, 0));
}

TEST_F(TblendTest, MaskedBlendCombinesInThreeSteps) {
    TcanvasBitmap source(10, 4);
    source.fill(red);
    const Bitmap m = mono({".....#####", ".....#####", ".....#####", ".....#####"});
    EXPECT_TRUE(
        blend.PercentBlend(sheet.canvas(), source.canvas(), TRect{0, 0, 10, 4}, 100, 0, 0, &m));
    EXPECT_EQ(row(0), "rrrrr.....");
    sheet.fill(white);
    EXPECT_TRUE(blend.PercentBlend(sheet.canvas(), source.canvas(), TRect{0, 0, 10, 4}, 50, 0, 0,
                                   &m, true));
    EXPECT_EQ(row(1), ".....ppppp");
    // Grey: red is nearest to grey 85 of the grey palette.
    sheet.fill(white);
    EXPECT_TRUE(blend.PercentBlend(sheet.canvas(), source.canvas(), TRect{0, 0, 10, 4}, 100, 0, 0,
                                   &m, false, true));
    EXPECT_EQ(at(0, 0), rgb(85, 85, 85));
    EXPECT_EQ(at(9, 0), white);
    // Without a mask, grey over the box.
    sheet.fill(white);
    EXPECT_TRUE(blend.PercentBlend(sheet.canvas(), source.canvas(), TRect{0, 0, 2, 1}, 100, 0, 0,
                                   nullptr, false, true));
    EXPECT_EQ(row(0), "??........");
    EXPECT_EQ(at(0, 0), rgb(85, 85, 85));
    // Beyond a small mask everything counts as black: the target stays.
    const Bitmap small = mono({"..", ".."});
    sheet.fill(white);
    // Row 0 turns red only in the two columns the mask covers, and row 2, past its last row, keeps
    // the white.
    EXPECT_TRUE(blend.PercentBlend(sheet.canvas(), filled(10, 4, red), 0, 0, 10, 4, 100, &small));
    EXPECT_EQ(row(0), "rr........");
    EXPECT_EQ(row(2), "..........");
}

TEST(TblendFeather, FeatheredEdgeStaysInsideAndFadesInwards) {
    Tblend blend;
    TcanvasBitmap sheet(40, 40);
    sheet.fill(white);
    const Tpoints square{{5, 5}, {35, 5}, {35, 35}, {5, 35}, {5, 5}};
    blend.FeatherEdge(sheet.canvas(), 40, 40, square, TiList{5}, red, 4, 40, 4);
    // Red over white lowers the green channel, so a smaller value means a stronger feather. It is
    // strongest at column 5, on the edge, and fades towards the middle.
    const auto g = [&](int32_t x) { return (sheet.bitmap().pixel(x, 20) >> 8) & 0xFF; };
    EXPECT_EQ(sheet.bitmap().pixel(3, 20), white);
    EXPECT_EQ(sheet.bitmap().pixel(37, 20), white);
    EXPECT_EQ(sheet.bitmap().pixel(20, 20), white);
    EXPECT_LT(g(5), 255);
    EXPECT_LT(g(5), g(7));
    EXPECT_LE(g(7), g(8));

    // One step, no ring counts: a band of the colour blended at the percent.
    sheet.fill(white);
    // An empty count list is accepted and the points are taken as one ring. The band of width 2
    // reaches column 6 inside and does not touch column 4 outside.
    blend.FeatherEdge(sheet.canvas(), 40, 40, square, TiList{}, red, 2, 100, 0);
    EXPECT_EQ(sheet.bitmap().pixel(6, 20), red);
    EXPECT_EQ(sheet.bitmap().pixel(4, 20), white);
    EXPECT_EQ(sheet.bitmap().pixel(20, 20), white);
}

TEST(TblendFeather, MaskPolygonBlendsTheDrawingInsideOnly) {
    Tblend blend;
    TcanvasBitmap sheet(20, 20);
    // Fills the whole sheet, more than the polygon, so it is the mask that has to hold the drawing
    // inside. calls shows that the callback ran twice in all, for two percents.
    struct Painter {
        void paint(Canvas& cv) {
            ++calls;
            cv.brush().setColor(red);
            cv.fillRect(TRect{0, 0, 20, 20});
        }
        int calls = 0;
    } painter;
    const Tpoints square{{5, 5}, {15, 5}, {15, 15}, {5, 15}};
    for (const double percent : {100.0, 50.0}) {
        sheet.fill(white);
        blend.MaskPolygon(sheet.canvas(), 20, 20, square, TiList{4}, percent,
                          {&painter, &Painter::paint});
        // The canvas goes back over the drawing at 100 - percent: alpha 128 of white over red.
        EXPECT_EQ(sheet.bitmap().pixel(10, 10), percent == 100 ? red : rgb(255, 128, 128));
        EXPECT_EQ(sheet.bitmap().pixel(2, 10), white);
        EXPECT_EQ(sheet.bitmap().pixel(17, 17), white);
    }
    EXPECT_EQ(painter.calls, 2);
}

TEST(TblendFeather, TranslucentDrawingOnACopy) {
    Tblend blend;
    TcanvasBitmap sheet(8, 8);
    sheet.fill(white);
    struct Painter {
        void paint(Canvas& cv) {
            cv.brush().setColor(red);
            cv.fillRect(TRect{2, 2, 6, 6});
        }
    } painter;
    // Here the drawing goes over the canvas, giving 127, where MaskPolygon lays the canvas over
    // the drawing and gets 128. Pixel (0, 0), not painted by the callback, stays white because the
    // drawing is made on a copy of the canvas.
    EXPECT_TRUE(blend.PercentBlend(sheet.canvas(), 8, 8, 50, {&painter, &Painter::paint}));
    EXPECT_EQ(sheet.bitmap().pixel(3, 3), rgb(255, 127, 127));
    EXPECT_EQ(sheet.bitmap().pixel(0, 0), white);
}

// ---- palettes and regions

TEST(TblendPalettes, GreyAndTintRamps) {
    const auto grey = Tblend::graypalette();
    ASSERT_EQ(grey.size(), 256u);
    EXPECT_EQ(grey[0], (RGBQuad{0, 0, 0, 0}));
    EXPECT_EQ(grey[200], (RGBQuad{200, 200, 200, 0}));
    // The ramp runs from the given colour at entry 0 to white at 255. RGBQuad lists blue first, so
    // the last argument, 128, appears in its first member.
    const auto tint = Tblend::tintPalette(0, 0, 128);
    ASSERT_EQ(tint.size(), 256u);
    EXPECT_EQ(tint[0], (RGBQuad{128, 0, 0, 0})); // blue 128
    EXPECT_EQ(tint[255], (RGBQuad{255, 255, 255, 0}));
    // 128 / 255 x 127 + 128 = 191.75.
    EXPECT_EQ(tint[128], (RGBQuad{192, 128, 128, 0}));
}

TEST(TblendRegions, MaskToRgnGivesTheRunsOfSetBits) {
    Bitmap bits(8, 3, PixelFormat::Mono1);
    bits.scanLine(1)[0] = 0xE7; // 1110 0111
    auto rgn = Tblend::MaskToRgn(bits, false);
    ASSERT_TRUE(rgn.has_value());
    EXPECT_EQ(rgn->rects(), (std::vector<TRect>{{0, 1, 3, 2}, {5, 1, 8, 2}}));
    rgn = Tblend::MaskToRgn(bits, true);
    ASSERT_TRUE(rgn.has_value());
    // With true each run grows by one column to the right and one row down, even past the 8
    // columns of the bitmap: the second run ends at 9.
    EXPECT_EQ(rgn->rects(), (std::vector<TRect>{{0, 1, 4, 3}, {5, 1, 9, 3}}));
    // No set bits give an empty optional and not an empty region, so the result has to be tested
    // before use.
    EXPECT_FALSE(Tblend::MaskToRgn(Bitmap(8, 3, PixelFormat::Mono1), false).has_value());
    // The white pixels of a drawn mask.
    const Bitmap m = mono({"........", "###..###", "...##..."});
    rgn = Tblend::MaskToRgn(m, false);
    ASSERT_TRUE(rgn.has_value());
    EXPECT_TRUE(rgn->contains(4, 0));
    EXPECT_TRUE(rgn->contains(3, 1));
    EXPECT_FALSE(rgn->contains(2, 1));
    EXPECT_FALSE(rgn->contains(3, 2));
    // The picture is all white, but it is not Mono1, so no region comes back.
    EXPECT_FALSE(Tblend::MaskToRgn(filled(2, 2, white), false).has_value());
}

} // namespace
} // namespace qv::test::Tblend_test
