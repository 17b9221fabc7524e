/*
 * Checks that picture files load, convert, play and save as they should, by reading back pixels
 * and reports. Most pictures start as a Python expression that fixture() turns into bytes; a few
 * are put together byte by byte in the test itself. The bytes go through Metafile or straight to
 * playEmf, are drawn through a DC onto a white Bitmap, and are then judged by sampled pixels, by
 * comparison with a second bitmap, or by the counts and notes in the PlayReport. The last group of
 * player tests times the same kind of picture at two sizes and limits the ratio, so that no
 * absolute time is needed.
 */
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BlitCore.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/EmfRecords.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/Metafile.h"
#include "platform/gfx/MetafilePlayer.h"
#include "platform/gfx/Pen.h"
#include "platform/gfx/Region.h"
#include "platform/sys/FileIO.h"
#include "support/AsUser.h"
#include "support/TestHome.h"

#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace qv::plat::gfx::gfx_metafile_test {
namespace {

// The bytes the fixture script builds from a Python expression over its record functions.
std::string fixture(const std::string& expr) {
    // Without QV_TEST_DATA the script is looked for relative to the working directory, so the test
    // binary must then be started from the folder that holds tests/data.
    const char* data = std::getenv("QV_TEST_DATA");
    const std::string script = std::string(data ? data : "tests/data") + "/metafile_fixture.py";
    std::string out;
    // The shell gets the expression inside single quotes, so double quotes and backslashes reach
    // Python untouched, but an expression must never contain a single quote itself.
    FILE* p = ::popen(("/usr/bin/python3 '" + script + "' '" + expr + "'").c_str(), "r");
    // A pipe that cannot be opened gives an empty string and records no failure here; it is left
    // to the caller's own expectations to notice.
    if (!p)
        return out;
    char buf[65536];
    std::size_t n = 0;
    // The bytes are appended by count, not as a C string, because pictures are full of zero bytes.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    // The script's exit status is known only once the pipe is closed. A mistake in an expression
    // therefore shows up here with the expression as the message, as well as in whatever the
    // caller expects of the bytes.
    EXPECT_EQ(::pclose(p), 0) << expr;
    return out;
}

// Filling every byte with 0xFF gives kWhite in each 3-byte pixel, so any sampled pixel that is
// still kWhite was either left alone or painted white.
Bitmap white(int32_t w, int32_t h) {
    Bitmap bm(w, h, PixelFormat::Bgr24);
    bm.fillBytes(0xFF);
    return bm;
}

// Loads and plays in one step for tests that expect both to succeed. The EXPECT forms are needed
// because the function returns a value, which the ASSERT forms do not allow; after a failed load
// it still plays and returns a report.
PlayReport play(const std::string& bytes, Bitmap& bm, const TRect& rect) {
    Metafile mf;
    std::string err;
    EXPECT_TRUE(mf.loadFromBytes(bytes, &err)) << err;
    DC dc(&bm);
    PlayReport rep;
    EXPECT_TRUE(playMetafile(dc, mf, rect, &rep));
    return rep;
}

// The first pixel where two bitmaps differ, as text, or empty when they are equal.
std::string firstDifference(const Bitmap& a, const Bitmap& b) {
    // The sizes must match before the loops run, since they walk a's width and height and read b
    // at the same positions.
    if (a.width() != b.width() || a.height() != b.height())
        return "sizes differ";
    for (int32_t y = 0; y < a.height(); ++y)
        for (int32_t x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                // The longest text, with two 11-character integers and two 8-digit colours, is
                // about 60 characters, so 96 leaves room.
                char s[96];
                std::snprintf(s, sizeof s, "(%d, %d): played %06X, direct %06X", x, y,
                              static_cast<unsigned>(a.pixel(x, y)),
                              static_cast<unsigned>(b.pixel(x, y)));
                return s;
            }
    return {};
}

// Colours are 0x00BBGGRR, with red in the low byte, the same order as the colour numbers in the
// fixture expressions.
constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kGreen = 0x00FF00;
constexpr int32_t kBlue = 0xFF0000;
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kBlack = 0x000000;

// The same four pixels as the fixture rows [[0x0000FF, 0x00FF00], [0xFF0000, 0]], top row first.
// The two must be changed together, or the bitmap and pattern brush rows stop matching.
std::shared_ptr<Bitmap> quadrants() {
    auto bm = std::make_shared<Bitmap>(2, 2, PixelFormat::Bgr24);
    bm->setPixel(0, 0, kRed);
    bm->setPixel(1, 0, kGreen);
    bm->setPixel(0, 1, kBlue);
    bm->setPixel(1, 1, kBlack);
    return bm;
}

// Each row's records, played at the picture's own size, give the pixels of the same calls made
// directly on a DC.
TEST(MetafilePlayer, RecordsDrawAsTheSameCallsMadeDirectly) {
    // One picture told twice: as fixture records and as calls on a DC. A change to one side needs
    // the same change to the other.
    struct Case {
        const char* name;
        std::string records;
        std::function<void(DC&)> direct;
    };
    const Case cases[] = {
        {.name = "brush and rectangle, with comments between",
         .records = "comment(b\"EMF+ and more\"), brush(1, 0x0000FF), select(1), "
                    "comment(b\"\"), rectangle(10, 10, 30, 20)",
         .direct =
             [](DC& dc) {
                 // No pen is selected on either side, so the outline comes from the pen a DC
                 // starts with and has to agree as well.
                 dc.selectBrush(Brush::solid(kRed));
                 dc.rectangle(10, 10, 30, 20);
             }},
        {.name = "wide pen and ellipse",
         .records = "pen(1, 0x00FF00, 3), select(1), select(stock(5)), ellipse(5, 5, 60, 40)",
         .direct =
             [](DC& dc) {
                 dc.selectPen(Pen::create(PS_SOLID, 3, kGreen));
                 // stock(5) in the records is the null brush, so only the outline of the ellipse
                 // is drawn.
                 dc.selectBrush(Brush::null());
                 dc.ellipse(5, 5, 60, 40);
             }},
        {.name = "polygons and polylines in both widths",
         .records = "brush(2, 0xFF0000), select(2), polygon([(5,5),(40,8),(20,30)], True), "
                    "polygon([(50,5),(70,40),(45,30)]), polyline([(0,45),(80,2)], True), "
                    "polyline([(0,0),(79,44),(10,44)]), "
                    "polypolygon([[(60,10),(78,10),(78,30)],[(62,35),(75,35),(70,44)]], True)",
         .direct =
             [](DC& dc) {
                 dc.selectBrush(Brush::solid(kBlue));
                 // The shapes a, c and e are recorded with the True flag and b and d without it,
                 // so both coordinate widths must decode to the same points.
                 const TPoint a[] = {{5, 5}, {40, 8}, {20, 30}};
                 const TPoint b[] = {{50, 5}, {70, 40}, {45, 30}};
                 const TPoint c[] = {{0, 45}, {80, 2}};
                 const TPoint d[] = {{0, 0}, {79, 44}, {10, 44}};
                 const TPoint e[] = {{60, 10}, {78, 10}, {78, 30}, {62, 35}, {75, 35}, {70, 44}};
                 // The six points of e lie in one flat array; the counts split them into two
                 // triangles of three points each.
                 const int32_t counts[] = {3, 3};
                 dc.polygon(a);
                 dc.polygon(b);
                 dc.polyline(c);
                 dc.polyline(d);
                 dc.polyPolygon(e, counts);
             }},
        {.name = "lines and a filled path",
         .records = "moveto(2, 2), lineto(70, 30), brush(1, 0x00FF00), select(1), begin_path(), "
                    "moveto(10, 30), lineto(40, 35), lineto(20, 44), close_figure(), end_path(), "
                    "fill_path()",
         .direct =
             [](DC& dc) {
                 dc.moveTo(2, 2);
                 dc.lineTo(70, 30);
                 dc.selectBrush(Brush::solid(kGreen));
                 // The line to (70, 30) is drawn at once, but from here until endPath the calls
                 // only collect the triangle (10,30), (40,35), (20,44). fillPath then paints it
                 // with the green brush.
                 dc.beginPath();
                 dc.moveTo(10, 30);
                 dc.lineTo(40, 35);
                 dc.lineTo(20, 44);
                 dc.closeFigure();
                 dc.endPath();
                 dc.fillPath();
             }},
        {.name = "clip rectangle and saved states",
         .records = "brush(1, 0x0000FF), brush(2, 0x00FF00), select(1), savedc(), select(2), "
                    "intersect_clip(10, 10, 40, 30), rectangle(0, 0, 80, 45), restoredc(-1), "
                    "rectangle(50, 5, 70, 25)",
         .direct =
             [](DC& dc) {
                 dc.selectBrush(Brush::solid(kRed));
                 dc.saveDC();
                 dc.selectBrush(Brush::solid(kGreen));
                 dc.intersectClipRect(10, 10, 40, 30);
                 dc.rectangle(0, 0, 80, 45);
                 // The restore has to bring back both the red brush and the unclipped state. The
                 // next rectangle spans x 50 to 70, outside the clip of 10 to 40: with the clip
                 // still in force it would vanish, and with the brush still in force it would be
                 // green.
                 dc.restoreDC(-1);
                 dc.rectangle(50, 5, 70, 25);
             }},
        {.name = "window origin",
         .records = "window_org(-7, -3), brush(1, 0x0000FF), select(1), rectangle(0, 0, 20, 10)",
         .direct =
             [](DC& dc) {
                 // The origin is subtracted from logical coordinates, so (0, 0) lands on pixel (7,
                 // 3) and the rectangle spans (7, 3) to (27, 13).
                 dc.setWindowOrg(-7, -3);
                 dc.selectBrush(Brush::solid(kRed));
                 dc.rectangle(0, 0, 20, 10);
             }},
        {.name = "world transform",
         .records = "world(1, 0.5, 0, 1, 5, 7), brush(1, 0x0000FF), select(1), "
                    "rectangle(0, 0, 30, 20)",
         .direct =
             [](DC& dc) {
                 // A world transform is accepted only in advanced mode, so the mode must be set
                 // first. The records hold no such step, which leaves it to the player to arrange
                 // the same result.
                 dc.setGraphicsMode(GM_ADVANCED);
                 // x' = x + 5 and y' = 0.5x + y + 7, a vertical shear: the corner (30, 0) goes to
                 // (35, 22) and (30, 20) to (35, 42), still inside the 45 rows.
                 dc.setWorldTransform(XFORM{1.0f, 0.5f, 0.0f, 1.0f, 5.0f, 7.0f});
                 dc.selectBrush(Brush::solid(kRed));
                 dc.rectangle(0, 0, 30, 20);
             }},
        {.name = "text",
         .records = "font(1, -16), select(1), bkmode(1), textcolor(0xFF0000), "
                    "text(4, 6, \"Quay 42\"), text(4, 26, \"AV\", [20, 9])",
         .direct =
             [](DC& dc) {
                 LogFont lf;
                 // A negative height asks for the em height rather than the cell height. Height
                 // and face both have to agree with what font(1, -16) records, or the glyphs
                 // differ pixel by pixel.
                 lf.height = -16;
                 lf.faceName = "Liberation Sans";
                 selectFont(dc, Font::create(lf));
                 dc.setBkMode(TRANSPARENT);
                 dc.setTextColor(kBlue);
                 extTextOut(dc, 4, 6, 0, nullptr, "Quay 42");
                 // Each number is the advance after its character: A is placed at x = 4 and V at 4
                 // + 20 = 24, whatever the font's own width or kerning. The final 9 moves nothing
                 // that is drawn.
                 const int32_t dx[] = {20, 9};
                 extTextOut(dc, 4, 26, 0, nullptr, "AV", dx);
             }},
        {.name = "8-bit text",
         .records = "font(1, -16), select(1), text_a(4, 6, \"caf\\xe9 \\u20ac5\")",
         .direct =
             [](DC& dc) {
                 LogFont lf;
                 lf.height = -16;
                 lf.faceName = "Liberation Sans";
                 selectFont(dc, Font::create(lf));
                 // The euro sign is the telling character. No single byte has the value 0x20AC, so
                 // a player that widened bytes one for one could get the accented letter right but
                 // not this one.
                 extTextOut(dc, 4, 6, 0, nullptr, "caf\u00e9 \u20ac5");
             }},
        {.name = "bitmap stretched",
         .records = "stretchdibits(10, 5, 40, 30, 2, [[0x0000FF, 0x00FF00], [0xFF0000, 0]])",
         .direct =
             [](DC& dc) {
                 // The DC holds a plain pointer to the bitmap, so q is declared first and outlives
                 // src.
                 auto q = quadrants();
                 DC src(q.get());
                 // Each of the four source pixels covers 20 x 15 pixels of the 40 x 30 target.
                 dc.stretchBlt(10, 5, 40, 30, &src, 0, 0, 2, 2, SRCCOPY);
             }},
        {.name = "alpha blend",
         .records = "brush(1, 0xFF0000), select(1), rectangle(0, 0, 80, 45), "
                    "alphablend(5, 5, 60, 30, 2, [[(0, 0, 128, 128), (0, 255, 0, 255)], "
                    "[(0, 0, 0, 0), (64, 0, 0, 64)]])",
         .direct =
             [](DC& dc) {
                 dc.selectBrush(Brush::solid(kBlue));
                 dc.rectangle(0, 0, 80, 45);
                 // Raw pixels are 0xAARRGGBB with colours already multiplied by alpha, while the
                 // fixture lists blue, green, red, alpha. So (0, 0, 128, 128) is 0x80800000, full
                 // red at about half strength, and (64, 0, 0, 64) is 0x40000040, blue at a
                 // quarter.
                 Bitmap src(2, 2, PixelFormat::Bgra32);
                 src.setRawPixel(0, 0, 0x80800000u);
                 src.setRawPixel(1, 0, 0xFF00FF00u);
                 src.setRawPixel(0, 1, 0x00000000u);
                 src.setRawPixel(1, 1, 0x40000040u);
                 DC s(&src);
                 BLENDFUNCTION bf;
                 bf.AlphaFormat = AC_SRC_ALPHA;
                 dc.alphaBlend(5, 5, 60, 30, &s, 0, 0, 2, 2, bf);
             }},
        {.name = "masked and parallelogram transfers",
         .records = "brush(1, 0x00FFFF), select(1), rectangle(0, 0, 80, 45), "
                    "maskblt(4, 4, 2, 2, 2, [[0x0000FF, 0x00FF00], [0xFF0000, 0]], "
                    "[[1, 0], [0, 1]], 0xAACC0020), "
                    "plgblt([(20, 5), (70, 15), (15, 40)], 2, [[0x0000FF, 0x00FF00], "
                    "[0xFF0000, 0]])",
         .direct =
             [](DC& dc) {
                 dc.selectBrush(Brush::solid(0x00FFFF));
                 dc.rectangle(0, 0, 80, 45);
                 auto q = quadrants();
                 DC src(q.get());
                 Bitmap mask(2, 2, PixelFormat::Mono1);
                 // The two set bits let source pixels (0, 0) and (1, 1) through, so (4, 4) turns
                 // red and (5, 5) black. The clear bits leave (5, 4) and (4, 5) in the yellow of
                 // the rectangle.
                 mask.setRawPixel(0, 0, 1);
                 mask.setRawPixel(1, 1, 1);
                 // The second operation, 0x00AA0029, keeps the destination. MAKEROP4 moves its
                 // 0xAA into the top byte over SRCCOPY, 0x00CC0020, which gives the 0xAACC0020
                 // written in the record.
                 EXPECT_TRUE(dc.maskBlt(4, 4, 2, 2, &src, 0, 0, &mask, 0, 0,
                                        MAKEROP4(SRCCOPY, 0x00AA0029)));
                 // The points are where the upper left, upper right and lower left corners go; the
                 // fourth follows as (70 + 15 - 20, 15 + 40 - 5) = (65, 50), so the tip falls
                 // below the 45 rows and is cut off on both sides alike.
                 EXPECT_TRUE(dc.plgBlt({TPoint{20, 5}, TPoint{70, 15}, TPoint{15, 40}}, &src, 0, 0,
                                       2, 2, nullptr, 0, 0));
             }},
        {.name = "pattern brush",
         .records = "dib_brush(3, 2, [[0x0000FF, 0x00FF00], [0xFF0000, 0]]), select(3), "
                    "select(stock(8)), rectangle(3, 3, 33, 23)",
         .direct =
             [](DC& dc) {
                 dc.selectBrush(Brush::patterned(*quadrants()));
                 // The same null pen as stock(8) in the records, so the edges of the rectangle
                 // show the pattern and no outline.
                 dc.selectPen(stockPen(NULL_PEN));
                 dc.rectangle(3, 3, 33, 23);
             }},
    };
    for (const Case& c : cases) {
        // The picture is 80 x 45 pixels and is played into a rectangle of that size, so the fit is
        // one to one and no scaling can blur the comparison.
        const std::string bytes = fixture("emf(80, 45, [" + c.records + "])");
        Bitmap played = white(80, 45);
        const PlayReport rep = play(bytes, played, TRect{0, 0, 80, 45});
        EXPECT_TRUE(rep.complete) << c.name << ": " << rep.summary();
        // A play can be complete and still have left records out, so both are checked; otherwise a
        // skipped record would show only as a pixel difference.
        EXPECT_EQ(rep.skipped, 0u) << c.name << ": " << rep.summary();
        Bitmap direct = white(80, 45);
        {
            DC dc(&direct);
            c.direct(dc);
        }
        EXPECT_EQ(firstDifference(played, direct), "") << c.name;
        // Something was drawn at all.
        EXPECT_NE(firstDifference(played, white(80, 45)), "") << c.name;
    }
}

// The frame is mapped onto the target rectangle; the metafile's map modes, window and viewport
// go before that.
TEST(MetafilePlayer, MapsFrameAndPageOntoTheRectangle) {
    struct Case {
        const char* name;
        std::string records;
        TRect target;
        // A pixel inside the red rectangle, one outside it, both in the target bitmap.
        TPoint in;
        TPoint out;
    };
    // The null pen, stock(8), keeps outlines away, so a sample near an edge is either red fill or
    // white paper.
    const std::string red = "brush(1, 0x0000FF), select(1), select(stock(8)), ";
    // For the unequal window, 1000 units span 100 pixels across and 50 down, so
    // (200,200)-(400,600) becomes x 20 to 40, y 10 to 30. The isotropic row uses the smaller scale
    // for both axes, which gives x 10 to 20; its outside sample (25, 20) would be red under the
    // unequal mapping. In the metric row the rectangle spans about x 38 to 76 and y 82 up to 44.
    const Case cases[] = {
        {.name = "twice the size, moved",
         .records = red + "rectangle(10, 10, 30, 20)",
         .target = {20, 10, 180, 100},
         .in = {20 + 2 * 11, 10 + 2 * 11},
         .out = {20 + 2 * 9, 10 + 2 * 11}},
        {.name = "half the size",
         .records = red + "rectangle(40, 20, 80, 44)",
         .target = {0, 0, 40, 22},
         .in = {21, 11},
         .out = {18, 11}},
        {.name = "anisotropic window and viewport",
         .records = "mapmode(8), window_ext(1000, 1000), viewport_ext(100, 50), " + red +
                    "rectangle(200, 200, 400, 600)",
         .target = {0, 0, 80, 45},
         .in = {30, 20},
         .out = {30, 8}},
        {.name = "isotropic keeps the smaller scale",
         .records = "mapmode(7), window_ext(1000, 1000), viewport_ext(100, 50), " + red +
                    "rectangle(200, 200, 400, 600)",
         .target = {0, 0, 80, 45},
         .in = {15, 20},
         .out = {25, 20}},
        {.name = "low metric units run upwards",
         .records = "mapmode(2), viewport_org(0, 120), " + red + "rectangle(100, 100, 200, 200)",
         // 0.1 mm units at 96 dpi: 10 mm = 37.8 pixels, upwards from row 120.
         .target = {0, 0, 80, 45},
         .in = {56, 63},
         .out = {30, 63}},
    };
    for (const Case& c : cases) {
        // The bitmap is larger than every target. The metric row samples row 63, below its 45-row
        // target, so playing must not clip to the target rectangle.
        Bitmap bm = white(200, 120);
        const PlayReport rep = play(fixture("emf(80, 45, [" + c.records + "])"), bm, c.target);
        EXPECT_TRUE(rep.complete && rep.skipped == 0) << c.name << ": " << rep.summary();
        EXPECT_EQ(bm.pixel(c.in.x, c.in.y), kRed) << c.name;
        EXPECT_EQ(bm.pixel(c.out.x, c.out.y), kWhite) << c.name;
    }

    // A frame its writer left empty is taken from the bounds (80 x 45 pixels here).
    Bitmap bm = white(200, 120);
    // With the frame taken from the bounds the scale is 2 again, so the two samples are those of
    // the first row above.
    play(fixture("emf(80, 45, [" + red + "rectangle(10, 10, 30, 20)], frame=(0, 0, 0, 0))"), bm,
         TRect{20, 10, 180, 100});
    EXPECT_EQ(bm.pixel(20 + 2 * 11, 10 + 2 * 11), kRed);
    EXPECT_EQ(bm.pixel(20 + 2 * 9, 10 + 2 * 11), kWhite);
}

// Clip records narrow the DC's clip region and never widen it; clip regions are in the
// reference device's pixels and follow the fit.
TEST(MetafilePlayer, ClippingStaysInsideTheCallersClip) {
    const std::string bytes =
        fixture("emf(80, 45, [brush(1, 0x0000FF), select(1), select(stock(8)), "
                "clip_region([(0, 0, 80, 45)]), rectangle(0, 0, 81, 46), "
                "clip_region([(10, 10, 20, 20)]), brush(2, 0x00FF00), select(2), "
                "rectangle(0, 0, 81, 46), "
                "begin_path(), rectangle(60, 30, 70, 40), end_path(), select_clip_path(5), "
                "brush(3, 0xFF0000), select(3), rectangle(0, 0, 81, 46)])");
    // Twice the picture's 80 x 45, so each clip coordinate in the records doubles on the surface.
    Bitmap bm = white(160, 90);
    {
        DC dc(&bm);
        // Ten columns narrower than the bitmap. The first clip record asks for the full width, so
        // column 155 stays white only if the record is cut down to this region.
        const Region callers(0, 0, 150, 90);
        dc.selectClipRgn(&callers);
        PlayReport rep;
        Metafile mf;
        ASSERT_TRUE(mf.loadFromBytes(bytes));
        ASSERT_TRUE(playMetafile(dc, mf, TRect{0, 0, 160, 90}, &rep));
        EXPECT_TRUE(rep.complete && rep.skipped == 0) << rep.summary();
        Region after;
        // A result of 1 means the DC has a clip region, as opposed to 0 for none; comparing the
        // region alone would not tell a missing one from an empty one.
        ASSERT_EQ(dc.getClipRgn(after), 1);
        EXPECT_TRUE(after == callers) << "the DC's state comes back";
    }
    EXPECT_EQ(bm.pixel(155, 40), kWhite) << "outside the caller's clip";
    EXPECT_EQ(bm.pixel(145, 40), kRed);
    EXPECT_EQ(bm.pixel(30, 30), kGreen) << "region (10,10)-(20,20) doubled by the fit";
    EXPECT_EQ(bm.pixel(45, 30), kRed);
    // This point lies outside the earlier region of 20 to 40, so blue here shows that
    // select_clip_path(5), the copy mode, replaces the metafile's own clip instead of narrowing it
    // further.
    EXPECT_EQ(bm.pixel(130, 70), kBlue) << "the clip path, doubled";
    EXPECT_EQ(bm.pixel(110, 70), kRed);
}

// Windows metafiles with and without the placeable header play through the same records.
TEST(MetafilePlayer, WindowsMetafiles) {
    // A created object takes the lowest free slot and the selects name slots, so the order
    // matters: the brush gets 0 and the pen 1. Pen style 5 is the null pen, which leaves only red
    // fill.
    const std::string draw = "w_brush(0x0000FF), w_select(0), w_pen(0, 0, 5), w_select(1), "
                             "w_rectangle(100, 100, 300, 200), w_polygon([(400,50),(500,50),"
                             "(450,150)])";
    struct Case {
        const char* name;
        std::string expr;
        // In hundredths of a millimetre, as in an EMF frame.
        int32_t mmWidth;
        TRect target;
        TPoint rectIn;
        TPoint rectOut;
        TPoint triIn;
    };
    // At 600 x 300 units on 120 x 60 pixels the scale is 0.2: the rectangle covers x 20 to 60, y
    // 20 to 40, and the triangle has its tip at (90, 30). The flipped window mirrors rows, so the
    // triangle is sampled at 60 - 15. Without a window the box of the drawing, x 100 to 500 and y
    // 50 to 200, fills 80 x 30, which puts the rectangle at x 0 to 40, y 10 to 30. Units without a
    // stated density count as 96 per inch.
    const Case cases[] = {
        {// 1000 units per inch: the 600 x 300 box is 57.6 x 28.8 pixels (1524 x 762 0.01 mm)
         .name = "placeable",
         .expr = "wmf([" + draw + "], placeable=(0, 0, 600, 300, 1000))",
         .mmWidth = 1524,
         .target = {0, 0, 120, 60},
         .rectIn = {40, 30},
         .rectOut = {15, 30},
         .triIn = {90, 15}},
        {.name = "window records",
         .expr = "wmf([w_window_org(0, 0), w_window_ext(600, 300), " + draw + "])",
         .mmWidth = 600 * 2540 / 96,
         .target = {0, 0, 120, 60},
         .rectIn = {40, 30},
         .rectOut = {15, 30},
         .triIn = {90, 15}},
        {.name = "flipped window",
         .expr = "wmf([w_window_org(0, 300), w_window_ext(600, -300), " + draw + "])",
         .mmWidth = 600 * 2540 / 96,
         .target = {0, 0, 120, 60},
         .rectIn = {40, 30},
         .rectOut = {15, 30},
         .triIn = {90, 60 - 15}},
        {.name = "no window: the drawing's box",
         .expr = "wmf([" + draw + "])",
         .mmWidth = 400 * 2540 / 96,
         .target = {0, 0, 80, 30},
         .rectIn = {20, 20},
         .rectOut = {20, 2},
         .triIn = {70, 5}},
    };
    for (const Case& c : cases) {
        const std::string bytes = fixture(c.expr);
        Metafile mf;
        std::string err;
        ASSERT_TRUE(mf.loadFromBytes(bytes, &err)) << c.name << ": " << err;
        EXPECT_TRUE(mf.fromWmf());
        // One pixel at 96 per inch is about 26.5 hundredths of a millimetre, so 30 allows for a
        // size that is off by one pixel of rounding.
        EXPECT_NEAR(mf.mmWidth(), c.mmWidth, 30) << c.name;
        Bitmap bm = white(120, 60);
        DC dc(&bm);
        PlayReport rep;
        ASSERT_TRUE(playMetafile(dc, mf, c.target, &rep));
        EXPECT_TRUE(rep.complete && rep.skipped == 0) << c.name << ": " << rep.summary();
        EXPECT_EQ(bm.pixel(c.rectIn.x, c.rectIn.y), kRed) << c.name;
        EXPECT_EQ(bm.pixel(c.rectOut.x, c.rectOut.y), kWhite) << c.name;
        EXPECT_EQ(bm.pixel(c.triIn.x, c.triIn.y), kRed) << c.name;
    }
    Metafile bad;
    std::string err;
    // The type word 1 is right, but the header length says 5 words where a Windows metafile has 9,
    // so the load must fail and give a reason.
    EXPECT_FALSE(bad.loadFromBytes(fixture("raw(b\"\\x01\\x00\\x05\\x00\" + bytes(20))"), &err));
    EXPECT_FALSE(err.empty());
}

// Windows metafile records turn into their EMF counterparts: each row's WMF records play as the
// EMF records of the same calls, pixel for pixel.
TEST(MetafilePlayer, WindowsRecordsPlayAsTheirEnhancedCounterparts) {
    struct Case {
        const char* name;
        std::string wmf;
        std::string emf;
    };
    // Object numbers differ between the two sides: Windows metafile slots start at 0, while EMF
    // handles start at 1 because handle 0 stands for the metafile itself. So w_select(0) pairs
    // with select(1).
    const Case cases[] = {
        {.name = "shapes and pixels",
         .wmf = "w_brush(0x0000FF), w_select(0), w_pen(0x00FF00, 2), w_select(1), "
                "w_roundrect(5, 5, 40, 30, 10, 8), w_arc(45, 2, 75, 20, 75, 10, 45, 10), "
                "w_pie(45, 22, 75, 44, 75, 33, 60, 44), w_moveto(0, 44), w_lineto(79, 0), "
                "w_setpixel(70, 40, 0xFF0000), w_polypolygon([[(2,40),(20,40),(10,30)],"
                "[(22,40),(30,44),(30,34)]])",
         .emf = "brush(1, 0x0000FF), select(1), pen(2, 0x00FF00, 2), select(2), "
                "roundrect(5, 5, 40, 30, 10, 8), arc(45, 2, 75, 20, 75, 10, 45, 10), "
                "pie(45, 22, 75, 44, 75, 33, 60, 44), moveto(0, 44), lineto(79, 0), "
                "setpixel(70, 40, 0xFF0000), polypolygon([[(2,40),(20,40),(10,30)],"
                "[(22,40),(30,44),(30,34)]], True)"},
        {.name = "saved states and clipping",
         .wmf = "w_savedc(), w_intersect_clip(10, 10, 40, 30), w_brush(0x0000FF), w_select(0), "
                "w_rectangle(0, 0, 80, 45), w_restoredc(-1), w_rectangle(50, 5, 70, 25)",
         .emf = "savedc(), intersect_clip(10, 10, 40, 30), brush(1, 0x0000FF), select(1), "
                "rectangle(0, 0, 80, 45), restoredc(-1), rectangle(50, 5, 70, 25)"},
        {.name = "text",
         .wmf = "w_font(-16), w_select(0), w_bkmode(1), w_textcolor(0xFF0000), "
                "w_text(4, 6, \"Quay 42\"), w_text(4, 26, \"caf\\xe9\")",
         .emf = "font(1, -16), select(1), bkmode(1), textcolor(0xFF0000), "
                "text(4, 6, \"Quay 42\"), text(4, 26, \"caf\\xe9\")"},
        {.name = "text with advances",
         .wmf = "w_font(-16), w_select(0), w_exttextout(4, 6, \"AVA\", [20, 9, 14])",
         .emf = "font(1, -16), select(1), text(4, 6, \"AVA\", [20, 9, 14])"},
        {.name = "pattern and bitmap transfers",
         .wmf = "w_brush(0x00FF00), w_select(0), w_patblt(5, 5, 30, 20), "
                "w_dibbitblt(50, 10, 2, [[0x0000FF, 0x00FF00], [0xFF0000, 0]])",
         .emf = "brush(1, 0x00FF00), select(1), patblt(5, 5, 30, 20), "
                "stretchdibits(50, 10, 2, 2, 2, [[0x0000FF, 0x00FF00], [0xFF0000, 0]])"},
        {.name = "bitmap",
         .wmf = "w_stretchdib(10, 5, 40, 30, 2, [[0x0000FF, 0x00FF00], [0xFF0000, 0]])",
         .emf = "stretchdibits(10, 5, 40, 30, 2, [[0x0000FF, 0x00FF00], [0xFF0000, 0]])"},
    };
    for (const Case& c : cases) {
        Bitmap fromWmf = white(80, 45);
        // The 80 x 45 window on an 80 x 45 target makes one unit one pixel, which is what lets the
        // two bitmaps be compared exactly.
        const PlayReport w =
            play(fixture("wmf([w_window_org(0, 0), w_window_ext(80, 45), " + c.wmf + "])"), fromWmf,
                 TRect{0, 0, 80, 45});
        EXPECT_TRUE(w.complete && w.skipped == 0) << c.name << ": " << w.summary();
        Bitmap fromEmf = white(80, 45);
        play(fixture("emf(80, 45, [" + c.emf + "])"), fromEmf, TRect{0, 0, 80, 45});
        EXPECT_EQ(firstDifference(fromWmf, fromEmf), "") << c.name;
        EXPECT_NE(firstDifference(fromWmf, white(80, 45)), "") << c.name;
    }
}

// Hostile records are left out or end the play with a report; what came before is drawn.
TEST(MetafilePlayer, HostileRecordsAreReportedNotFollowed) {
    // Every row draws this red square before its odd record. It ends in a comma because the row's
    // records follow in the same list.
    const std::string first = "brush(1, 0x0000FF), select(1), rectangle(2, 2, 20, 20), ";
    struct Case {
        const char* name;
        std::string records;
        // Further arguments for emf(), beginning with their own comma, or empty.
        std::string emfArgs;
        // False where the player cannot find the next record and has to stop; true where the
        // record's size is sound, so that it can be skipped and the play goes on to the end.
        bool complete;
        // Part of the text expected in either the stop reason or one of the notes.
        const char* note;
    };
    // Several numbers sit where 32-bit arithmetic breaks: 32768 x 16384 pixels of 4 bytes are 2^31
    // bytes, 0x40000000 points of 4 bytes and 0x10000000 rectangles of 16 bytes are both 2^32,
    // which wraps to 0 and would pass a careless size check. A handle table of 2 holds only index
    // 1 besides the reserved 0, so pen(2) is outside it. In the region row 10,000 bars cross
    // 10,000 columns, and the bars' alternating widths keep neighbours from merging.
    const Case cases[] = {
        {.name = "size 0",
         .records = "unknown(0x30, 0)[:4] + b\"\\0\\0\\0\\0\"",
         .emfArgs = "",
         .complete = false,
         .note = "declares 0 bytes"},
        {.name = "size past the end",
         .records = "raw(struct.pack(\"<II\", 43, 4000))",
         .emfArgs = "",
         .complete = false,
         .note = "declares 4000 bytes"},
        {.name = "handle 65535",
         .records = "select(65535), pen(65535, 0), delete(65535)",
         .emfArgs = "",
         .complete = true,
         .note = "object index 65535 outside the handle table"},
        {.name = "handle table of one",
         .records = "pen(2, 0)",
         .emfArgs = ", handles=2",
         .complete = true,
         .note = "outside the handle table of 2"},
        {.name = "2 GB bitmap",
         .records = "stretchdibits(0, 0, 10, 10, 1, [[0]], bmi_bits=(struct.pack(\"<IiiHHIIiiII\", "
                    "40, 32768, 16384, 1, 32, 0, 0, 0, 0, 0, 0), bytes(64)))",
         .emfArgs = "",
         .complete = true,
         .note = "bitmap cannot be read"},
        {.name = "bitmap offsets past the record",
         .records = "rec(81, BOUNDS + ints(0, 0, 0, 0, 1, 1) + uints(80, 40, 120, 0x7FFFFFF0, "
                    "0, 0xCC0020) + ints(1, 1) + bytes(44))",
         .emfArgs = "",
         .complete = true,
         .note = "bitmap lies outside its record"},
        {.name = "point count past the record",
         .records = "rec(86, BOUNDS + uints(0x40000000) + bytes(8))",
         .emfArgs = "",
         .complete = true,
         .note = "point count 1073741824"},
        {.name = "region count past the record",
         .records =
             "rec(75, uints(48, 5) + struct.pack(\"<IIII4i\", 32, 1, 0x10000000, 0, 0, 0, 0, "
             "0) + bytes(16))",
         .emfArgs = "",
         .complete = true,
         .note = "rectangle count"},
        {.name = "region of bars over bars",
         .records = "clip_region([(0, 2 * i, 80000 - i % 2, 2 * i + 2) for i in range(10000)] + "
                    "[(4 * i, 0, 4 * i + 2, 20000) for i in range(10000)])",
         .emfArgs = "",
         .complete = true,
         .note = "region too complex"},
        {.name = "restore without a save",
         .records = "restoredc(-3), restoredc(1)",
         .emfArgs = "",
         .complete = true,
         .note = "no saved state"},
        {.name = "unknown types",
         .records = "unknown(200, 4), unknown(0x12345, 0)",
         .emfArgs = "",
         .complete = true,
         .note = "not supported"},
        {.name = "huge font",
         .records = "font(2, -1000000000), select(2)",
         .emfArgs = "",
         .complete = true,
         .note = "font size out of range"},
        {.name = "zero extent",
         .records = "mapmode(8), window_ext(0, 5)",
         .emfArgs = "",
         .complete = true,
         .note = "an extent of 0"},
        {.name = "singular transform",
         .records = "world(0, 0, 0, 0, 1, 1)",
         .emfArgs = "",
         .complete = true,
         .note = "cannot be inverted"},
        {.name = "shape beyond the device range",
         .records = "ellipse(5, 5, 687865916, 40)",
         .emfArgs = "",
         .complete = true,
         .note = "coordinates beyond the device range"},
        {.name = "pen wider than the device range",
         .records = "pen(2, 0x00FF00, 16187395), select(2), ellipse(5, 5, 30, 40)",
         .emfArgs = "",
         .complete = true,
         .note = "pen wider than the device range"},
        {.name = "one axis stretched thousands of times over the other",
         .records = "mapmode(8), window_ext(100000000, 40), viewport_ext(40, 40), "
                    "pen(2, 0x00FF00, 254, 1), select(2), ellipse(0, 0, 90000000, 40)",
         .emfArgs = "",
         .complete = true,
         .note = "stretches one axis too far"},
        {.name = "text past the record",
         .records = "rec(84, BOUNDS + uints(1) + bytes(8) + ints(0, 0) + uints(1000, 76, 0) + "
                    "bytes(20))",
         .emfArgs = "",
         .complete = true,
         .note = "text lies outside its record"},
    };
    for (const Case& c : cases) {
        const std::string bytes =
            fixture("emf(40, 40, [" + first + c.records + "]" + c.emfArgs + ")");
        Bitmap bm = white(40, 40);
        const PlayReport rep = play(bytes, bm, TRect{0, 0, 40, 40});
        EXPECT_EQ(rep.complete, c.complete) << c.name << ": " << rep.summary();
        // Stop reason and notes are joined into one string, so a row need not say which of the two
        // carries its text.
        const std::string all = rep.stop + "|" + [&] {
            std::string s;
            for (const std::string& n : rep.notes)
                s += n + "|";
            return s;
        }();
        EXPECT_NE(all.find(c.note), std::string::npos) << c.name << ": " << rep.summary();
        EXPECT_EQ(bm.pixel(10, 10), kRed) << c.name << ": what came before is drawn";
    }

    // A frame that stretches one axis thousands of times over the other is not played.
    {
        // On a 40 x 40 target this frame would scale the axes about 1.7 million to one, so the
        // play stops with a reason instead of drawing.
        Bitmap bm = white(40, 40);
        const PlayReport rep =
            play(fixture("emf(40, 40, [" + first + "], frame=(0, 0, 1811941445, 1058))"), bm,
                 TRect{0, 0, 40, 40});
        EXPECT_FALSE(rep.complete);
        EXPECT_NE(rep.stop.find("cannot be mapped"), std::string::npos) << rep.summary();
    }

    // Headers that are not headers draw nothing.
    Bitmap bm = white(8, 8);
    DC dc(&bm);
    PlayReport rep;
    // playEmf is called directly, without Metafile's own checks at loading. Seven bytes are fewer
    // than the 8 that the type and size of a single record take.
    EXPECT_FALSE(playEmf(dc, std::string(7, '\x01'), TRect{0, 0, 8, 8}, &rep));
    EXPECT_FALSE(rep.stop.empty());
    EXPECT_EQ(firstDifference(bm, white(8, 8)), "");

    // Windows metafiles: a record of size 0 or past the end ends the conversion; the records
    // before it are kept.
    for (const char* tail : {"w_raw(struct.pack(\"<IH\", 0, 0x041B))",
                             "w_raw(struct.pack(\"<IHh\", 5000, 0x041B, 3))"}) {
        Metafile mf;
        // Loading must succeed although the last record is broken: sizes here count 16-bit words,
        // so 0 would never move forward and 5000 runs past the data.
        ASSERT_TRUE(mf.loadFromBytes(fixture("wmf([w_window_ext(40, 40), w_brush(0x0000FF), "
                                             "w_select(0), w_rectangle(2, 2, 20, 20), " +
                                             std::string(tail) + "])")));
        EXPECT_EQ(mf.wmfRecordsLeftOut(), 1u) << tail;
        Bitmap w = white(40, 40);
        DC wdc(&w);
        PlayReport wrep;
        EXPECT_TRUE(playMetafile(wdc, mf, TRect{0, 0, 40, 40}, &wrep));
        EXPECT_EQ(w.pixel(10, 10), kRed) << tail;
        // The record was lost during the conversion at load, not while playing, yet the play
        // report has to count it and explain it in its first note.
        EXPECT_EQ(wrep.skipped, 1u) << tail;
        ASSERT_FALSE(wrep.notes.empty());
        EXPECT_NE(wrep.notes[0].find("Windows metafile records were left out"), std::string::npos);
    }
}

// Ten million records: played as they are read, so time grows with the count (checked as the
// ratio of two sizes) and memory does not; saved states and reasons are capped.
TEST(MetafilePlayer, ManyEmptyRecordsPlayInLinearTimeAndBoundedMemory) {
    auto build = [](uint32_t n) {
        EmfHeader h;
        // The frame is in hundredths of a millimetre: 100 pixels at 960 pixels per 254 mm are
        // 26.46 mm. The bounds are in pixels with the last one included, hence 99.
        h.frame = {0, 0, 2646, 2646};
        h.bounds = {0, 0, 99, 99};
        h.devicePxX = h.devicePxY = 960;
        h.deviceMmX = h.deviceMmY = 254;
        h.handles = 4;
        std::string b;
        appendEmfHeader(b, h);
        // Each record is 8 bytes, with some room for the closing one, so the string does not have
        // to grow and be copied while it is filled.
        b.reserve(b.size() + std::size_t{n} * 8 + 32);
        // Records without fields: saves (capped), path brackets, and a type nobody knows.
        const uint32_t kinds[] = {EMR_SAVEDC, EMR_BEGINPATH, EMR_CLOSEFIGURE, 0x7777};
        for (uint32_t i = 0; i < n; ++i) {
            // A record is its type, then its size, which counts these two fields; 8 is therefore
            // the smallest size that still moves forward.
            putU32(b, kinds[i % 4]);
            putU32(b, 8);
        }
        appendEmfEof(b);
        // The total size belongs in the header but is known only after the end record, so it is
        // written in last.
        patchU32(b, kEmfHeaderBytesOffset, static_cast<uint32_t>(b.size()));
        return b;
    };
    // The value is the highest memory use of the whole process so far, in kilobytes on Linux, and
    // it never falls. It has to be read after the records are built, so that only the play can
    // raise it.
    auto peakKb = [] {
        rusage u{};
        ::getrusage(RUSAGE_SELF, &u);
        return u.ru_maxrss;
    };
    {
        // The block frees the 80 MB before the timed part begins.
        const std::string large = build(10'000'000);
        Bitmap bm = white(100, 100);
        DC dc(&bm);
        PlayReport r2;
        const long before = peakKb();
        EXPECT_TRUE(playEmf(dc, large, TRect{0, 0, 100, 100}, &r2));
        // The 80 MB of records are already there; playing them adds no memory that grows with
        // them (a few bytes per record would be tens of megabytes).
        EXPECT_LT(peakKb() - before, 32 * 1024) << "kB";
        EXPECT_TRUE(r2.complete) << r2.summary();
        // The header and the end record are counted too, hence the 2.
        EXPECT_EQ(r2.records, 10'000'002u);
        EXPECT_LE(r2.notes.size(), PlayReport::kMaxNotes);
        EXPECT_LE(r2.skippedTypes.size(), 2u);
        // The four kinds take turns, 2,500,000 of each. All of the unknown type are skipped, and
        // so are the saves beyond kMaxSaveDepth; path brackets and figure closings are not counted
        // as skipped.
        EXPECT_EQ(r2.skipped, 2'500'000u + (2'500'000u - static_cast<uint64_t>(kMaxSaveDepth)));
    }
    // Four times the records: linear time is a ratio near 4, quadratic near 16.
    const auto playOf = [](const std::string& bytes) {
        // The bytes are captured by reference, so the argument must be a named string that
        // outlives the returned function, as small and large do below.
        return [&bytes] {
            Bitmap bm = white(100, 100);
            DC dc(&bm);
            PlayReport rep;
            EXPECT_TRUE(playEmf(dc, bytes, TRect{0, 0, 100, 100}, &rep));
        };
    };
    const std::string small = build(250'000);
    const std::string large = build(1'000'000);
    // A limit of 8 is twice the linear ratio of 4 and half the quadratic 16, which leaves equal
    // room for noise on both sides.
    qv::test::expectTimeRatioBelow(playOf(small), playOf(large), 8.0);
}

// A clip region of huge rectangles played through a scaling fit costs what the surface costs:
// the time with rectangles reaching ten million pixels out is compared with a thousand.
TEST(MetafilePlayer, HugeClipRegionsUnderAScaledFitCostWhatTheSurfaceCosts) {
    auto playOf = [](int32_t reach) {
        const std::string r = std::to_string(reach);
        // The capture runs the fixture script once, when the function is made, so the start of
        // Python is not part of what is timed.
        return [bytes = fixture("emf(40, 40, [clip_region([(-" + r + ", -" + r + ", " + r +
                                ", 20), (-" + r + ", 25, 30, " + r +
                                ")]), brush(1, 0x0000FF), select(1), "
                                "rectangle(-5, -5, 50, 50)])")] {
            Bitmap bm = white(64, 64);
            // The scale is 61 / 40 = 1.525, not a whole number. Pixel (55, 34) comes from about
            // (36, 22), between the first rectangle's end at row 20 and the second's start at row
            // 25.
            const PlayReport rep = play(bytes, bm, TRect{0, 0, 61, 61});
            EXPECT_TRUE(rep.complete && rep.skipped == 0) << rep.summary();
            EXPECT_EQ(bm.pixel(10, 10), kRed);
            EXPECT_EQ(bm.pixel(55, 34), kWhite) << "between the two rectangles";
        };
    };
    // The rectangles reach 10,000 times further, yet the time may grow less than tenfold.
    qv::test::expectTimeRatioBelow(playOf(1000), playOf(10'000'000), 10.0);
}

// A reference device of a very low resolution makes the fit magnify each of its pixels many
// times; a clip region is then built for the surface and its margin only, so that the time at a
// thousand times the magnification is about the same. The play is mirrored: the clip's pixel
// (0, 0) lands on the surface's upper left quarter.
TEST(MetafilePlayer, ClipRegionsUnderAMagnifyingFitCostWhatTheSurfaceCosts) {
    auto playOf = [](int32_t deviceMm) {
        const std::string d = std::to_string(deviceMm);
        // The window extent grows with the device size, so the two cancel: the rectangle reaches
        // about 64 surface pixels either side of its origin at both sizes and covers the whole
        // bitmap. Whatever stays white is therefore the work of the clip.
        return [bytes = fixture("emf(1, 1, [clip_region([(0, 0, 1, 1), (3, -5, 9, 2)]), "
                                "mapmode(8), window_ext(" +
                                d + ", " + d +
                                "), viewport_ext(1, 1), brush(1, 0x0000FF), select(1), "
                                "rectangle(-10, -10, 10, 10)], frame=(0, 0, 1, 1), device_mm=" +
                                d + ")")] {
            Bitmap bm = white(64, 64);
            // Right and bottom lie before left and top, so the picture runs up and to the left
            // from (32, 32). At 254 mm one device pixel already covers about 1,600 surface pixels,
            // so clip pixel (0, 0) fills everything up to there.
            const PlayReport rep = play(bytes, bm, TRect{32, 32, -29, -29});
            EXPECT_TRUE(rep.complete && rep.skipped == 0) << rep.summary();
            EXPECT_EQ(bm.pixel(10, 10), kRed);
            EXPECT_EQ(bm.pixel(31, 31), kRed);
            // One point in each of the other three quadrants, and one just past the corner at (32,
            // 32).
            for (const TPoint p : {TPoint{50, 50}, TPoint{50, 10}, TPoint{10, 50}, TPoint{33, 33}})
                EXPECT_EQ(bm.pixel(p.x, p.y), kWhite) << p.x << ", " << p.y;
        };
    };
    qv::test::expectTimeRatioBelow(playOf(254), playOf(254'000), 4.0);
}

// Two clip regions of many rectangles each, one of bands and one of columns, joined: only the
// part of each that can reach the surface is kept, so that four times the rectangles take about
// four times as long, not the sixteen the join of them whole would.
TEST(MetafilePlayer, ClipRegionsJoinedCostWhatTheirRectanglesCost) {
    auto playOf = [](int32_t n) {
        const std::string k = std::to_string(n);
        // The bands fill the even rows and the columns fill x 4i and 4i + 1; mode 2 joins the
        // regions instead of intersecting them.
        return
            [bytes = fixture(
                 "emf(40, 40, [clip_region([(0, 2 * i, 4 * " + k + ", 2 * i + 1) for i in range(" +
                 k + ")]), clip_region([(4 * i, 0, 4 * i + 2, 2 * " + k + ") for i in range(" + k +
                 ")], mode=2), brush(1, 0x0000FF), select(1), "
                 "rectangle(-5, -5, 50, 50)])")] {
                Bitmap bm = white(40, 40);
                const PlayReport rep = play(bytes, bm, TRect{0, 0, 40, 40});
                EXPECT_TRUE(rep.complete && rep.skipped == 0) << rep.summary();
                // (3, 0) is red through its even row alone, (0, 1) through its column alone, and
                // (37, 39) through the column starting at 36.
                for (const TPoint p : {TPoint{3, 0}, TPoint{0, 1}, TPoint{37, 39}})
                    EXPECT_EQ(bm.pixel(p.x, p.y), kRed) << p.x << ", " << p.y;
                // Both points are on odd rows, at x 2 and 3 of a group of four, where neither
                // region reaches.
                for (const TPoint p : {TPoint{2, 1}, TPoint{39, 39}})
                    EXPECT_EQ(bm.pixel(p.x, p.y), kWhite) << p.x << ", " << p.y;
            };
    };
    qv::test::expectTimeRatioBelow(playOf(2000), playOf(8000), 8.0);
}

// A dashed wide pen scaled far below a pixel draws as the thin dashed line of its colour, in a
// time set by the line's length on the page, not by its length in the metafile's units: the
// same picture at four times the units takes about as long.
TEST(MetafilePlayer, PensScaledBelowAPixelCostWhatTheirLineCosts) {
    auto playOf = [](int32_t units) {
        const std::string u = std::to_string(units), half = std::to_string(units / 2);
        // u units map to 80 pixels, so the line at half of u lies on row 40 at either size, while
        // the pen's 3 units shrink to less than a thousandth of a pixel. The last argument of
        // pen() is the dashed style.
        return [bytes = fixture("emf(80, 45, [mapmode(8), window_ext(" + u + ", " + u +
                                "), viewport_ext(80, 80), pen(1, 0x00FF00, 3, 1), select(1), "
                                "polyline([(0, " +
                                half + "), (" + u + ", " + half + ")])])")] {
            Bitmap bm = white(80, 45);
            const PlayReport rep = play(bytes, bm, TRect{0, 0, 80, 45});
            EXPECT_TRUE(rep.complete && rep.skipped == 0) << rep.summary();
            int green = 0;
            for (int32_t x = 0; x < 80; ++x)
                green += bm.pixel(x, 40) == kGreen;
            // More than 30 green pixels means the pen did not disappear with its width; fewer than
            // 80 means the dashes did not run together into a solid line.
            EXPECT_GT(green, 30) << "the dashes of the line";
            EXPECT_LT(green, 80) << "with gaps";
        };
    };
    // Work that followed the length in metafile units would take four times as long, so the limit
    // has to stay well below 4.
    qv::test::expectTimeRatioBelow(playOf(500'000), playOf(2'000'000), 2.5, 5);
}

// Objects of a Windows metafile take the lowest free slot; finding it costs no more as the table
// fills (the time for four times the objects is compared).
TEST(Metafile, WindowsObjectSlotsAreFoundInLinearTime) {
    auto loadOf = [](uint32_t n) {
        // The header is written by hand: type 1, a length of 9 words, version 0x0300, then the
        // file size, object count, largest record and an unused field. The sizes are left at 0, so
        // the load must manage without them.
        std::string wmf;
        putU16(wmf, 1);
        putU16(wmf, 9);
        putU16(wmf, 0x0300);
        putU32(wmf, 0);
        // The declared object count is the largest a 16-bit field holds, above the 60,000 pens of
        // the larger run.
        putU16(wmf, 65535);
        putU32(wmf, 0);
        putU16(wmf, 0);
        for (uint32_t i = 0; i < n; ++i) {
            // Sizes count 16-bit words: 8 words are 16 bytes, 6 for size and type and 10 for the
            // pen's style, width and colour.
            putU32(wmf, 8);
            putU16(wmf, META_CREATEPENINDIRECT);
            putU16(wmf, 0);
            putU32(wmf, 0);
            putU32(wmf, 0);
        }
        putU32(wmf, 3);
        putU16(wmf, META_EOF);
        // The bytes are captured by value because wmf ends with this call.
        return [wmf, n] {
            Metafile mf;
            EXPECT_TRUE(mf.loadFromBytes(wmf));
            // Nothing is deleted, so each pen takes a slot of its own; the extra handle is the
            // reserved index 0.
            EXPECT_EQ(mf.header().handles, n + 1);
        };
    };
    qv::test::expectTimeRatioBelow(loadOf(15000), loadOf(60000), 8.0);
}

// Follows a picture through file, memory and file again: what is loaded is kept byte for byte, a
// converted picture survives a round trip, and a failed load leaves the earlier picture in place.
TEST(Metafile, LoadSaveAndHeader) {
    qv::test::TestHome home;
    const std::string bytes = fixture("emf(200, 100, [brush(1, 0x0000FF), select(1), "
                                      "rectangle(10, 10, 30, 20)], frame=(0, 0, 5292, 2646))");
    const std::string path = home.writeFile("pic.emf", bytes);
    Metafile mf;
    std::string err;
    ASSERT_TRUE(mf.loadFromFile(path, &err)) << err;
    EXPECT_FALSE(mf.fromWmf());
    // The frame as given to the fixture: 200 x 100 pixels at 26.46 hundredths of a millimetre each
    // are 5292 x 2646.
    EXPECT_EQ(mf.mmWidth(), 5292);
    EXPECT_EQ(mf.mmHeight(), 2646);
    // The right and bottom bounds are included, so a width of 200 pixels ends at 199.
    EXPECT_EQ(mf.header().bounds, (EmfRect{0, 0, 199, 99}));
    EXPECT_EQ(mf.header().devicePxX, 960);
    EXPECT_EQ(mf.header().deviceMmY, 254);
    EXPECT_EQ(mf.emfBytes(), bytes);
    ASSERT_TRUE(mf.saveToFile(home.path() + "copy.emf", &err)) << err;
    EXPECT_EQ(readWholeFile(home.path() + "copy.emf"), bytes) << "saved byte for byte";

    // A converted Windows metafile saves as an EMF that loads again the same.
    Metafile w;
    ASSERT_TRUE(w.loadFromBytes(fixture("wmf([w_rectangle(0, 0, 96, 48)], placeable=(0, 0, 96, "
                                        "48, 96))")));
    ASSERT_TRUE(w.saveToFile(home.path() + "w.emf", &err)) << err;
    Metafile again;
    ASSERT_TRUE(again.loadFromFile(home.path() + "w.emf", &err)) << err;
    EXPECT_EQ(again.emfBytes(), w.emfBytes());
    // The placeable box is 96 x 48 units at 96 per inch, that is 1 by 0.5 inch, or 25.4 x 12.7 mm.
    // It is read from the reloaded EMF, so the size must have been written into the header at
    // conversion.
    EXPECT_EQ(again.mmWidth(), 2540);
    EXPECT_EQ(again.mmHeight(), 1270);

    // Failures keep what was loaded.
    EXPECT_FALSE(mf.loadFromFile(home.path() + "missing.emf", &err));
    // The reason has to name the file, not just say that opening failed.
    EXPECT_NE(err.find("missing.emf"), std::string::npos);
    EXPECT_FALSE(mf.loadFromBytes("not a picture", &err));
    EXPECT_EQ(mf.emfBytes(), bytes);
    // A Metafile that holds no picture refuses to save.
    EXPECT_FALSE(Metafile().saveToFile(home.path() + "empty.emf"));
}

// A save that cannot go through must leave the file that was there unharmed and give a reason.
TEST(Metafile, SaveIntoAFolderWithoutWriteAccessKeepsTheOldFile) {
    qv::test::TestHome home;
    const std::string bytes = fixture("emf(10, 10, [rectangle(1, 1, 5, 5)])");
    const std::string folder = home.path() + "locked/";
    const std::string target = home.writeFile("locked/pic.emf", "old contents");
    // Root passes over permission bits, so the save has to run as an ordinary user. The files are
    // handed over only after they are written and before the folder is locked.
    qv::test::giveTreeToUnprivileged(home.path());
    // Mode 0555 allows listing and entering the folder but no creating, renaming or removing in
    // it; the mode of pic.emf itself is not touched. The mode is put back before the result is
    // checked, so a failed check leaves no locked folder behind.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    // What goes wrong comes back as text, with an empty string for success, and is checked outside
    // the call.
    const std::string result = qv::test::runUnprivileged([&]() -> std::string {
        Metafile mf;
        if (!mf.loadFromBytes(bytes))
            return "fixture did not load";
        std::string err;
        if (mf.saveToFile(target, &err))
            return "save into a read-only folder succeeded";
        if (err.empty())
            return "no reason given";
        // readWholeFile gives an optional, so a file that can no longer be read counts as changed
        // too.
        if (readWholeFile(target) != std::optional<std::string>("old contents"))
            return "the old file changed";
        return {};
    });
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(result, "");
}

} // namespace
} // namespace qv::plat::gfx::gfx_metafile_test
